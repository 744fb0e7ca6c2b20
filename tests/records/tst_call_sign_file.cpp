/*
 * Checks ReadCallSign, which returns the first item of a call sign file as text. Each case writes
 * bytes to mycall.txt in a fresh temporary directory through WriteFile, then compares what
 * ReadCallSign returns with the expected string. The readingRule rows pin down line ends, blanks,
 * commas, quotes, the UTF-8 byte order mark and control characters. The other cases cover the
 * default file name, missing or directory paths, files far larger than CallSignReadLimit, and that
 * reading leaves the file untouched. On Unix, links to endless devices or to a FIFO without a
 * writer must give empty text within five seconds.
 */
#include "records/call_sign_file.h"

#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

class TestCallSignFile : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void readingRule_data();
    void readingRule();
    void defaultNameIsInCurrentDirectory();
    void missingFileGivesEmpty();
    void directoryGivesEmpty();
    void hugeFileIsReadOnlyAsFarAsTheLimit_data();
    void hugeFileIsReadOnlyAsFarAsTheLimit();
    void binaryFileGivesBoundedText_data();
    void binaryFileGivesBoundedText();
    void fileIsNotChanged();
#ifdef Q_OS_UNIX
    void endlessOrBlockingFilesGiveEmpty_data();
    void endlessOrBlockingFilesGiveEmpty();
#endif

private:
    QString WriteFile(const QByteArray &bytes);

    std::unique_ptr<QTemporaryDir> dir;
};

// Runs before every test function, so each one gets its own empty directory and WriteFile's fixed
// name never meets a leftover file.
void TestCallSignFile::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

// Always writes to the same name, mycall.txt, which defaultNameIsInCurrentDirectory also relies on
// as the name ReadCallSign reads without an argument. A short or failed write aborts the whole run
// rather than testing a partial file.
QString TestCallSignFile::WriteFile(const QByteArray &bytes)
{
    const QString path = dir->filePath(QStringLiteral("mycall.txt"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestCallSignFile::readingRule_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("callSign");

    QTest::newRow("call sign on the first line") << QByteArray("K1ABC\r\n") << "K1ABC";
    QTest::newRow("no line end at the end of the file") << QByteArray("K1ABC") << "K1ABC";
    QTest::newRow("only the first of several lines")
        << QByteArray("K1ABC\r\nW2XYZ\r\n") << "K1ABC";
    QTest::newRow("LF line end") << QByteArray("K1ABC\nW2XYZ\n") << "K1ABC";
    QTest::newRow("CR line end") << QByteArray("K1ABC\rW2XYZ") << "K1ABC";
    QTest::newRow("leading blanks dropped") << QByteArray("   K1ABC\r\n") << "K1ABC";
    QTest::newRow("leading tabs dropped") << QByteArray("\t K1ABC\r\n") << "K1ABC";
    QTest::newRow("comma ends the item") << QByteArray("K1ABC,John,FN42\r\n") << "K1ABC";
    QTest::newRow("trailing blanks and tabs dropped") << QByteArray("K1ABC \t \r\n") << "K1ABC";
    QTest::newRow("blanks before the comma dropped") << QByteArray("K1ABC  , John") << "K1ABC";
    QTest::newRow("inner blanks kept") << QByteArray("K1ABC portable\r\n") << "K1ABC portable";
    // Example: the comma at index 0 closes an item of zero characters, so the call sign after it
    // is never reached.
    QTest::newRow("leading comma gives an empty first item") << QByteArray(",K1ABC") << "";
    QTest::newRow("quoted item keeps its commas") << QByteArray("\"K1ABC, John\"\r\n") << "K1ABC, John";
    QTest::newRow("quoted item keeps its blanks") << QByteArray("\" K1ABC \",x") << " K1ABC ";
    QTest::newRow("blanks before an opening quote dropped") << QByteArray("  \"K1ABC\"") << "K1ABC";
    QTest::newRow("text after the closing quote ignored") << QByteArray("\"K1ABC\"/P,x") << "K1ABC";
    // The unclosed quote takes "K1ABC, John" up to the CR, where the line end stops it; the second
    // line's quoted item is not read.
    QTest::newRow("missing closing quote runs to the line end")
        << QByteArray("\"K1ABC, John\r\n\"W2XYZ\"") << "K1ABC, John";
    QTest::newRow("missing closing quote at the end of the file") << QByteArray("\"K1ABC") << "K1ABC";
    QTest::newRow("empty quotes") << QByteArray("\"\",K1ABC") << "";
    QTest::newRow("empty file") << QByteArray() << "";
    QTest::newRow("only a line end") << QByteArray("\r\n") << "";
    QTest::newRow("only blanks") << QByteArray("   \t ") << "";
    QTest::newRow("empty lines before the first item skipped") << QByteArray("\r\n\r\nK1ABC\r\n") << "K1ABC";
    QTest::newRow("line of blanks before the first item skipped") << QByteArray("  \nK1ABC") << "K1ABC";
    QTest::newRow("markup taken as text") << QByteArray("<b>K1ABC</b>\r\n") << "<b>K1ABC</b>";
    // The expected text is decoded as UTF-8, so this row matches only where the local 8-bit
    // encoding is UTF-8.
    QTest::newRow("8-bit text in the system encoding") << QByteArray("OH2\xC3\x85X\r\n") << QString::fromUtf8("OH2\xC3\x85X");
    QTest::newRow("UTF-8 byte order mark dropped") << QByteArray("\xEF\xBB\xBFK1ABC\r\n") << "K1ABC";
    // A control character ends the item where it stands.
    QTest::newRow("NUL ends the item") << QByteArray("K1ABC\0\0\0junk\r\n") << "K1ABC";
    QTest::newRow("NUL before the item leaves it empty") << QByteArray("\0K1ABC") << "";
    QTest::newRow("tab inside the item ends it") << QByteArray("K1ABC\tportable") << "K1ABC";
    QTest::newRow("blanks before the control character dropped") << QByteArray("K1ABC \x1B[0m") << "K1ABC";
    // Inside the quotes the blank before K1 is kept, but the escape character still ends the item.
    QTest::newRow("escape ends a quoted item") << QByteArray("\" K1\x1B[2JABC\"") << " K1";
    QTest::newRow("C1 control ends the item") << QByteArray("K1\xC2\x85" "ABC") << "K1";
    QTest::newRow("direction override ends the item") << QByteArray("K1\xE2\x80\xAE" "CBA") << "K1";
}

void TestCallSignFile::readingRule()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, callSign);
    QCOMPARE(ReadCallSign(WriteFile(bytes)), callSign);
}

void TestCallSignFile::defaultNameIsInCurrentDirectory()
{
    WriteFile("K1ABC\r\n");
    const QString former = QDir::currentPath();
    // The current directory is changed for the whole process and is restored before the
    // comparison, so a failing QCOMPARE cannot leave later tests running inside the temporary
    // directory.
    QVERIFY(QDir::setCurrent(dir->path()));
    const QString callSign = ReadCallSign();
    QVERIFY(QDir::setCurrent(former));
    QCOMPARE(callSign, QStringLiteral("K1ABC"));
}

void TestCallSignFile::missingFileGivesEmpty()
{
    QCOMPARE(ReadCallSign(dir->filePath(QStringLiteral("mycall.txt"))), QString());
}

void TestCallSignFile::directoryGivesEmpty()
{
    const QString path = dir->filePath(QStringLiteral("mycall.txt"));
    QVERIFY(QDir().mkdir(path));
    QCOMPARE(ReadCallSign(path), QString());
}

void TestCallSignFile::hugeFileIsReadOnlyAsFarAsTheLimit_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("callSign");

    // Eight MiB, more than CallSignReadLimit as the second row requires, so each row shows that
    // reading stops at the limit instead of taking in the whole file.
    const QByteArray junk(8 * 1024 * 1024, 'x');
    QTest::newRow("call sign before a huge rest of the line")
        << QByteArray("K1ABC," + junk) << "K1ABC";
    QTest::newRow("one huge item is cut at the limit")
        << junk << QString(CallSignReadLimit, u'x');
    // The skipped empty lines count against the limit as well: 8,388,608 LFs use it up before
    // K1ABC is reached, so the result is empty.
    QTest::newRow("huge run of empty lines ends before the item")
        << QByteArray(8 * 1024 * 1024, '\n') + "K1ABC" << "";
}

void TestCallSignFile::hugeFileIsReadOnlyAsFarAsTheLimit()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, callSign);
    QCOMPARE(ReadCallSign(WriteFile(bytes)), callSign);
}

void TestCallSignFile::binaryFileGivesBoundedText_data()
{
    QTest::addColumn<qsizetype>("firstNul");

    // Bytes that are no valid UTF-8, but no blank, tab, comma, CR or LF:
    // the item runs to the first NUL, or else to the limit.
    QTest::newRow("a NUL after 1000 bytes ends the item there") << qsizetype(1000);
    QTest::newRow("without a control character the limit ends it") << qsizetype(-1);
}

void TestCallSignFile::binaryFileGivesBoundedText()
{
    QFETCH(qsizetype, firstNul);
    // One MiB of bytes cycling through 0x80 to 0xFF, none of them a blank, tab, comma, CR, LF or
    // NUL, so only the NUL placed at firstNul or the read limit can end the item.
    QByteArray bytes(1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(0x80 + i % 128);
    if (firstNul >= 0)
        bytes[firstNul] = '\0';
    const QString callSign = ReadCallSign(WriteFile(bytes));
    // Example: with firstNul 1000 the expected text is the first 1000 bytes decoded as local 8-bit
    // text; with -1 it is the first CallSignReadLimit bytes.
    QCOMPARE(callSign, QString::fromLocal8Bit(bytes.left(firstNul >= 0 ? firstNul : CallSignReadLimit)));
}

void TestCallSignFile::fileIsNotChanged()
{
    const QByteArray bytes("  \"K1ABC, John\"\r\nmore\r\n");
    const QString path = WriteFile(bytes);
    // Both the bytes and the modification time are compared, so a reader that rewrote the same
    // content would still fail the test.
    const QDateTime modified = QFileInfo(path).lastModified();
    ReadCallSign(path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
    QCOMPARE(QFileInfo(path).lastModified(), modified);
}

#ifdef Q_OS_UNIX
void TestCallSignFile::endlessOrBlockingFilesGiveEmpty_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("endless zeros") << "/dev/zero";
    QTest::newRow("endless random bytes") << "/dev/urandom";
    QTest::newRow("FIFO without a writer") << "fifo";
}

void TestCallSignFile::endlessOrBlockingFilesGiveEmpty()
{
    QFETCH(QString, target);
    if (target == u"fifo") {
        target = dir->filePath(QStringLiteral("fifo"));
        // The FIFO has no writer, so a blocking open for reading would wait for one indefinitely;
        // the timer below bounds how long ReadCallSign may take.
        QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
    }
    const QString path = dir->filePath(QStringLiteral("mycall.txt"));
    // mycall.txt becomes a symbolic link, so ReadCallSign reaches the device or FIFO through the
    // name it is given.
    QVERIFY(QFile::link(target, path));
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(ReadCallSign(path), QString());
    // Five seconds bounds both kinds of target: the endless devices must be cut off by the read
    // limit, and the FIFO must not block.
    QVERIFY(timer.elapsed() < 5000);
}
#endif

QTEST_GUILESS_MAIN(TestCallSignFile)
#include "tst_call_sign_file.moc"
