#include "history_fixtures.h"

#include "history/history_schema.h"
#include "history/history_store.h"
#include "history/reception_time.h"
#include "history/schema_migration.h"

#include <QDeadlineTimer>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

#include <sys/stat.h>

using namespace Fixtures;

namespace {

/// A plain second connection to a file, as another program would have.
class OtherProgram
{
public:
    explicit OtherProgram(const QString &path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Name);
        db.setDatabaseName(path);
        db.open();
    }
    ~OtherProgram()
    {
        QSqlDatabase::database(Name, false).close();
        QSqlDatabase::removeDatabase(Name);
    }
    bool exec(const QString &statement)
    {
        QSqlQuery query(QSqlDatabase::database(Name, false));
        return query.exec(statement);
    }
    QVariant value(const QString &statement)
    {
        QSqlQuery query(QSqlDatabase::database(Name, false));
        return query.exec(statement) && query.next() ? query.value(0) : QVariant();
    }

private:
    static inline const QString Name = QStringLiteral("other-program");
};

// A chain one step longer than the real one, as a later version of the
// program will have it.
constexpr const char *LaterStep[] = {
    "CREATE TABLE later (id INTEGER PRIMARY KEY, frame_id INTEGER NOT NULL REFERENCES frames (id))",
};
constexpr const char *FailingStep[] = {
    "CREATE TABLE half_done (id INTEGER)",
    "CREATE TABLE frames (id INTEGER)",
};

QList<MigrationStep> ChainWith(std::span<const char *const> extra)
{
    QList<MigrationStep> chain(HistorySchema().begin(), HistorySchema().end());
    chain << MigrationStep{extra};
    return chain;
}

} // namespace

class TestHistoryStore : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void valuesOfBeacon_data();
    void valuesOfBeacon();
    void duplicateRule_data();
    void duplicateRule();
    void rowReadsBackAsStored();
    void frameWithoutBeaconIsRefused();
    void frameOfUnknownTimeAndItsFrequency();
    void receptionTimeOfTypedTexts_data();
    void receptionTimeOfTypedTexts();
    void pagesAndRangeAndSeries();

    void newFileGetsSchemaAndWal();
    void olderVersionIsMigratedKeepingRows();
    void versionTwoFileGetsTheFrequencyColumn();
    void failingStepLeavesFileAsItWas();
    void newerVersionIsRefusedUntouched();
    void olderFileWithoutMarkIsMigratedAndMarked();
    void foreignDatabaseIsLeftUntouched_data();
    void foreignDatabaseIsLeftUntouched();
    void notRegularFileIsRefusedBeforeSqlite_data();
    void notRegularFileIsRefusedBeforeSqlite();
    void readOnlyOpenChangesNothing_data();
    void readOnlyOpenChangesNothing();

    void twoWritersAtOnce();
    void lockedPastTimeoutFailsWithoutHanging();
    void damagedFileIsSetAside_data();
    void damagedFileIsSetAside();
    void twoStoresOpeningOneDamagedFileLoseNothing();
    void closeRemovesConnection();

private:
    QString path() const { return m_dir->filePath(QStringLiteral("history.sqlite")); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestHistoryStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

using Values = QList<QVariant>;

void TestHistoryStore::valuesOfBeacon_data()
{
    QTest::addColumn<QString>("beacon");
    QTest::addColumn<Values>("values");
    const QVariant unknown;

    QTest::newRow("sample beacon: volts, mA, counters, digits, signed temperature")
        << SampleBeacon
        << Values{3.9216, 320.0, 640.0, 796.8627, 0.0, 163.1373, 5, 0, 1, 2, 0, 3.5294, 282.3529, -26};
    QTest::newRow("lower case reads like upper case")
        << SampleBeacon.toLower()
        << Values{3.9216, 320.0, 640.0, 796.8627, 0.0, 163.1373, 5, 0, 1, 2, 0, 3.5294, 282.3529, -26};
    QTest::newRow("extremes: FF volts, current and counter, 80 is the lowest temperature")
        << QStringLiteral("FFFF00000000FF3000FF000080")
        << Values{5.0, 1600.0, 0.0, 0.0, 0.0, 0.0, 255, 3, 0, 0, 255, 0.0, 0.0, -128};
    QTest::newRow("incomplete frame: missing fields are unknown, not 0")
        << QStringLiteral("C8331A007F66050")
        << Values{3.9216, 320.0, 640.0, 796.8627, 0.0, 163.1373, 5, 0, unknown, unknown, unknown, unknown,
                  unknown, unknown};
    QTest::newRow("non-hex characters and out-of-range mode digits are unknown")
        << QStringLiteral("C?331A007F6605720200B42DE6")
        << Values{unknown, 320.0, 640.0, 796.8627, 0.0, 163.1373, 5, unknown, unknown, 2, 0, 3.5294, 282.3529,
                  -26};
}

void TestHistoryStore::valuesOfBeacon()
{
    QFETCH(QString, beacon);
    QFETCH(Values, values);
    const FrameValues got = ValuesOfBeacon(beacon);
    for (int i = 0; i < ValueFieldCount; ++i) {
        const QByteArray where = "value field " + QByteArray::number(i);
        if (!values[i].isValid()) {
            QVERIFY2(!got[std::size_t(i)], where);
            continue;
        }
        QVERIFY2(got[std::size_t(i)], where);
        QVERIFY2(qAbs(*got[std::size_t(i)] - values[i].toDouble()) < 1e-4, where);
    }
}

void TestHistoryStore::duplicateRule_data()
{
    QTest::addColumn<HistoryFrame>("second");
    QTest::addColumn<bool>("added");
    const QString time = QStringLiteral("2010-08-13T21:38:00Z");

    QTest::newRow("same frame") << Frame(time) << false;
    QTest::newRow("seconds differ in the same minute") << Frame(QStringLiteral("2010-08-13T21:38:59Z")) << false;
    QTest::newRow("beacon in lower case is the same beacon") << Frame(time, SampleBeacon.toLower()) << false;
    QTest::newRow("another source of the same frame")
        << Frame(time, SampleBeacon, QStringLiteral("K1ABC"), FrameSource::Imported) << false;
    QTest::newRow("next minute") << Frame(QStringLiteral("2010-08-13T21:39:00Z")) << true;
    QTest::newRow("same minute of another day") << Frame(QStringLiteral("2010-08-14T21:38:00Z")) << true;
    QTest::newRow("another beacon") << Frame(time, QStringLiteral("C8331A007F6605010200B42DE7")) << true;
    QTest::newRow("another call sign") << Frame(time, SampleBeacon, QStringLiteral("K1ABD")) << true;
    QTest::newRow("empty call sign") << Frame(time, SampleBeacon, QString()) << true;
}

void TestHistoryStore::duplicateRule()
{
    QFETCH(HistoryFrame, second);
    QFETCH(bool, added);
    HistoryStore store;
    QVERIFY(store.open(path()).Ok());
    const InsertResult first = store.insert(Frame(QStringLiteral("2010-08-13T21:38:12Z")));
    QVERIFY(first.Status.Ok());
    QVERIFY(first.Added);

    const InsertResult result = store.insert(second);
    QVERIFY2(result.Status.Ok(), qPrintable(result.Status.Message));
    QCOMPARE(result.Added, added);
    QCOMPARE(store.count().Value, added ? 2 : 1);
}

void TestHistoryStore::rowReadsBackAsStored()
{
    HistoryStore store;
    QVERIFY(store.open(path()).Ok());
    HistoryFrame heard = Frame(QStringLiteral("2011-02-03T04:05:06Z"), QStringLiteral("c8331a007f66050?0200b42de6"),
                               QStringLiteral("DL0XYZ, portable"), FrameSource::Heard);
    heard.DoubtfulPositions = {16, 3};
    QVERIFY(store.insert(heard).Added);

    const HistoryAnswer<QList<HistoryRow>> page = store.page({}, std::nullopt, 10);
    QVERIFY(page.Status.Ok());
    QCOMPARE(page.Value.size(), 1);
    const HistoryRow &row = page.Value.first();
    QCOMPARE(row.Frame.ReceivedUtc, Utc(QStringLiteral("2011-02-03T04:05:06Z")));
    QCOMPARE(row.Frame.Beacon, QStringLiteral("C8331A007F66050?0200B42DE6"));
    QCOMPARE(row.Frame.CallSign, QStringLiteral("DL0XYZ, portable"));
    QCOMPARE(row.Frame.Source, FrameSource::Heard);
    QCOMPARE(row.Frame.DoubtfulPositions, (QList<int>{16, 3}));
    QCOMPARE(row.Frame.ReportFile, QString());
    QCOMPARE(row.Values[7], std::optional<double>(0));
    QCOMPARE(row.Values[8], std::optional<double>());
    QCOMPARE(row.Values[13], std::optional<double>(-26));
}

void TestHistoryStore::frameWithoutBeaconIsRefused()
{
    HistoryStore store;
    QVERIFY(store.open(path()).Ok());
    const InsertResult result = store.insert(Frame(QStringLiteral("2010-08-13T21:38:00Z"), QString()));
    QCOMPARE(result.Status.Failure, HistoryFailure::Other);
    QVERIFY(result.Status.Message.startsWith(QStringLiteral("Could not add the frame to the history: ")));
    QCOMPARE(store.count().Value, 0);
}

void TestHistoryStore::frameOfUnknownTimeAndItsFrequency()
{
    HistoryStore store;
    QVERIFY(store.open(path()).Ok());
    HistoryFrame dated = Frame(QStringLiteral("2010-08-13T21:38:00Z"), SampleBeacon, QStringLiteral("K1ABC"),
                               FrameSource::Heard);
    dated.FrequencyHz = 145'870'000;
    HistoryFrame unknown = Frame(QString(), SampleBeacon, QStringLiteral("K1ABC"), FrameSource::Heard);
    QVERIFY(!unknown.ReceivedUtc.isValid());
    QVERIFY(store.insert(dated).Added);
    QVERIFY(store.insert(unknown).Added);
    // The same frame of unknown time again (a recording decoded twice) is
    // the same frame.
    QVERIFY(!store.insert(unknown).Added);

    // Newest first, the frame of unknown time last; read back as unknown.
    const HistoryAnswer<QList<HistoryRow>> page = store.page({}, std::nullopt, 10);
    QCOMPARE(page.Value.size(), 2);
    QCOMPARE(page.Value[0].Frame.ReceivedUtc, dated.ReceivedUtc);
    QCOMPARE(page.Value[0].Frame.FrequencyHz, std::optional<qint64>(145'870'000));
    QVERIFY(!page.Value[1].Frame.ReceivedUtc.isValid());
    QCOMPARE(page.Value[1].Frame.FrequencyHz, std::optional<qint64>());
    const HistoryAnswer<QList<HistoryRow>> next =
        store.page({}, PageKey{page.Value[0].Frame.ReceivedUtc, page.Value[0].Id}, 10);
    QCOMPARE(next.Value.size(), 1);
    QVERIFY(!next.Value[0].Frame.ReceivedUtc.isValid());

    // In no range, and never drawn at 1970.
    QCOMPARE(store.count().Value, 2);
    QCOMPARE(store.count({QDateTime(), Utc(QStringLiteral("2011-01-01T00:00:00Z"))}).Value, 1);
    QCOMPARE(store.series(0).Value.size(), 1);
}

void TestHistoryStore::receptionTimeOfTypedTexts_data()
{
    QTest::addColumn<QString>("time");
    QTest::addColumn<QTime>("received");

    QTest::newRow("the field's own form") << "14:05" << QTime(14, 5);
    QTest::newRow("four digits without a separator") << "1405" << QTime(14, 5);
    QTest::newRow("the locale's separator") << "14.05" << QTime(14, 5);
    QTest::newRow("a note after a blank") << "21:38 SSB" << QTime(21, 38);
    QTest::newRow("one-digit hour, blank before it") << " 9:05" << QTime(9, 5);
    QTest::newRow("seconds") << "14:05:59" << QTime(14, 5, 59);
    QTest::newRow("emptied field") << "" << QTime();
    QTest::newRow("no such hour") << "25:38" << QTime();
    QTest::newRow("no such hour without a separator") << "2538" << QTime();
    QTest::newRow("three digits are not guessed") << "945" << QTime();
    QTest::newRow("a note without a blank") << "21:38SSB" << QTime();
}

void TestHistoryStore::receptionTimeOfTypedTexts()
{
    QFETCH(QString, time);
    QFETCH(QTime, received);
    const QDateTime result = ReceptionTime(u"2010-08-13", time);
    QCOMPARE(result, received.isValid() ? QDateTime(QDate(2010, 8, 13), received, Qt::UTC) : QDateTime());
}

void TestHistoryStore::pagesAndRangeAndSeries()
{
    HistoryStore store;
    QVERIFY(store.open(path()).Ok());
    // Ten frames a day apart, and two in one second on the last day, which
    // only the id orders; the sixth has no temperature.
    QStringList beacons;
    for (int day = 1; day <= 10; ++day) {
        QString beacon = QStringLiteral("C8331A007F6605010200B42D%1").arg(day, 2, 16, QChar(u'0')).toUpper();
        if (day == 6)
            beacon.chop(1);
        beacons << beacon;
        QVERIFY(store.insert(Frame(QStringLiteral("2010-08-%1T12:00:00Z").arg(day, 2, 10, QChar(u'0')), beacon)).Added);
    }
    QVERIFY(store.insert(Frame(QStringLiteral("2010-08-10T12:00:00Z"), beacons.last(), QStringLiteral("K2X"))).Added);

    QList<qint64> seen;
    std::optional<PageKey> after;
    for (int pages = 0; pages < 5; ++pages) {
        const HistoryAnswer<QList<HistoryRow>> page = store.page({}, after, 4);
        QVERIFY(page.Status.Ok());
        if (page.Value.isEmpty())
            break;
        for (const HistoryRow &row : page.Value)
            seen << row.Id;
        after = PageKey{page.Value.last().Frame.ReceivedUtc, page.Value.last().Id};
    }
    QCOMPARE(seen, (QList<qint64>{11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));

    const TimeRange range{Utc(QStringLiteral("2010-08-03T12:00:00Z")), Utc(QStringLiteral("2010-08-07T12:00:00Z"))};
    QCOMPARE(store.count(range).Value, 4);
    const HistoryAnswer<QList<HistoryRow>> inRange = store.page(range, std::nullopt, 100);
    QCOMPARE(inRange.Value.size(), 4);
    QCOMPARE(inRange.Value.first().Frame.ReceivedUtc, Utc(QStringLiteral("2010-08-06T12:00:00Z")));
    QCOMPARE(inRange.Value.last().Frame.ReceivedUtc, Utc(QStringLiteral("2010-08-03T12:00:00Z")));

    const HistoryAnswer<QList<QPointF>> temperatures = store.series(13, range);
    QVERIFY(temperatures.Status.Ok());
    const double day3 = double(Utc(QStringLiteral("2010-08-03T12:00:00Z")).toMSecsSinceEpoch());
    const double day = 86400000.0;
    QCOMPARE(temperatures.Value, (QList<QPointF>{{day3, 3}, {day3 + day, 4}, {day3 + 2 * day, 5}}));
    QCOMPARE(store.series(0).Value.size(), 11);
    QCOMPARE(store.series(ValueFieldCount).Status.Failure, HistoryFailure::Other);
}

void TestHistoryStore::newFileGetsSchemaAndWal()
{
    const QString nested = m_dir->filePath(QStringLiteral("a/b/history.sqlite"));
    {
        HistoryStore store;
        const HistoryResult opened = store.open(nested);
        QVERIFY2(opened.Ok(), qPrintable(opened.Message));
        QVERIFY(opened.Message.isEmpty());
        QVERIFY(store.isOpen());
    }
    OtherProgram other(nested);
    QCOMPARE(other.value(QStringLiteral("PRAGMA user_version")).toLongLong(), qint64(HistorySchema().size()));
    QCOMPARE(other.value(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    QCOMPARE(other.value(QStringLiteral("PRAGMA application_id")).toLongLong(), qint64(HistoryApplicationId));
    QCOMPARE(other.value(QStringLiteral("SELECT count(*) FROM frames")).toInt(), 0);
}

void TestHistoryStore::olderVersionIsMigratedKeepingRows()
{
    {
        HistoryStore store;
        QVERIFY(store.open(path()).Ok());
        QVERIFY(store.insert(Frame(QStringLiteral("2010-08-13T21:38:00Z"))).Added);
    }
    const QList<MigrationStep> later = ChainWith(LaterStep);
    HistoryStore store;
    const HistoryResult opened = store.open(path(), HistoryStore::DefaultBusyTimeoutMs, later);
    QVERIFY2(opened.Ok(), qPrintable(opened.Message));
    QCOMPARE(store.count().Value, 1);
    QSqlQuery query(store.database());
    QVERIFY(query.exec(QStringLiteral("INSERT INTO later (frame_id) VALUES (1)")));
    QVERIFY(query.exec(QStringLiteral("PRAGMA user_version")) && query.next());
    QCOMPARE(query.value(0).toLongLong(), qint64(later.size()));
}

void TestHistoryStore::versionTwoFileGetsTheFrequencyColumn()
{
    // A file of the program before frequencies were kept: the frames and
    // the outbox, version 2.
    const std::span<const MigrationStep> versionTwo = HistorySchema().first(2);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("version-two"));
        db.setDatabaseName(path());
        QVERIFY(db.open());
        QVERIFY(MigrateSchema(db, versionTwo).Ok());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("INSERT INTO frames (received_utc, beacon, call_sign, source) "
                                          "VALUES ('2010-08-13T21:38:00Z', 'C8', 'K1ABC', 'saved')")));
        QVERIFY(query.exec(QStringLiteral("PRAGMA user_version")) && query.next());
        QCOMPARE(query.value(0).toLongLong(), 2);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("version-two"));

    HistoryStore store;
    const HistoryResult opened = store.open(path());
    QVERIFY2(opened.Ok(), qPrintable(opened.Message));
    const HistoryAnswer<QList<HistoryRow>> rows = store.page({}, std::nullopt, 10);
    QCOMPARE(rows.Value.size(), 1);
    QCOMPARE(rows.Value[0].Frame.FrequencyHz, std::optional<qint64>());
    HistoryFrame heard = Frame(QStringLiteral("2010-08-13T21:39:00Z"));
    heard.FrequencyHz = 7'030'500;
    QVERIFY(store.insert(heard).Added);
    QCOMPARE(store.page({}, std::nullopt, 1).Value[0].Frame.FrequencyHz, std::optional<qint64>(7'030'500));
}

void TestHistoryStore::failingStepLeavesFileAsItWas()
{
    {
        HistoryStore store;
        QVERIFY(store.open(path()).Ok());
        QVERIFY(store.insert(Frame(QStringLiteral("2010-08-13T21:38:00Z"))).Added);
    }
    HistoryStore store;
    const HistoryResult opened = store.open(path(), HistoryStore::DefaultBusyTimeoutMs, ChainWith(FailingStep));
    QCOMPARE(opened.Failure, HistoryFailure::Other);
    QVERIFY(opened.Message.startsWith(QStringLiteral("Could not prepare the history file: ")));
    QVERIFY(!store.isOpen());

    OtherProgram other(path());
    QCOMPARE(other.value(QStringLiteral("PRAGMA user_version")).toLongLong(), qint64(HistorySchema().size()));
    QCOMPARE(other.value(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'half_done'")).toInt(), 0);
    QCOMPARE(other.value(QStringLiteral("SELECT count(*) FROM frames")).toInt(), 1);
}

void TestHistoryStore::newerVersionIsRefusedUntouched()
{
    {
        HistoryStore store;
        QVERIFY(store.open(path(), HistoryStore::DefaultBusyTimeoutMs, ChainWith(LaterStep)).Ok());
    }
    HistoryStore store;
    const HistoryResult opened = store.open(path());
    QCOMPARE(opened.Failure, HistoryFailure::NewerSchema);
    QVERIFY2(opened.Message.contains(QStringLiteral("newer version")), qPrintable(opened.Message));
    QVERIFY(!store.isOpen());
    QVERIFY(store.setAsidePath().isEmpty());
    OtherProgram other(path());
    QCOMPARE(other.value(QStringLiteral("PRAGMA user_version")).toLongLong(), qint64(HistorySchema().size() + 1));
}

void TestHistoryStore::olderFileWithoutMarkIsMigratedAndMarked()
{
    // As the versions before the mark made it: the first step only.
    {
        OtherProgram older(path());
        for (const char *statement : HistorySchema()[0].Statements)
            QVERIFY(older.exec(QString::fromUtf8(statement)));
        QVERIFY(older.exec(QStringLiteral("PRAGMA user_version = 1")));
        QVERIFY(older.exec(QStringLiteral("INSERT INTO frames (received_utc, beacon, call_sign, source) "
                                          "VALUES ('2010-08-13T21:38:00Z', 'C8', 'K1ABC', 'saved')")));
    }
    HistoryStore store;
    const HistoryResult opened = store.open(path());
    QVERIFY2(opened.Ok(), qPrintable(opened.Message));
    QCOMPARE(store.count().Value, 1);
    store.close();
    OtherProgram other(path());
    QCOMPARE(other.value(QStringLiteral("PRAGMA application_id")).toLongLong(), qint64(HistoryApplicationId));
    QCOMPARE(other.value(QStringLiteral("PRAGMA user_version")).toLongLong(), qint64(HistorySchema().size()));
}

void TestHistoryStore::foreignDatabaseIsLeftUntouched_data()
{
    QTest::addColumn<QStringList>("statements");
    QTest::newRow("another program's table, version 0")
        << QStringList{"CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT)", "INSERT INTO notes (text) VALUES ('x')"};
    QTest::newRow("another program's table at version 1, which our first step would half fit")
        << QStringList{"CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT)", "PRAGMA user_version = 1"};
    QTest::newRow("a frames table of another shape at version 1")
        << QStringList{"CREATE TABLE frames (id INTEGER PRIMARY KEY, blob BLOB)", "PRAGMA user_version = 1"};
    QTest::newRow("our tables and one more at version 1")
        << (QStringList{HistorySchema()[0].Statements.begin(), HistorySchema()[0].Statements.end()}
            << "CREATE TABLE extra (id INTEGER)" << "PRAGMA user_version = 1");
    QTest::newRow("empty, with another program's mark") << QStringList{"PRAGMA application_id = 1598903374"};
    QTest::newRow("empty, at another program's version") << QStringList{"PRAGMA user_version = 7"};
}

void TestHistoryStore::foreignDatabaseIsLeftUntouched()
{
    QFETCH(QStringList, statements);
    {
        OtherProgram other(path());
        for (const QString &statement : statements)
            QVERIFY2(other.exec(statement), qPrintable(statement));
    }
    const QByteArray before = ReadFile(path());
    const QDateTime modified = QFileInfo(path()).lastModified();

    HistoryStore store;
    const HistoryResult opened = store.open(path());
    QCOMPARE(opened.Failure, HistoryFailure::NotOurs);
    QVERIFY2(opened.Message.contains(QStringLiteral("another program")), qPrintable(opened.Message));
    QVERIFY(!store.isOpen());
    QCOMPARE(ReadFile(path()), before);
    QCOMPARE(QFileInfo(path()).lastModified(), modified);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("history.sqlite")});
}

void TestHistoryStore::notRegularFileIsRefusedBeforeSqlite_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a FIFO") << "fifo" << "it is a pipe (FIFO), not a regular file";
    QTest::newRow("a link to a device") << "device" << "it is a device, not a regular file";
    QTest::newRow("a folder") << "folder" << "it is a folder, not a regular file";
}

void TestHistoryStore::notRegularFileIsRefusedBeforeSqlite()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    if (kind == u"fifo")
        QVERIFY(::mkfifo(QFile::encodeName(path()).constData(), 0600) == 0);
    else if (kind == u"device")
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), path()));
    else
        QVERIFY(QDir().mkdir(path()));

    // A FIFO would block SQLite's reading for good: the test ends either way.
    auto opened = std::make_shared<HistoryResult>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread opening([path = path(), opened, done] {
        HistoryStore store;
        *opened = store.open(path);
        *done = true;
    });
    const QDeadlineTimer deadline(10000);
    while (!*done && !deadline.hasExpired())
        QThread::msleep(10);
    if (!*done) {
        opening.detach();
        QFAIL("opening the history blocked");
    }
    opening.join();
    QCOMPARE(opened->Failure, HistoryFailure::Other);
    QCOMPARE(opened->Message, QStringLiteral("Could not open the history \"%1\": %2.").arg(path(), reason));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
             QStringList{QStringLiteral("history.sqlite")});
}

void TestHistoryStore::readOnlyOpenChangesNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("failure");
    QTest::newRow("our file: read, never written") << "ours" << int(HistoryFailure::None);
    QTest::newRow("missing: nothing is made") << "missing" << int(HistoryFailure::Other);
    QTest::newRow("damaged: not renamed") << "damaged" << int(HistoryFailure::Damaged);
    QTest::newRow("another program's: untouched") << "foreign" << int(HistoryFailure::NotOurs);
    QTest::newRow("older version: not migrated") << "older" << int(HistoryFailure::NeedsMigration);
}

void TestHistoryStore::readOnlyOpenChangesNothing()
{
    QFETCH(QString, kind);
    QFETCH(int, failure);
    const QString file = m_dir->filePath(QStringLiteral("sub/history.sqlite"));
    if (kind != u"missing")
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
    if (kind == u"ours") {
        HistoryStore store;
        QVERIFY(store.open(file).Ok());
        QVERIFY(store.insert(Frame(QStringLiteral("2010-08-13T21:38:00Z"))).Added);
    } else if (kind == u"damaged") {
        QVERIFY(WriteFile(file, "x\n"));
    } else if (kind == u"foreign" || kind == u"older") {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("maker"));
        db.setDatabaseName(file);
        QVERIFY(db.open());
        QSqlQuery query(db);
        if (kind == u"foreign") {
            QVERIFY(query.exec(QStringLiteral("CREATE TABLE notes (id INTEGER)")));
        } else {
            for (const char *statement : HistorySchema()[0].Statements)
                QVERIFY(query.exec(QString::fromUtf8(statement)));
            QVERIFY(query.exec(QStringLiteral("PRAGMA user_version = 1")));
        }
        query.finish();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("maker"));
    }
    const auto listing = [this] {
        QStringList names;
        QDirIterator it(m_dir->path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            names << it.next();
        names.sort();
        return names;
    };
    const QStringList before = listing();
    const QByteArray bytes = kind == u"missing" ? QByteArray() : ReadFile(file);

    HistoryStore store;
    const HistoryResult opened = store.openReadOnly(file);
    QCOMPARE(int(opened.Failure), failure);
    if (opened.Ok()) {
        QCOMPARE(store.count().Value, 1);
        QVERIFY(!store.insert(Frame(QStringLiteral("2011-01-01T00:00:00Z"))).Status.Ok());
    } else {
        QVERIFY(!opened.Message.isEmpty());
        QVERIFY(!store.isOpen());
    }
    store.close();
    QCOMPARE(listing(), before);
    if (kind != u"missing")
        QCOMPARE(ReadFile(file), bytes);
}

void TestHistoryStore::twoWritersAtOnce()
{
    // Each writer stores 300 frames of its own and the same 100 shared
    // ones, as the window and tarnel-decode might.
    constexpr int own = 300;
    constexpr int shared = 100;
    struct Tally
    {
        int added = 0;
        int present = 0;
        QStringList failures;
    };
    const auto write = [this](const QString &callSign, Tally &tally) {
        HistoryStore store;
        if (const HistoryResult opened = store.open(path()); !opened.Ok()) {
            tally.failures << opened.Message;
            return;
        }
        const QDateTime start = Utc(QStringLiteral("2012-01-01T00:00:00Z"));
        for (int i = 0; i < own + shared; ++i) {
            const bool isShared = i % 4 == 0 && i / 4 < shared;
            HistoryFrame frame = Frame(QString(), SampleBeacon, isShared ? QStringLiteral("SHARED") : callSign);
            frame.ReceivedUtc = start.addSecs(60 * i);
            const InsertResult result = store.insert(frame);
            if (!result.Status.Ok())
                tally.failures << result.Status.Message;
            ++(result.Added ? tally.added : tally.present);
        }
    };
    {
        HistoryStore create;
        QVERIFY(create.open(path()).Ok());
    }
    Tally a, b;
    std::thread first(write, QStringLiteral("AAA"), std::ref(a));
    std::thread second(write, QStringLiteral("BBB"), std::ref(b));
    first.join();
    second.join();

    QVERIFY2(a.failures.isEmpty(), qPrintable(a.failures.join(u'\n')));
    QVERIFY2(b.failures.isEmpty(), qPrintable(b.failures.join(u'\n')));
    QCOMPARE(a.added + b.added, 2 * own + shared);
    QCOMPARE(a.present + b.present, shared);
    HistoryStore store;
    QVERIFY(store.open(path()).Ok());
    QCOMPARE(store.count().Value, 2 * own + shared);
}

void TestHistoryStore::lockedPastTimeoutFailsWithoutHanging()
{
    constexpr int timeoutMs = 300;
    HistoryStore store;
    QVERIFY(store.open(path(), timeoutMs).Ok());
    OtherProgram other(path());
    QVERIFY(other.exec(QStringLiteral("BEGIN IMMEDIATE")));

    QElapsedTimer waited;
    waited.start();
    const InsertResult result = store.insert(Frame(QStringLiteral("2010-08-13T21:38:00Z")));
    QCOMPARE(result.Status.Failure, HistoryFailure::Locked);
    QVERIFY(!result.Added);
    QVERIFY(waited.elapsed() >= timeoutMs - 50); // it did wait for the other program first
    QCOMPARE(result.Status.Message, QStringLiteral("Could not add the frame to the history: the history file is in use "
                                                   "by another program and stayed locked too long."));
    QCOMPARE(store.beginWrite().Failure, HistoryFailure::Locked);

    QVERIFY(other.exec(QStringLiteral("ROLLBACK")));
    QVERIFY(store.insert(Frame(QStringLiteral("2010-08-13T21:38:00Z"))).Added);
}

void TestHistoryStore::damagedFileIsSetAside_data()
{
    QTest::addColumn<bool>("keepHeader");
    QTest::newRow("not a database at all") << false;
    QTest::newRow("database with its table pages overwritten") << true;
}

void TestHistoryStore::damagedFileIsSetAside()
{
    QFETCH(bool, keepHeader);
    QByteArray damaged;
    if (keepHeader) {
        {
            HistoryStore store;
            QVERIFY(store.open(path()).Ok());
            QVERIFY(store.beginWrite().Ok());
            for (int i = 0; i < 500; ++i)
                QVERIFY(store.insert(Frame(QStringLiteral("2010-08-13T21:38:00Z"), SampleBeacon, QString::number(i))).Added);
            QVERIFY(store.commitWrite().Ok());
        }
        // The last connection's close moved everything into the file.
        QVERIFY(!QFile::exists(path() + QStringLiteral("-wal")));
        damaged = ReadFile(path());
        QVERIFY(damaged.size() > 8 * 4096);
        // Page 1 (schema) stays readable; the pages after it are garbage.
        for (qsizetype i = 4096; i < damaged.size(); ++i)
            damaged[i] = char(0x5A ^ (i & 0xFF));
    } else {
        damaged = QByteArray("These are not the frames you are looking for.\n").repeated(100);
    }
    QVERIFY(WriteFile(path(), damaged));
    QVERIFY(WriteFile(path() + QStringLiteral("-wal"), "a stale journal"));

    HistoryStore store;
    const HistoryResult opened = store.open(path());
    QVERIFY2(opened.Ok(), qPrintable(opened.Message));
    const QString aside = store.setAsidePath();
    QVERIFY(aside.startsWith(path() + QStringLiteral(".damaged-")));
    QVERIFY2(opened.Message.contains(QStringLiteral("was damaged: it was set aside as \"%1\"").arg(aside)),
             qPrintable(opened.Message));
    QCOMPARE(ReadFile(aside), damaged);
    QCOMPARE(ReadFile(aside + QStringLiteral("-wal")), QByteArray("a stale journal"));

    QCOMPARE(store.count().Value, 0);
    QVERIFY(store.insert(Frame(QStringLiteral("2010-08-13T21:38:00Z"))).Added);
    store.close();
    HistoryStore again;
    const HistoryResult reopened = again.open(path());
    QVERIFY(reopened.Ok());
    QVERIFY(reopened.Message.isEmpty());
    QCOMPARE(again.count().Value, 1);
}

void TestHistoryStore::twoStoresOpeningOneDamagedFileLoseNothing()
{
    // Each store opens the damaged file and stores frames of its own at
    // once, as two imports started together do. Whoever comes second must
    // use the file the first made, not set it aside as damaged.
    constexpr int rounds = 30;
    constexpr int frames = 10;
    const auto storeOwn = [this](const QString &callSign, QString &failure) {
        HistoryStore store;
        HistoryResult result = store.open(path());
        if (result.Ok())
            result = store.beginWrite();
        for (int i = 0; result.Ok() && i < frames; ++i) {
            HistoryFrame frame = Frame(QStringLiteral("2010-08-13T21:%1:00Z").arg(i, 2, 10, QChar(u'0')));
            frame.CallSign = callSign;
            result = store.insert(frame).Status;
        }
        if (result.Ok())
            result = store.commitWrite();
        if (!result.Ok())
            failure = result.Message;
    };
    for (int round = 0; round < rounds; ++round) {
        QVERIFY(WriteFile(path(), "x\n"));
        QString failureA, failureB;
        std::thread a(storeOwn, QStringLiteral("AAA"), std::ref(failureA));
        std::thread b(storeOwn, QStringLiteral("BBB"), std::ref(failureB));
        a.join();
        b.join();
        QVERIFY2(failureA.isEmpty(), qPrintable(failureA));
        QVERIFY2(failureB.isEmpty(), qPrintable(failureB));
        HistoryStore store;
        QVERIFY(store.open(path()).Ok());
        QVERIFY2(store.count().Value == 2 * frames,
                 qPrintable(QStringLiteral("round %1: %2 frames").arg(round).arg(store.count().Value)));
        store.close();
        for (const QString &name : QDir(m_dir->path()).entryList({QStringLiteral("history.sqlite*")}))
            QVERIFY(QFile::remove(m_dir->filePath(name)));
    }
}

void TestHistoryStore::closeRemovesConnection()
{
    const QStringList before = QSqlDatabase::connectionNames();
    {
        HistoryStore a;
        HistoryStore b;
        QVERIFY(a.open(path()).Ok());
        QVERIFY(b.open(path()).Ok());
        QCOMPARE(QSqlDatabase::connectionNames().size(), before.size() + 2);
        a.close();
        QCOMPARE(QSqlDatabase::connectionNames().size(), before.size() + 1);
        QCOMPARE(a.insert(Frame(QStringLiteral("2010-08-13T21:38:00Z"))).Status.Failure, HistoryFailure::Other);
    }
    QCOMPARE(QSqlDatabase::connectionNames(), before);
}

QTEST_GUILESS_MAIN(TestHistoryStore)
#include "tst_history_store.moc"
