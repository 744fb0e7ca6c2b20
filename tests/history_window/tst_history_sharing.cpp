#include "history_window_fixtures.h"
#include "share_settings_scope.h"

#include "common/window_fixture.h"
#include "recording_server.h"
#include "url_recorder.h"

#include "history/history_store.h"
#include "records/settings_file.h"
#include "share/share_settings_file.h"
#include "share/sharing_outbox.h"
#include "share/station_position.h"

#include <QAction>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace Fixtures;

namespace {

/// Time enough for a post that was going to happen to reach the server.
constexpr int QuietMs = 1500;

/// The beacon's text as ASCII bytes in upper-case hex: the frame field.
QByteArray FrameField()
{
    return SampleBeacon.toLatin1().toHex().toUpper();
}

ShareSettings Sharing(bool enabled, const QUrl &server)
{
    ShareSettings settings;
    settings.Enabled = enabled;
    settings.CallSign = QStringLiteral("DL1ABC");
    settings.Locator = QStringLiteral("JN49FR");
    settings.Position = PositionOfLocator(settings.Locator);
    settings.ServerUrl = server;
    settings.NoradId = 99001;
    return settings;
}

/// What every case starts from: settings in a folder of the test's own, a
/// recording server listening, mycall.txt giving DL1XYZ, a folder for the
/// reports and the desktop's text editor replaced.
struct Station
{
    SettingsScope scope;
    RecordingServer server;
    bool listening = server.listen();
    InFolder here;
    QTemporaryDir reports;
    UrlRecorder launches;

    Station() { here.WriteCallSignFile("DL1XYZ\n"); }
};

} // namespace

class TestHistorySharing : public QObject
{
    Q_OBJECT

private slots:
    void framePostedOnlyWhenSharing_data();
    void framePostedOnlyWhenSharing();
    void keptButNotShared_data();
    void keptButNotShared();
    void waitingFramesResumeAtStart();
    void settingsFromTheMenuTurnSharingOn();
    void statusLineFollowsTheServer_data();
    void statusLineFollowsTheServer();
    void unusableSettingsLeaveSharingOff_data();
    void unusableSettingsLeaveSharingOff();

private:
    /// Gives the shown main window its history file and report folder, then
    /// types the beacon and saves it.
    void saveThroughTheWindow(WindowFixture &f, const QString &storePath, const QString &reports);
    QString newStorePath() { return m_folder.filePath(QStringLiteral("store-%1.sqlite").arg(++m_stores)); }

    QTemporaryDir m_folder;
    int m_stores = 0;
};

void TestHistorySharing::saveThroughTheWindow(WindowFixture &f, const QString &storePath, const QString &reports)
{
    f.app->setHistoryPath(storePath);
    f.window->setReportDirectory(reports);
    QTest::keyClicks(f.Beacon(), SampleBeacon);
    f.Get<QLineEdit>(QStringLiteral("Text3_0"))->setText(QStringLiteral("2011-01-02"));
    f.Get<QLineEdit>(QStringLiteral("Text3_1"))->setText(QStringLiteral("03:04"));
    QTest::mouseClick(f.Get<QPushButton>(QStringLiteral("Print")), Qt::LeftButton);
    QVERIFY(!f.window->findChild<QWidget *>(QStringLiteral("NoteMessage")));
}

void TestHistorySharing::framePostedOnlyWhenSharing_data()
{
    QTest::addColumn<bool>("sharing");
    QTest::addColumn<bool>("heard");
    QTest::addColumn<QList<int>>("doubtful");
    QTest::addColumn<bool>("posted");
    QTest::newRow("sharing on: one post of the saved frame") << true << false << QList<int>() << true;
    QTest::newRow("sharing on: one post of a frame heard") << true << true << QList<int>() << true;
    QTest::newRow("sharing on: a frame heard with a doubtful character is not posted")
        << true << true << QList<int>{3} << false;
    QTest::newRow("sharing off: no connection at all") << false << false << QList<int>() << false;
}

void TestHistorySharing::framePostedOnlyWhenSharing()
{
    QFETCH(bool, sharing);
    QFETCH(bool, heard);
    QFETCH(QList<int>, doubtful);
    QFETCH(bool, posted);
    Station station;
    QVERIFY(station.listening);
    station.scope.store(Sharing(sharing, station.server.url()));
    WindowFixture f;
    const QString path = newStorePath();
    if (heard) {
        f.app->setHistoryPath(path);
        HistoryModule *module = f.app->history();
        QVERIFY(module);
        QCOMPARE(module->recordHeardFrame(QDateTime(QDate(2011, 1, 2), QTime(3, 4), Qt::UTC), SampleBeacon,
                                          QStringLiteral("DL1XYZ"), doubtful, std::nullopt),
                 QString());
    } else {
        saveThroughTheWindow(f, path, station.reports.path());
    }
    if (QTest::currentTestFailed())
        return;

    if (posted)
        QTRY_COMPARE(station.server.requests().size(), 1);
    // Nothing more comes: not a second post, and otherwise nothing.
    QTest::qWait(QuietMs);
    QCOMPARE(station.server.requests().size(), posted ? 1 : 0);
    QCOMPARE(station.server.connections(), posted ? 1 : 0);

    // Either way the frame is in the history.
    HistoryStore store;
    QVERIFY(store.open(path).Ok());
    int frames = 0;
    store.forEachRow({}, [&frames](const HistoryRow &) { return ++frames, true; });
    QCOMPARE(frames, 1);
    if (!posted)
        return;
    const RecordedRequest &request = station.server.requests().first();
    QCOMPARE(request.Method, QByteArray("POST"));
    const QByteArray body = request.Body;
    QVERIFY2(body.contains("frame=" + FrameField()), body.constData());
    // The station's call sign from the settings, not the report's.
    QVERIFY2(body.contains("source=DL1ABC"), body.constData());
    QVERIFY2(body.contains("noradID=99001"), body.constData());
    QVERIFY2(body.contains("timestamp=2011-01-02T03%3A04%3A00.000Z"), body.constData());
    qInfo("Request as the server received it:\n%s", request.Raw.constData());
}

void TestHistorySharing::keptButNotShared_data()
{
    QTest::addColumn<bool>("heard");
    QTest::newRow("an incomplete beacon saved: kept as such, nothing over the window") << false;
    QTest::newRow("a frame heard at an unknown time") << true;
}

void TestHistorySharing::keptButNotShared()
{
    QFETCH(bool, heard);
    Station station;
    QVERIFY(station.listening);
    station.scope.store(Sharing(true, station.server.url()));
    WindowFixture f;
    const QString path = newStorePath();
    f.app->setHistoryPath(path);
    const QString incomplete = SampleBeacon.left(12);
    if (heard) {
        HistoryModule *module = f.app->history();
        QVERIFY(module);
        QCOMPARE(module->recordHeardFrame(QDateTime(), SampleBeacon, QStringLiteral("DL1XYZ"), {}, std::nullopt),
                 QString());
    } else {
        f.window->setReportDirectory(station.reports.path());
        QTest::keyClicks(f.Beacon(), incomplete);
        QTest::mouseClick(f.Get<QPushButton>(QStringLiteral("Print")), Qt::LeftButton);
        QVERIFY(!f.window->findChild<QMessageBox *>());
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(f.Beacon()->text(), incomplete);
    }
    QTest::qWait(QuietMs);
    QCOMPARE(station.server.connections(), 0);

    HistoryStore store;
    QVERIFY(store.open(path).Ok());
    QList<HistoryRow> rows;
    store.forEachRow({}, [&rows](const HistoryRow &row) { return rows << row, true; });
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].Frame.Beacon, heard ? SampleBeacon : incomplete);
    QCOMPARE(rows[0].Frame.ReceivedUtc.isValid(), !heard);
    QCOMPARE(SharingOutbox(store).entries().Value.size(), 0);
}

void TestHistorySharing::waitingFramesResumeAtStart()
{
    Station station;
    QVERIFY(station.listening);
    station.scope.store(Sharing(true, station.server.url()));
    // An earlier run queued a frame and ended before it was sent.
    const QString path = newStorePath();
    {
        HistoryStore store;
        QVERIFY(store.open(path).Ok());
        SharingOutbox outbox(store);
        const OutboxFrame frame{QDateTime(QDate(2011, 1, 2), QTime(3, 4), Qt::UTC), SampleBeacon,
                                QStringLiteral("DL1ABC"), *PositionOfLocator(QStringLiteral("JN49FR"))};
        QVERIFY(outbox.add(frame, QDateTime::currentMSecsSinceEpoch()).Added);
    }
    WindowFixture f;
    f.app->setHistoryPath(path);
    // The module's start alone sends it: no frame saved, no window opened.
    QVERIFY(f.app->history());
    QTRY_COMPARE(station.server.requests().size(), 1);
    QVERIFY(station.server.requests().first().Body.contains("frame=" + FrameField()));
}

void TestHistorySharing::settingsFromTheMenuTurnSharingOn()
{
    Station station;
    QVERIFY(station.listening);
    WindowFixture f;
    const QString path = newStorePath();
    f.app->setHistoryPath(path);

    auto *menu = f.Get<QAction>(QStringLiteral("MenuSettings"));
    menu->trigger();
    QWidget *settings = TopLevel(QStringLiteral("ShareSettingsWindow"));
    QVERIFY(settings);
    menu->trigger();
    int shown = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        shown += widget->objectName() == QStringLiteral("ShareSettingsWindow") && widget->isVisible();
    QCOMPARE(shown, 1);
    auto *callSign = settings->findChild<QLineEdit *>(QStringLiteral("CallSignEdit"));
    QVERIFY(callSign);
    QCOMPARE(callSign->text(), QStringLiteral("DL1XYZ"));

    settings->findChild<QCheckBox *>(QStringLiteral("ShareCheck"))->setChecked(true);
    settings->findChild<QLineEdit *>(QStringLiteral("LocatorEdit"))->setText(QStringLiteral("JN49fr"));
    settings->findChild<QLineEdit *>(QStringLiteral("ServerUrlEdit"))->setText(station.server.url().toString());
    settings->findChild<QLineEdit *>(QStringLiteral("NoradIdEdit"))->setText(QStringLiteral("99001"));
    QTest::mouseClick(settings->findChild<QPushButton *>(QStringLiteral("SaveButton")), Qt::LeftButton);
    QVERIFY(LoadShareSettings(*station.scope.settings()).Settings.Ready());

    // The module shares from the next save on, without a restart.
    saveThroughTheWindow(f, path, station.reports.path());
    QTRY_COMPARE(station.server.requests().size(), 1);
    QVERIFY(station.server.requests().first().Body.contains("source=DL1XYZ"));
    settings->close();
}

void TestHistorySharing::statusLineFollowsTheServer_data()
{
    QTest::addColumn<ServerAnswer>("answer");
    QTest::addColumn<bool>("listening");
    QTest::addColumn<QString>("status");
    QTest::newRow("server silent: the frame waits") << ServerAnswer::Silent << true << "1 frame waiting";
    QTest::newRow("server answers 200: shared") << ServerAnswer::Ok << true << "shared";
    QTest::newRow("server answers 201: shared") << ServerAnswer::Created << true << "shared";
    QTest::newRow("server answers 400: kept as rejected") << ServerAnswer::BadRequest << true
                                                          << "shared, 1 frame rejected";
    QTest::newRow("server answers 500: waits, and says why")
        << ServerAnswer::ServerError << true << "1 frame waiting: HTTP 500 from the server";
    QTest::newRow("no server listening: waits, and says why")
        << ServerAnswer::Ok << false << "1 frame waiting: the server refused the connection";
}

void TestHistorySharing::statusLineFollowsTheServer()
{
    QFETCH(ServerAnswer, answer);
    QFETCH(bool, listening);
    QFETCH(QString, status);
    Station station;
    QVERIFY(station.listening);
    station.server.setAnswers({answer});
    station.scope.store(Sharing(true, station.server.url()));
    if (!listening)
        station.server.stopListening();
    WindowFixture f;
    const QString path = newStorePath();
    f.app->setHistoryPath(path);
    HistoryModule *module = f.app->history();
    QVERIFY(module);
    QWidget *history = module->showWindow([](const QString &) {});
    QVERIFY(history);
    auto *line = history->findChild<QLabel *>(QStringLiteral("ShareStatusLabel"));
    QVERIFY(line);
    QCOMPARE(line->text(), QStringLiteral("shared"));

    saveThroughTheWindow(f, path, station.reports.path());
    if (listening)
        QTRY_COMPARE(station.server.requests().size(), 1);
    QTRY_COMPARE(line->text(), status);
    QCOMPARE(line->textFormat(), Qt::PlainText);
    // The main window has no status line of sharing.
    QVERIFY(!f.window->findChild<QLabel *>(QStringLiteral("ShareStatusLabel")));
    history->close();
}

void TestHistorySharing::unusableSettingsLeaveSharingOff_data()
{
    QTest::addColumn<bool>("fifo");
    QTest::addColumn<QString>("why");
    // Reading a FIFO would wait for a writer for ever, and the window with it.
    QTest::newRow("settings file a FIFO") << true << "sharing off. The sharing settings file ";
    // Edited by hand: a password would go with every frame.
    QTest::newRow("stored address with a password")
        << false << "sharing off. Server URL: A user name or password cannot be part of the address.";
}

void TestHistorySharing::unusableSettingsLeaveSharingOff()
{
    QFETCH(bool, fifo);
    QFETCH(QString, why);
    Station station;
    QVERIFY(station.listening);
    const QString settingsPath = SettingsFilePath();
    if (fifo) {
        QVERIFY(QDir().mkpath(QFileInfo(settingsPath).path()));
        QCOMPARE(::mkfifo(QFile::encodeName(settingsPath).constData(), 0600), 0);
    } else {
        station.scope.store(Sharing(true, station.server.url()));
        QUrl withPassword = station.server.url();
        withPassword.setUserInfo(QStringLiteral("user:secret"));
        station.scope.settings()->setValue(QStringLiteral("share/serverUrl"), withPassword.toString());
    }

    WindowFixture f;
    const QString path = newStorePath();
    saveThroughTheWindow(f, path, station.reports.path());
    if (QTest::currentTestFailed())
        return;
    HistoryModule *module = f.app->history();
    QVERIFY(module);
    QWidget *history = module->showWindow([](const QString &) {});
    auto *line = history->findChild<QLabel *>(QStringLiteral("ShareStatusLabel"));
    QVERIFY(line);
    QVERIFY2(line->text().startsWith(why), qPrintable(line->text()));
    if (fifo)
        QVERIFY2(line->text().endsWith(QStringLiteral(" is a pipe (FIFO), not a regular file.")),
                 qPrintable(line->text()));
    // The frame is in the history all the same, and nothing went anywhere.
    HistoryStore store;
    QVERIFY(store.open(path).Ok());
    int frames = 0;
    store.forEachRow({}, [&frames](const HistoryRow &) { return ++frames, true; });
    QCOMPARE(frames, 1);
    QCOMPARE(station.server.connections(), 0);
    history->close();
}

QTEST_MAIN(TestHistorySharing)
#include "tst_history_sharing.moc"
