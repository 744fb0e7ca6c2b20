#pragma once

#include <QList>
#include <QString>
#include <QStringList>

/// What one child process cost, measured from its start to its end.
struct MeasuredRun
{
    double WallSeconds = 0;
    double CpuSeconds = 0; ///< user and system time
    long PeakKilobytes = 0; ///< ru_maxrss: the largest resident set
    int ExitCode = -1;      ///< -1 when it did not start or ended by a signal
};

/// Starts program with arguments (no shell, the program's own name first in
/// argv), standard input from inputPath and standard output to outputPath
/// (both /dev/null when empty), and waits for it. Standard error is kept.
MeasuredRun RunMeasured(const QString &program, const QStringList &arguments,
                        const QString &inputPath = QString(), const QString &outputPath = QString());

/// The median: the middle value, or the mean of the two middle ones. 0 for
/// no values.
double Median(QList<double> values);
