#include "history_fixtures.h"

#include "history/history_csv.h"
#include "history/history_import.h"
#include "history/history_store.h"

#include <QBuffer>
#include <QtTest>

using namespace Fixtures;

class TestHistoryExport : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void headerColumns();
    void row_data();
    void row();
    void rangeAndOrder();
    void roundTripGivesTheSameBytes();
    void readInPiecesReadsTheSame();
    void failingDeviceIsReported();

private:
    QByteArray exported(HistoryStore &store, const TimeRange &range = {});
    std::unique_ptr<QTemporaryDir> m_dir;
    HistoryStore m_store;
};

void TestHistoryExport::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(m_store.open(m_dir->filePath(QStringLiteral("history.sqlite"))).Ok());
    // Numbers must come out in the C locale whatever the user's is.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

void TestHistoryExport::cleanup()
{
    QLocale::setDefault(QLocale::c());
    m_store.close();
}

QByteArray TestHistoryExport::exported(HistoryStore &store, const TimeRange &range)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const HistoryResult result = ExportHistoryCsv(store, buffer, range);
    return result.Ok() ? buffer.data() : "export failed: " + result.Message.toUtf8();
}

void TestHistoryExport::headerColumns()
{
    QCOMPARE(HistoryCsvHeader(),
             QByteArray("UTC Time,Call Sign,Source,Beacon,Solar Cell Voltage [V],Solar Panel 6 Cur (+Z) [mA],"
                        "Solar Panel 2 Cur (+Y) [mA],Solar Panel 3 Cur (-X) [mA],Solar Panel 4 Cur (-Y) [mA],"
                        "Solar Panel 5 Cur (-Z) [mA],EPS Reset Counter,Power Level,Heater Active,Power Safe Counter,"
                        "Emergency Mode Counter,Battery Voltage [V],Battery Current [mA],"
                        "Battery Temperature [\xC2\xB0" "C]\r\n"));
}

void TestHistoryExport::row_data()
{
    QTest::addColumn<HistoryFrame>("frame");
    QTest::addColumn<QByteArray>("row");
    const QString time = QStringLiteral("2010-08-13T21:38:05Z");

    QTest::newRow("plain row, C-locale numbers without grouping")
        << Frame(time, QStringLiteral("c8ff1a007f6605010200b42de6"))
        << QByteArray("2010-08-13T21:38:05Z,K1ABC,saved,C8FF1A007F6605010200B42DE6,"
                      "3.92,1600.00,640.00,796.86,0.00,163.14,5,0,1,2,0,3.53,282.35,-26\r\n");
    QTest::newRow("call sign with comma and quotes is quoted, quotes doubled")
        << Frame(time, SampleBeacon, QStringLiteral("K1ABC \"Joe\", /p"), FrameSource::Heard)
        << QByteArray("2010-08-13T21:38:05Z,\"K1ABC \"\"Joe\"\", /p\",heard,C8331A007F6605010200B42DE6,"
                      "3.92,320.00,640.00,796.86,0.00,163.14,5,0,1,2,0,3.53,282.35,-26\r\n");
    QTest::newRow("leading blank is quoted, empty call sign is an empty field")
        << Frame(time, QStringLiteral(" C8331A007F6605010200B42DE"), QString(), FrameSource::Imported)
        << QByteArray("2010-08-13T21:38:05Z,,imported,\" C8331A007F6605010200B42DE\","
                      ",821.96,1543.53,43.92,1003.92,307.45,96,,0,16,32,0.22,414.12,-34\r\n");
    QTest::newRow("formula call sign marked, quoted for its comma and quotes")
        << Frame(time, SampleBeacon, QStringLiteral("=HYPERLINK(\"http://x\",\"y\")"))
        << QByteArray("2010-08-13T21:38:05Z,\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\",saved,C8331A007F6605010200B42DE6,"
                      "3.92,320.00,640.00,796.86,0.00,163.14,5,0,1,2,0,3.53,282.35,-26\r\n");
    QTest::newRow("formula beacon and call sign starting with + and @ marked; -26 stays a number")
        << Frame(time, QStringLiteral("=1+2"), QStringLiteral("+cmd|' /C calc'!A0"))
        << QByteArray("2010-08-13T21:38:05Z,'+cmd|' /C calc'!A0,saved,'=1+2,,,,,,,,,,,,,,\r\n");
    QTest::newRow("@, TAB and a leading hyphen marked")
        << Frame(time, QStringLiteral("@SUM(1+1)"), QStringLiteral("\t-K1ABC"))
        << QByteArray("2010-08-13T21:38:05Z,'\t-K1ABC,saved,'@SUM(1+1),,,,,,,,,,,,,,\r\n");
    QTest::newRow("a frame of unknown time says so")
        << Frame(QString(), SampleBeacon, QStringLiteral("K1ABC"), FrameSource::Heard)
        << QByteArray("time unknown,K1ABC,heard,C8331A007F6605010200B42DE6,"
                      "3.92,320.00,640.00,796.86,0.00,163.14,5,0,1,2,0,3.53,282.35,-26\r\n");
    QTest::newRow("unknown values are empty fields")
        << Frame(time, QStringLiteral("C8331A007F66057?"))
        << QByteArray("2010-08-13T21:38:05Z,K1ABC,saved,C8331A007F66057?,"
                      "3.92,320.00,640.00,796.86,0.00,163.14,5,,,,,,,\r\n");
}

void TestHistoryExport::row()
{
    QFETCH(HistoryFrame, frame);
    QFETCH(QByteArray, row);
    QVERIFY(m_store.insert(frame).Added);
    QCOMPARE(exported(m_store), HistoryCsvHeader() + row);
}

void TestHistoryExport::rangeAndOrder()
{
    for (const char *time : {"2010-08-15T00:00:00Z", "2010-08-13T00:00:00Z", "2010-08-14T23:59:59Z",
                             "2010-08-14T00:00:00Z"})
        QVERIFY(m_store.insert(Frame(QString::fromLatin1(time))).Added);
    const QByteArray csv = exported(
        m_store, {Utc(QStringLiteral("2010-08-14T00:00:00Z")), Utc(QStringLiteral("2010-08-15T00:00:00Z"))});
    const QList<QByteArray> lines = csv.split('\n');
    QCOMPARE(lines.size(), 4); // header, two rows, and the empty piece after the last CR LF
    QVERIFY(lines[1].startsWith("2010-08-14T00:00:00Z,"));
    QVERIFY(lines[2].startsWith("2010-08-14T23:59:59Z,"));
    QCOMPARE(exported(m_store).count('\n'), 5);
}

void TestHistoryExport::roundTripGivesTheSameBytes()
{
    // Every source, awkward call signs, unknown values, two frames in one
    // second (only their order tells them apart) and reports imported.
    QVERIFY(m_store.insert(Frame(QStringLiteral("2010-08-13T21:38:05Z"))).Added);
    QVERIFY(m_store.insert(Frame(QStringLiteral("2010-08-13T21:38:05Z"), SampleBeacon, QStringLiteral("B, \"2\""),
                                 FrameSource::Heard)).Added);
    QVERIFY(m_store.insert(Frame(QStringLiteral("2011-01-01T00:00:00Z"), QStringLiteral("FF00"),
                                 QStringLiteral(" DL\u00C4B "), FrameSource::Heard)).Added);
    // Texts a spreadsheet would run, and texts that only look marked.
    const QStringList formulas{"=1+2", "@SUM(1+1)", "'=1+2", "''-x", "'plain", "-26", "'-26", "\rCR", "-"};
    for (int i = 0; i < formulas.size(); ++i) {
        QVERIFY(m_store.insert(Frame(QStringLiteral("2011-01-02T00:%1:00Z").arg(i, 2, 10, QChar(u'0')),
                                     formulas[i], formulas[formulas.size() - 1 - i])).Added);
    }
    QVERIFY(m_store.insert(Frame(QString(), SampleBeacon, QStringLiteral("K1ABC"), FrameSource::Heard)).Added);
    const QString report = m_dir->filePath(QStringLiteral("tarnel_1.txt"));
    QVERIFY(WriteFile(report, Report(QStringLiteral("2012-02-29"), QStringLiteral("23:59"))
                                  + Report(QStringLiteral("2012-03-01"), QStringLiteral("00:00"),
                                           QStringLiteral("0102030405060708090A0B0C0D"))));
    QCOMPARE(ImportHistoryFiles(m_store, {report}).Counts.Added, 2);

    const QByteArray first = exported(m_store);
    QCOMPARE(first.count("\r\n"), 7 + 9);
    QVERIFY(first.contains(",'=1+2,") && first.contains(",''=1+2,") && first.contains(",-26,"));
    const QString csv = m_dir->filePath(QStringLiteral("export.csv"));
    QVERIFY(WriteFile(csv, first));

    // Into a new store, and once more with the rows whose values disagree
    // with their beacon (four hold 796.86), which are not taken.
    QByteArray altered = first;
    altered.replace(",796.86,", ",796.87,");
    for (const auto &[bytes, added, skipped] : {std::tuple{first, 15, 0}, std::tuple{altered, 11, 4}}) {
        QVERIFY(WriteFile(csv, bytes));
        HistoryStore copy;
        QVERIFY(copy.open(m_dir->filePath(QStringLiteral("copy-%1.sqlite").arg(added))).Ok());
        const ImportResult imported = ImportHistoryFiles(copy, {csv});
        QCOMPARE(imported.Counts.Added, added);
        QCOMPARE(imported.Counts.Skipped, skipped);
        if (bytes == first)
            QCOMPARE(exported(copy), first);
    }
}

void TestHistoryExport::readInPiecesReadsTheSame()
{
    // Doubled quotes, quoted line breaks, marks and CR LF cut anywhere: an
    // import reads a file a piece at a time.
    for (const QString &callSign : {QStringLiteral("A \"\"B\"\""), QStringLiteral("x,\r\ny"), QStringLiteral("=1"),
                                    QStringLiteral("\"")})
        QVERIFY(m_store.insert(Frame(QStringLiteral("2010-08-13T21:38:05Z"), SampleBeacon, callSign)).Added);
    const QByteArray csv = exported(m_store) + "not a row\r\n" + HistoryCsvHeader().chopped(2);
    const ParsedHistoryCsv whole = ParseHistoryCsv(csv);
    QCOMPARE(whole.Frames.size(), 4);
    QCOMPARE(whole.Frames[0].CallSign, QStringLiteral("A \"\"B\"\""));
    QCOMPARE(whole.Skipped, 2);

    HistoryCsvParser parser;
    QList<HistoryFrame> frames;
    for (const char c : csv) {
        parser.feed(QByteArrayView(&c, 1));
        frames += parser.takeFrames();
    }
    parser.finish();
    frames += parser.takeFrames();
    QCOMPARE(parser.skipped(), whole.Skipped);
    QCOMPARE(frames.size(), whole.Frames.size());
    for (qsizetype i = 0; i < frames.size(); ++i)
        QCOMPARE(frames[i].CallSign, whole.Frames[i].CallSign);
}

void TestHistoryExport::failingDeviceIsReported()
{
    QVERIFY(m_store.insert(Frame(QStringLiteral("2010-08-13T21:38:05Z"))).Added);
    QFile full(QStringLiteral("/dev/full"));
    if (!full.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        QSKIP("needs /dev/full");
    const HistoryResult result = ExportHistoryCsv(m_store, full);
    QCOMPARE(result.Failure, HistoryFailure::Other);
    QVERIFY2(result.Message.startsWith(QStringLiteral("Could not write the export: ")), qPrintable(result.Message));
}

QTEST_GUILESS_MAIN(TestHistoryExport)
#include "tst_history_export.moc"
