#include "common/window_fixture.h"

#include "url_recorder.h"

#include "decoder/decode_beacon.h"
#include "records/file_size_limit.h"
#include "records/report_file.h"
#include "records/report_of_frame.h"

#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <optional>
#include <sys/file.h>
#include <unistd.h>

namespace {

/// Every entry below root with what it holds: a file's bytes, a link's
/// target, "<dir>" for a folder. Two equal snapshots mean nothing changed.
QMap<QString, QByteArray> Snapshot(const QString &root)
{
    QMap<QString, QByteArray> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString name = QDir(root).relativeFilePath(info.filePath());
        if (info.isSymLink())
            entries[name] = "-> " + info.symLinkTarget().toUtf8();
        else if (info.isDir())
            entries[name] = "<dir>";
        else
            entries[name] = ReadAll(info.filePath());
    }
    return entries;
}

/// What stands in the way of a save, removed before the retry.
/// The window's part of a failed save: refusals, one failure of the file
/// system, a file size limit and a held lock. Every other cause is covered
/// where the report is appended; the window only shows its message.
enum class Obstacle {
    None,
    DirectoryWhereTheFileGoes,
    WriteStopsHalfWay,
    LockHeldElsewhere,
};

QMessageBox *SaveFailedMessage(const WindowFixture &f)
{
    return f.window->findChild<QMessageBox *>(QStringLiteral("SaveFailedMessage"));
}

} // namespace

Q_DECLARE_METATYPE(Obstacle)

class TestWindowRecords : public QObject
{
    Q_OBJECT

private slots:
    void loadFillsClockFieldsAndCallSign();
    void callSignShowsAsPlainText_data();
    void callSignShowsAsPlainText();
    void unreadableCallSignFileStillOpens();
    void updateTimeOverwritesBothFields();
    void saveAppendsAndOpensTheReport();
    void saveWithoutOpenerSaysWhere();
    void failedSaveKeepsEverything_data();
    void failedSaveKeepsEverything();
    void saveGivesTheCommandLinesReport_data();
    void saveGivesTheCommandLinesReport();
};

void TestWindowRecords::loadFillsClockFieldsAndCallSign()
{
    InFolder here;
    here.WriteCallSignFile("  DL1XYZ,Berlin\r\nsecond line\r\n");
    const QDateTime before = QDateTime::currentDateTimeUtc();
    WindowFixture f;
    const QDateTime after = QDateTime::currentDateTimeUtc();

    const QString date = f.Get<QLineEdit>(QStringLiteral("Text3_0"))->text();
    const QString time = f.Get<QLineEdit>(QStringLiteral("Text3_1"))->text();
    QVERIFY(date == before.toString(u"yyyy-MM-dd") || date == after.toString(u"yyyy-MM-dd"));
    QVERIFY2(time == before.toString(u"HH:mm") || time == after.toString(u"HH:mm"), qPrintable(time));
    QCOMPARE(f.Get<QLabel>(QStringLiteral("Label5"))->text(), QStringLiteral("DL1XYZ"));
    QCOMPARE(f.window->CallSign(), QStringLiteral("DL1XYZ"));
}

void TestWindowRecords::callSignShowsAsPlainText_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("shown");
    QTest::newRow("markup") << QByteArray("<b>K1ABC</b>\n") << "<b>K1ABC</b>";
    QTest::newRow("image tag kept whole by quotes")
        << QByteArray("\"<img src=\"http://host/x.png\">\"") << "<img src=";
}

void TestWindowRecords::callSignShowsAsPlainText()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, shown);
    InFolder here;
    here.WriteCallSignFile(file);
    WindowFixture f;
    auto *label = f.Get<QLabel>(QStringLiteral("Label5"));
    QCOMPARE(label->text(), shown);
    QCOMPARE(label->textFormat(), Qt::PlainText);
}

void TestWindowRecords::unreadableCallSignFileStillOpens()
{
    InFolder here;
    QVERIFY(QDir(here.folder.path()).mkdir(QStringLiteral("mycall.txt")));
    WindowFixture f;
    QVERIFY(f.Get<QLabel>(QStringLiteral("Label5"))->text().isEmpty());
    QTest::keyClicks(f.Beacon(), SampleBeacon);
    QVERIFY(f.Get(QStringLiteral("Image3"))->isVisible());
}

void TestWindowRecords::updateTimeOverwritesBothFields()
{
    InFolder here;
    WindowFixture f;
    auto *date = f.Get<QLineEdit>(QStringLiteral("Text3_0"));
    auto *time = f.Get<QLineEdit>(QStringLiteral("Text3_1"));
    time->setText(QStringLiteral("1405 typed by hand"));
    date->setText(QStringLiteral("1999-01-01"));
    QTest::mouseClick(f.Get(QStringLiteral("Command1")), Qt::LeftButton);
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$")).match(date->text()).hasMatch());
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{2}:\\d{2}$")).match(time->text()).hasMatch());
    QVERIFY(date->text() != QStringLiteral("1999-01-01"));
}

void TestWindowRecords::saveAppendsAndOpensTheReport()
{
    InFolder here;
    here.WriteCallSignFile("DL1XYZ\n");
    QTemporaryDir reports;
    UrlRecorder launches;
    WindowFixture f;
    f.window->setReportDirectory(reports.path());
    QTest::keyClicks(f.Beacon(), SampleBeacon.toLower());
    f.Get<QLineEdit>(QStringLiteral("Text3_0"))->setText(QStringLiteral("2010-08-13"));
    f.Get<QLineEdit>(QStringLiteral("Text3_1"))->setText(QStringLiteral("21:38"));

    auto *save = f.Get<QPushButton>(QStringLiteral("Print"));
    QTest::mouseClick(save, Qt::LeftButton);
    QTest::mouseClick(save, Qt::LeftButton);

    const QString path = reports.filePath(QStringLiteral("tarnel_13201-0_2138.txt"));
    QCOMPARE(f.window->ReportPath(), path);
    QCOMPARE(f.Get<QLabel>(QStringLiteral("Label9"))->text(), QStringLiteral("File saved to: ") + path);
    QCOMPARE(launches.urls, (QList<QUrl>{QUrl::fromLocalFile(path), QUrl::fromLocalFile(path)}));

    const QByteArray bytes = ReadAll(path);
    QCOMPARE(bytes.count("\r\n"), 36);
    const QList<QByteArray> lines = bytes.split('\n');
    QCOMPARE(lines[0], QByteArray("2010-08-13 21:38 UTC C8331A007F6605010200B42DE6 DL1XYZ\r"));
    QCOMPARE(lines[18], lines[0]);
    QCOMPARE(lines[4], QByteArray("Solar Panel 2 Cur (+Y)      640.00 mA\r"));
    QCOMPARE(lines[15], QByteArray("Battery Temperature     -26 \xC2\xB0" "C\r"));
    // The beacon stays in the box after saving.
    QCOMPARE(f.Beacon()->text(), SampleBeacon.toLower());
}

void TestWindowRecords::saveWithoutOpenerSaysWhere()
{
    InFolder here;
    QTemporaryDir reports;
    // No program to open files: none on the path, and no desktop session.
    QTemporaryDir emptyPath;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(emptyPath.path()));
    const auto restore = qScopeGuard([&] { qputenv("PATH", path); });
    WindowFixture f;
    f.window->setReportDirectory(reports.path());
    QTest::keyClicks(f.Beacon(), SampleBeacon);
    f.Get<QLineEdit>(QStringLiteral("Text3_0"))->setText(QStringLiteral("2010-08-13"));
    f.Get<QLineEdit>(QStringLiteral("Text3_1"))->setText(QStringLiteral("21:38"));
    QTest::mouseClick(f.Get(QStringLiteral("Print")), Qt::LeftButton);

    const QString report = reports.filePath(QStringLiteral("tarnel_13201-0_2138.txt"));
    QVERIFY(QFileInfo(report).isFile());
    auto *message = f.window->findChild<QMessageBox *>(QStringLiteral("ReportSavedMessage"));
    QVERIFY(message);
    QVERIFY(message->isVisible());
    QCOMPARE(message->textFormat(), Qt::PlainText);
    QVERIFY2(message->text().contains(u'"' + QDir::toNativeSeparators(report) + u'"'), qPrintable(message->text()));
    // Not a failure: nothing else changes.
    QVERIFY(!SaveFailedMessage(f));
    QCOMPARE(f.Beacon()->text(), SampleBeacon);
    message->close();
}

void TestWindowRecords::failedSaveKeepsEverything_data()
{
    QTest::addColumn<Obstacle>("obstacle");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("reason");

    QTest::newRow("a directory where the file goes")
        << Obstacle::DirectoryWhereTheFileGoes << "21:38" << "Is a directory";
    QTest::newRow("a file size limit part way")
        << Obstacle::WriteStopsHalfWay << "21:38" << "the file is too large";
    QTest::newRow("another program holding the file")
        << Obstacle::LockHeldElsewhere << "21:38" << "the report file is in use by another program";
    QTest::newRow("a slash in the hour") << Obstacle::None << "2/:38" << "character 2 of the time \"2/:38\" is \"/\"";
    QTest::newRow("an escape in the minutes")
        << Obstacle::None << "21:3\x1B" << "character 5 of the time \"21:3 \" is U+001B, a control character";
}

void TestWindowRecords::failedSaveKeepsEverything()
{
    QFETCH(Obstacle, obstacle);
    QFETCH(QString, time);
    QFETCH(QString, reason);
    InFolder here;
    QTemporaryDir root;
    UrlRecorder launches;
    WindowFixture f;

    // Reports go to root/app, which already holds an earlier report under the
    // name the retry uses.
    const QString app = root.filePath(QStringLiteral("app"));
    const QString reportFile = app + QStringLiteral("/tarnel_13201-0_2138.txt");
    const QByteArray earlier = "2010-08-13 21:37 UTC C8 DL1XYZ\r\nan earlier report\r\n\r\n";
    QVERIFY(QDir().mkdir(app));
    QVERIFY(WriteAll(reportFile, earlier));
    const QString directory = app;
    const QString failingPath = reportFile;
    std::optional<FileSizeLimit> limit;
    int lockHolder = -1;

    switch (obstacle) {
    case Obstacle::None:
        break;
    case Obstacle::DirectoryWhereTheFileGoes:
        QVERIFY(QFile::remove(reportFile));
        QVERIFY(QDir().mkdir(reportFile));
        break;
    case Obstacle::WriteStopsHalfWay:
        // A file size limit lets a write go only part of the way: the kernel
        // writes up to the limit and reports the short count.
        limit.emplace(earlier.size() + 300);
        break;
    case Obstacle::LockHeldElsewhere:
        lockHolder = ::open(QFile::encodeName(reportFile).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(lockHolder >= 0);
        QCOMPARE(::flock(lockHolder, LOCK_EX), 0);
        break;
    }
    f.window->setReportDirectory(directory);
    QTest::keyClicks(f.Beacon(), SampleBeacon);
    f.Get<QLineEdit>(QStringLiteral("Text3_0"))->setText(QStringLiteral("2010-08-13"));
    auto *timeField = f.Get<QLineEdit>(QStringLiteral("Text3_1"));
    timeField->setText(time);
    const QStringList shown = f.Values();
    const QMap<QString, QByteArray> before = Snapshot(root.path());

    QTest::mouseClick(f.Get(QStringLiteral("Print")), Qt::LeftButton);
    limit.reset();
    if (lockHolder >= 0)
        ::close(lockHolder);
    QMessageBox *message = SaveFailedMessage(f);
    QVERIFY(message);
    QVERIFY(message->isVisible());
    QCOMPARE(message->textFormat(), Qt::PlainText);
    QVERIFY2(message->text().contains(reason), qPrintable(message->text()));
    if (obstacle != Obstacle::None)
        QVERIFY2(message->text().contains(u'"' + failingPath + u'"'), qPrintable(message->text()));
    QCOMPARE(f.Beacon()->text(), SampleBeacon);
    QCOMPARE(f.Values(), shown);
    QCOMPARE(timeField->text(), time);
    QVERIFY(f.Get<QLabel>(QStringLiteral("Label9"))->text().isEmpty());
    QVERIFY(launches.urls.isEmpty());
    // Not a byte changed anywhere, also not outside the report directory.
    QCOMPARE(Snapshot(root.path()), before);
    message->close();

    // Once the cause is gone the next save works and appends to the earlier report.
    switch (obstacle) {
    case Obstacle::None:
        timeField->setText(QStringLiteral("21:38"));
        break;
    case Obstacle::DirectoryWhereTheFileGoes:
        QVERIFY(QDir().rmdir(reportFile));
        QVERIFY(WriteAll(reportFile, earlier));
        break;
    case Obstacle::WriteStopsHalfWay:
    case Obstacle::LockHeldElsewhere:
        break;
    }
    QTest::mouseClick(f.Get(QStringLiteral("Print")), Qt::LeftButton);
    QVERIFY(!SaveFailedMessage(f) || !SaveFailedMessage(f)->isVisible());
    QCOMPARE(launches.urls, QList<QUrl>{QUrl::fromLocalFile(reportFile)});
    const QByteArray after = ReadAll(reportFile);
    QVERIFY(after.startsWith(earlier));
    const QList<QByteArray> added = after.mid(earlier.size()).split('\n');
    QCOMPARE(added.size(), 19);
    QCOMPARE(added.at(0), QByteArray("2010-08-13 21:38 UTC ") + SampleBeacon.toLatin1() + " \r");
}

void TestWindowRecords::saveGivesTheCommandLinesReport_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("commandLineBeacon");

    // What tarnel-decode --time "21:38 SSB/CW" saves: only characters 1-2
    // and 4-5 of the time name the file.
    QTest::newRow("text after the minutes") << SampleBeacon << "21:38 SSB/CW" << SampleBeacon;
    // The box cuts a paste at 26 UTF-16 units, between the halves of the
    // emoji; the command line drops the whole character.
    QTest::newRow("an emoji cut at the 26th unit")
        << QString(25, u'A') + QString::fromUtf8("\xF0\x9F\x98\x80") << "21:38" << QString(25, u'A');
}

void TestWindowRecords::saveGivesTheCommandLinesReport()
{
    QFETCH(QString, pasted);
    QFETCH(QString, time);
    QFETCH(QString, commandLineBeacon);
    InFolder here;
    QTemporaryDir reports;
    UrlRecorder launches;
    WindowFixture f;
    f.window->setReportDirectory(reports.path());
    f.Beacon()->setFocus();
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keyClick(f.Beacon(), Qt::Key_V, Qt::ControlModifier);
    f.Get<QLineEdit>(QStringLiteral("Text3_0"))->setText(QStringLiteral("2010-08-13"));
    f.Get<QLineEdit>(QStringLiteral("Text3_1"))->setText(time);
    QTest::mouseClick(f.Get(QStringLiteral("Print")), Qt::LeftButton);

    const QString path = reports.filePath(QStringLiteral("tarnel_13201-0_2138.txt"));
    QCOMPARE(f.window->ReportPath(), path);
    const ReportContent commandLine = ReportOfFrame(QStringLiteral("2010-08-13"), time, commandLineBeacon,
                                                    QString(), DecodeBeacon(commandLineBeacon));
    QCOMPARE(ReadAll(path), BuildReport(commandLine));
}

QTEST_MAIN(TestWindowRecords)
#include "tst_window_records.moc"
