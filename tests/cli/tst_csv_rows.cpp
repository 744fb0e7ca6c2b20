#include "cli/csv_rows.h"
#include "cli/shown_frame.h"
#include "common/test_files.h"
#include "csv_records.h"
#include "decoder/frame_layout.h"
#include "decoder/value_field.h"
#include "history/history_csv.h"

#include <QTemporaryFile>
#include <QTimeZone>
#include <QtTest>

#include <functional>

namespace {

/// Columns of every record: UTC time, call sign, beacon, complete, power
/// mode and the values.
constexpr qsizetype CsvColumns = 5 + ValueFieldCount;

/// The time and call sign every row of a run begins with.
const QByteArray Lead = CsvRowLead(u"2010-08-13T21:38:00Z", u"K1ABC");

/// What write puts through an OutputBuffer of the given capacity, read back
/// from the file it writes to.
QByteArray Written(const std::function<void(OutputBuffer &)> &write,
                   qsizetype capacity = OutputBuffer::DefaultCapacity)
{
    QTemporaryFile file;
    if (!file.open())
        return QByteArray("<no temporary file>");
    OutputBuffer out(file.handle(), capacity);
    write(out);
    if (!out.flush())
        return "<" + out.error().toUtf8() + ">";
    return ReadAll(file.fileName());
}

/// The CSV row tarnel-decode writes for beacon.
QByteArray Row(const QString &beacon, qsizetype capacity = OutputBuffer::DefaultCapacity)
{
    return Written([&](OutputBuffer &out) { AppendCsvRow(out, Lead, beacon, ShownFrame(beacon, CsvLocale())); },
                   capacity);
}

/// Sets the default locale for the test's lifetime, as the user's own would be.
struct DefaultLocale
{
    QLocale previous;
    explicit DefaultLocale(const QLocale &locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(previous); }
};

} // namespace

class TestCsvRows : public QObject
{
    Q_OBJECT

private slots:
    void header();
    void rowLead_data();
    void rowLead();
    void rows_data();
    void rows();
    void quoting_data();
    void quoting();
    void formulaMark_data();
    void formulaMark();
    void smallBufferGivesTheSameBytes();
};

void TestCsvRows::header()
{
    const QByteArray header = Written(AppendCsvHeader);
    QCOMPARE(header,
             QByteArray("UTC Time,Call Sign,Beacon,Complete,Power Mode,Solar Cell Voltage [V],Solar Panel 6 Cur (+Z) [mA],"
                        "Solar Panel 2 Cur (+Y) [mA],Solar Panel 3 Cur (-X) [mA],Solar Panel 4 Cur (-Y) [mA],"
                        "Solar Panel 5 Cur (-Z) [mA],EPS Reset Counter,Power Level,Heater Active,"
                        "Power Safe Counter,Emergency Mode Counter,Battery Voltage [V],Battery Current [mA],"
                        "Battery Temperature [\xC2\xB0" "C]\r\n"));
    QCOMPARE(ParseCsv(header).value(0).size(), CsvColumns);

    // The columns the history's export has too are named exactly alike, so
    // rows of both can be lined up by name.
    const QStringList ours = ParseCsv(header).value(0);
    const QStringList exported = ParseCsv(HistoryCsvHeader()).value(0);
    QCOMPARE(ours.mid(0, 2), exported.mid(0, 2));
    QCOMPARE(ours.mid(5), exported.mid(4));
}

void TestCsvRows::rowLead_data()
{
    QTest::addColumn<QString>("utcTime");
    QTest::addColumn<QString>("callSign");
    QTest::addColumn<QByteArray>("lead");
    QTest::newRow("time and call sign") << "2010-08-13T21:38:00Z" << "K1ABC" << QByteArray("2010-08-13T21:38:00Z,K1ABC,");
    QTest::newRow("no time of reception: empty field") << "" << "K1ABC" << QByteArray(",K1ABC,");
    QTest::newRow("call sign with comma and blanks quoted")
        << "2010-08-13T21:38:00Z" << "DL1XYZ, portable " << QByteArray("2010-08-13T21:38:00Z,\"DL1XYZ, portable \",");
}

void TestCsvRows::rowLead()
{
    QFETCH(QString, utcTime);
    QFETCH(QString, callSign);
    QFETCH(QByteArray, lead);
    QCOMPARE(CsvRowLead(utcTime, callSign), lead);
    const QByteArray row = Written([&](OutputBuffer &out) {
        AppendCsvRow(out, CsvRowLead(utcTime, callSign), SampleBeacon, ShownFrame(SampleBeacon, CsvLocale()));
    });
    QVERIFY2(row.startsWith(lead + SampleBeacon.toLatin1() + ','), row.constData());
    QCOMPARE(ParseCsv(row).value(0).size(), CsvColumns);
}

void TestCsvRows::rows_data()
{
    QTest::addColumn<QString>("beacon");
    QTest::addColumn<QByteArray>("row");

    QTest::newRow("sample, in value field order")
        << SampleBeacon
        << QByteArray("C8331A007F6605010200B42DE6,1,NOMINAL MODE,3.92,320.00,640.00,796.86,0.00,163.14,5,"
                      "Battery Capacity OK,Battery Heater ON,2,0,3.53,282.35,-26");
    QTest::newRow("numbers above 999 without grouping")
        << QString(FrameLength, u'F')
        << QByteArray("FFFFFFFFFFFFFFFFFFFFFFFFFF,1,,5.00,1600.00,1600.00,1600.00,1600.00,1600.00,255,...,...,"
                      "255,255,5.00,1600.00,-1");
    QTest::newRow("incomplete, charging")
        << QStringLiteral("0000000000C8003")
        << QByteArray("0000000000C8003,0,CHARGING BATTS,0.00,0.00,1254.90,0.00,0.00,0.00,0,Battery Charging,"
                      "...,0,0,0.00,0.00,0");
    QTest::newRow("lower case kept as given")
        << QStringLiteral("c8") << QByteArray("c8,0,,3.92,0.00,0.00,0.00,0.00,0.00,0,...,...,0,0,0.00,0.00,0");
    QTest::newRow("empty beacon: every value reads \"...\" as in the emptied box")
        << QString() << QByteArray(",0,,...,...,...,...,...,...,...,...,...,...,...,...,...,...");
}

void TestCsvRows::rows()
{
    QFETCH(QString, beacon);
    QFETCH(QByteArray, row);

    // A German user: CSV numbers are for machines all the same.
    const DefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
    const QByteArray written = Row(beacon);
    QCOMPARE(written, Lead + row + "\r\n");
    const QList<QStringList> records = ParseCsv(written);
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0].size(), CsvColumns);
}

void TestCsvRows::quoting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("field");

    QTest::newRow("comma") << QStringLiteral("C8,33") << QByteArray("\"C8,33\"");
    QTest::newRow("double quote doubled") << QStringLiteral("C8\"33\"") << QByteArray("\"C8\"\"33\"\"\"");
    QTest::newRow("inner CR") << QStringLiteral("C8\r33") << QByteArray("\"C8\r33\"");
    QTest::newRow("inner LF") << QStringLiteral("C8\n33") << QByteArray("\"C8\n33\"");
    QTest::newRow("leading blank") << QStringLiteral(" C833") << QByteArray("\" C833\"");
    QTest::newRow("trailing blank") << QStringLiteral("C833 ") << QByteArray("\"C833 \"");
    QTest::newRow("a lone blank") << QStringLiteral(" ") << QByteArray("\" \"");
    QTest::newRow("a trailing tab stays unquoted") << QStringLiteral("C833\t") << QByteArray("C833\t");
    QTest::newRow("inner blank and tab stay unquoted") << QStringLiteral("C8 3\t3") << QByteArray("C8 3\t3");
    QTest::newRow("non-ASCII in UTF-8, unquoted") << QString::fromUtf16(u"C8\u00E9") << QByteArray("C8\xC3\xA9");
    QTest::newRow("non-ASCII in UTF-8, quoted") << QString::fromUtf16(u"C8\u00E9,") << QByteArray("\"C8\xC3\xA9,\"");
    QTest::newRow("character outside the BMP")
        << QString::fromUtf16(u"\"\U0001D11E") << QByteArray("\"\"\"\xF0\x9D\x84\x9E\"");
}

void TestCsvRows::quoting()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, field);

    QCOMPARE(Written([&](OutputBuffer &out) { AppendCsvField(out, text); }), field);

    // The beacon column of a row is quoted the same way and reads back as given.
    const QByteArray row = Row(text);
    QVERIFY2(row.startsWith(Lead + field + ",0,,"), row.constData());
    const QList<QStringList> records = ParseCsv(row);
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0].size(), CsvColumns);
    QCOMPARE(records[0][2], text);

    // The history's export quotes its text cells by the same rule.
    HistoryRow stored;
    stored.Frame.ReceivedUtc = QDateTime(QDate(2010, 8, 13), QTime(21, 38), QTimeZone::utc());
    stored.Frame.CallSign = text;
    QByteArray exported;
    AppendHistoryCsvRow(exported, stored);
    QVERIFY2(exported.startsWith("2010-08-13T21:38:00Z," + field + ",saved,"), exported.constData());
}

void TestCsvRows::formulaMark_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("field");

    QTest::newRow("=") << QStringLiteral("=1+2") << QByteArray("'=1+2");
    QTest::newRow("+") << QStringLiteral("+cmd|' /C calc'!A0") << QByteArray("'+cmd|' /C calc'!A0");
    QTest::newRow("@") << QStringLiteral("@SUM(1+1)") << QByteArray("'@SUM(1+1)");
    QTest::newRow("- before a text") << QStringLiteral("-K1ABC") << QByteArray("'-K1ABC");
    QTest::newRow("a lone -") << QStringLiteral("-") << QByteArray("'-");
    QTest::newRow("TAB") << QStringLiteral("\tC8") << QByteArray("'\tC8");
    QTest::newRow("CR: marked inside the quotes") << QStringLiteral("\rC8") << QByteArray("\"'\rC8\"");
    QTest::newRow("quoted for its comma, marked inside")
        << QStringLiteral("=HYPERLINK(\"http://x\",\"y\")") << QByteArray("\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"");
    QTest::newRow("a negative number stays a number") << QStringLiteral("-26") << QByteArray("-26");
    QTest::newRow("a negative decimal stays a number") << QStringLiteral("-0.50") << QByteArray("-0.50");
    QTest::newRow("a mark before a formula gets one more") << QStringLiteral("'=1") << QByteArray("''=1");
    QTest::newRow("a mark before a number gets one more") << QStringLiteral("'-26") << QByteArray("''-26");
    QTest::newRow("a mark before plain text stays alone") << QStringLiteral("'C8") << QByteArray("'C8");
    QTest::newRow("= after a blank: quoted, not marked") << QStringLiteral(" =1") << QByteArray("\" =1\"");
}

void TestCsvRows::formulaMark()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, field);

    // The call sign and beacon columns of a run ...
    const QByteArray row = Written([&](OutputBuffer &out) {
        AppendCsvRow(out, CsvRowLead(u"2010-08-13T21:38:00Z", text), text, ShownFrame(text, CsvLocale()));
    });
    QVERIFY2(row.startsWith("2010-08-13T21:38:00Z," + field + ',' + field + ','), row.constData());
    QCOMPARE(ParseCsv(row).value(0).size(), CsvColumns);

    // ... are written by the same rule as the history's export.
    HistoryRow stored;
    stored.Frame.ReceivedUtc = QDateTime(QDate(2010, 8, 13), QTime(21, 38), QTimeZone::utc());
    stored.Frame.CallSign = text;
    stored.Frame.Beacon = text;
    QByteArray exported;
    AppendHistoryCsvRow(exported, stored);
    QVERIFY2(exported.startsWith("2010-08-13T21:38:00Z," + field + ",saved," + field + ','), exported.constData());
}

void TestCsvRows::smallBufferGivesTheSameBytes()
{
    // Rows longer than the whole buffer, and rows that do not fit in what is
    // left of it, come out whole and in order.
    const QStringList beacons{SampleBeacon, QString(FrameLength, u'"'), QString(), QString(FrameLength, QChar(0x20AC))};
    const auto writeAll = [&](OutputBuffer &out) {
        AppendCsvHeader(out);
        for (const QString &beacon : beacons)
            AppendCsvRow(out, Lead, beacon, ShownFrame(beacon, CsvLocale()));
    };
    const QByteArray expected = Written(writeAll);
    QCOMPARE(ParseCsv(expected).size(), 1 + beacons.size());
    for (const qsizetype capacity : {1, 7, 64, 300})
        QCOMPARE(Written(writeAll, capacity), expected);
}

QTEST_GUILESS_MAIN(TestCsvRows)
#include "tst_csv_rows.moc"
