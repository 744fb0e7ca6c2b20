// The program's windows on real screens: an X server of the test's own
// (Xvfb) with a window manager (openbox), the program started as a user
// starts it and driven by xdotool through its menu's mnemonics, the places
// read back from the window system.

#include <QDir>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

/// Client-area places of the controls that no other window may cover (the
/// beacon box, the tick and cross, Save), as the main window lays them out.
const QList<QRect> KeptControls{QRect(80, 37, 297, 22), QRect(384, 24, 48, 48), QRect(576, 304, 65, 33)};
constexpr int ClientHeight = 346;

/// An X server with a window manager, for as long as it lives.
class Display
{
public:
    explicit Display(const QSize &screen)
    {
        // -displayfd: the server picks a free display and writes its number.
        m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                QStringLiteral("-screen"), QStringLiteral("0"),
                                                QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()),
                                                QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!m_server.waitForStarted(5000) || !m_server.waitForReadyRead(10000))
            return;
        m_name = QStringLiteral(":") + QString::fromLatin1(m_server.readLine().trimmed());
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("DISPLAY"), m_name);
        m_environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_manager.setProcessEnvironment(m_environment);
        m_manager.start(QStringLiteral("openbox"), {});
        m_manager.waitForStarted(5000);
        // Time for the manager to take the screen before windows appear.
        QTest::qWait(1000);
    }

    ~Display()
    {
        for (QProcess *process : {&m_manager, &m_server}) {
            process->terminate();
            if (!process->waitForFinished(3000))
                process->kill();
            process->waitForFinished(1000);
        }
    }

    bool isUp() const { return !m_name.isEmpty() && m_manager.state() == QProcess::Running; }
    const QProcessEnvironment &environment() const { return m_environment; }

    /// Runs xdotool; its output, or a null text when it failed.
    QString run(const QStringList &arguments) const
    {
        QProcess tool;
        tool.setProcessEnvironment(m_environment);
        tool.start(QStringLiteral("xdotool"), arguments);
        if (!tool.waitForFinished(10000) || tool.exitCode() != 0)
            return {};
        return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed() + QStringLiteral(" ");
    }

    /// The visible window whose title matches name, or an empty id.
    QString window(const QString &name) const
    {
        return run({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), name})
            .section(u'\n', 0, 0)
            .trimmed();
    }

    /// The client rectangle of a window, in screen pixels, and with
    /// frame the rectangle of its frame as the window manager drew it.
    /// (xdotool's own geometry counts the frame twice under a reparenting
    /// window manager; xwininfo and the frame extents are exact.)
    QRect geometry(const QString &window, QRect *frame = nullptr) const
    {
        const QString info = tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
        const auto value = [&](const char *key) {
            const QRegularExpression line(QStringLiteral("%1:\\s*(-?\\d+)").arg(QLatin1StringView(key)));
            return line.match(info).captured(1).toInt();
        };
        const QRect client(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"),
                           value("Height"));
        if (frame) {
            // left, right, top, bottom
            const QStringList extents = tool(QStringLiteral("xprop"), {QStringLiteral("-id"), window,
                                                                       QStringLiteral("_NET_FRAME_EXTENTS")})
                                            .section(u'=', 1)
                                            .split(u',');
            const auto extent = [&](int i) { return extents.value(i).trimmed().toInt(); };
            *frame = client.adjusted(-extent(0), -extent(2), extent(1), extent(3));
        }
        return client;
    }

    QString tool(const QString &program, const QStringList &arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(m_environment);
        process.start(program, arguments);
        process.waitForFinished(10000);
        return QString::fromLocal8Bit(process.readAllStandardOutput());
    }

    bool key(const QString &window, const QString &keys) const
    {
        return !run({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window, QStringLiteral("key"),
                     QStringLiteral("--clearmodifiers"), keys})
                    .isNull();
    }

private:
    QProcess m_server;
    QProcess m_manager;
    QString m_name;
    QProcessEnvironment m_environment;
};

bool ToolsThere()
{
    for (const char *tool : {"Xvfb", "openbox", "xdotool", "xwininfo", "xprop"}) {
        if (QStandardPaths::findExecutable(QLatin1StringView(tool)).isEmpty())
            return false;
    }
    return true;
}

} // namespace

class TestWindowsOnScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void newWindowsLeaveTheMainWindowsControlsInView_data();
    void newWindowsLeaveTheMainWindowsControlsInView();
    void closingTheMainWindowEndsTheProgram_data();
    void closingTheMainWindowEndsTheProgram();

private:
    /// Starts the program on display with settings and data of its own.
    bool startProgram(QProcess &program, const Display &display);
    QTemporaryDir m_home;
};

void TestWindowsOnScreen::initTestCase()
{
    if (!ToolsThere())
        QSKIP("Xvfb, openbox, xdotool or xwininfo is not installed (packages xvfb, openbox, xdotool, x11-utils)");
    QVERIFY(m_home.isValid());
}

bool TestWindowsOnScreen::startProgram(QProcess &program, const Display &display)
{
    static int runs = 0;
    const QString own = m_home.filePath(QString::number(++runs));
    QProcessEnvironment environment = display.environment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), own + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), own + QStringLiteral("/data"));
    environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:/nonexistent/tarnel-no-sound-server"));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(PROGRAM), {});
    return program.waitForStarted(5000);
}

void TestWindowsOnScreen::newWindowsLeaveTheMainWindowsControlsInView_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::newRow("1280x1024") << QSize(1280, 1024);
    QTest::newRow("1920x1080") << QSize(1920, 1080);
    QTest::newRow("1366x768") << QSize(1366, 768);
}

void TestWindowsOnScreen::newWindowsLeaveTheMainWindowsControlsInView()
{
    QFETCH(QSize, screen);
    Display display(screen);
    if (!display.isUp())
        QSKIP("the X server or the window manager did not start");
    QProcess program;
    QVERIFY(startProgram(program, display));
    QString main;
    QVERIFY(QTest::qWaitFor([&] { return !(main = display.window(QStringLiteral("^Simple TARNEL-1"))).isEmpty(); }, 20000));

    // Listen, History and Settings through their mnemonics, each from the
    // main window as a user reaches them.
    const QList<std::pair<QString, QString>> windows{{QStringLiteral("alt+l"), QStringLiteral("^Listen$")},
                                                     {QStringLiteral("alt+h"), QStringLiteral("^ History$")},
                                                     {QStringLiteral("alt+s"), QStringLiteral("^ Settings$")}};
    QStringList opened;
    for (const auto &[keys, title] : windows) {
        QVERIFY(display.key(main, keys));
        QString id;
        QVERIFY2(QTest::qWaitFor([&] { return !(id = display.window(title)).isEmpty(); }, 20000), qPrintable(title));
        opened << id;
        QTest::qWait(300);
    }

    // Read back after all opened: the main window may have moved once.
    const QRect mainWindow = display.geometry(main);
    const QRect client(mainWindow.left(), mainWindow.bottom() + 1 - ClientHeight, mainWindow.width(), ClientHeight);
    const QRect desktop(QPoint(0, 0), screen);
    for (qsizetype i = 0; i < opened.size(); ++i) {
        QRect window;
        display.geometry(opened[i], &window);
        QVERIFY2(desktop.intersects(window), qPrintable(windows[i].second));
        for (const QRect &control : KeptControls) {
            const QRect onScreen = control.translated(client.topLeft());
            QVERIFY2(!window.intersects(onScreen),
                     qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 covers the control at %6,%7")
                                    .arg(windows[i].second)
                                    .arg(window.x()).arg(window.y()).arg(window.width()).arg(window.height())
                                    .arg(onScreen.x()).arg(onScreen.y())));
        }
        // Nothing of the window off the screen.
        QVERIFY2(desktop.contains(window), qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 is not all on the screen")
                                                          .arg(windows[i].second)
                                                          .arg(window.x()).arg(window.y())
                                                          .arg(window.width()).arg(window.height())));
    }
    program.terminate();
    program.waitForFinished(5000);
}

void TestWindowsOnScreen::closingTheMainWindowEndsTheProgram_data()
{
    QTest::addColumn<bool>("infoOpen");
    QTest::newRow("Listen, History and Settings open") << false;
    QTest::newRow("Info open as well: it stays") << true;
}

void TestWindowsOnScreen::closingTheMainWindowEndsTheProgram()
{
    QFETCH(bool, infoOpen);
    Display display(QSize(1280, 1024));
    if (!display.isUp())
        QSKIP("the X server or the window manager did not start");
    QProcess program;
    QVERIFY(startProgram(program, display));
    QString main;
    QVERIFY(QTest::qWaitFor([&] { return !(main = display.window(QStringLiteral("^Simple TARNEL-1"))).isEmpty(); }, 20000));
    for (const QString &keys : {QStringLiteral("alt+l"), QStringLiteral("alt+h"), QStringLiteral("alt+s")}) {
        QVERIFY(display.key(main, keys));
        QTest::qWait(1500);
    }
    QVERIFY(!display.window(QStringLiteral("^Listen$")).isEmpty());
    if (infoOpen) {
        QVERIFY(display.key(main, QStringLiteral("F1")));
        QVERIFY(QTest::qWaitFor([&] { return !display.window(QStringLiteral("^ Info$")).isEmpty(); }, 10000));
        // Let the new window settle before the main one is activated again.
        QTest::qWait(1000);
    }

    // The window manager's close, as the close box gives it.
    QVERIFY(display.key(main, QStringLiteral("alt+F4")));
    if (!infoOpen) {
        QVERIFY2(program.waitForFinished(10000), "the program still runs after its main window was closed");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        return;
    }
    QVERIFY(QTest::qWaitFor([&] { return display.window(QStringLiteral("^Simple TARNEL-1")).isEmpty(); }, 10000));
    QVERIFY(display.window(QStringLiteral("^Listen$")).isEmpty());
    QVERIFY(display.window(QStringLiteral("^ History$")).isEmpty());
    QVERIFY(display.window(QStringLiteral("^ Settings$")).isEmpty());
    QCOMPARE(program.state(), QProcess::Running);
    const QString info = display.window(QStringLiteral("^ Info$"));
    QVERIFY(!info.isEmpty());
    QVERIFY(display.key(info, QStringLiteral("alt+F4")));
    QVERIFY2(program.waitForFinished(10000), "the program still runs after its last window was closed");
    QCOMPARE(program.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestWindowsOnScreen)
#include "tst_windows_on_screen.moc"
