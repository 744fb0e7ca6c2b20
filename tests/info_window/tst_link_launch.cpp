#include "info_window/link_launch.h"
#include "url_recorder.h"

#include <QtTest>

class TestLinkLaunch : public QObject
{
    Q_OBJECT

private slots:
    void openLinkHandsOverTheTrimmedLink_data();
    void openLinkHandsOverTheTrimmedLink();
    void sendMailKeepsTheAddressUnchanged_data();
    void sendMailKeepsTheAddressUnchanged();
};

void TestLinkLaunch::openLinkHandsOverTheTrimmedLink_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QByteArray>("launched");

    QTest::newRow("link without blanks goes out as it is")
        << "https://example.org/tarnel-1/" << QByteArray("https://example.org/tarnel-1/");
    QTest::newRow("blanks on both sides are removed")
        << "   https://example.org/tarnel-1/  " << QByteArray("https://example.org/tarnel-1/");
    QTest::newRow("a blank inside the link stays")
        << " http://example.org/a b " << QByteArray("http://example.org/a%20b");
    QTest::newRow("a mailto link is opened like any other")
        << " mailto:op@example.org" << QByteArray("mailto:op@example.org");
}

void TestLinkLaunch::openLinkHandsOverTheTrimmedLink()
{
    QFETCH(QString, link);
    QFETCH(QByteArray, launched);

    UrlRecorder recorder;
    OpenLink(link);

    QCOMPARE(recorder.urls.size(), 1);
    QCOMPARE(recorder.urls.first().toEncoded(), launched);
}

void TestLinkLaunch::sendMailKeepsTheAddressUnchanged_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QByteArray>("launched");

    QTest::newRow("plain address")
        << "tarnel-1@example.org" << QByteArray("mailto:tarnel-1@example.org");
    QTest::newRow("a blank inside is passed on")
        << "a b@example.org" << QByteArray("mailto:a%20b@example.org");
    QTest::newRow("blanks at the ends are not removed")
        << " op@example.org  " << QByteArray("mailto:%20op@example.org%20%20");
}

void TestLinkLaunch::sendMailKeepsTheAddressUnchanged()
{
    QFETCH(QString, address);
    QFETCH(QByteArray, launched);

    UrlRecorder recorder;
    SendMail(address);

    QCOMPARE(recorder.urls.size(), 1);
    const QUrl url = recorder.urls.first();
    QCOMPARE(url.scheme(), QStringLiteral("mailto"));
    QCOMPARE(url.path(), address);
    QCOMPARE(url.toEncoded(), launched);
}

QTEST_MAIN(TestLinkLaunch)
#include "tst_link_launch.moc"
