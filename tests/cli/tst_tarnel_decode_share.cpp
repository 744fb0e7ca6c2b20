// tarnel-decode --share against the local HTTP server, the real program:
// the user asking to send now, a server that fails or misbehaves, and a
// settings file that cannot be read.

#include "common/test_files.h"
#include "recording_server.h"
#include "run_program.h"

#include <QDir>
#include <QSettings>
#include <QtTest>

#include <sys/stat.h>

namespace {

const QString OtherBeacon = QStringLiteral("0000000000C80030000000B42D");
const QStringList HeaderOptions{"--date", "2010-08-13", "--time", "21:38", "--call", "K1ABC"};

/// The lines of a program's standard error.
QList<QByteArray> Lines(const QByteArray &text)
{
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

class TestTarnelDecodeShare : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void sendNowPassesTheBackOff();
    void failureToldOnceWithItsCause_data();
    void failureToldOnceWithItsCause();
    void noAnswerStopsTheRun();
    void storedAddressWithPasswordNamed();
    void settingsFileNotRegularLeavesSharingOff();

private:
    /// Saves beacons with sharing on, which queues them without sending.
    void queue(const QStringList &beacons);
    QStringList sharing() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<RecordingServer> m_server;
    QString m_history;
    QString m_config;
    QStringList m_environment;
};

void TestTarnelDecodeShare::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_server = std::make_unique<RecordingServer>();
    QVERIFY(m_server->listen());
    m_history = m_dir->filePath(QStringLiteral("history.sqlite"));
    m_config = m_dir->filePath(QStringLiteral("config"));
    m_environment = {QStringLiteral("XDG_CONFIG_HOME=") + m_config};
}

QStringList TestTarnelDecodeShare::sharing() const
{
    return {"--history", m_history, "--share-url", m_server->url().toString(), "--norad", "1",
            "--station", "N0CALL", "--locator", "JN49"};
}

void TestTarnelDecodeShare::queue(const QStringList &beacons)
{
    ProgramCopy copy;
    const Run saved = RunServedProgram(QStringList{"--save"} + sharing() + HeaderOptions + beacons, m_environment,
                                       copy.program);
    QCOMPARE(saved.err, QByteArray());
    QCOMPARE(saved.exitCode, 0);
    QCOMPARE(m_server->connections(), 0);
}

void TestTarnelDecodeShare::sendNowPassesTheBackOff()
{
    queue({SampleBeacon});
    if (QTest::currentTestFailed())
        return;
    m_server->setAnswers({ServerAnswer::ServerError, ServerAnswer::Ok});

    const Run failed = RunServedProgram(QStringList{"--share"} + sharing(), m_environment);
    QCOMPARE(failed.out, QByteArray("0 sent, 0 rejected, 1 failed.\n"
                                    "1 frame still waits to be shared: HTTP 500 from the server.\n"));
    QCOMPARE(failed.exitCode, 1);

    // At once again, long before the back-off's minute: the user asks, so
    // it is sent.
    const Run sent = RunServedProgram(QStringList{"--share"} + sharing(), m_environment);
    QCOMPARE(sent.err, QByteArray());
    QCOMPARE(sent.out, QByteArray("1 sent, 0 rejected, 0 failed.\n"));
    QCOMPARE(sent.exitCode, 0);
    QCOMPARE(m_server->requests().size(), 2);
    QCOMPARE(m_server->requests()[1].Body, m_server->requests()[0].Body);
}

void TestTarnelDecodeShare::failureToldOnceWithItsCause_data()
{
    QTest::addColumn<ServerAnswer>("answer");
    QTest::addColumn<bool>("listening");
    QTest::addColumn<QByteArray>("cause");
    QTest::addColumn<QByteArray>("said");

    QTest::newRow("HTTP 500") << ServerAnswer::ServerError << true << QByteArray("HTTP 500 from the server")
                              << QByteArray("HTTP 500 from the server: ") + RecordingServer::ErrorReason;
    QTest::newRow("a server that writes terminal escapes: shown without them")
        << ServerAnswer::Hostile << true << QByteArray("HTTP 500 from the server")
        << QByteArray("HTTP 500 from the server: ]0;owned [2J 3 sent, 0 rejected, 0 failed. [8m");
    QTest::newRow("no server listening") << ServerAnswer::Ok << false
                                         << QByteArray("the server refused the connection")
                                         << QByteArray("the server refused the connection");
}

void TestTarnelDecodeShare::failureToldOnceWithItsCause()
{
    QFETCH(ServerAnswer, answer);
    QFETCH(bool, listening);
    QFETCH(QByteArray, cause);
    QFETCH(QByteArray, said);
    queue({SampleBeacon});
    if (QTest::currentTestFailed())
        return;
    m_server->setAnswers({answer});
    if (!listening)
        m_server->stopListening();

    const Run run = RunServedProgram(QStringList{"--share"} + sharing(), m_environment);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, "0 sent, 0 rejected, 1 failed.\n1 frame still waits to be shared: " + cause + ".\n");
    // One line, the program's own, with what the server said.
    const QList<QByteArray> lines = Lines(run.err);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].startsWith("tarnel-decode: Could not share the frame of 2010-08-13T21:38:00.000Z (attempt 1,"),
             run.err.constData());
    QVERIFY2(lines[0].endsWith(said), run.err.constData());
    for (const char c : run.out + run.err)
        QVERIFY2(c == '\n' || uchar(c) >= 0x20, run.err.toPercentEncoding(" :,.()").constData());
}

void TestTarnelDecodeShare::noAnswerStopsTheRun()
{
    // Costs one timeout (30 s): the point is that it costs only one.
    queue({SampleBeacon, OtherBeacon});
    if (QTest::currentTestFailed())
        return;
    m_server->setAnswers({ServerAnswer::Silent, ServerAnswer::Silent});

    const Run run = RunServedProgram(QStringList{"--share"} + sharing(), m_environment);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QByteArray("0 sent, 0 rejected, 1 failed.\n"
                                 "2 frames still wait to be shared: no answer from the server within 30 s.\n"));
    QVERIFY2(run.err.contains("The server did not answer in time: no other frame was tried in this run."),
             run.err.constData());
    QCOMPARE(m_server->requests().size(), 1);
}

void TestTarnelDecodeShare::storedAddressWithPasswordNamed()
{
    {
        QSettings stored(m_config + QStringLiteral("/tarnel-1/tarnel-decoder.conf"), QSettings::IniFormat);
        stored.setValue(QStringLiteral("share/enabled"), true);
        stored.setValue(QStringLiteral("share/callSign"), QStringLiteral("N0CALL"));
        stored.setValue(QStringLiteral("share/locator"), QStringLiteral("JN49"));
        stored.setValue(QStringLiteral("share/noradId"), QStringLiteral("1"));
        stored.setValue(QStringLiteral("share/serverUrl"), QStringLiteral("https://user:secret@db.example.org/api/"));
    }
    const Run run = RunServedProgram({"--share", "--history", m_history}, m_environment);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains("Server URL: A user name or password cannot be part of the address."),
             run.err.constData());
    QVERIFY2(!run.err.contains("needs the telemetry server's address"), run.err.constData());
}

void TestTarnelDecodeShare::settingsFileNotRegularLeavesSharingOff()
{
    // Reading a FIFO waits for a writer for ever: the run would never end.
    QVERIFY(QDir().mkpath(m_config + QStringLiteral("/tarnel-1")));
    const QString settings = m_config + QStringLiteral("/tarnel-1/tarnel-decoder.conf");
    QCOMPARE(::mkfifo(QFile::encodeName(settings).constData(), 0600), 0);

    ProgramCopy copy;
    const Run saved = RunProgram(QStringList{"--save", "--history", m_history} + HeaderOptions
                                     + QStringList{SampleBeacon},
                                 {}, copy.program, {}, m_environment);
    QCOMPARE(saved.exitCode, 0);
    QCOMPARE(saved.err, "tarnel-decode: The sharing settings file " + QFile::encodeName(settings)
                            + " cannot be used: it is a pipe (FIFO), not a regular file. Sharing is off for this run.\n");
    QVERIFY(QFileInfo(copy.ReportPath()).isFile());

    const Run share = RunServedProgram({"--share", "--history", m_history}, m_environment);
    QCOMPARE(share.exitCode, 1);
    QVERIFY2(share.err.contains("pipe (FIFO)"), share.err.constData());
    QCOMPARE(m_server->connections(), 0);
}

QTEST_GUILESS_MAIN(TestTarnelDecodeShare)
#include "tst_tarnel_decode_share.moc"
