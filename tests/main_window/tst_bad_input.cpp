// Outside input reaching the real window: pastes of any length and kind into
// the beacon box, and call sign files that are empty, binary, huge or not
// files at all. Whatever comes in, the window opens, decodes and saves.

#include "common/window_fixture.h"

#include "url_recorder.h"

#include "decoder/decode_beacon.h"
#include "records/control_characters.h"

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStringDecoder>
#include <QTemporaryDir>

namespace {

/// The header a save writes for these texts: control characters (line
/// breaks, tabs, NUL, direction marks), which would split the report or turn
/// a line round, stand as blanks; half of a surrogate pair standing alone is
/// dropped.
QByteArray ExpectedHeader(const QString &beacon, const QString &callSign)
{
    QString header = WithControlsAsBlanks(QStringLiteral("2010-08-13 21:38 UTC ") + beacon.toUpper() + u' ' + callSign);
    for (qsizetype i = 0; i < header.size(); ++i) {
        if (header[i].isHighSurrogate() && i + 1 < header.size() && header[i + 1].isLowSurrogate())
            ++i;
        else if (header[i].isSurrogate())
            header.remove(i--, 1);
    }
    return header.toLocal8Bit();
}

/// Saves what the window shows and checks the report that arrives: one
/// report of 18 CR LF lines in valid UTF-8, headed by these texts.
void SaveAndCheck(WindowFixture &f, const QString &beacon, const QString &callSign)
{
    QTemporaryDir reports;
    UrlRecorder launches;
    f.window->setReportDirectory(reports.path());
    f.Get<QLineEdit>(QStringLiteral("Text3_0"))->setText(QStringLiteral("2010-08-13"));
    f.Get<QLineEdit>(QStringLiteral("Text3_1"))->setText(QStringLiteral("21:38"));
    QTest::mouseClick(f.Get(QStringLiteral("Print")), Qt::LeftButton);

    QVERIFY(!f.window->findChild<QMessageBox *>(QStringLiteral("SaveFailedMessage")));
    const QString path = reports.filePath(QStringLiteral("tarnel_13201-0_2138.txt"));
    QCOMPARE(launches.urls, QList<QUrl>{QUrl::fromLocalFile(path)});
    const QByteArray report = ReadAll(path);
    QCOMPARE(report.count('\n'), 18);
    QCOMPARE(report.count('\r'), 18);
    QCOMPARE(report.count("\r\n"), 18);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8(report);
    QVERIFY(!utf8.hasError());
    QCOMPARE(report.left(report.indexOf("\r\n")), ExpectedHeader(beacon, callSign));
    QCOMPARE(f.Beacon()->text(), beacon);
}

/// The value fields, the tick and the cross show what the text decodes to.
void CheckShown(const WindowFixture &f, const QString &beacon)
{
    const BeaconFrame frame = DecodeBeacon(beacon);
    for (int i = 0; i < ValueFieldCount; ++i)
        QCOMPARE(f.Value(i)->text(), frame.Values[std::size_t(i)]);
    QCOMPARE(f.Get(QStringLiteral("Image3"))->isVisible(), frame.Complete);
    QCOMPARE(f.Get(QStringLiteral("Image2"))->isVisible(), !frame.Complete);
}

enum class CallSignFile { Empty, Binary, HugeSparse, HugeOneItem, Directory, LinkToZeroDevice };

} // namespace

Q_DECLARE_METATYPE(CallSignFile)

class TestBadInput : public QObject
{
    Q_OBJECT

private slots:
    void pasteIntoTheBeacon_data();
    void pasteIntoTheBeacon();
    void surrogatePairAtTheLimit();
    void callSignFile_data();
    void callSignFile();
};

void TestBadInput::pasteIntoTheBeacon_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("kept");

    QString thousand;
    while (thousand.size() < 1000)
        thousand += SampleBeacon;
    thousand.truncate(1000);
    QTest::newRow("1,000 characters: 26 kept") << thousand << SampleBeacon;
    QTest::newRow("control characters")
        << QStringLiteral("C8\x01\x07\x1B\x7F" "331A\t007F") << QStringLiteral("C8\x01\x07\x1B\x7F" "331A\t007F");
    QTest::newRow("NUL characters beyond the limit")
        << QString(40, QChar(u'\0')) << QString(26, QChar(u'\0'));
    QTest::newRow("letters outside Latin-1")
        << QString::fromUtf8("\xD0\x96\xE6\x97\xA5\xC4\x80\xCE\xA9" "C8331A") // Ж日ĀΩ
        << QString::fromUtf8("\xD0\x96\xE6\x97\xA5\xC4\x80\xCE\xA9" "C8331A");
    QTest::newRow("letters outside Latin-1 beyond the limit")
        << QString(40, QChar(0x0416)) << QString(26, QChar(0x0416));
    QTest::newRow("a character outside the BMP counts as two")
        << QString::fromUtf8("\xF0\x9F\x98\x80" "C8331A007F6605010200B42DE6")
        << QString::fromUtf8("\xF0\x9F\x98\x80" "C8331A007F6605010200B42D");
    QTest::newRow("CR LF of a copied log line")
        << QStringLiteral("C8331A\r\n007F6605010200B42DE6") << QStringLiteral("C8331A\r\n007F6605010200B42D");
    QTest::newRow("right-to-left and joining marks")
        << QString::fromUtf8("\xE2\x80\x8F\xE2\x80\xAE" "C8\xCC\x81" "33\xE2\x80\x8D" "1A")
        << QString::fromUtf8("\xE2\x80\x8F\xE2\x80\xAE" "C8\xCC\x81" "33\xE2\x80\x8D" "1A");
}

void TestBadInput::pasteIntoTheBeacon()
{
    QFETCH(QString, pasted);
    QFETCH(QString, kept);
    InFolder here;
    WindowFixture f;
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keyClick(f.Beacon(), Qt::Key_V, Qt::ControlModifier);

    QCOMPARE(f.Beacon()->text(), kept);
    CheckShown(f, kept);
    SaveAndCheck(f, kept, QString());
}

void TestBadInput::surrogatePairAtTheLimit()
{
    // Qt's line edit counts UTF-16 units and cuts a paste at 26 of them, also
    // between the two halves of a character outside the BMP. What stays is
    // either the unpaired first half (as Qt 6.4 does) or nothing of that
    // character; the window decodes and saves either as usual, and the report
    // stays valid UTF-8: the unpaired half is left out of it, as tarnel-decode
    // drops the whole character (CutToBeaconLength).
    InFolder here;
    WindowFixture f;
    const QString pasted = QString(25, u'A') + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("BB");
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keyClick(f.Beacon(), Qt::Key_V, Qt::ControlModifier);

    const QString kept = f.Beacon()->text();
    QVERIFY2(kept == pasted.left(26) || kept == pasted.left(25), qPrintable(kept));
    if (kept.size() == 26)
        qInfo("the paste was cut between the halves of a surrogate pair");
    CheckShown(f, kept);
    SaveAndCheck(f, kept, QString());
}

void TestBadInput::callSignFile_data()
{
    QTest::addColumn<CallSignFile>("kind");
    QTest::addColumn<QString>("callSign");

    QTest::newRow("empty") << CallSignFile::Empty << QString();
    // Bytes 0 to 255: the NUL they begin with ends the item at once.
    QTest::newRow("binary") << CallSignFile::Binary << QString();
    QTest::newRow("huge: a gigabyte behind the call sign") << CallSignFile::HugeSparse << QStringLiteral("K1ABC");
    QTest::newRow("huge: one item of 8 MB") << CallSignFile::HugeOneItem << QString(4096, u'A');
    QTest::newRow("a directory") << CallSignFile::Directory << QString();
    QTest::newRow("a symbolic link to /dev/zero") << CallSignFile::LinkToZeroDevice << QString();
}

void TestBadInput::callSignFile()
{
    QFETCH(CallSignFile, kind);
    QFETCH(QString, callSign);
    InFolder here;
    const QString path = here.CallSignPath();
    QFile file(path);
    switch (kind) {
    case CallSignFile::Empty:
        QVERIFY(file.open(QIODevice::WriteOnly));
        break;
    case CallSignFile::Binary: {
        QByteArray bytes;
        for (int b = 0; b < 256; ++b)
            bytes += char(b);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
        break;
    }
    case CallSignFile::HugeSparse:
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write("K1ABC,John\r\n") > 0);
        QVERIFY(file.resize(qint64(1) << 30));
        break;
    case CallSignFile::HugeOneItem:
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(QByteArray(8 << 20, 'A')), qint64(8 << 20));
        break;
    case CallSignFile::Directory:
        QVERIFY(QDir().mkdir(path));
        break;
    case CallSignFile::LinkToZeroDevice:
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        break;
    }
    file.close();

    QElapsedTimer opening;
    opening.start();
    WindowFixture f;
    // Only the start of the file is read: a huge or endless one costs nothing.
    QVERIFY2(opening.elapsed() < 5000, qPrintable(QString::number(opening.elapsed())));
    QCOMPARE(f.Get<QLabel>(QStringLiteral("Label5"))->text(), callSign);
    QCOMPARE(f.window->CallSign(), callSign);

    QTest::keyClicks(f.Beacon(), SampleBeacon);
    CheckShown(f, SampleBeacon);
    QVERIFY(f.Get(QStringLiteral("Image3"))->isVisible());
    SaveAndCheck(f, SampleBeacon, callSign);
}

QTEST_MAIN(TestBadInput)
#include "tst_bad_input.moc"
