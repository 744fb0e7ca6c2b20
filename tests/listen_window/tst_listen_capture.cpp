#include "listen_fixtures.h"

#include "sound_file/sound_file_reader.h"
#include "sound_file/sound_file_writer.h"
#include "time/recording_start.h"
#include "time/utc_clock.h"

#include <QComboBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

using namespace ListenFixtures;

namespace {

/// Chooses the test daemon's input in the list and starts listening. The
/// sound server's inputs arrive after the window asked for them.
bool StartOnTestInput(ListenWindow *listen)
{
    auto *inputs = listen->findChild<QComboBox *>(QStringLiteral("Inputs"));
    const QByteArray id("tarnel_input");
    if (!QTest::qWaitFor([&] { return inputs->findData(id) >= 0; }, 10000))
        return false;
    inputs->setCurrentIndex(inputs->findData(id));
    return listen->startListening();
}

} // namespace

/// The capture path end to end: a PulseAudio daemon of the test's own with a
/// null sink, a generated beacon played into it, and the Listen window
/// listening to a source over the sink's monitor through Qt Multimedia.
class TestListenCapture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void capturedFrameIntoBox();
    void recordedInputDecodesToTheSameFrames();
    void startListensAgainAfterTheSoundServerRestarted();
    void vanishedInputSaidInListenWindow();

private:
    bool runTool(const QString &program, const QStringList &arguments, int timeoutMs = 10000);
    /// Starts the daemon; an empty text, or why it could not.
    QString startDaemon();
    void stopDaemon();
    /// Plays the generated beacon into the null sink.
    bool play(QProcess &player);

    QTemporaryDir m_dir;
    QProcess m_daemon;
    QProcessEnvironment m_environment;
    QString m_skipReason;
};

bool TestListenCapture::runTool(const QString &program, const QStringList &arguments, int timeoutMs)
{
    QProcess tool;
    tool.setProcessEnvironment(m_environment);
    tool.start(program, arguments);
    return tool.waitForFinished(timeoutMs) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

void TestListenCapture::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString socket = m_dir.filePath(QStringLiteral("native"));
    m_environment = QProcessEnvironment::systemEnvironment();
    m_environment.insert(QStringLiteral("HOME"), m_dir.path());
    m_environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_dir.filePath(QStringLiteral("runtime")));
    m_environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + socket);
    m_skipReason = startDaemon();
    if (!m_skipReason.isEmpty())
        return;
    // Qt Multimedia reads the server address when it first looks for devices.
    qputenv("PULSE_SERVER", m_environment.value(QStringLiteral("PULSE_SERVER")).toLocal8Bit());
    qputenv("PULSE_RUNTIME_PATH", m_environment.value(QStringLiteral("PULSE_RUNTIME_PATH")).toLocal8Bit());
    constexpr int Rate = 48000;
    QCOMPARE(SoundFileWriter::Write(m_dir.filePath(QStringLiteral("beacon.wav")), Beacon(Rate).samples, Rate,
                                    SoundFileWriter::Format::Wav),
             QString());
}

QString TestListenCapture::startDaemon()
{
    const QString socket = m_dir.filePath(QStringLiteral("native"));
    m_daemon.setProcessEnvironment(m_environment);
    m_daemon.setProcessChannelMode(QProcess::MergedChannels);
    // As root the daemon refuses to run per user unless told; --disallow-exit
    // keeps it up whatever a client asks.
    m_daemon.start(QStringLiteral("pulseaudio"),
                   {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"), QStringLiteral("-n"),
                    QStringLiteral("--system=false"), QStringLiteral("--disallow-exit"),
                    QStringLiteral("--load=module-null-sink sink_name=tarnel"),
                    // Qt lists no monitor sources: a plain source over the monitor.
                    QStringLiteral("--load=module-remap-source master=tarnel.monitor source_name=tarnel_input"),
                    QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + socket});
    if (!m_daemon.waitForStarted(5000))
        return QStringLiteral("the PulseAudio daemon could not be started (is the package pulseaudio installed?)");
    bool up = false;
    for (int i = 0; i < 50 && !up; ++i) {
        QTest::qWait(100);
        up = runTool(QStringLiteral("pactl"), {QStringLiteral("info")});
    }
    if (!up)
        return QStringLiteral("the PulseAudio daemon did not answer: ") + QString::fromLocal8Bit(m_daemon.readAll());
    if (!runTool(QStringLiteral("pactl"), {QStringLiteral("set-default-source"), QStringLiteral("tarnel_input")}))
        return QStringLiteral("the test source could not be made the default");
    return {};
}

void TestListenCapture::stopDaemon()
{
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000))
            m_daemon.kill();
        m_daemon.waitForFinished(1000);
    }
}

bool TestListenCapture::play(QProcess &player)
{
    player.setProcessEnvironment(m_environment);
    player.start(QStringLiteral("paplay"), {QStringLiteral("--device=tarnel"), m_dir.filePath(QStringLiteral("beacon.wav"))});
    return player.waitForStarted();
}

void TestListenCapture::cleanupTestCase()
{
    stopDaemon();
}

void TestListenCapture::capturedFrameIntoBox()
{
    if (!m_skipReason.isEmpty())
        QSKIP(qPrintable(m_skipReason));
    WindowFixture f;
    ListenWindow *listen = OpenListen(f);
    QVERIFY(listen);
    QVERIFY2(StartOnTestInput(listen), qPrintable(listen->message()));

    QProcess player;
    QVERIFY(play(player));
    QTRY_COMPARE_WITH_TIMEOUT(f.Beacon()->text(), SampleBeacon, 60000);
    qInfo("frame in the box %.2f s after its last element (audio fed after it)", listen->lastFrameLagSeconds());
    player.waitForFinished(20000);

    listen->findChild<QPushButton *>(QStringLiteral("Start"))->click();
    QVERIFY(!listen->isListening());
    listen->close();
}

void TestListenCapture::recordedInputDecodesToTheSameFrames()
{
    if (!m_skipReason.isEmpty())
        QSKIP(qPrintable(m_skipReason));
    WindowFixture f;
    ListenWindow *listen = OpenListen(f);
    QVERIFY(listen);
    QVERIFY2(StartOnTestInput(listen), qPrintable(listen->message()));
    const QDateTime before = UtcNow();
    QVERIFY2(listen->startRecording(m_dir.filePath(QStringLiteral("recordings"))), qPrintable(listen->message()));

    QProcess player;
    QVERIFY(play(player));
    QTRY_COMPARE_WITH_TIMEOUT(f.Beacon()->text(), SampleBeacon, 60000);
    player.waitForFinished(20000);
    listen->findChild<QPushButton *>(QStringLiteral("Record"))->click();
    QVERIFY(!listen->isRecording());
    const QList<HeardBeacon> live = listen->frames();
    listen->stopListening();

    // The name holds the recording's start in UTC, to the second, where
    // the start-time reader finds it again.
    const QString path = listen->recordingPath();
    QVERIFY(listen->message().contains(QFileInfo(path).fileName()));
    const QDateTime started = RecordingStart::fromFileName(path).StartUtc;
    QVERIFY2(started.isValid(), qPrintable(path));
    QVERIFY(started >= before.addSecs(-1) && started <= before.addSecs(2));

    // Decoded again, the file gives the frames heard live.
    SoundFileReader reader;
    QVERIFY2(reader.open(path), qPrintable(reader.error()));
    CwDecoder decoder(reader.sampleRate());
    std::vector<float> block(8192);
    for (long long got; (got = reader.read(block)) > 0;)
        decoder.process(std::span<const float>(block.data(), std::size_t(got)));
    decoder.finish();
    QStringList again;
    for (const HeardFrame &frame : decoder.takeFrames()) {
        if (again.isEmpty() || again.last() != frame.text)
            again << frame.text;
    }
    QStringList heard;
    for (const HeardBeacon &frame : live)
        heard << frame.Beacon;
    QCOMPARE(again, heard);
    listen->close();
}

void TestListenCapture::startListensAgainAfterTheSoundServerRestarted()
{
    if (!m_skipReason.isEmpty())
        QSKIP(qPrintable(m_skipReason));
    WindowFixture f;
    ListenWindow *listen = OpenListen(f);
    QVERIFY(listen);
    QVERIFY2(StartOnTestInput(listen), qPrintable(listen->message()));

    // The sound server goes away under the window: said plainly, also by
    // a Start while it is away.
    stopDaemon();
    QTRY_VERIFY_WITH_TIMEOUT(!listen->isListening(), 10000);
    QVERIFY2(listen->message().contains(QStringLiteral("sound server")), qPrintable(listen->message()));
    QVERIFY(!listen->startListening());
    QVERIFY2(listen->message().contains(QStringLiteral("sound server is not running")), qPrintable(listen->message()));

    // It comes back, as after "pulseaudio -k" or an update: one Start looks
    // the server and the input up again and listens, once the server
    // offers the input.
    QCOMPARE(startDaemon(), QString());
    listen->findChild<QPushButton *>(QStringLiteral("Start"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(listen->isListening(), 15000);
    QProcess player;
    QVERIFY(play(player));
    QTRY_COMPARE_WITH_TIMEOUT(f.Beacon()->text(), SampleBeacon, 60000);
    player.waitForFinished(20000);
    listen->close();
}

void TestListenCapture::vanishedInputSaidInListenWindow()
{
    if (!m_skipReason.isEmpty())
        QSKIP(qPrintable(m_skipReason));
    WindowFixture f;
    ListenWindow *listen = OpenListen(f);
    QVERIFY(listen);
    QVERIFY2(StartOnTestInput(listen), qPrintable(listen->message()));
    const QStringList values = f.Values();

    // The input goes away under the window, as a USB sound card pulled out.
    QVERIFY(runTool(QStringLiteral("pactl"), {QStringLiteral("unload-module"), QStringLiteral("module-remap-source")}));
    QTRY_VERIFY_WITH_TIMEOUT(!listen->isListening(), 10000);
    // Whichever Qt reports first: the list of inputs changed, or the stream broke.
    QVERIFY2(listen->message().contains(QStringLiteral("is gone")) || listen->message().contains(QStringLiteral("stopped")),
             qPrintable(listen->message()));
    QCOMPARE(f.Values(), values);
    listen->close();
}

QTEST_MAIN(TestListenCapture)
#include "tst_listen_capture.moc"
