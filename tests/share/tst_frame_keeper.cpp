#include "share_fixtures.h"

#include "cw/heard.h"
#include "share/frame_keeper.h"
#include "share/kept_heard_frame.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

using namespace Fixtures;

/// Keeping a frame as the window and tarnel-decode both do it, on a real
/// history file: what goes into the history, what into the outbox, and
/// what is never touched.
class TestFrameKeeper : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void keepsWhatIsAsked_data();
    void keepsWhatIsAsked();
    void nothingToKeepLeavesTheFileAlone();
    void frameRefusedByTheHistoryIsNotQueued();
    void heardFrameCountsPositionsFromOne();

private:
    static ShareSettings sharingOn();
    qint64 stored();
    qsizetype queued();

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

void TestFrameKeeper::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("history.sqlite"));
}

void TestFrameKeeper::cleanup()
{
    m_dir.reset();
}

ShareSettings TestFrameKeeper::sharingOn()
{
    ShareSettings settings;
    settings.Enabled = true;
    settings.CallSign = QStringLiteral("DL1ABC");
    settings.Position = StationPosition{49.73145, 8.95564};
    // Never posted to: the keeper's poster is not started here.
    settings.ServerUrl = QUrl(QStringLiteral("http://127.0.0.1:9/"));
    settings.NoradId = 40000;
    return settings;
}

qint64 TestFrameKeeper::stored()
{
    HistoryStore store;
    [&] { QVERIFY(store.open(m_path).Ok()); }();
    return store.count().Value;
}

qsizetype TestFrameKeeper::queued()
{
    OutboxFile file(m_path);
    return file.entries().size();
}

void TestFrameKeeper::keepsWhatIsAsked_data()
{
    QTest::addColumn<bool>("sharing");
    QTest::addColumn<QList<int>>("doubtful");
    QTest::addColumn<bool>("toHistory");
    QTest::addColumn<bool>("toOutbox");
    QTest::addColumn<qint64>("inHistory");
    QTest::addColumn<qsizetype>("inOutbox");

    QTest::newRow("sharing on: stored and queued") << true << QList<int>() << true << true << 1LL << qsizetype(1);
    QTest::newRow("a doubtful frame is stored, never queued")
        << true << QList<int>{3} << true << true << 1LL << qsizetype(0);
    QTest::newRow("queued alone when only sharing is asked")
        << true << QList<int>() << false << true << 0LL << qsizetype(1);
    QTest::newRow("sharing off: stored only") << false << QList<int>() << true << true << 1LL << qsizetype(0);
}

void TestFrameKeeper::keepsWhatIsAsked()
{
    QFETCH(bool, sharing);
    QFETCH(QList<int>, doubtful);
    QFETCH(bool, toHistory);
    QFETCH(bool, toOutbox);
    QFETCH(qint64, inHistory);
    QFETCH(qsizetype, inOutbox);

    HistoryFrame frame = Frame(QStringLiteral("2010-08-13T21:38:00Z"), FrameSource::Heard);
    frame.DoubtfulPositions = doubtful;
    {
        FrameKeeper keeper;
        keeper.setStore(m_path);
        keeper.setSharing(sharing ? sharingOn() : ShareSettings());
        const KeepOutcome kept = keeper.keep(frame, toHistory, toOutbox);
        QVERIFY2(kept.OpenFailure.isEmpty(), qPrintable(kept.OpenFailure));
        QVERIFY2(kept.HistoryFailure.isEmpty(), qPrintable(kept.HistoryFailure));
        QVERIFY2(kept.OutboxFailure.isEmpty(), qPrintable(kept.OutboxFailure));
        QCOMPARE(kept.Added, inHistory == 1);
    }
    QCOMPARE(stored(), inHistory);
    QCOMPARE(queued(), inOutbox);
}

void TestFrameKeeper::nothingToKeepLeavesTheFileAlone()
{
    // A run that only decodes never makes, migrates or waits for a history
    // file: a frame that may not be shared, with only sharing asked.
    FrameKeeper keeper;
    keeper.setStore(m_path);
    keeper.setSharing(sharingOn());
    HistoryFrame doubtful = Frame(QStringLiteral("2010-08-13T21:38:00Z"));
    doubtful.DoubtfulPositions = {3};
    const KeepOutcome kept = keeper.keep(doubtful, false, true);
    QVERIFY(kept.OpenFailure.isEmpty() && !kept.Added);
    QVERIFY(!keeper.isOpen());
    QVERIFY(!QFileInfo::exists(m_path));
}

void TestFrameKeeper::frameRefusedByTheHistoryIsNotQueued()
{
    // Another program's trigger refuses every frame; the outbox, in the
    // same file, would take this one.
    queued();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("refusing"));
        db.setDatabaseName(m_path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY2(query.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON frames "
                                           "BEGIN SELECT RAISE(ABORT, 'refused for the test'); END")),
                 qPrintable(query.lastError().text()));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("refusing"));

    FrameKeeper keeper;
    keeper.setStore(m_path);
    keeper.setSharing(sharingOn());
    const KeepOutcome kept = keeper.keep(Frame(QStringLiteral("2010-08-13T21:38:00Z")), true, true);
    QVERIFY(kept.HistoryFailure.contains(QStringLiteral("refused for the test")));
    QVERIFY2(kept.OutboxFailure.isEmpty(), qPrintable(kept.OutboxFailure));
    keeper.close();
    QCOMPARE(queued(), 0);
}

void TestFrameKeeper::heardFrameCountsPositionsFromOne()
{
    HeardFrame heard;
    heard.text = SampleBeacon;
    heard.doubtful = {0, FrameLength - 1};
    const QDateTime at = Utc(QStringLiteral("2010-08-13T21:38:04Z"));

    const HistoryFrame kept = KeptHeardFrame(heard, at, QStringLiteral("K1ABC"), 145'840'000);
    QCOMPARE(kept.DoubtfulPositions, (QList<int>{1, FrameLength}));
    QCOMPARE(kept.Source, FrameSource::Heard);
    QCOMPARE(kept.Beacon, SampleBeacon);
    QCOMPARE(kept.ReceivedUtc, at);
    QCOMPARE(kept.CallSign, QStringLiteral("K1ABC"));
    QCOMPARE(kept.FrequencyHz, std::optional<qint64>(145'840'000));
}

QTEST_GUILESS_MAIN(TestFrameKeeper)
#include "tst_frame_keeper.moc"
