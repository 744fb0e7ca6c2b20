#include "cli/batch_decode.h"

#include "cli/cli_messages.h"
#include "cli/csv_rows.h"
#include "cli/hear_recording.h"
#include "cli/heard_lines.h"
#include "cli/shown_frame.h"
#include "cw/heard.h"
#include "decoder/frame_layout.h"
#include "history/reception_time.h"
#include "records/call_sign_file.h"
#include "records/report_file.h"
#include "records/report_of_frame.h"
#include "records/retry_on_interrupt.h"
#include "share/kept_heard_frame.h"
#include "time/recording_start.h"
#include "time/utc_field_texts.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <utility>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <unistd.h>
#endif

namespace {

constexpr int StandardInput = 0;
constexpr int StandardOutput = 1;

/// Large blocks: a file of a million beacons is read in a few dozen calls.
constexpr qsizetype InputBlockSize = qsizetype(1) << 20;

/// Reads up to size bytes, as many as are there now: a terminal gives one
/// line at a time, so each report appears as soon as its line is typed.
/// Returns 0 at the end of the input, -1 on failure with error set.
qint64 ReadBlock(char *data, qsizetype size, QString &error)
{
#ifdef Q_OS_UNIX
    const ssize_t got = RetryOnInterrupt([&] { return ::read(StandardInput, data, std::size_t(size)); });
    if (got < 0)
        error = qt_error_string(errno);
    return got;
#else
    static QFile in;
    if (!in.isOpen() && !in.open(StandardInput, QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        error = in.errorString();
        return -1;
    }
    const qint64 got = in.read(data, size);
    if (got < 0)
        error = in.errorString();
    return got;
#endif
}

} // namespace

BatchDecode::BatchDecode(const CliOptions &options, const QString &reportDirectory, const ShareSettings &sharing)
    : m_options(options)
    , m_reportDirectory(reportDirectory)
    , m_locale(options.Mode == OutputMode::Csv ? CsvLocale() : QLocale())
    , m_out(StandardOutput)
{
    m_keeper.setStore(options.HistoryPath.value_or(QString()));
    m_keeper.setSharing(sharing);
    m_outboxOff = !m_keeper.sharing();
}

int BatchDecode::run()
{
    readHeaderTexts();
    if (m_options.Mode == OutputMode::Csv)
        AppendCsvHeader(m_out);

    if (m_options.Audio) {
        decodeRecordings();
    } else if (m_options.Beacons.isEmpty()) {
        // Standard input may be the very report file the reports go to
        // (tarnel-decode --save < tarnel_....txt): each report would come in
        // again as input and the file grow until the disk is full.
        m_saveOptions.Input = RegularFileOn(StandardInput);
        decodeStandardInput();
    }
    else
        decodeArguments();

    // As the window's status text, once all reports are saved (they share
    // one file, named from the one date and time).
    if (m_options.Mode == OutputMode::Save && m_saved > 0 && m_status == 0) {
        // The path as the file system's bytes, so that it names the file
        // also when its folder's name is not valid UTF-8.
        m_out.append("File saved to: ");
        m_out.append(m_savedFile);
        m_out.append('\n');
    }
    if (!m_out.flush()) {
        warn(QStringLiteral("cannot write the output: %1").arg(m_out.error()));
        m_status = 1;
    }
    return m_status;
}

void BatchDecode::readHeaderTexts()
{
    if (!m_options.Date || !m_options.Time) {
        const UtcFieldTexts now = UtcFieldTextsNow();
        m_date = now.Date;
        m_time = now.Time;
    }
    if (m_options.Date)
        m_date = *m_options.Date;
    if (m_options.Time)
        m_time = *m_options.Time;
    m_callSign = m_options.CallSign ? *m_options.CallSign : ReadCallSign();
    m_receivedUtc = ReceptionTime(m_date, m_time);
    if (m_options.Mode == OutputMode::Csv)
        m_csvLead = CsvRowLead(m_receivedUtc.isValid() ? ReceptionText(m_receivedUtc) : QString(), m_callSign);
}

bool BatchDecode::decodeArguments()
{
    BeaconLine line;
    for (qsizetype i = 0; i < m_options.Beacons.size(); ++i) {
        line.Text = m_options.Beacons[i];
        line.Number = i + 1;
        line.Cut = CutToBeaconLength(line.Text);
        if (!decode(line, QStringLiteral("argument")))
            return false;
    }
    return true;
}

bool BatchDecode::decodeStandardInput()
{
    QByteArray block(InputBlockSize, Qt::Uninitialized);
    BeaconLines lines;
    BeaconLine line;
    const QString origin = QStringLiteral("line");
    for (;;) {
        QString error;
        const qint64 got = ReadBlock(block.data(), block.size(), error);
        if (got < 0) {
            warn(QStringLiteral("cannot read standard input: %1").arg(error));
            m_status = 1;
            return false;
        }
        if (got == 0)
            lines.finish();
        else
            lines.feed(QByteArrayView(block.constData(), got));
        while (lines.next(line)) {
            if (!decode(line, origin))
                return false;
        }
        // What this block gave goes out before the next read can wait.
        if (!m_out.flush()) {
            m_status = 1;
            return false;
        }
        if (got == 0)
            return true;
    }
}

bool BatchDecode::decode(const BeaconLine &line, const QString &origin)
{
    if (line.Cut) {
        warn(QStringLiteral("%1 %2 is longer than %3 characters; only its first %3 are read.")
                 .arg(origin)
                 .arg(line.Number)
                 .arg(FrameLength));
    }

    return handle(line.Text, nullptr);
}

BatchDecode::Stamp BatchDecode::stampOf(const HeardFrame *heard, int sampleRate) const
{
    if (!heard)
        return {m_date, m_time, m_receivedUtc, m_csvLead};
    Stamp stamp;
    stamp.ReceivedUtc = RecordingStart::timeOfSample(m_recordingStart, heard->endSample, sampleRate);
    // Without a start the report's date and time stay empty: any clock
    // reading would be a time the frame was not received at.
    if (stamp.ReceivedUtc.isValid()) {
        stamp.Date = DateText(stamp.ReceivedUtc);
        stamp.Time = TimeText(stamp.ReceivedUtc, QLocale());
    }
    if (m_options.Mode == OutputMode::Csv)
        stamp.CsvLead = CsvRowLead(ReceptionText(stamp.ReceivedUtc), m_callSign);
    return stamp;
}

void BatchDecode::tellTimesUnknown(const QString &path)
{
    if (std::exchange(m_timesUnknownTold, true))
        return;
    warn(QStringLiteral("The start of \"%1\" is not known, so its frames have no time of reception: they are kept "
                        "as \"%2\" and not shared. Give the start with --start \"%3\" (UTC), or keep the name "
                        "the receiving software gave the recording (see --help).")
             .arg(QDir::toNativeSeparators(path), RecordingStart::timeUnknownText(), RecordingStart::textForm()));
}

bool BatchDecode::decodeRecordings()
{
    for (const QString &path : m_options.Files) {
        const RecordingNameFacts named = RecordingStart::fromFileName(path);
        m_recordingStart = m_options.StartUtc.value_or(named.StartUtc);
        m_recordingFrequency = m_options.FrequencyHz ? m_options.FrequencyHz : named.FrequencyHz;
        // A frame heard again is combined with its copies; the combined
        // frame is handled only when that changed what it reads.
        QSet<QString> handled;
        bool stopped = false;
        HeardHandlers handlers;
        if (m_options.Heard) {
            handlers.Stretch = [this](const HeardStretch &stretch, int sampleRate) {
                m_out.appendText(HeardLines(stretch, sampleRate, m_options.Tones));
            };
        } else {
            handlers.Frame = [&](const HeardFrame &frame, int sampleRate) {
                if (stopped || (frame.combined && handled.contains(frame.text)))
                    return;
                handled.insert(frame.text);
                if (!m_recordingStart.isValid())
                    tellTimesUnknown(path);
                stopped = !handle(frame.text, &frame, sampleRate);
            };
        }
        handlers.AfterOutput = [this] { m_out.flush(); };
        handlers.Warning = [this](const QString &warning) { warn(warning); };
        const QString error = HearRecording(path, handlers, {m_options.ToneHz.value_or(0), m_options.Wpm.value_or(0)});
        if (!error.isEmpty()) {
            warn(error);
            m_status = 1;
        }
        if (stopped)
            return false;
    }
    return true;
}

bool BatchDecode::handle(const QString &beacon, const HeardFrame *heard, int sampleRate)
{
    const BeaconFrame frame = ShownFrame(beacon, m_locale);
    const Stamp stamp = stampOf(heard, sampleRate);
    // A heard frame is offered for sharing whatever the output, a typed one
    // only once saved; what may go to the server is the sharing rule's
    // to say (MayBeShared).
    if (m_options.Mode == OutputMode::Csv) {
        AppendCsvRow(m_out, stamp.CsvLead, beacon, frame);
        keep(beacon, heard, stamp, QString(), false, heard != nullptr);
        return true;
    }

    const ReportContent content = ReportOfFrame(stamp.Date, stamp.Time, beacon, m_callSign, frame);
    if (m_options.Mode == OutputMode::Report) {
        m_out.append(BuildReport(content));
        keep(beacon, heard, stamp, QString(), false, heard != nullptr);
        return true;
    }

    const SaveResult result = AppendReport(m_reportDirectory, content, m_saveOptions);
    if (!result.Note.isEmpty() && result.Note != m_lastNote) {
        m_lastNote = result.Note;
        warn(result.Note);
    }
    if (!result.Ok) {
        QString message = result.Error;
        if (m_saved == 1)
            message += QStringLiteral(" The 1 report before it was saved.");
        else if (m_saved > 1)
            message += QStringLiteral(" The %1 reports before it were saved.").arg(m_saved);
        warn(message);
        m_status = 1;
        return false;
    }
    m_savedFile = result.FilePath;
    ++m_saved;
    // An empty box saves a report but is no frame to keep.
    if (!beacon.isEmpty())
        keep(beacon, heard, stamp, QString::fromLocal8Bit(result.FilePath), true, true);
    return true;
}

void BatchDecode::keep(const QString &beacon, const HeardFrame *heard, const Stamp &stamp,
                       const QString &reportFile, bool toHistory, bool toOutbox)
{
    toHistory = toHistory && !m_historyOff;
    toOutbox = toOutbox && !m_outboxOff;
    if (!toHistory && !toOutbox)
        return;
    // A typed beacon's time is the user's text and must read as one; a
    // heard frame without a start is kept as "time unknown".
    if (!heard && !m_receivedUtc.isValid()) {
        if (!std::exchange(m_timeWarned, true)) {
            const QString why = NotATimeOfReception(m_date, m_time);
            warn(toHistory ? HistoryNotUpdated(why) : FramesNotQueued(why));
        }
        return;
    }
    HistoryFrame frame;
    if (heard) {
        frame = KeptHeardFrame(*heard, stamp.ReceivedUtc, m_callSign, m_recordingFrequency);
    } else {
        frame.ReceivedUtc = stamp.ReceivedUtc;
        frame.Beacon = beacon;
        frame.CallSign = m_callSign;
    }
    frame.ReportFile = reportFile;
    m_out.flush();
    const KeepOutcome kept = m_keeper.keep(frame, toHistory, toOutbox);
    // One line for one cause; nothing is tried again in this run.
    if (!kept.OpenFailure.isEmpty()) {
        warn(toHistory ? HistoryNotUpdated(kept.OpenFailure) : FramesNotQueued(kept.OpenFailure));
        m_historyOff = m_outboxOff = true;
    }
    if (!kept.OpenNote.isEmpty())
        warn(kept.OpenNote);
    if (!kept.HistoryFailure.isEmpty()) {
        warn(HistoryNotUpdated(kept.HistoryFailure));
        m_historyOff = true;
    }
    if (!kept.OutboxFailure.isEmpty()) {
        warn(FramesNotQueued(kept.OutboxFailure));
        m_outboxOff = true;
    }
}

void BatchDecode::warn(const QString &message)
{
    // Whatever standard output holds goes first, so a warning stands after
    // the output of the lines before it when both go to one terminal.
    m_out.flush();
    PrintWarning(message);
}
