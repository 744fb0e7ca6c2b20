#pragma once

#include "cli/beacon_lines.h"
#include "cli/cli_options.h"
#include "cli/output_buffer.h"

#include <QLocale>
#include <QString>

/// One run of tarnel-decode over its beacons: from the arguments, or else
/// from standard input, each decoded and written or saved as the options say.
class BatchDecode
{
public:
    /// programDirectory is where --save puts the report file.
    BatchDecode(const CliOptions &options, const QString &programDirectory);

    /// Does the whole run and gives the exit status: 0, or 1 when a report
    /// could not be saved (the run stops at that beacon; the reports before
    /// it stay saved) or reading or writing failed. Messages go to standard
    /// error.
    int run();

private:
    /// The date, time and call sign of the report header, when reports are
    /// made: one reading of the clock for the whole run.
    void readHeaderTexts();
    /// Each returns false when the run stopped early (m_status says why).
    bool decodeArguments();
    bool decodeStandardInput();
    /// Writes or saves one beacon; false when the run must stop.
    bool decode(const BeaconLine &line, const QString &origin);
    void warn(const QString &message);

    const CliOptions m_options;
    QString m_programDirectory;
    QLocale m_locale;
    QString m_date;
    QString m_time;
    QString m_callSign;
    OutputBuffer m_out;
    QString m_savedPath;
    qint64 m_saved = 0;
    int m_status = 0;
};
