// tarnel-decode as receiving stations run it, the real program: a SatNOGS
// station's post-observation script line with its placeholders substituted
// and the observation's audio named and placed as the station leaves it, and
// recordings whose frames go into the history with their times and radio
// frequency. Shares with the local HTTP server of the sharing tests.

#include "common/test_files.h"
#include "cw_signal_generator.h"
#include "history/history_store.h"
#include "recording_server.h"
#include "run_program.h"
#include "share/sharing_outbox.h"
#include "sound_file/sound_file_writer.h"

#include <QDir>
#include <QUrlQuery>
#include <QtTest>

#include <optional>

Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

/// A strong, clean recording of the sample beacon; returns the sample just
/// after its last mark, or -1 when it could not be written.
long long WriteBeacon(const QString &path, int rate, SoundFileWriter::Format format)
{
    CwSignalSettings settings;
    settings.sampleRate = rate;
    settings.snrDb = 10;
    settings.withNoise = false;
    const GeneratedSignal signal = CwSignalGenerator(settings).generate(SampleBeacon.toStdString());
    if (!SoundFileWriter::Write(path, signal.samples, rate, format).isEmpty())
        return -1;
    qsizetype last = qsizetype(signal.keyed.size()) - 1;
    while (last >= 0 && !signal.keyed[std::size_t(last)])
        --last;
    return signal.textStart + (long long)(double(last + 1) * signal.samplesPerUnit);
}

/// The arguments of a station's script line after the station substituted
/// its placeholders in each word, without the program's name.
QStringList Substituted(const QString &line, const QList<std::pair<QString, QString>> &replacements)
{
    QStringList words = line.split(u' ', Qt::SkipEmptyParts);
    for (QString &word : words) {
        for (const auto &[key, value] : replacements)
            word.replace(key, value);
    }
    words.removeFirst();
    return words;
}

QString Seconds(const QDateTime &a, const QDateTime &b)
{
    return QStringLiteral("%1 s apart (%2, %3)")
        .arg(double(a.msecsTo(b)) / 1000.0)
        .arg(a.toString(Qt::ISODateWithMs), b.toString(Qt::ISODateWithMs));
}

} // namespace

class TestTarnelDecodeStation : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void satnogsObservationSharedOnceAtItsTimes();
    void recordingFramesKeptWithTimeAndFrequency_data();
    void recordingFramesKeptWithTimeAndFrequency();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    /// No stored settings, and a data folder of the test's own.
    QStringList m_environment;
};

void TestTarnelDecodeStation::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_environment = {QStringLiteral("XDG_CONFIG_HOME=") + m_dir->filePath(QStringLiteral("config")),
                     QStringLiteral("XDG_DATA_HOME=") + m_dir->filePath(QStringLiteral("data-home"))};
}

void TestTarnelDecodeStation::satnogsObservationSharedOnceAtItsTimes()
{
    RecordingServer server;
    QVERIFY(server.listen());
    // The station's folder and the audio of one observation as the station
    // leaves it when it runs its post-observation script: an Ogg stream at
    // 48 kHz, not yet renamed.
    const QString output = m_dir->filePath(QStringLiteral("satnogs-data"));
    QVERIFY(QDir().mkpath(output));
    const QString observation = QStringLiteral("1234567");
    const QString timestamp = QStringLiteral("2026-12-13T10-59-38");
    const QDateTime start(QDate(2026, 12, 13), QTime(10, 59, 38), Qt::UTC);
    const QString writing = output + QStringLiteral("/receiving_satnogs_%1_%2.out").arg(observation, timestamp);
    const long long end = WriteBeacon(writing, 48000, SoundFileWriter::Format::OggVorbis);
    QVERIFY(end > 0);

    const QString line = QStringLiteral("tarnel-decode --satnogs {{ID}} --satnogs-time {{TIMESTAMP}} --frequency "
                                        "{{FREQ}} --share-url %1 --norad 1 --station N0CALL --locator JN49")
                             .arg(server.url().toString());
    const QStringList arguments = Substituted(line, {{QStringLiteral("{{FREQ}}"), QStringLiteral("145870000")},
                                                     {QStringLiteral("{{TIMESTAMP}}"), timestamp},
                                                     {QStringLiteral("{{ID}}"), observation}});
    const QStringList environment = m_environment + QStringList{QStringLiteral("SATNOGS_OUTPUT_PATH=") + output};

    const Run run = RunServedProgram(arguments, environment);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains(SampleBeacon.toLatin1()), run.out.constData());
    QVERIFY2(run.out.endsWith("1 sent, 0 rejected, 0 failed.\n"), run.out.constData());
    QCOMPARE(server.requests().size(), 1);
    const QUrlQuery form(QString::fromLatin1(server.requests()[0].Body));
    QCOMPARE(form.queryItemValue(QStringLiteral("frame")), QString::fromLatin1(SampleBeacon.toLatin1().toHex().toUpper()));
    // Received at the observation's start plus the frame's end in its audio.
    const QDateTime sent = QDateTime::fromString(form.queryItemValue(QStringLiteral("timestamp"), QUrl::FullyDecoded),
                                                 Qt::ISODateWithMs);
    const QDateTime expected = start.addMSecs(end * 1000 / 48000);
    QVERIFY2(qAbs(sent.msecsTo(expected)) <= 500, qPrintable(Seconds(sent, expected)));

    // The station renames the audio afterwards; run again on it (a station
    // whose script ran twice), the frame is not posted a second time.
    QVERIFY(QFile::rename(writing, output + QStringLiteral("/satnogs_%1_%2.ogg").arg(observation, timestamp)));
    const Run again = RunServedProgram(arguments, environment);
    QCOMPARE(again.exitCode, 0);
    QVERIFY2(again.out.endsWith("0 sent, 0 rejected, 0 failed.\n"), again.out.constData());
    QCOMPARE(server.requests().size(), 1);

    // Another observation's id finds no audio, and says where it looked.
    const QStringList other = Substituted(line, {{QStringLiteral("{{FREQ}}"), QStringLiteral("145870000")},
                                                 {QStringLiteral("{{TIMESTAMP}}"), timestamp},
                                                 {QStringLiteral("{{ID}}"), QStringLiteral("7654321")}});
    const Run missing = RunServedProgram(other, environment);
    QCOMPARE(missing.exitCode, 1);
    QVERIFY2(missing.err.startsWith("tarnel-decode: No audio of observation 7654321 in \"" + output.toLocal8Bit()),
             missing.err.constData());
}

void TestTarnelDecodeStation::recordingFramesKeptWithTimeAndFrequency_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<std::optional<qint64>>("frequencyHz");

    QTest::newRow("start and frequency from the name SDR# gave it")
        << "SDRSharp_20101013_213841Z_145870000Hz_AF.wav" << QStringList()
        << QDateTime(QDate(2010, 10, 13), QTime(21, 38, 41), Qt::UTC) << std::optional<qint64>(145'870'000);
    QTest::newRow("--start and --frequency for a name of the user's own")
        << "pass.wav" << QStringList{"--start", "2010-08-13 21:38:00", "--frequency", "7030500"}
        << QDateTime(QDate(2010, 8, 13), QTime(21, 38), Qt::UTC) << std::optional<qint64>(7'030'500);
    QTest::newRow("no start: time unknown, not queued for sharing")
        << "pass.wav" << QStringList() << QDateTime() << std::optional<qint64>();
}

void TestTarnelDecodeStation::recordingFramesKeptWithTimeAndFrequency()
{
    QFETCH(QString, name);
    QFETCH(QStringList, options);
    QFETCH(QDateTime, start);
    QFETCH(std::optional<qint64>, frequencyHz);

    RecordingServer server;
    QVERIFY(server.listen());
    const QString recording = m_dir->filePath(name);
    const long long end = WriteBeacon(recording, 8000, SoundFileWriter::Format::Wav);
    QVERIFY(end > 0);
    const QString history = m_dir->filePath(QStringLiteral("history.sqlite"));
    ProgramCopy copy;
    const Run run = RunServedProgram(QStringList{"--audio", "--save", "--history", history, "--call", "K1ABC",
                                                 "--share-url", server.url().toString(), "--norad", "1", "--station",
                                                 "N0CALL", "--locator", "JN49"}
                                         + options + QStringList{recording},
                                     m_environment, copy.program);
    QCOMPARE(run.exitCode, 0);
    // Without a start, the one line that says so, and no other: the frame is
    // not even tried for sharing.
    if (start.isValid())
        QCOMPARE(run.err, QByteArray());
    else
        QVERIFY2(run.err.startsWith("tarnel-decode: The start of ") && run.err.count('\n') == 1, run.err.constData());

    HistoryStore store;
    QVERIFY(store.open(history).Ok());
    const QList<HistoryRow> rows = store.page({}, std::nullopt, 10).Value;
    QCOMPARE(rows.size(), 1);
    const HistoryFrame &frame = rows[0].Frame;
    QCOMPARE(frame.Beacon, SampleBeacon);
    QCOMPARE(frame.Source, FrameSource::Heard);
    QCOMPARE(frame.FrequencyHz, frequencyHz);
    const HistoryAnswer<QList<OutboxEntry>> queued = SharingOutbox(store).entries();
    if (!start.isValid()) {
        QVERIFY(!frame.ReceivedUtc.isValid());
        QCOMPARE(queued.Value.size(), 0);
        return;
    }
    const QDateTime expected = start.addMSecs(end * 1000 / 8000);
    QVERIFY2(qAbs(frame.ReceivedUtc.secsTo(expected)) <= 1, qPrintable(Seconds(frame.ReceivedUtc, expected)));
    QCOMPARE(queued.Value.size(), 1);
    QCOMPARE(queued.Value[0].Frame.ReceivedUtc.toSecsSinceEpoch(), frame.ReceivedUtc.toSecsSinceEpoch());
    // The run queues; nothing is posted until --share.
    QCOMPARE(server.connections(), 0);
}

QTEST_GUILESS_MAIN(TestTarnelDecodeStation)
#include "tst_tarnel_decode_station.moc"
