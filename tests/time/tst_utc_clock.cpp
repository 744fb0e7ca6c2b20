#include "time/system_zone_clock.h"
#include "time/utc_clock.h"
#include "time/utc_field_texts.h"

#include <QProcess>
#include <QtTest>

#include <array>
#include <cstdio>
#include <ctime>

#include <ctime>

namespace {

/// A zone and a local clock that stand still unless the test moves them.
/// Every reading of the local clock may advance it, to show how many
/// readings a caller takes.
class FakeZoneClock final : public ZoneClock
{
public:
    FakeZoneClock(TimeZoneRecord zone, QDateTime local)
        : Zone(zone)
        , Local(std::move(local))
    {
    }

    TimeZoneRecord queryZone() const override { return Zone; }

    QDateTime localNow() const override
    {
        const QDateTime now = Local;
        Local = Local.addSecs(StepPerReading);
        return now;
    }

    TimeZoneRecord Zone;
    mutable QDateTime Local;
    qint64 StepPerReading = 0;
};

/// A local wall time. Held with Qt::UTC so that the test machine's own zone
/// cannot move it (a local time in a daylight saving gap would be shifted).
QDateTime Local(int year, int month, int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

TimeZoneRecord Zone(qint32 bias, qint32 standardBias, qint32 daylightBias, bool daylight)
{
    return TimeZoneRecord{bias, standardBias, daylightBias, daylight};
}

} // namespace

class TestUtcClock : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void zoneRule_data();
    void zoneRule();
    void zoneIsQueriedOnEveryCall();
    void bothFieldsFromOneReading();
    void dateTextIgnoresLocale();
    void timeSeparator_data();
    void timeSeparator();
    void systemClockAgreesWithQt_data();
    void systemClockAgreesWithQt();
    void systemClockIsUtcUnderEveryTz_data();
    void systemClockIsUtcUnderEveryTz();

private:
    QByteArray savedTz = qgetenv("TZ");
};

void TestUtcClock::cleanup()
{
    QLocale::setDefault(QLocale::c());
    qputenv("TZ", savedTz);
    tzset();
}

void TestUtcClock::zoneRule_data()
{
    QTest::addColumn<TimeZoneRecord>("zone");
    QTest::addColumn<QDateTime>("local");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");

    // Bias -60 with the usual StandardBias 0 and a DaylightBias that must be
    // ignored outside daylight time.
    QTest::newRow("no daylight time: offset is -(Bias + StandardBias)")
        << Zone(-60, 0, -60, false) << Local(2010, 8, 13, 21, 38) << 60 << "2010-08-13" << "20:38";
    QTest::newRow("StandardBias counts outside daylight time")
        << Zone(300, -60, 999, false) << Local(2010, 1, 13, 12, 0) << -240 << "2010-01-13" << "16:00";
    QTest::newRow("daylight: Bias -60 with DaylightBias -60 gives 120")
        << Zone(-60, 0, -60, true) << Local(2010, 8, 13, 14, 0) << 120 << "2010-08-13" << "12:00";
    QTest::newRow("daylight ignores StandardBias")
        << Zone(-60, 999, -60, true) << Local(2010, 8, 13, 14, 0) << 120 << "2010-08-13" << "12:00";
    QTest::newRow("negative daylight saving (Irish winter)")
        << Zone(-60, 0, 60, true) << Local(2010, 12, 13, 9, 0) << 0 << "2010-12-13" << "09:00";
    QTest::newRow("west -300 at local 21:30 gives 02:30 next day")
        << Zone(300, 0, -60, false) << Local(2010, 8, 13, 21, 30) << -300 << "2010-08-14" << "02:30";
    QTest::newRow("east shortly after midnight gives previous day")
        << Zone(-60, 0, -60, true) << Local(2010, 8, 14, 0, 10) << 120 << "2010-08-13" << "22:10";
    QTest::newRow("afternoon on the 24-hour clock: 15:07, never 03:07")
        << Zone(0, 0, 0, false) << Local(2010, 8, 13, 15, 7) << 0 << "2010-08-13" << "15:07";
    QTest::newRow("seconds dropped, not rounded: 14:05:59 gives 14:05")
        << Zone(0, 0, 0, false) << Local(2010, 8, 13, 14, 5, 59) << 0 << "2010-08-13" << "14:05";
    QTest::newRow("seconds pass through the shift unchanged")
        << Zone(300, 0, 0, false) << Local(2010, 8, 13, 14, 5, 59) << -300 << "2010-08-13" << "19:05";
    QTest::newRow("half-hour zone")
        << Zone(-330, 0, 0, false) << Local(2010, 8, 13, 3, 10) << 330 << "2010-08-12" << "21:40";
    QTest::newRow("carry into the next month")
        << Zone(300, 0, -60, false) << Local(2010, 8, 31, 22, 0) << -300 << "2010-09-01" << "03:00";
    QTest::newRow("carry into the next year")
        << Zone(300, 0, -60, false) << Local(2010, 12, 31, 23, 59, 30) << -300 << "2011-01-01" << "04:59";
    QTest::newRow("carry back into the previous year")
        << Zone(-60, 0, -60, false) << Local(2011, 1, 1, 0, 30) << 60 << "2010-12-31" << "23:30";
    QTest::newRow("leap day")
        << Zone(300, 0, -60, false) << Local(2012, 2, 28, 23, 0) << -300 << "2012-02-29" << "04:00";
    QTest::newRow("morning hours keep their leading zero")
        << Zone(0, 0, 0, false) << Local(2010, 8, 3, 9, 5) << 0 << "2010-08-03" << "09:05";
}

void TestUtcClock::zoneRule()
{
    QFETCH(TimeZoneRecord, zone);
    QFETCH(QDateTime, local);
    QFETCH(int, offset);
    QFETCH(QString, date);
    QFETCH(QString, time);

    const FakeZoneClock clock(zone, local);
    QCOMPARE(UtcOffsetMinutes(clock), offset);

    const QDateTime utc = UtcNow(clock);
    QCOMPARE(utc.timeSpec(), Qt::UTC);
    QCOMPARE(utc.time().second(), local.time().second());

    const UtcFieldTexts texts = UtcFieldTextsNow(clock, QLocale(QLocale::English, QLocale::UnitedStates));
    QCOMPARE(texts.Date, date);
    QCOMPARE(texts.Time, time);
}

void TestUtcClock::zoneIsQueriedOnEveryCall()
{
    FakeZoneClock clock(Zone(-60, 0, -60, false), Local(2010, 3, 28, 0, 30));
    QCOMPARE(UtcOffsetMinutes(clock), 60);
    clock.Zone.DaylightInEffect = true;
    QCOMPARE(UtcOffsetMinutes(clock), 120);
    QCOMPARE(UtcNow(clock), QDateTime(QDate(2010, 3, 27), QTime(22, 30), Qt::UTC));
}

void TestUtcClock::bothFieldsFromOneReading()
{
    // The clock moves on by a second at each reading: a second reading for
    // the time would pair the old day's date with the new day's 00:00.
    FakeZoneClock clock(Zone(0, 0, 0, false), Local(2010, 8, 13, 23, 59, 59));
    clock.StepPerReading = 1;
    const UtcFieldTexts texts = UtcFieldTextsNow(clock, QLocale::c());
    QCOMPARE(texts.Date, QStringLiteral("2010-08-13"));
    QCOMPARE(texts.Time, QStringLiteral("23:59"));
    QCOMPARE(clock.Local, Local(2010, 8, 14, 0, 0, 0));
}

void TestUtcClock::dateTextIgnoresLocale()
{
    // Persian uses its own digits and calendar in its date formats.
    QLocale::setDefault(QLocale(QLocale::Persian, QLocale::Iran));
    const QDateTime dateTime(QDate(2010, 8, 3), QTime(15, 7), Qt::UTC);
    QCOMPARE(DateText(dateTime), QStringLiteral("2010-08-03"));
    QCOMPARE(TimeText(dateTime, QLocale()), QStringLiteral("15:07"));
}

void TestUtcClock::timeSeparator_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("time");

    QTest::newRow("C locale") << QLocale::c() << "15:07";
    QTest::newRow("12-hour locale still on the 24-hour clock")
        << QLocale(QLocale::English, QLocale::UnitedStates) << "15:07";
    QTest::newRow("Finnish point") << QLocale(QLocale::Finnish, QLocale::Finland) << "15.07";
    QTest::newRow("Danish point") << QLocale(QLocale::Danish, QLocale::Denmark) << "15.07";
    QTest::newRow("quoted literal before the hour (Low German)")
        << QLocale(QLocale::LowGerman, QLocale::Germany) << "15.07";
    QTest::newRow("no single separator character falls back to colon (Canadian French)")
        << QLocale(QLocale::French, QLocale::Canada) << "15:07";
}

void TestUtcClock::timeSeparator()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, time);
    const QDateTime dateTime(QDate(2010, 8, 13), QTime(15, 7, 59), Qt::UTC);
    QCOMPARE(TimeText(dateTime, locale), time);
}

void TestUtcClock::systemClockAgreesWithQt_data()
{
    QTest::addColumn<QByteArray>("tz");
    QTest::newRow("UTC") << QByteArray("UTC");
    QTest::newRow("west of UTC") << QByteArray("America/New_York");
    QTest::newRow("half-hour zone") << QByteArray("Asia/Kolkata");
    QTest::newRow("quarter-hour zone with daylight time") << QByteArray("Pacific/Chatham");
    QTest::newRow("negative daylight saving") << QByteArray("Europe/Dublin");
}

void TestUtcClock::systemClockAgreesWithQt()
{
    QFETCH(QByteArray, tz);
    if (!QFile::exists(QStringLiteral("/usr/share/zoneinfo/") + QString::fromLatin1(tz)))
        QSKIP("zone data not installed");
    qputenv("TZ", tz);
    tzset();

    const SystemZoneClock clock;
    const QDateTime local = QDateTime::currentDateTime();
    QCOMPARE(int(UtcOffsetMinutes(clock)), local.offsetFromUtc() / 60);
    QCOMPARE(int(UtcOffsetMinutes()), local.offsetFromUtc() / 60);
    QCOMPARE(clock.localNow().time().msec(), 0);

    const QDateTime before = QDateTime::currentDateTimeUtc();
    const QDateTime utc = UtcNow(clock);
    const QDateTime after = QDateTime::currentDateTimeUtc();
    QVERIFY2(before.addSecs(-1) <= utc && utc <= after,
             qPrintable(QStringLiteral("%1 not within %2 .. %3")
                            .arg(utc.toString(Qt::ISODate), before.toString(Qt::ISODate), after.toString(Qt::ISODate))));
    QVERIFY(qAbs(UtcNow().secsTo(QDateTime::currentDateTimeUtc())) <= 60);

    const UtcFieldTexts texts = UtcFieldTextsNow();
    const QDateTime check = QDateTime::currentDateTimeUtc();
    QVERIFY(texts.Date == DateText(check) || texts.Date == DateText(check.addSecs(-60)));
}

/// Instants the child process converts: now, and a winter and a summer day.
const std::array<std::time_t, 3> &Instants()
{
    static const std::array<std::time_t, 3> instants{
        std::time(nullptr),
        std::time_t(QDateTime(QDate(2026, 1, 15), QTime(12, 34), Qt::UTC).toSecsSinceEpoch()),
        std::time_t(QDateTime(QDate(2026, 7, 15), QTime(23, 59), Qt::UTC).toSecsSinceEpoch()),
    };
    return instants;
}

/// The child's part: UtcNow of the system clock at each instant, one ISO
/// line each, under the TZ the parent gave it.
int PrintUtcOfInstants()
{
    for (const std::time_t instant : Instants())
        std::printf("%lld %s\n", static_cast<long long>(instant),
                    qPrintable(UtcNow(SystemZoneClock(instant)).toString(Qt::ISODate)));
    return 0;
}

void TestUtcClock::systemClockIsUtcUnderEveryTz_data()
{
    QTest::addColumn<QByteArray>("tz");
    QTest::newRow("New York (winter and summer rows)") << QByteArray("America/New_York");
    QTest::newRow("Lord Howe: half-hour daylight saving") << QByteArray("Australia/Lord_Howe");
    QTest::newRow("Chatham: quarter hours") << QByteArray("Pacific/Chatham");
    QTest::newRow("Kolkata: half hour") << QByteArray("Asia/Kolkata");
    QTest::newRow("POSIX UTC+3 is three hours west") << QByteArray("UTC+3");
    QTest::newRow("POSIX GMT-2 is two hours east") << QByteArray("GMT-2");
    QTest::newRow("POSIX rule with daylight time") << QByteArray("EST5EDT,M3.2.0,M11.1.0");
    QTest::newRow("POSIX offset with minutes") << QByteArray("UTC-05:30");
    QTest::newRow("invalid name") << QByteArray("Not/A_Zone");
    QTest::newRow("empty TZ") << QByteArray("");
}

void TestUtcClock::systemClockIsUtcUnderEveryTz()
{
    // A child process per zone: a zone, once read, stays cached in the
    // process, so only a fresh process shows what a user's TZ gives.
    QFETCH(QByteArray, tz);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TZ"), QString::fromLatin1(tz));
    environment.insert(QStringLiteral("TARNEL_PRINT_UTC"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitCode(), 0);
    const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
    QCOMPARE(lines.size(), qsizetype(Instants().size()));
    for (const QByteArray &line : lines) {
        const QList<QByteArray> parts = line.split(' ');
        QCOMPARE(parts.size(), 2);
        const QDateTime expected = QDateTime::fromSecsSinceEpoch(parts[0].toLongLong(), Qt::UTC);
        const QDateTime shown = QDateTime::fromString(QString::fromLatin1(parts[1]), Qt::ISODate);
        // To the minute: the clock drops seconds of the offset, never minutes.
        QVERIFY2(qAbs(shown.secsTo(expected)) < 60,
                 qPrintable(QStringLiteral("TZ=%1: %2 shown for %3")
                                .arg(QString::fromLatin1(tz), shown.toString(Qt::ISODate),
                                     expected.toString(Qt::ISODate))));
    }
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet("TARNEL_PRINT_UTC"))
        return PrintUtcOfInstants();
    QCoreApplication app(argc, argv);
    TestUtcClock test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_utc_clock.moc"
