#include "window_fixture.h"

#include "url_recorder.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// Runs the test from a fresh folder, so mycall.txt is looked up there.
struct InFolder
{
    QTemporaryDir folder;
    QString previous = QDir::currentPath();
    InFolder() { QDir::setCurrent(folder.path()); }
    ~InFolder() { QDir::setCurrent(previous); }

    void WriteCallSignFile(const QByteArray &bytes) const
    {
        QFile file(folder.filePath(QStringLiteral("mycall.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

QMessageBox *SaveFailedMessage(const WindowFixture &f)
{
    return f.window->findChild<QMessageBox *>(QStringLiteral("SaveFailedMessage"));
}

} // namespace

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
    void failedSaveKeepsEverything_data();
    void failedSaveKeepsEverything();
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
    f.window->SetReportDirectory(reports.path());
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

void TestWindowRecords::failedSaveKeepsEverything_data()
{
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("obstacle"); // what stands in the way, removed before the retry
    QTest::addColumn<QString>("reason");
    QTest::newRow("a directory where the file goes")
        << "21:38" << "tarnel_13201-0_2138.txt" << "Is a directory";
    QTest::newRow("a slash in the time") << "21/38" << "" << "/";
    QTest::newRow("a backslash in the time") << "2\\:38" << "" << "\\";
}

void TestWindowRecords::failedSaveKeepsEverything()
{
    QFETCH(QString, time);
    QFETCH(QString, obstacle);
    QFETCH(QString, reason);
    InFolder here;
    QTemporaryDir reports;
    UrlRecorder launches;
    WindowFixture f;
    f.window->SetReportDirectory(reports.path());
    if (!obstacle.isEmpty())
        QVERIFY(QDir(reports.path()).mkdir(obstacle));

    QTest::keyClicks(f.Beacon(), SampleBeacon);
    f.Get<QLineEdit>(QStringLiteral("Text3_0"))->setText(QStringLiteral("2010-08-13"));
    auto *timeField = f.Get<QLineEdit>(QStringLiteral("Text3_1"));
    timeField->setText(time);
    const QStringList shown = f.Values();

    QTest::mouseClick(f.Get(QStringLiteral("Print")), Qt::LeftButton);
    QMessageBox *message = SaveFailedMessage(f);
    QVERIFY(message);
    QVERIFY(message->isVisible());
    QCOMPARE(message->textFormat(), Qt::PlainText);
    QVERIFY2(message->text().contains(reason), qPrintable(message->text()));
    if (!obstacle.isEmpty())
        QVERIFY2(message->text().contains(obstacle), qPrintable(message->text()));
    QCOMPARE(f.Beacon()->text(), SampleBeacon);
    QCOMPARE(f.Values(), shown);
    QVERIFY(f.Get<QLabel>(QStringLiteral("Label9"))->text().isEmpty());
    QVERIFY(launches.urls.isEmpty());
    // Nothing was written anywhere, also not outside the reports folder.
    const QStringList written = QDir(reports.path()).entryList(QDir::Files | QDir::NoDotAndDotDot);
    QVERIFY2(written.isEmpty(), qPrintable(written.join(u',')));
    message->close();

    // Once the cause is gone the next save works.
    if (!obstacle.isEmpty())
        QVERIFY(QDir(reports.path()).rmdir(obstacle));
    timeField->setText(QStringLiteral("21:38"));
    QTest::mouseClick(f.Get(QStringLiteral("Print")), Qt::LeftButton);
    QCOMPARE(launches.urls.size(), 1);
    QCOMPARE(ReadAll(f.window->ReportPath()).count("\r\n"), 18);
}

QTEST_MAIN(TestWindowRecords)
#include "tst_window_records.moc"
