// Installs the build into a fresh prefix with `cmake --install`, checks what
// lands there with the desktop's own validators, and runs the installed
// programs from there.

#include "common/test_files.h"

#include <QProcess>
#include <QtTest>

namespace {

// Result of one child process: its exit code, or -1 when it crashed or timed out, and its captured
// output streams.
struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs program to the end with the given environment, waiting at most two minutes. On a timeout it
// kills and reaps the process and returns only an error text in err.
Run RunProgram(const QString &program, const QStringList &arguments,
               const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Run run;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        run.err = "did not finish";
        return run;
    }
    // A crash leaves the exit code meaningless, so -1 marks it as failed, the same as a timeout.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// The application id, which names the installed desktop entry and metadata files.
const QString AppId = QStringLiteral(TARNEL_APP_ID);

} // namespace

class TestInstall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void installedFiles_data();
    void installedFiles();
    void desktopFilesValidate_data();
    void desktopFilesValidate();
    void installedCommandLineToolDecodes();
    void installedWindowStartsAndFindsItsModules();

private:
    // Temporary prefix that the install fills; it is removed with the test object, so the
    // installed files last only for this run.
    QTemporaryDir m_prefix;
    QString Installed(const QString &relative) const { return m_prefix.filePath(relative); }
};

// Runs once before all the tests. It installs the build into the prefix, and a failure shows
// cmake's output and skips the remaining tests.
void TestInstall::initTestCase()
{
    QVERIFY(m_prefix.isValid());
    const Run install = RunProgram(QStringLiteral(CMAKE_COMMAND),
                                   {QStringLiteral("--install"), QStringLiteral(BUILD_DIR),
                                    QStringLiteral("--prefix"), m_prefix.path()});
    QVERIFY2(install.exitCode == 0, install.out + install.err);
}

void TestInstall::installedFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("the window") << "bin/tarnel-decoder";
    QTest::newRow("the command-line tool") << "bin/tarnel-decode";
#ifdef HAS_HISTORY_MODULE
    // Listed only when the build defines HAS_HISTORY_MODULE.
    QTest::newRow("the history module") << QStringLiteral(MODULE_DIR "/libtarnel_history_module.so");
#endif
    QTest::newRow("desktop entry") << "share/applications/" + AppId + ".desktop";
    QTest::newRow("AppStream metadata") << "share/metainfo/" + AppId + ".metainfo.xml";
    QTest::newRow("manual of the tool") << "share/man/man1/tarnel-decode.1";
    QTest::newRow("manual of the window") << "share/man/man1/tarnel-decoder.1";
}

void TestInstall::installedFiles()
{
    QFETCH(QString, path);
    QVERIFY2(QFileInfo(Installed(path)).isFile(), qPrintable(path));
}

void TestInstall::desktopFilesValidate_data()
{
    QTest::addColumn<QString>("validator");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("desktop entry")
        << "desktop-file-validate" << QStringList{Installed("share/applications/" + AppId + ".desktop")};
    QTest::newRow("AppStream metadata")
        << "appstreamcli"
        << QStringList{"validate", "--no-net", Installed("share/metainfo/" + AppId + ".metainfo.xml")};
}

void TestInstall::desktopFilesValidate()
{
    QFETCH(QString, validator);
    QFETCH(QStringList, arguments);
    // Looked up on PATH first, so a missing validator fails with a message saying so instead of as
    // a failed start.
    const QString program = QStandardPaths::findExecutable(validator);
    QVERIFY2(!program.isEmpty(), qPrintable(validator + " is not installed (scripts/setup installs it)"));
    const Run run = RunProgram(program, arguments);
    QVERIFY2(run.exitCode == 0, run.out + run.err);
}

void TestInstall::installedCommandLineToolDecodes()
{
    InFolder here;
    const Run run = RunProgram(Installed(QStringLiteral("bin/tarnel-decode")),
                               {QStringLiteral("--date"), QStringLiteral("2010-08-13"), QStringLiteral("--time"),
                                QStringLiteral("21:38"), QStringLiteral("--call"), QStringLiteral("DL1XYZ"),
                                SampleBeacon});
    QCOMPARE(run.exitCode, 0);
    // The first line echoes the date and time, the beacon and the call sign given, ending in CRLF.
    QVERIFY2(run.out.startsWith("2010-08-13 21:38 UTC " + SampleBeacon.toLatin1() + " DL1XYZ\r\n"), run.out);
    // Eighteen CRLF-ended lines in all, the first included.
    QCOMPARE(run.out.count("\r\n"), 18);
}

void TestInstall::installedWindowStartsAndFindsItsModules()
{
    const QDir bin(Installed(QStringLiteral("bin")));
#ifdef HAS_HISTORY_MODULE
    // The installed window looks for its modules at this path from its folder.
    QVERIFY(QFileInfo(bin.filePath(QStringLiteral(MODULE_RELATIVE_DIR "/libtarnel_history_module.so"))).isFile());
#endif

    // The version run shows that the installed binary starts and reports the build's version
    // before the full window is launched.
    const Run version = RunProgram(bin.filePath(QStringLiteral("tarnel-decoder")), {QStringLiteral("--version")});
    QCOMPARE(version.exitCode, 0);
    QVERIFY2(version.out.contains(TARNEL_VERSION), version.out);

    // Started for real, it keeps running until it is closed.
    InFolder here;
    QProcess window;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the window start with no display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    window.setProcessEnvironment(environment);
    window.start(bin.filePath(QStringLiteral("tarnel-decoder")),
                 {QStringLiteral("--history"), here.folder.filePath(QStringLiteral("history.sqlite"))});
    QVERIFY(window.waitForStarted());
    // Still running after 1.5 s counts as started; if it exits sooner, its standard error is
    // shown.
    QVERIFY2(!window.waitForFinished(1500), window.readAllStandardError());
    window.terminate();
    // Verifies that the window ends once asked to.
    QVERIFY(window.waitForFinished());
}

// No GUI application object is made, since the tests only start child processes.
QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
