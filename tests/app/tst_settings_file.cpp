// The window program's settings all go to its one settings file, the one
// the sharing settings are in: the Listen window's chosen input and the
// windows' places are found there on the next start, a settings file that
// cannot be read does not stop the program, and what an older version left
// in Qt's fallback file is carried over.

#include "common/test_sound_server.h"
#include "common/window_fixture.h"
#include "records/settings_file.h"

#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

/// The visible top-level window of that object name.
QWidget *TopLevel(const QString &name)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == name && widget->isVisible())
            return widget;
    }
    return nullptr;
}

/// The Listen window's list of inputs, once the sound server's inputs
/// (those of the test server: names starting "tarnel_") are in it.
QComboBox *OpenInputs(WindowFixture &f)
{
    emit f.window->listenRequested();
    QWidget *listen = TopLevel(QStringLiteral("ListenWindow"));
    if (!listen)
        return nullptr;
    auto *inputs = listen->findChild<QComboBox *>(QStringLiteral("Inputs"));
    if (!inputs || !QTest::qWaitFor([inputs] { return inputs->findData(QByteArray("tarnel_b")) >= 0; }, 10000))
        return nullptr;
    return inputs;
}

/// What a program starting afresh reads from the settings file at path: a
/// copy is read, so that nothing this process holds of the file is seen.
QVariant ReadAfresh(const QString &path, const QString &key)
{
    QTemporaryDir copyFolder;
    const QString copy = copyFolder.filePath(QStringLiteral("copy.conf"));
    if (!QFile::copy(path, copy))
        return {};
    return QSettings(copy, QSettings::IniFormat).value(key);
}

/// Watches a FIFO from another thread while the program runs: when a
/// reader waits on it, the watch opens it for writing and closes it again,
/// so the reader sees its end and the test goes on to fail instead of
/// hanging, and notes that a reader waited.
class FifoWatch
{
public:
    explicit FifoWatch(const QByteArray &path)
        : m_thread([this, path] {
            while (!m_stop) {
                const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    m_readerWaited = true;
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        })
    {
    }
    ~FifoWatch() { stop(); }
    FifoWatch(const FifoWatch &) = delete;
    FifoWatch &operator=(const FifoWatch &) = delete;

    /// Stops watching; whether a reader waited on the FIFO meanwhile.
    bool stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_readerWaited;
    }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_readerWaited{false};
    std::thread m_thread;
};

} // namespace

class TestSettingsFile : public QObject
{
    Q_OBJECT

private slots:
    void chosenInputFoundOnNextStart();
    void unusableFileDoesNotStopTheProgram_data();
    void unusableFileDoesNotStopTheProgram();
    void fallbackFileCarriedOverOnce();
    void programSetsItUpFirst();

private:
    /// A configuration folder of the test's own ($XDG_CONFIG_HOME), then
    /// the program's settings set up as it starts.
    QString useConfigFolder(const QTemporaryDir &folder);
};

QString TestSettingsFile::useConfigFolder(const QTemporaryDir &folder)
{
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.path()));
    return UseSettingsFile();
}

void TestSettingsFile::chosenInputFoundOnNextStart()
{
    QTemporaryDir sound;
    QVERIFY(sound.isValid());
    TestSoundServer server;
    const QString notStarted = server.start(sound.path(), {QStringLiteral("tarnel_a"), QStringLiteral("tarnel_b")});
    if (!notStarted.isEmpty())
        QSKIP(qPrintable(notStarted));
    QTemporaryDir config;
    QVERIFY(config.isValid());
    QCOMPARE(useConfigFolder(config), QString());
    const QString path = SettingsFilePath();
    QCOMPARE(path, config.filePath(QStringLiteral("tarnel-1/tarnel-decoder.conf")));

    {
        WindowFixture f;
        QComboBox *inputs = OpenInputs(f);
        QVERIFY(inputs);
        // The server's default input is chosen first; the user picks the other.
        QCOMPARE(inputs->currentData().toByteArray(), QByteArray("tarnel_a"));
        const int other = inputs->findData(QByteArray("tarnel_b"));
        inputs->setCurrentIndex(other);
        emit inputs->activated(other);
        const QPointer<QWidget> listen = inputs->window();
        listen->close();
        // Gone, so that the next Listen window is made afresh.
        QTRY_VERIFY(listen.isNull());
    }

    // In the program's one file, where the next start reads it, and nowhere else.
    QCOMPARE(ReadAfresh(path, QStringLiteral("listen/input")).toByteArray(), QByteArray("tarnel_b"));
    QVERIFY(ReadAfresh(path, QStringLiteral("windows/ListenWindow")).toRect().isValid());
    QVERIFY(!QFileInfo::exists(config.filePath(QStringLiteral("Unknown Organization"))));

    WindowFixture next;
    QComboBox *inputs = OpenInputs(next);
    QVERIFY(inputs);
    QCOMPARE(inputs->currentData().toByteArray(), QByteArray("tarnel_b"));
    inputs->window()->close();
}

void TestSettingsFile::unusableFileDoesNotStopTheProgram_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("cause");
    QTest::newRow("FIFO: reading it would wait for a writer") << "fifo" << "it is a pipe (FIFO), not a regular file";
    QTest::newRow("link to a FIFO") << "link to fifo" << "it is a pipe (FIFO), not a regular file";
    QTest::newRow("folder") << "folder" << "it is a folder, not a regular file";
}

void TestSettingsFile::unusableFileDoesNotStopTheProgram()
{
    QFETCH(QString, kind);
    QFETCH(QString, cause);
    QTemporaryDir config;
    QVERIFY(config.isValid());
    const QString path = config.filePath(QStringLiteral("tarnel-1/tarnel-decoder.conf"));
    QVERIFY(QDir().mkpath(config.filePath(QStringLiteral("tarnel-1"))));
    const QByteArray fifo = QFile::encodeName(kind == u"fifo" ? path : config.filePath(QStringLiteral("fifo")));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    if (kind == u"link to fifo")
        QCOMPARE(::symlink(fifo.constData(), QFile::encodeName(path).constData()), 0);
    else if (kind == u"folder")
        QVERIFY(QDir().mkpath(path));
    const QFileInfo before(path);

    FifoWatch watch(fifo);
    const QString problem = useConfigFolder(config);
    QCOMPARE(problem, QStringLiteral("The settings file %1 cannot be used: %2. The program runs with its defaults "
                                     "and saves no settings this time.")
                          .arg(path, cause));
    {
        // The windows read and write settings as they open and close.
        WindowFixture f;
        emit f.window->listenRequested();
        QWidget *listen = TopLevel(QStringLiteral("ListenWindow"));
        QVERIFY(listen);
        listen->close();
        QSettings().setValue(QStringLiteral("listen/input"), QByteArray("kept for this run"));
        QCOMPARE(QSettings().value(QStringLiteral("listen/input")).toByteArray(), QByteArray("kept for this run"));
    }
    QVERIFY2(!watch.stop(), "the program waited to read the FIFO");
    QVERIFY(QSettings().fileName() != path);
    const QFileInfo after(path);
    QCOMPARE(after.isSymLink(), before.isSymLink());
    QCOMPARE(after.isDir(), before.isDir());
    QCOMPARE(after.isFile(), false);
}

void TestSettingsFile::fallbackFileCarriedOverOnce()
{
    QTemporaryDir config;
    QVERIFY(config.isValid());
    const QString fallback = config.filePath(QStringLiteral("Unknown Organization/tarnel-decoder.conf"));
    const QString path = config.filePath(QStringLiteral("tarnel-1/tarnel-decoder.conf"));
    {
        QSettings old(fallback, QSettings::IniFormat);
        old.setValue(QStringLiteral("listen/input"), QByteArray("old input"));
        old.setValue(QStringLiteral("windows/ListenWindow"), QRect(10, 20, 300, 200));
        QSettings current(path, QSettings::IniFormat);
        // Chosen since, in the program's own file: it stays.
        current.setValue(QStringLiteral("listen/input"), QByteArray("newer input"));
        current.setValue(QStringLiteral("share/callSign"), QStringLiteral("DL1ABC"));
    }

    QCOMPARE(useConfigFolder(config), QString());
    QCOMPARE(ReadAfresh(path, QStringLiteral("listen/input")).toByteArray(), QByteArray("newer input"));
    QCOMPARE(ReadAfresh(path, QStringLiteral("windows/ListenWindow")).toRect(), QRect(10, 20, 300, 200));
    QCOMPARE(ReadAfresh(path, QStringLiteral("share/callSign")).toString(), QStringLiteral("DL1ABC"));
    QVERIFY(!QFileInfo::exists(fallback));
    QVERIFY(!QFileInfo::exists(config.filePath(QStringLiteral("Unknown Organization"))));
}

void TestSettingsFile::programSetsItUpFirst()
{
    // The program itself, even for its version text, carries the old file
    // over: it set up its settings file first thing.
    QTemporaryDir config;
    QVERIFY(config.isValid());
    const QString fallback = config.filePath(QStringLiteral("Unknown Organization/tarnel-decoder.conf"));
    QSettings(fallback, QSettings::IniFormat).setValue(QStringLiteral("listen/input"), QByteArray("old input"));
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(PROGRAM), {QStringLiteral("--version")});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(ReadAfresh(config.filePath(QStringLiteral("tarnel-1/tarnel-decoder.conf")), QStringLiteral("listen/input"))
                 .toByteArray(),
             QByteArray("old input"));
    QVERIFY(!QFileInfo::exists(fallback));
}

QTEST_MAIN(TestSettingsFile)
#include "tst_settings_file.moc"
