// tarnel-decoder's help and version are text: printed where there is no
// display at all (a terminal over ssh, a build machine), where making the
// window's application object would end the program with a core dump.

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

class TestTextWithoutDisplay : public QObject
{
    Q_OBJECT

private slots:
    void printedWithoutDisplay_data();
    void printedWithoutDisplay();
};

void TestTextWithoutDisplay::printedWithoutDisplay_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("pattern");
    QTest::newRow("--help") << "--help" << "^Usage: \\S*tarnel-decoder \\[options\\]\\n.*--audio <FILE>";
    QTest::newRow("-h") << "-h" << "^Usage: ";
    QTest::newRow("--version") << "--version" << "^tarnel-decoder \\d+\\.\\d+";
}

void TestTextWithoutDisplay::printedWithoutDisplay()
{
    QFETCH(QString, option);
    QFETCH(QString, pattern);

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // No display of any kind, and no platform plugin chosen for it.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TARNEL_DECODER), {option});
    QVERIFY2(program.waitForFinished(30000), "did not end");
    const QByteArray err = program.readAllStandardError();
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == 0, err.constData());
    const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
    QVERIFY2(QRegularExpression(pattern, QRegularExpression::DotMatchesEverythingOption).match(out).hasMatch(),
             qPrintable(out));
}

QTEST_GUILESS_MAIN(TestTextWithoutDisplay)
#include "tst_text_without_display.moc"
