// tarnel-decode --audio end to end: generated recordings written as WAV,
// FLAC and Ogg at the decoder's rates, decoded by the real program.

#include "common/test_files.h"
#include "csv_records.h"
#include "cw_signal_generator.h"
#include "run_program.h"
#include "sound_file/sound_file_writer.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

#include <limits>

#include <sys/stat.h>

Q_DECLARE_METATYPE(SoundFileWriter::Format)

namespace {

/// A recording's frames take their times from its start.
const QStringList HeaderOptions{"--start", "2010-08-13 21:38:00", "--call", "K1ABC"};
const QStringList TypedHeaderOptions{"--date", "2010-08-13", "--time", "21:38", "--call", "K1ABC"};
/// The CSV column of the beacon: after the UTC time and the call sign.
constexpr qsizetype BeaconColumn = 2;

struct Recording
{
    QString path;
    GeneratedSignal signal;
};

Recording Write(const QString &path, const std::string &text, int rate, SoundFileWriter::Format format,
                double snrDb, bool noise = true)
{
    CwSignalSettings settings;
    settings.sampleRate = rate;
    settings.snrDb = snrDb;
    settings.withNoise = noise;
    Recording recording{path, CwSignalGenerator(settings).generate(text)};
    const QString error = SoundFileWriter::Write(path, recording.signal.samples, rate, format);
    if (!error.isEmpty())
        recording.path = QStringLiteral("<%1>").arg(error);
    return recording;
}

/// The CSV records of a run without their first field, the time.
QList<QStringList> WithoutTimes(const QByteArray &csv)
{
    QList<QStringList> records = ParseCsv(csv);
    for (QStringList &record : records)
        record.removeFirst();
    return records;
}

/// The sample after the last mark of a generated signal.
long long TextEnd(const GeneratedSignal &signal)
{
    qsizetype last = qsizetype(signal.keyed.size()) - 1;
    while (last >= 0 && !signal.keyed[std::size_t(last)])
        --last;
    return signal.textStart + (long long)(double(last + 1) * signal.samplesPerUnit);
}

/// The beacons of the CSV rows a run wrote (its header row left out).
QStringList Beacons(const QByteArray &csv)
{
    QStringList beacons;
    const QList<QStringList> records = ParseCsv(csv);
    for (qsizetype i = 1; i < records.size(); ++i)
        beacons << records[i].value(BeaconColumn);
    return beacons;
}

} // namespace

class TestTarnelDecodeAudio : public QObject
{
    Q_OBJECT

private slots:
    void framesHeard_data();
    void framesHeard();
    void framesTakeTheirTimesInTheRecording_data();
    void framesTakeTheirTimesInTheRecording();
    void noisyFrameWithoutDoubt();
    void heardStretches();
    void badFilesNamedOthersStillDecoded();
    void damagedRecordingsReadWithOneWarning_data();
    void damagedRecordingsReadWithOneWarning();
    void progressOnlyOnATerminal();
    void pinnedToneAndSpeed();

private:
    QTemporaryDir m_dir;
};

void TestTarnelDecodeAudio::framesHeard_data()
{
    QTest::addColumn<SoundFileWriter::Format>("format");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("rate");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("noise");
    QTest::addColumn<QStringList>("beacons");

    const QString frame = SampleBeacon;
    const QString around = QStringLiteral("CQ CQ DE TARNEL1 %1 K").arg(frame);
    using F = SoundFileWriter::Format;
    QTest::newRow("clean WAV at 8 kHz") << F::Wav << "clean.wav" << 8000 << frame << false << QStringList{frame};
    QTest::newRow("clean FLAC at 11.025 kHz") << F::Flac << "clean.flac" << 11025 << frame << false
                                              << QStringList{frame};
    QTest::newRow("clean Ogg Vorbis at 48 kHz") << F::OggVorbis << "clean.ogg" << 48000 << frame << false
                                                << QStringList{frame};
    QTest::newRow("text around the frame, WAV at 48 kHz")
        << F::Wav << "around.wav" << 48000 << around << true << QStringList{frame};
    QTest::newRow("Morse text without a frame") << F::Flac << "text.flac" << 8000
                                                << QStringLiteral("CQ CQ DE DL1ABC DL1ABC K") << true << QStringList();
    QTest::newRow("noise only") << F::Wav << "noise.wav" << 8000 << QString() << true << QStringList();
}

void TestTarnelDecodeAudio::framesHeard()
{
    QFETCH(SoundFileWriter::Format, format);
    QFETCH(QString, name);
    QFETCH(int, rate);
    QFETCH(QString, text);
    QFETCH(bool, noise);
    QFETCH(QStringList, beacons);

    // A strong signal where there is noise: +10 dB in 2500 Hz.
    const Recording recording = Write(m_dir.filePath(name), text.toStdString(), rate, format, 10, noise);
    const Run run = RunProgram(QStringList{"--audio", "--csv"} + HeaderOptions + QStringList{recording.path});
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(Beacons(run.out), beacons);
    // The heard frame's row is the typed beacon's row but for its time.
    if (!beacons.isEmpty()) {
        const Run typed = RunProgram(QStringList{"--csv"} + TypedHeaderOptions + beacons);
        QCOMPARE(WithoutTimes(run.out), WithoutTimes(typed.out));
    }
}

void TestTarnelDecodeAudio::framesTakeTheirTimesInTheRecording_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QDateTime>("start");

    QTest::newRow("--start") << "pass.wav" << QStringList{"--start", "2010-08-13 21:38:00"}
                             << QDateTime(QDate(2010, 8, 13), QTime(21, 38), Qt::UTC);
    QTest::newRow("start from the name SDR# gave it")
        << "SDRSharp_20101013_235955Z_145870000Hz_AF.wav" << QStringList()
        << QDateTime(QDate(2010, 10, 13), QTime(23, 59, 55), Qt::UTC);
    QTest::newRow("--start corrects the name")
        << "SDRSharp_20101013_235955Z_145870000Hz_AF.wav" << QStringList{"--start", "2011-01-02 03:04:05"}
        << QDateTime(QDate(2011, 1, 2), QTime(3, 4, 5), Qt::UTC);
    QTest::newRow("no start: time unknown, said once for two recordings") << "pass.wav" << QStringList()
                                                                           << QDateTime();
}

void TestTarnelDecodeAudio::framesTakeTheirTimesInTheRecording()
{
    QFETCH(QString, name);
    QFETCH(QStringList, options);
    QFETCH(QDateTime, start);

    const Recording recording = Write(m_dir.filePath(name), SampleBeacon.toStdString(), 8000,
                                      SoundFileWriter::Format::Wav, 10, false);
    const QStringList files = start.isValid() ? QStringList{recording.path} : QStringList{recording.path, recording.path};
    const Run run = RunProgram(QStringList{"--audio", "--csv", "--call", "K1ABC"} + options + files);
    QCOMPARE(run.exitCode, 0);
    const QList<QStringList> records = ParseCsv(run.out);
    QCOMPARE(records.size(), 1 + files.size());
    if (!start.isValid()) {
        for (qsizetype i = 1; i < records.size(); ++i)
            QCOMPARE(records[i].value(0), QString());
        const QString err = QString::fromLocal8Bit(run.err);
        QCOMPARE(err, QStringLiteral("tarnel-decode: The start of \"%1\" is not known, so its frames have no time of "
                                     "reception: they are kept as \"time unknown\" and not shared. Give the start "
                                     "with --start \"YYYY-MM-DD HH:MM:SS\" (UTC), or keep the name the receiving "
                                     "software gave the recording (see --help).\n")
                          .arg(recording.path));
        return;
    }
    QCOMPARE(run.err, QByteArray());
    // The start plus the end of the frame's last element, to the second
    // the history keeps (the decoder finds the end within milliseconds).
    const QDateTime heard = QDateTime::fromString(records[1].value(0), Qt::ISODate);
    const QDateTime expected = start.addMSecs(TextEnd(recording.signal) * 1000 / 8000);
    QVERIFY2(qAbs(heard.secsTo(expected)) <= 1,
             qPrintable(QStringLiteral("%1, not %2").arg(records[1].value(0), expected.toString(Qt::ISODate))));
}

void TestTarnelDecodeAudio::noisyFrameWithoutDoubt()
{
    // 0 dB in 2500 Hz is a weak signal by ear, and no doubt to the decoder
    // once it has heard the satellite's name before the frame.
    const std::string text = "TARNEL1 " + SampleBeacon.toStdString();
    const Recording recording = Write(m_dir.filePath(QStringLiteral("noisy.wav")), text, 11025,
                                      SoundFileWriter::Format::Wav, 0);
    const Run heard = RunProgram({"--audio", "--heard", recording.path});
    QCOMPARE(heard.exitCode, 0);
    // No caret under the frame's characters (the name before it may have some).
    const QList<QByteArray> lines = heard.out.split('\n');
    qsizetype at = -1;
    qsizetype row = 0;
    for (; row < lines.size() && at < 0; ++row)
        at = lines[row].indexOf(SampleBeacon.toLatin1());
    QVERIFY2(at >= 0, heard.out.constData());
    const QByteArray marks = row < lines.size() && lines[row].startsWith(' ') ? lines[row] : QByteArray();
    QVERIFY2(!marks.mid(at).contains('^'), heard.out.constData());
    const Run csv = RunProgram(QStringList{"--audio", "--csv"} + HeaderOptions + QStringList{recording.path});
    QCOMPARE(Beacons(csv.out), QStringList{SampleBeacon});
}

void TestTarnelDecodeAudio::heardStretches()
{
    const std::string text = "TARNEL1";
    const Recording recording = Write(m_dir.filePath(QStringLiteral("stretch.wav")), text, 8000,
                                      SoundFileWriter::Format::Wav, 0, false);
    // Without --tones a line is the start and the text alone.
    const Run plain = RunProgram({"--audio", "--heard", recording.path});
    QCOMPARE(plain.exitCode, 0);
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d\\.\\d  TARNEL1\n$")).match(QString::fromUtf8(plain.out)).hasMatch(),
             plain.out.constData());
    const Run run = RunProgram({"--audio", "--heard", "--tones", recording.path});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());

    // "MM:SS.s  NNNN Hz  TEXT": the start where the first mark starts, to
    // a tenth, and the tone it was keyed on.
    const QRegularExpressionMatch line = QRegularExpression(QStringLiteral("^(\\d\\d):(\\d\\d\\.\\d)  ([ \\d]{4}) Hz  (.*)\n"))
                                             .match(QString::fromUtf8(run.out));
    QVERIFY2(line.hasMatch(), run.out.constData());
    QCOMPARE(line.captured(4), QString::fromStdString(text));
    QVERIFY2(qAbs(line.captured(3).trimmed().toDouble() - CwSignalSettings{}.toneHz) <= 10, run.out.constData());
    const double start = line.captured(1).toInt() * 60 + line.captured(2).toDouble();
    const double expected = double(recording.signal.textStart) / 8000;
    QVERIFY2(qAbs(start - expected) <= 0.15, qPrintable(QStringLiteral("%1 s, not %2 s").arg(start).arg(expected)));
}

void TestTarnelDecodeAudio::badFilesNamedOthersStillDecoded()
{
    // Named as gqrx names its recordings: the frame heard has its time.
    const Recording good = Write(m_dir.filePath(QStringLiteral("gqrx_20101013_213841_145870000.wav")),
                                 SampleBeacon.toStdString(), 8000, SoundFileWriter::Format::Wav, 10);
    const Recording whole = Write(m_dir.filePath(QStringLiteral("cut.wav")), SampleBeacon.toStdString(), 8000,
                                  SoundFileWriter::Format::Wav, 10);
    // Cut short as a recorder that died would leave it: the header still
    // states the whole length.
    QFile cut(whole.path);
    QVERIFY(cut.resize(cut.size() / 2));
    const QString text = m_dir.filePath(QStringLiteral("notes.wav"));
    QVERIFY(WriteAll(text, "Heard TARNEL-1 at 21:38, strong signal.\n"));
    const QString missing = m_dir.filePath(QStringLiteral("missing.flac"));
    // Nobody ever writes into it: opening it must not wait for a writer.
    const QString fifo = m_dir.filePath(QStringLiteral("fifo.wav"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    const Run run = RunProgram(QStringList{"--audio", "--csv", "--call", "K1ABC"}
                               + QStringList{whole.path, text, missing, fifo, good.path});
    QCOMPARE(run.exitCode, 1);
    const QString err = QString::fromLocal8Bit(run.err);
    for (const QString &path : {whole.path, text, missing, fifo})
        QVERIFY2(err.contains(QStringLiteral("tarnel-decode: %1: ").arg(path)), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("truncated")), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("pipe (FIFO), not a regular file")), qPrintable(err));
    QCOMPARE(err.count(u'\n'), 4);
    QCOMPARE(Beacons(run.out), QStringList{SampleBeacon});
}

void TestTarnelDecodeAudio::damagedRecordingsReadWithOneWarning_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("says");

    QTest::newRow("NaN, infinities and +-3e38 between two frames")
        << "samples" << "3 samples that were NaN or infinite were read as silence and 800 samples far beyond "
                        "full scale were clipped.";
    QTest::newRow("a header that admits 0 data bytes")
        << "header" << "the file holds more data than its header admits; it is read to its end";
}

void TestTarnelDecodeAudio::damagedRecordingsReadWithOneWarning()
{
    QFETCH(QString, damage);
    QFETCH(QString, says);

    // The beacon twice, in one float recording.
    const Recording recording = Write(m_dir.filePath(QStringLiteral("damaged_%1.wav").arg(damage)),
                                      "TARNEL1 " + SampleBeacon.toStdString() + "     TARNEL1 "
                                          + SampleBeacon.toStdString(),
                                      8000, SoundFileWriter::Format::WavFloat, 10);
    std::vector<float> samples = recording.signal.samples;
    if (damage == "samples") {
        // Into the pause between the two.
        std::vector<float> bad{std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity()};
        bad.insert(bad.end(), 400, 3e38f);
        bad.insert(bad.end(), 400, -3e38f);
        samples.insert(samples.begin() + std::ptrdiff_t(samples.size() / 2), bad.begin(), bad.end());
        QCOMPARE(SoundFileWriter::Write(recording.path, samples, 8000, SoundFileWriter::Format::WavFloat), QString());
    } else {
        // As a recorder that died before it wrote the data size leaves it.
        QFile file(recording.path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const qsizetype data = file.readAll().indexOf("data");
        QVERIFY(data > 0 && file.seek(data + 4));
        QCOMPARE(file.write(QByteArray(4, '\0')), 4);
    }

    const Run run = RunProgram(QStringList{"--audio", "--csv"} + HeaderOptions + QStringList{recording.path});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(Beacons(run.out), QStringList({SampleBeacon, SampleBeacon}));
    const QString err = QString::fromLocal8Bit(run.err);
    QCOMPARE(err.count(u'\n'), 1);
    QVERIFY2(err.startsWith(QStringLiteral("tarnel-decode: %1: ").arg(recording.path)) && err.contains(says),
             qPrintable(err));
}

void TestTarnelDecodeAudio::progressOnlyOnATerminal()
{
    // Every recording of a frame lasts well over the few seconds after
    // which progress is shown.
    const Recording recording = Write(m_dir.filePath(QStringLiteral("progress.wav")), SampleBeacon.toStdString(),
                                      8000, SoundFileWriter::Format::Wav, 0, false);
    const Run piped = RunProgram({"--audio", "--heard", recording.path});
    QCOMPARE(piped.exitCode, 0);
    QCOMPARE(piped.err, QByteArray());

    const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
    if (script.isEmpty())
        QSKIP("no \"script\" to run the program on a terminal");
    // script(1) runs it on a pseudo-terminal and copies what it shows.
    const QString command = QStringLiteral("'%1' --audio --heard '%2'").arg(TARNEL_DECODE_PATH, recording.path);
    const Run terminal = RunProgram({"-q", "-e", "-c", command, "/dev/null"}, {}, script);
    QCOMPARE(terminal.exitCode, 0);
    QVERIFY2(terminal.out.contains("progress.wav: 50%") && terminal.out.contains("progress.wav: 100%"),
             terminal.out.constData());
    QVERIFY2(terminal.out.contains(SampleBeacon.toLatin1()), terminal.out.constData());
}

void TestTarnelDecodeAudio::pinnedToneAndSpeed()
{
    // A louder station at 1200 Hz keys other text faster over the beacon
    // at 650 Hz; told the beacon's tone and speed, the program hears the
    // frame, and a tone where nobody keys gives no frame.
    CwSignalSettings settings;
    settings.snrDb = 0;
    settings.toneHz = 650;
    GeneratedSignal beacon = CwSignalGenerator(settings).generate(SampleBeacon.toStdString());
    settings.toneHz = 1200;
    settings.wpm = 28;
    settings.amplitude *= 2;
    settings.withNoise = false;
    const GeneratedSignal other = CwSignalGenerator(settings).generate("CQ CQ CQ DE N0CALL N0CALL N0CALL K CQ CQ TEST");
    for (std::size_t i = 0; i < beacon.samples.size() && i < other.samples.size(); ++i)
        beacon.samples[i] += other.samples[i];
    const QString path = m_dir.filePath(QStringLiteral("two.wav"));
    QCOMPARE(SoundFileWriter::Write(path, beacon.samples, settings.sampleRate, SoundFileWriter::Format::Wav), QString());

    const Run pinned = RunProgram(QStringList{"--audio", "--csv", "--tone", "660", "--wpm", "20"} + HeaderOptions
                                  + QStringList{path});
    QCOMPARE(pinned.exitCode, 0);
    QCOMPARE(Beacons(pinned.out), QStringList{SampleBeacon});
    const Run elsewhere = RunProgram(QStringList{"--audio", "--csv", "--tone=2000"} + HeaderOptions + QStringList{path});
    QCOMPARE(elsewhere.exitCode, 0);
    QCOMPARE(Beacons(elsewhere.out), QStringList{});
}

QTEST_GUILESS_MAIN(TestTarnelDecodeAudio)
#include "tst_tarnel_decode_audio.moc"
