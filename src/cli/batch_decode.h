#pragma once

#include "cli/beacon_lines.h"
#include "cli/cli_options.h"
#include "cli/output_buffer.h"
#include "records/append_whole.h"
#include "share/frame_keeper.h"
#include "share/share_settings.h"

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>

struct HeardFrame;

/// One run of tarnel-decode over its beacons: from the arguments, from
/// standard input, or heard in recordings, each decoded and written or
/// saved as the options say. A heard frame is stamped with its own time of
/// reception: the recording's start (--start or its name) plus the time of
/// its last element in the recording. Saved frames also go into the history, and
/// into the outbox when sharing is on (heard frames without doubt even
/// when not saved).
class BatchDecode
{
public:
    /// reportDirectory is where --save puts the report file; empty means
    /// the program's folder, as the window saves (see AppendReport).
    /// sharing is the run's (see SharingForRun).
    BatchDecode(const CliOptions &options, const QString &reportDirectory, const ShareSettings &sharing = {});

    /// Does the whole run and gives the exit status: 0, or 1 when a report
    /// could not be saved (the run stops at that beacon; the reports before
    /// it stay saved), reading or writing failed, or a recording could not
    /// be read (the others are still decoded). The history and the outbox
    /// never change it. Messages go to standard error.
    int run();

private:
    /// The date, time and call sign of the report header, when reports are
    /// made: one reading of the clock for the whole run.
    void readHeaderTexts();
    /// Each returns false when the run stopped early (m_status says why).
    bool decodeArguments();
    bool decodeStandardInput();
    bool decodeRecordings();
    /// Writes or saves one beacon; false when the run must stop.
    bool decode(const BeaconLine &line, const QString &origin);
    /// The report's date and time texts of one beacon, its time of
    /// reception (invalid when not known) and its CSV row's lead.
    struct Stamp
    {
        QString Date;
        QString Time;
        QDateTime ReceivedUtc;
        QByteArray CsvLead;
    };
    /// The run's stamp for a typed beacon; for a heard frame, that of its
    /// time in the recording (sampleRate is the recording's).
    Stamp stampOf(const HeardFrame *heard, int sampleRate) const;
    /// The same for a typed beacon (heard empty) or a heard frame.
    bool handle(const QString &beacon, const HeardFrame *heard, int sampleRate = 0);
    /// Hands a frame to the history and the outbox. A failure is told once
    /// on standard error and ends that part for the rest of the run (a busy
    /// file would otherwise hold every frame for the whole busy timeout);
    /// neither part ever touches a report or the exit status.
    void keep(const QString &beacon, const HeardFrame *heard, const Stamp &stamp, const QString &reportFile,
              bool toHistory, bool toOutbox);
    /// Says once in a run that frames of a recording have no time.
    void tellTimesUnknown(const QString &path);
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
    /// The date and time texts as a time of reception; invalid when they
    /// are not one (an edited "21:38 SSB").
    QDateTime m_receivedUtc;
    QByteArray m_csvLead;
    /// The recording being heard: when it started (invalid when not known)
    /// and its radio frequency.
    QDateTime m_recordingStart;
    std::optional<qint64> m_recordingFrequency;
    bool m_timesUnknownTold = false;
    FrameKeeper m_keeper;
    bool m_historyOff = false;
    bool m_outboxOff = false;
    bool m_timeWarned = false;
    OutputBuffer m_out;
    QByteArray m_savedFile;
    qint64 m_saved = 0;
    int m_status = 0;
};
