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

Q_DECLARE_METATYPE(SoundFileWriter::Format)

namespace {

const QStringList HeaderOptions{"--date", "2010-08-13", "--time", "21:38", "--call", "K1ABC"};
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
    void noisyFrameWithoutDoubt();
    void heardStretches();
    void badFilesNamedOthersStillDecoded();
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
    // The heard frame's row is the typed beacon's row.
    if (!beacons.isEmpty()) {
        const Run typed = RunProgram(QStringList{"--csv"} + HeaderOptions + beacons);
        QCOMPARE(run.out, typed.out);
    }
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
    const Run run = RunProgram({"--audio", "--heard", recording.path});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());

    // "MM:SS.s  TEXT": the start where the first mark starts, to a tenth.
    const QRegularExpressionMatch line =
        QRegularExpression(QStringLiteral("^(\\d\\d):(\\d\\d\\.\\d)  (.*)\n")).match(QString::fromUtf8(run.out));
    QVERIFY2(line.hasMatch(), run.out.constData());
    QCOMPARE(line.captured(3), QString::fromStdString(text));
    const double start = line.captured(1).toInt() * 60 + line.captured(2).toDouble();
    const double expected = double(recording.signal.textStart) / 8000;
    QVERIFY2(qAbs(start - expected) <= 0.15, qPrintable(QStringLiteral("%1 s, not %2 s").arg(start).arg(expected)));
}

void TestTarnelDecodeAudio::badFilesNamedOthersStillDecoded()
{
    const Recording good = Write(m_dir.filePath(QStringLiteral("good.wav")), SampleBeacon.toStdString(), 8000,
                                 SoundFileWriter::Format::Wav, 10);
    const Recording whole = Write(m_dir.filePath(QStringLiteral("cut.wav")), SampleBeacon.toStdString(), 8000,
                                  SoundFileWriter::Format::Wav, 10);
    // Cut short as a recorder that died would leave it: the header still
    // states the whole length.
    QFile cut(whole.path);
    QVERIFY(cut.resize(cut.size() / 2));
    const QString text = m_dir.filePath(QStringLiteral("notes.wav"));
    QVERIFY(WriteAll(text, "Heard TARNEL-1 at 21:38, strong signal.\n"));
    const QString missing = m_dir.filePath(QStringLiteral("missing.flac"));

    const Run run = RunProgram(QStringList{"--audio", "--csv"} + HeaderOptions
                               + QStringList{whole.path, text, missing, good.path});
    QCOMPARE(run.exitCode, 1);
    const QString err = QString::fromLocal8Bit(run.err);
    for (const QString &path : {whole.path, text, missing})
        QVERIFY2(err.contains(QStringLiteral("tarnel-decode: %1: ").arg(path)), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("truncated")), qPrintable(err));
    QCOMPARE(err.count(u'\n'), 3);
    QCOMPARE(Beacons(run.out), QStringList{SampleBeacon});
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
