#include "history_fixtures.h"

#include "history/history_csv.h"
#include "history/history_import.h"
#include "history/history_store.h"

#include <QtTest>

#include <sys/stat.h>

#include <functional>

using namespace Fixtures;

namespace {

using Files = QList<QByteArray>;

QByteArray Ours(int minute, const QLocale &locale = QLocale(QLocale::English, QLocale::UnitedStates))
{
    return Report(QStringLiteral("2010-08-13"), QStringLiteral("22:%1").arg(minute, 2, 10, QChar(u'0')),
                  SampleBeacon, QStringLiteral("K1ABC"), locale);
}

/// Two reports as the old Windows program wrote them: Windows-1252 with the
/// degree sign as the single byte 0xB0, CR LF. The second, made by hand,
/// is in a German locale ("1.600,00"), with a '.' between hour and minute
/// and an A umlaut (0xC4) in the call sign.
const QByteArray WindowsReports =
    Report(QStringLiteral("2010-08-13"), QStringLiteral("21:38")).replace("\xC2\xB0", "\xB0")
    + "2010-08-14 06.02 UTC C8FF1A007F6605010200B42DE6 DL1\xC4" "B\r\n"
      "--------------------------------------------------------------------\r\n"
      "Solar Cell Voltage      3,92 V\r\n"
      "Solar Panel 6 Cur (+Z)      1.600,00 mA\r\n"
      "Solar Panel 2 Cur (+Y)      640,00 mA\r\n"
      "Solar Panel 3 Cur (-X)      796,86 mA\r\n"
      "Solar Panel 4 Cur (-Y)      0,00 mA\r\n"
      "Solar Panel 5 Cur (-Z)      163,14 mA\r\n"
      "EPS Reset Counter       5 \r\n"
      "Power Level             Battery Capacity OK \r\n"
      "Heater Active           Battery Heater ON \r\n"
      "Power Safe Counter      2 \r\n"
      "Emergency Mode Counter  0 \r\n"
      "Battery Voltage         3,53 V\r\n"
      "Battery Current         282,35 mA\r\n"
      "Battery Temperature     -26 \xB0" "C\r\n"
      "\r\n"
      "\r\n";

/// Reports of frames a minute apart, count of them: more than one read's worth
/// of bytes when count is large.
QByteArray ManyReports(int count)
{
    QByteArray reports;
    for (int i = 0; i < count; ++i) {
        reports += Report(QStringLiteral("2010-08-13"),
                          QStringLiteral("%1:%2").arg(i / 60, 2, 10, QChar(u'0')).arg(i % 60, 2, 10, QChar(u'0')));
    }
    return reports;
}

/// The first lines of a report, as a crash half way through a save leaves it.
QByteArray Cut(const QByteArray &report, int lines)
{
    qsizetype at = 0;
    for (int i = 0; i < lines; ++i)
        at = report.indexOf('\n', at) + 1;
    return report.first(at);
}

/// An export of one frame, its header and row changed by change (each
/// given the line without its CR LF).
QByteArray ExportOfOne(const std::function<void(QByteArray &)> &change)
{
    HistoryRow row;
    row.Frame = HistoryFrame{QDateTime(QDate(2010, 8, 13), QTime(22, 1), QTimeZone::utc()), SampleBeacon,
                             QStringLiteral("K1ABC"), FrameSource::Saved, {}, {}, {}};
    row.Values = ValuesOfBeacon(SampleBeacon);
    QByteArray header = HistoryCsvHeader().chopped(2);
    QByteArray line;
    AppendHistoryCsvRow(line, row);
    line.chop(2);
    change(header);
    change(line);
    return header + "\r\n" + line + "\r\n";
}

/// A change for ExportOfOne: the line cut after its first valueColumns value
/// columns (no field of the header or row holds a comma).
std::function<void(QByteArray &)> KeepValueColumns(int valueColumns)
{
    return [valueColumns](QByteArray &line) {
        qsizetype at = 0;
        for (int i = 0; i < 4 + valueColumns && at >= 0; ++i)
            at = line.indexOf(',', at + 1);
        if (at >= 0)
            line.truncate(at);
    };
}

QByteArray Replaced(QByteArray report, const QByteArray &from, const QByteArray &to)
{
    return report.replace(from, to);
}

} // namespace

class TestHistoryImport : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void counts_data();
    void counts();
    void importingTwiceAddsNothing();
    void importedFramesCarryTheirReport();
    void savedFrameIsPresentWhenItsReportIsImported();
    void refusedFileIsNamedAndOthersImported_data();
    void refusedFileIsNamedAndOthersImported();
    void lockedStoreStoresNothingOfTheFile();

private:
    ImportResult import(const Files &files);
    QString path() const { return m_dir->filePath(QStringLiteral("history.sqlite")); }
    std::unique_ptr<QTemporaryDir> m_dir;
    HistoryStore m_store;
};

void TestHistoryImport::init()
{
    m_store.close();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(m_store.open(path()).Ok());
}

ImportResult TestHistoryImport::import(const Files &files)
{
    QStringList paths;
    for (const QByteArray &bytes : files) {
        paths << m_dir->filePath(QStringLiteral("tarnel_%1.txt").arg(paths.size()));
        if (!WriteFile(paths.last(), bytes))
            return {};
    }
    return ImportHistoryFiles(m_store, paths);
}

void TestHistoryImport::counts_data()
{
    QTest::addColumn<Files>("files");
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("present");
    QTest::addColumn<int>("skipped");

    const QLocale german(QLocale::German, QLocale::Germany);
    const QByteArray good = Ours(1);

    QTest::newRow("one of our UTF-8 reports") << Files{good} << 1 << 0 << 0;
    QTest::newRow("reports appended in one file, one in a German locale")
        << Files{good + Ours(2) + Ours(3, german)} << 3 << 0 << 0;
    QTest::newRow("Windows-1252 reports with 0xB0") << Files{WindowsReports} << 2 << 0 << 0;
    QTest::newRow("both kinds in one file") << Files{WindowsReports + good} << 3 << 0 << 0;
    QTest::newRow("LF line ends") << Files{Replaced(good, "\r\n", "\n")} << 1 << 0 << 0;
    QTest::newRow("trailing blanks dropped by an editor") << Files{Replaced(good, " \r\n", "\r\n")} << 1 << 0 << 0;
    QTest::newRow("same frame twice in one file") << Files{good + good} << 1 << 1 << 0;
    QTest::newRow("same frame in two files") << Files{good, good} << 1 << 1 << 0;

    QTest::newRow("a report with the value lines of the first reports")
        << Files{Cut(good, 2 + FirstFormatValueFieldCount)} << 1 << 0 << 0;
    QTest::newRow("a report with a value line fewer than the first reports had")
        << Files{Cut(good, 1 + FirstFormatValueFieldCount)} << 0 << 0 << 1;
    QTest::newRow("truncated report at the end") << Files{good + Cut(Ours(2), 9)} << 1 << 0 << 1;
    QTest::newRow("truncated report with the next one appended right after")
        << Files{Cut(Ours(2), 9) + good} << 1 << 0 << 1;
    QTest::newRow("report cut inside a line") << Files{good + Ours(2).chopped(100)} << 1 << 0 << 1;
    QTest::newRow("damaged value digit") << Files{Replaced(good, "796.86", "796.85") + Ours(2)} << 1 << 0 << 1;
    QTest::newRow("value with three decimals") << Files{Replaced(good, "796.86", "796.860")} << 0 << 0 << 1;
    QTest::newRow("value not a number") << Files{Replaced(good, "282.35", "282.3x")} << 0 << 0 << 1;
    QTest::newRow("unit missing") << Files{Replaced(good, "282.35 mA", "282.35")} << 0 << 0 << 1;
    QTest::newRow("power level text of another mode")
        << Files{Replaced(good, "Battery Capacity OK", "Battery Charging")} << 0 << 0 << 1;
    QTest::newRow("value line missing")
        << Files{Replaced(good, "Power Safe Counter      2 \r\n", "")} << 0 << 0 << 1;
    QTest::newRow("rule damaged") << Files{Replaced(good, "----\r\n", "---\r\n")} << 0 << 0 << 1;
    QTest::newRow("time that does not exist") << Files{Replaced(good, " 22:01 ", " 24:01 ")} << 0 << 0 << 1;
    QTest::newRow("not UTC") << Files{Replaced(good, " UTC ", " CET ")} << 0 << 0 << 1;
    QTest::newRow("400 reports, read in several pieces") << Files{ManyReports(400)} << 400 << 0 << 0;
    QTest::newRow("a line longer than any report's, between reports")
        << Files{good + QByteArray(3 << 20, 'A') + "\r\n\r\n" + Ours(2)} << 2 << 0 << 1;
    QTest::newRow("a report whose call sign is longer than any line of a report")
        << Files{Ours(1) + Report(QStringLiteral("2010-08-13"), QStringLiteral("22:02"), SampleBeacon,
                                  QString(1 << 17, u'K'))} << 1 << 0 << 1;
    QTest::newRow("an export with a row longer than any export's")
        << Files{HistoryCsvHeader() + QByteArray(3 << 20, 'x') + "\r\n"} << 0 << 0 << 1;
    QTest::newRow("an export") << Files{ExportOfOne([](QByteArray &) {})} << 1 << 0 << 0;
    QTest::newRow("an export with the value columns of the first exports")
        << Files{ExportOfOne(KeepValueColumns(FirstFormatValueFieldCount))} << 1 << 0 << 0;
    QTest::newRow("an export with a value column fewer than the first exports had")
        << Files{ExportOfOne(KeepValueColumns(FirstFormatValueFieldCount - 1))} << 0 << 0 << 1;
    QTest::newRow("an export with a value column this program does not know")
        << Files{ExportOfOne([](QByteArray &line) { line += ",7"; })} << 0 << 0 << 1;
    QTest::newRow("an export naming two value columns in another order")
        << Files{Replaced(ExportOfOne([](QByteArray &) {}), "Battery Voltage [V],Battery Current [mA]",
                          "Battery Current [mA],Battery Voltage [V]")} << 0 << 0 << 1;
    QTest::newRow("NUL bytes a crash left at the end") << Files{good + QByteArray(100000, '\0')} << 1 << 0 << 1;
    QTest::newRow("empty file") << Files{QByteArray()} << 0 << 0 << 0;
    QTest::newRow("a text that is no report") << Files{"Dear diary,\r\n\r\nthe satellite passed.\r\n"} << 0 << 0 << 2;
}

void TestHistoryImport::counts()
{
    QFETCH(Files, files);
    QFETCH(int, added);
    QFETCH(int, present);
    QFETCH(int, skipped);

    const ImportResult result = import(files);
    QVERIFY2(result.Status.Ok(), qPrintable(result.Status.Message));
    QVERIFY(result.UnreadFiles.isEmpty());
    QCOMPARE(result.Counts.Added, added);
    QCOMPARE(result.Counts.AlreadyPresent, present);
    QCOMPARE(result.Counts.Skipped, skipped);
    QCOMPARE(m_store.count().Value, added);
}

void TestHistoryImport::importingTwiceAddsNothing()
{
    const Files files{WindowsReports + Cut(Ours(9), 5), Ours(1) + Ours(2)};
    const ImportResult first = import(files);
    QCOMPARE(first.Counts.Added, 4);
    const ImportResult second = import(files);
    QCOMPARE(second.Counts.Added, 0);
    QCOMPARE(second.Counts.AlreadyPresent, 4);
    QCOMPARE(second.Counts.Skipped, 1);
    QCOMPARE(ImportSummary(second), QStringLiteral("0 frames added, 4 already present, 1 skipped."));
    QCOMPARE(m_store.count().Value, 4);
}

void TestHistoryImport::importedFramesCarryTheirReport()
{
    const ImportResult result = import({WindowsReports});
    QCOMPARE(result.Counts.Added, 2);
    const QList<HistoryRow> rows = m_store.page({}, std::nullopt, 10).Value;
    QCOMPARE(rows.size(), 2);
    const HistoryRow &german = rows.first();
    QCOMPARE(german.Frame.ReceivedUtc, Utc(QStringLiteral("2010-08-14T06:02:00Z")));
    QCOMPARE(german.Frame.Beacon, QStringLiteral("C8FF1A007F6605010200B42DE6"));
    QCOMPARE(german.Frame.CallSign, QStringLiteral("DL1\u00C4B"));
    QCOMPARE(german.Frame.Source, FrameSource::Imported);
    QCOMPARE(german.Frame.ReportFile, QFileInfo(m_dir->filePath(QStringLiteral("tarnel_0.txt"))).absoluteFilePath());
    QCOMPARE(german.Values[1], std::optional<double>(1600.0));
    QCOMPARE(rows.last().Frame.ReceivedUtc, Utc(QStringLiteral("2010-08-13T21:38:00Z")));
}

void TestHistoryImport::savedFrameIsPresentWhenItsReportIsImported()
{
    // The window stores the frame at its Save (to the second) and writes
    // the report (to the minute); importing that report later finds it.
    HistoryFrame saved = Frame(QStringLiteral("2010-08-13T22:01:37Z"), SampleBeacon.toLower());
    QVERIFY(m_store.insert(saved).Added);
    const ImportResult result = import({Ours(1)});
    QCOMPARE(result.Counts.Added, 0);
    QCOMPARE(result.Counts.AlreadyPresent, 1);
}

void TestHistoryImport::refusedFileIsNamedAndOthersImported_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "missing" << "No such file or directory";
    QTest::newRow("a FIFO, which nobody writes: refused at once") << "fifo" << "it is a pipe (FIFO), not a regular file";
    QTest::newRow("an endless device") << "/dev/zero" << "it is a device, not a regular file";
    QTest::newRow("a folder") << "folder" << "it is a folder, not a regular file";
}

void TestHistoryImport::refusedFileIsNamedAndOthersImported()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString good = m_dir->filePath(QStringLiteral("good.txt"));
    QVERIFY(WriteFile(good, Ours(1)));
    QString refused = m_dir->filePath(kind);
    if (kind == u"fifo")
        QVERIFY(::mkfifo(QFile::encodeName(refused).constData(), 0600) == 0);
    else if (kind == u"folder")
        QVERIFY(QDir().mkdir(refused));
    else if (kind.startsWith(u'/'))
        refused = kind;

    const ImportResult result = ImportHistoryFiles(m_store, {refused, good});
    QVERIFY(result.Status.Ok());
    QCOMPARE(result.Counts.Added, 1);
    QCOMPARE(result.UnreadFiles, QStringList{QStringLiteral("\"%1\" (%2)").arg(refused, reason)});
    QVERIFY(ImportSummary(result).startsWith(QStringLiteral("1 frame added, 0 already present, 0 skipped. Not read: ")));
}

void TestHistoryImport::lockedStoreStoresNothingOfTheFile()
{
    HistoryStore impatient;
    QVERIFY(impatient.open(path(), 100).Ok());
    HistoryStore other;
    QVERIFY(other.open(path()).Ok());
    QVERIFY(other.beginWrite().Ok());

    const QString file = m_dir->filePath(QStringLiteral("tarnel_x.txt"));
    QVERIFY(WriteFile(file, Ours(1) + Ours(2)));
    const ImportResult result = ImportHistoryFiles(impatient, {file, file});
    QCOMPARE(result.Status.Failure, HistoryFailure::Locked);
    QCOMPARE(result.Counts.Added, 0);
    QVERIFY(ImportSummary(result).endsWith(QStringLiteral("stayed locked too long.")));

    other.rollBackWrite();
    QCOMPARE(impatient.count().Value, 0);
    QCOMPARE(ImportHistoryFiles(impatient, {file}).Counts.Added, 2);
}

QTEST_GUILESS_MAIN(TestHistoryImport)
#include "tst_history_import.moc"
