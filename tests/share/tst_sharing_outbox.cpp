#include "share_fixtures.h"

#include "history/history_schema.h"
#include "history/schema_migration.h"
#include "share/sids_form.h"

#include <QSqlQuery>

using namespace Fixtures;

namespace {

constexpr qint64 Noon = 1'281'700'800'000; // 2010-08-13T12:00:00Z

OutboxFrame Queued(const QString &beacon = SampleBeacon)
{
    return {Utc(QStringLiteral("2010-08-13T21:38:41Z")), beacon, QStringLiteral("DL1ABC"), {49.73145, 8.95564}};
}

} // namespace

class TestSharingOutbox : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void historyFileGainsOutboxKeepingFrames();
    void onlyCompleteBeaconsAreQueued_data();
    void onlyCompleteBeaconsAreQueued();
    void frameIsQueuedOnce();
    void onlyOneProgramClaimsAnAttempt();
    void sentFrameStaysSentWhateverAnswersLate();
    void statusText_data();
    void statusText();

private:
    QString path() const { return m_dir->filePath(QStringLiteral("history.sqlite")); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSharingOutbox::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestSharingOutbox::historyFileGainsOutboxKeepingFrames()
{
    {
        // A file of the first version, from before sharing, as that
        // version wrote it.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("version-one"));
        db.setDatabaseName(path());
        QVERIFY(db.open());
        QVERIFY(MigrateSchema(db, HistorySchema().first(1)).Ok());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("INSERT INTO frames (received_utc, beacon, call_sign, source) "
                                          "VALUES ('2010-08-13T21:38:41Z', 'C8331A007F6605010200B42DE6', 'K1ABC', 'saved')")));
        QVERIFY(query.exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'outbox'")) && query.next());
        QCOMPARE(query.value(0).toInt(), 0);
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("version-one"));
    OutboxFile file(path());
    QCOMPARE(file.store().count().Value, 1);
    QVERIFY(file.outbox().add(Queued(), Noon).Added);
    QSqlQuery version(file.store().database());
    QVERIFY(version.exec(QStringLiteral("PRAGMA user_version")) && version.next());
    QCOMPARE(version.value(0).toLongLong(), qint64(HistorySchema().size()));
}

void TestSharingOutbox::onlyCompleteBeaconsAreQueued_data()
{
    QTest::addColumn<QString>("beacon");
    QTest::addColumn<QString>("stored"); // empty: refused

    QTest::newRow("sample beacon") << SampleBeacon << SampleBeacon;
    QTest::newRow("lower case kept in upper case") << SampleBeacon.toLower() << SampleBeacon;
    QTest::newRow("one character short") << SampleBeacon.left(25) << "";
    QTest::newRow("one character long") << SampleBeacon + u'0' << "";
    QTest::newRow("a character heard as unsure") << QStringLiteral("C8331A007F66050102?0B42DE6") << "";
    QTest::newRow("empty") << "" << "";
}

void TestSharingOutbox::onlyCompleteBeaconsAreQueued()
{
    QFETCH(QString, beacon);
    QFETCH(QString, stored);

    OutboxFile file(path());
    const InsertResult added = file.outbox().add(Queued(beacon), Noon);
    QCOMPARE(added.Added, !stored.isEmpty());
    QCOMPARE(added.Status.Ok(), !stored.isEmpty());
    const QList<OutboxEntry> entries = file.entries();
    QCOMPARE(entries.size(), stored.isEmpty() ? 0 : 1);
    if (!stored.isEmpty()) {
        QCOMPARE(entries[0].Frame.Beacon, stored);
        QCOMPARE(entries[0].State, OutboxState::Waiting);
        QCOMPARE(entries[0].DueMs, Noon);
        QCOMPARE(entries[0].Attempts, 0);
    }
}

void TestSharingOutbox::frameIsQueuedOnce()
{
    OutboxFile file(path());
    QVERIFY(file.outbox().add(Queued(), Noon).Added);
    const InsertResult again = file.outbox().add(Queued(), Noon + 5000);
    QVERIFY(again.Status.Ok());
    QVERIFY(!again.Added);

    OutboxFrame otherStation = Queued();
    otherStation.CallSign = QStringLiteral("K1ABC");
    QVERIFY(file.outbox().add(otherStation, Noon).Added);
    OutboxFrame nextSecond = Queued();
    nextSecond.ReceivedUtc = nextSecond.ReceivedUtc.addSecs(1);
    QVERIFY(file.outbox().add(nextSecond, Noon).Added);
    QCOMPARE(file.entries().size(), 3);
}

void TestSharingOutbox::onlyOneProgramClaimsAnAttempt()
{
    OutboxFile window(path());
    OutboxFile tool(path());
    QVERIFY(window.outbox().add(Queued(), Noon).Added);

    // Both read the same due frame before either claims it.
    const auto first = window.outbox().nextDue(Noon);
    const auto second = tool.outbox().nextDue(Noon);
    QVERIFY(first.Value && second.Value);
    QCOMPARE(first.Value->Id, second.Value->Id);

    QCOMPARE(window.outbox().claim(*first.Value, Noon + 90'000).Value, true);
    const HistoryAnswer<bool> late = tool.outbox().claim(*second.Value, Noon + 90'000);
    QVERIFY(late.Status.Ok());
    QCOMPARE(late.Value, false);
    // Held back until the claim runs out.
    QVERIFY(!tool.outbox().nextDue(Noon + 89'999).Value);
    QCOMPARE(tool.outbox().nextDueTime().Value, std::optional<qint64>(Noon + 90'000));
    QCOMPARE(tool.entries().value(0).Attempts, 1);
}

void TestSharingOutbox::sentFrameStaysSentWhateverAnswersLate()
{
    OutboxFile file(path());
    QVERIFY(file.outbox().add(Queued(), Noon).Added);
    const qint64 id = file.entries().value(0).Id;
    QVERIFY(file.outbox().markSent(id, Noon).Ok());
    QVERIFY(file.outbox().markFailed(id, QStringLiteral("late timeout"), Noon + 60'000).Ok());
    QVERIFY(file.outbox().markRejected(id, QStringLiteral("late 400"), Noon).Ok());

    const OutboxEntry entry = file.entries().value(0);
    QCOMPARE(entry.State, OutboxState::Sent);
    QCOMPARE(entry.LastReply, QString());
    QVERIFY(!file.outbox().nextDue(Noon + 3'600'000 * 24).Value);
    QVERIFY(!file.outbox().nextDueTime().Value);
}

void TestSharingOutbox::statusText_data()
{
    QTest::addColumn<qint64>("waiting");
    QTest::addColumn<qint64>("rejected");
    QTest::addColumn<QString>("text");

    QTest::newRow("nothing waits") << qint64(0) << qint64(0) << "shared";
    QTest::newRow("one waits") << qint64(1) << qint64(0) << "1 frame waiting";
    QTest::newRow("several wait") << qint64(3) << qint64(0) << "3 frames waiting";
    QTest::newRow("rejected after shared") << qint64(0) << qint64(1) << "shared, 1 frame rejected";
    QTest::newRow("rejected after waiting") << qint64(2) << qint64(2) << "2 frames waiting, 2 frames rejected";
}

void TestSharingOutbox::statusText()
{
    QFETCH(qint64, waiting);
    QFETCH(qint64, rejected);
    QFETCH(QString, text);

    OutboxCounts counts;
    counts.Waiting = waiting;
    counts.Rejected = rejected;
    counts.Sent = 7;
    QCOMPARE(ShareStatusText(counts), text);
}

QTEST_GUILESS_MAIN(TestSharingOutbox)
#include "tst_sharing_outbox.moc"
