// Inputs the fuzz targets found breaking a rule, kept as plain tests so the
// normal suite guards them without the clang build.

#include "decoder/decode_beacon.h"
#include "records/call_sign_file.h"
#include "records/report_file.h"
#include "records/report_of_frame.h"

#include <QtTest>

namespace {

ReportContent SampleContent()
{
    const QString beacon = QStringLiteral("C8331A007F6605010200B42DE6");
    return ReportOfFrame(QStringLiteral("2010-08-13"), QStringLiteral("21:38"), beacon,
                         QStringLiteral("K1ABC"), DecodeBeacon(beacon, QLocale::c()));
}

/// A text of UTF-16 units as they come, lone halves of surrogate pairs
/// included (no literal can hold one).
QString Units(std::initializer_list<char16_t> units)
{
    return QString(reinterpret_cast<const QChar *>(units.begin()), qsizetype(units.size()));
}

} // namespace

class TestFuzzRegressions : public QObject
{
    Q_OBJECT

private slots:
    void lineBreaksStayInsideTheHeader_data();
    void lineBreaksStayInsideTheHeader();
    void byteOrderMarksBeforeTheCallSign_data();
    void byteOrderMarksBeforeTheCallSign();
    void nameHoldsOnlyCharactersOfTheFields_data();
    void nameHoldsOnlyCharactersOfTheFields();
};

void TestFuzzRegressions::lineBreaksStayInsideTheHeader_data()
{
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("beacon");
    QTest::addColumn<QString>("callSign");
    QTest::addColumn<QByteArray>("header");

    // The input box and the time field keep line breaks that are pasted into
    // them; tarnel-decode takes the call sign from its command line. A line
    // break in the header would make a report of 19 lines or more, which
    // nothing reading the file can tell from two torn reports.
    QTest::newRow("CR LF pasted into the beacon")
        << "21:38" << "c8\r\n331a" << "K1ABC" << QByteArray("2010-08-13 21:38 UTC C8  331A K1ABC");
    QTest::newRow("LF pasted into the time")
        << "21\n38" << "C8" << "K1ABC" << QByteArray("2010-08-13 21 38 UTC C8 K1ABC");
    QTest::newRow("lone CR in the beacon")
        << "21:38" << "C8\r" << "K1ABC" << QByteArray("2010-08-13 21:38 UTC C8  K1ABC");
    QTest::newRow("LF in the call sign")
        << "21:38" << "C8" << "K1ABC\nW2XYZ" << QByteArray("2010-08-13 21:38 UTC C8 K1ABC W2XYZ");
}

void TestFuzzRegressions::lineBreaksStayInsideTheHeader()
{
    QFETCH(QString, time);
    QFETCH(QString, beacon);
    QFETCH(QString, callSign);
    QFETCH(QByteArray, header);

    ReportContent content = SampleContent();
    content.Time = time;
    content.Beacon = beacon;
    content.CallSign = callSign;
    const QByteArray report = BuildReport(content);
    QCOMPARE(report.count('\n'), 18);
    QCOMPARE(report.count('\r'), 18);
    QCOMPARE(report.count("\r\n"), 18);
    QCOMPARE(report.left(report.indexOf("\r\n")), header);
    // The rest of the report is untouched.
    const QByteArray sample = BuildReport(SampleContent());
    QCOMPARE(report.mid(report.indexOf("\r\n")), sample.mid(sample.indexOf("\r\n")));
}

void TestFuzzRegressions::byteOrderMarksBeforeTheCallSign_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("callSign");

    // Decoding drops a byte order mark at the start of the item, which
    // brought back the blanks or the quote behind it.
    // The control character after them ends the item before it begins.
    QTest::newRow("found by fuzzing: two marks, a tab and a control character")
        << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF\t\x1A") << QString();
    QTest::newRow("two marks, a tab and a control character inside the item")
        << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF\tK1\x1A") << QStringLiteral("K1");
    QTest::newRow("two marks before blanks")
        << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF  K1ABC\r\n") << QStringLiteral("K1ABC");
    QTest::newRow("two marks before a quoted item")
        << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF\"K1ABC, John\"\r\n") << QStringLiteral("K1ABC, John");
    QTest::newRow("a mark after an empty line")
        << QByteArray("\r\n\xEF\xBB\xBF\tK1ABC\r\n") << QStringLiteral("K1ABC");
}

void TestFuzzRegressions::byteOrderMarksBeforeTheCallSign()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, callSign);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mycall.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    QCOMPARE(ReadCallSign(path), callSign);
}

void TestFuzzRegressions::nameHoldsOnlyCharactersOfTheFields_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    QTest::addColumn<bool>("saved");

    // Two lone halves of surrogate pairs, at the end of one piece of the name
    // and the start of the next, meet there as one character that neither
    // field holds: the report would land under a name the fields do not show.
    QTest::newRow("found by fuzzing: halves from the date's second and third pieces")
        << Units({0x7F7E, 0xE400, 0xDBAF, 0x3E9A, 0xDDE4}) << QString() << false;
    QTest::newRow("halves from the time's two pieces")
        << QStringLiteral("2010-08-13") << Units({u'2', 0xD83D, u':', 0xDE00, u'8'}) << false;
    QTest::newRow("halves from the date's first and second pieces")
        << Units({0xDE00, u'0', u'1', u'0', u'-', u'0', u'8', u'-', u'1', 0xD83D}) << QStringLiteral("21:38") << false;
    // A whole character within one piece is the field's own.
    QTest::newRow("a pair within a piece") << QString::fromUtf16(u"2010-08-\U0001F600") << QStringLiteral("21:38")
                                           << true;
}

void TestFuzzRegressions::nameHoldsOnlyCharactersOfTheFields()
{
    QFETCH(QString, date);
    QFETCH(QString, time);
    QFETCH(bool, saved);

    QTemporaryDir dir;
    ReportContent content = SampleContent();
    content.Date = date;
    content.Time = time;
    const SaveResult result = AppendReport(dir.path(), content);
    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    if (!saved) {
        QVERIFY(!result.Ok);
        QCOMPARE(result.Path, QString());
        QVERIFY2(result.Error.contains(u"half of a character"), qPrintable(result.Error));
        QCOMPARE(files, QStringList());
        return;
    }
    QVERIFY2(result.Ok, qPrintable(result.Error));
    const QString name = ReportFileName(date, time);
    QCOMPARE(result.Path, dir.path() + u'/' + name);
    QCOMPARE(files, QStringList{name});
}

QTEST_GUILESS_MAIN(TestFuzzRegressions)
#include "tst_fuzz_regressions.moc"
