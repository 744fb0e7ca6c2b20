#include "cli/beacon_lines.h"
#include "common/test_files.h"

#include <QtTest>

namespace {

/// A line as the test tables write it: its text and whether it was cut.
struct Expected
{
    QString text;
    bool cut = false;
};

using ExpectedLines = QList<Expected>;

/// One line per text, none of them cut.
ExpectedLines Whole(const QStringList &texts)
{
    ExpectedLines lines;
    for (const QString &text : texts)
        lines.append({text, false});
    return lines;
}

/// Compares lines with what was expected, numbers counting from 1.
void CompareLines(const QList<BeaconLine> &lines, const ExpectedLines &expected)
{
    QCOMPARE(lines.size(), expected.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QCOMPARE(lines[i].Text, expected[i].text);
        QCOMPARE(lines[i].Cut, expected[i].cut);
        QCOMPARE(lines[i].Number, i + 1);
    }
}

/// The same input fed in blocks of blockSize bytes, reading lines after
/// every block as the program does.
QList<BeaconLine> ReadInBlocks(const QByteArray &input, qsizetype blockSize)
{
    BeaconLines reader;
    QList<BeaconLine> lines;
    BeaconLine line;
    for (qsizetype at = 0; at < input.size(); at += blockSize) {
        // A copy that dies before the next block: the reader must not keep
        // pointing into it.
        QByteArray block = input.mid(at, blockSize);
        reader.feed(block);
        while (reader.next(line))
            lines.append(line);
        block.fill('#');
    }
    reader.finish();
    while (reader.next(line))
        lines.append(line);
    return lines;
}

} // namespace

Q_DECLARE_METATYPE(ExpectedLines)

class TestBeaconLines : public QObject
{
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
    void blockBoundaries_data();
    void blockBoundaries();
    void cutToBeaconLength_data();
    void cutToBeaconLength();
    void textStorageIsReused();
};

void TestBeaconLines::lines_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<ExpectedLines>("expected");

    const QByteArray sample = SampleBeacon.toLatin1();

    QTest::newRow("empty input has no line") << QByteArray() << ExpectedLines();
    QTest::newRow("a lone LF is one empty beacon") << QByteArray("\n") << Whole({QString()});
    QTest::newRow("empty lines between beacons are empty beacons")
        << QByteArray("A\n\n\nB\n") << Whole({"A", "", "", "B"});
    QTest::newRow("last line without LF still counts")
        << QByteArray("A\nB") << Whole({"A", "B"});
    QTest::newRow("input ending in LF has no extra empty line")
        << QByteArray("A\nB\n") << Whole({"A", "B"});
    QTest::newRow("CR before LF is dropped") << (sample + "\r\nB\r\n") << Whole({SampleBeacon, "B"});
    QTest::newRow("only one CR before LF is dropped")
        << QByteArray("A\r\r\n") << Whole({"A\r"});
    QTest::newRow("CR inside a line is part of the beacon")
        << QByteArray("A\rB\n") << Whole({"A\rB"});
    QTest::newRow("CR ending the input without LF is dropped")
        << QByteArray("A\nB\r") << Whole({"A", "B"});
    QTest::newRow("a lone CR after the last LF is an empty beacon")
        << QByteArray("A\n\r") << Whole({"A", ""});
    QTest::newRow("blanks and tabs are kept, leading and trailing")
        << QByteArray("  C8 \t\n\t\n \n") << Whole({"  C8 \t", "\t", " "});
    QTest::newRow("NUL byte is a character")
        << QByteArray("A\0B\n", 4) << Whole({QString::fromUtf16(u"A\u0000B", 3)});
    QTest::newRow("26 characters are not cut") << (sample + "\n") << Whole({SampleBeacon});
    QTest::newRow("26 characters and CR are not cut") << (sample + "\r") << Whole({SampleBeacon});
    QTest::newRow("27 characters keep the first 26")
        << (sample + "7\nB\n") << ExpectedLines{{SampleBeacon, true}, {"B", false}};
    QTest::newRow("a trailing CR does not count towards 26 but an inner one does")
        << (sample.left(FrameLength - 1) + "\r\r\n")
        << ExpectedLines{{SampleBeacon.left(FrameLength - 1) + u'\r', false}};
    QTest::newRow("a very long line keeps its first 26 and the next line follows")
        << (sample + QByteArray(100000, 'F') + "\r\nB\n") << ExpectedLines{{SampleBeacon, true}, {"B", false}};
    QTest::newRow("a very long last line without LF")
        << (QByteArray(5000, ' ') + "\r") << ExpectedLines{{QString(FrameLength, u' '), true}};

    // UTF-8: characters are counted after decoding, not as bytes.
    const QString accented = QString(FrameLength, QChar(0xE9));
    QTest::newRow("26 two-byte characters are not cut")
        << (accented.toUtf8() + "\n") << Whole({accented});
    QTest::newRow("27 two-byte characters keep 26")
        << (accented.toUtf8() + "\xC3\xA9\n") << ExpectedLines{{accented, true}};
    QTest::newRow("many three-byte characters keep 26")
        << (QString(200, QChar(0x20AC)).toUtf8() + "\n")
        << ExpectedLines{{QString(FrameLength, QChar(0x20AC)), true}};
    QTest::newRow("invalid byte becomes a replacement character")
        << QByteArray("A\xFF" "B\n") << Whole({QString::fromUtf16(u"A\uFFFDB")});
    QTest::newRow("invalid bytes count as characters towards 26")
        << (QByteArray(FrameLength + 1, '\xFF') + "\n")
        << ExpectedLines{{QString(FrameLength, QChar(0xFFFD)), true}};
    QTest::newRow("byte order mark before the first line is dropped")
        << ("\xEF\xBB\xBF" + sample + "\r\n") << Whole({SampleBeacon});
    QTest::newRow("byte order mark inside a line is a character")
        << QByteArray("A\xEF\xBB\xBF\n") << Whole({QString::fromUtf16(u"A\uFEFF")});
    QTest::newRow("ASCII beginning, non-ASCII after the 26th")
        << (sample + "\xC3\xA9\n") << ExpectedLines{{SampleBeacon, true}};

    // A character outside the BMP counts as two, as the input box counts.
    const QString clef = QString::fromUtf16(u"\U0001D11E");
    QTest::newRow("pair ending at the 26th is kept")
        << (sample.left(FrameLength - 2).append(clef.toUtf8()) + "\n")
        << Whole({SampleBeacon.left(FrameLength - 2) + clef});
    QTest::newRow("pair that would be split at the 26th is dropped whole")
        << (sample.left(FrameLength - 1).append(clef.toUtf8()) + "\n")
        << ExpectedLines{{SampleBeacon.left(FrameLength - 1), true}};
}

void TestBeaconLines::lines()
{
    QFETCH(QByteArray, input);
    QFETCH(ExpectedLines, expected);
    CompareLines(ReadBeaconLines(input), expected);
}

void TestBeaconLines::blockBoundaries_data()
{
    QTest::addColumn<QByteArray>("input");

    const QByteArray sample = SampleBeacon.toLatin1();
    QTest::newRow("CR LF lines") << (sample + "\r\n" + sample.left(3) + "\r\n\r\n" + sample + "FF\r\n");
    QTest::newRow("long line across blocks, last line without LF")
        << (QByteArray(300, 'A') + "\n" + QByteArray(200, '\xE2') + "\nB");
    QTest::newRow("multi-byte characters split between blocks")
        << (QString(40, QChar(0x20AC)).toUtf8() + "\n" + QString(10, QChar(0xE9)).toUtf8() + "\r\n");
    QTest::newRow("input ending in CR") << QByteArray("AB\nCD\r");
}

void TestBeaconLines::blockBoundaries()
{
    QFETCH(QByteArray, input);
    const QList<BeaconLine> whole = ReadBeaconLines(input);
    QVERIFY(!whole.isEmpty());

    ExpectedLines expected;
    for (const BeaconLine &line : whole)
        expected.append({line.Text, line.Cut});
    for (qsizetype blockSize = 1; blockSize <= input.size(); ++blockSize) {
        CompareLines(ReadInBlocks(input, blockSize), expected);
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("differs with blocks of %1 bytes").arg(blockSize)));
    }
}

void TestBeaconLines::cutToBeaconLength_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("cut");

    const QString clef = QString::fromUtf16(u"\U0001D11E");
    QTest::newRow("empty") << QString() << QString() << false;
    QTest::newRow("26 stay") << SampleBeacon << SampleBeacon << false;
    QTest::newRow("27 become 26") << SampleBeacon + u'7' << SampleBeacon << true;
    QTest::newRow("blanks count") << QString(30, u' ') << QString(FrameLength, u' ') << true;
    const QString head = SampleBeacon.left(FrameLength - 2);
    QTest::newRow("split pair dropped whole") << head + u'C' + clef << head + u'C' << true;
    QTest::newRow("pair at 25 and 26 kept") << head + clef + u'X' << head + clef << true;
}

void TestBeaconLines::cutToBeaconLength()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(bool, cut);
    QCOMPARE(CutToBeaconLength(text), cut);
    QCOMPARE(text, expected);
}

void TestBeaconLines::textStorageIsReused()
{
    // A caller that keeps a line must keep its own text, even though the
    // reader writes the next line into the same object.
    BeaconLines reader;
    const QByteArray input("AAAA\nBB\nCCC\n");
    reader.feed(input);
    BeaconLine line;
    QVERIFY(reader.next(line));
    const QString kept = line.Text;
    QVERIFY(reader.next(line));
    QCOMPARE(kept, QStringLiteral("AAAA"));
    QCOMPARE(line.Text, QStringLiteral("BB"));
    QVERIFY(reader.next(line));
    QCOMPARE(line.Text, QStringLiteral("CCC"));
    QCOMPARE(line.Number, 3);
    QVERIFY(!reader.next(line));
}

QTEST_GUILESS_MAIN(TestBeaconLines)
#include "tst_beacon_lines.moc"
