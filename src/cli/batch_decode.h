#pragma once

#include "cli/beacon_lines.h"
#include "cli/cli_options.h"
#include "cli/output_buffer.h"
#include "records/append_whole.h"

#include <QLocale>
#include <QString>

/// One run of tarnel-decode over its beacons: from the arguments, or else
/// from standard input, each decoded and written or saved as the options say.
class BatchDecode
{
public:
    /// reportDirectory is where --save puts the report file; empty means
    /// the program's folder, as the window saves (see AppendReport).
    BatchDecode(const CliOptions &options, const QString &reportDirectory);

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
    QString m_reportDirectory;
    AppendOptions m_saveOptions;
    /// The latest note of a save (the report went to the data folder),
    /// told once rather than once per report.
    QString m_lastNote;
    QLocale m_locale;
    QString m_date;
    QString m_time;
    QString m_callSign;
    OutputBuffer m_out;
    QByteArray m_savedFile;
    qint64 m_saved = 0;
    int m_status = 0;
};
