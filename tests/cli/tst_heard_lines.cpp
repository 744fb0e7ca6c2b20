// What --heard prints for a stretch of Morse: its start, the tone it was
// heard on and its text, and a line of carets under the characters the
// decoder doubts.

#include "cli/heard_lines.h"
#include "cw/cw_parameters.h"

#include <QtTest>

namespace {

constexpr int Rate = 8000;
constexpr double Sure = 1.0;
constexpr double Unsure = CwParameters::DoubtfulBelow - 0.01;

} // namespace

class TestHeardLines : public QObject
{
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
};

void TestHeardLines::lines_data()
{
    QTest::addColumn<long long>("startSample");
    QTest::addColumn<double>("toneHz");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<double>>("confidence");
    QTest::addColumn<bool>("withTone");
    QTest::addColumn<QString>("printed");

    QTest::newRow("all sure: one line") << 12LL * Rate + Rate / 2 << 650.0 << "CQ DE" << QList<double>(5, Sure)
                                        << true << "00:12.5   650 Hz  CQ DE\n";
    QTest::newRow("without the tone: the start and the text, marks under the text")
        << 0LL << 1000.0 << "C8331A" << QList<double>{Sure, Unsure, Sure, Sure, Unsure, Sure} << false
        << "00:00.0  C8331A\n          ^  ^\n";
    QTest::newRow("doubtful characters marked, none after the last")
        << 0LL << 1000.0 << "C8331A" << QList<double>{Sure, Unsure, Sure, Sure, Unsure, Sure}
        << true << "00:00.0  1000 Hz  C8331A\n                   ^  ^\n";
    QTest::newRow("just at the threshold is sure") << 0LL << 700.0 << "E" << QList<double>{CwParameters::DoubtfulBelow}
                                                   << true << "00:00.0   700 Hz  E\n";
    QTest::newRow("tenths cut, not rounded up to the next minute")
        << 60LL * Rate - 1 << 2999.6 << "T" << QList<double>{Unsure} << true << "00:59.9  3000 Hz  T\n                  ^\n";
    QTest::newRow("minutes go on past an hour, tone to the hertz")
        << 3725LL * Rate << 180.4 << "K" << QList<double>{Sure} << true << "62:05.0   180 Hz  K\n";
}

void TestHeardLines::lines()
{
    QFETCH(long long, startSample);
    QFETCH(double, toneHz);
    QFETCH(QString, text);
    QFETCH(QList<double>, confidence);
    QFETCH(bool, withTone);
    QFETCH(QString, printed);

    HeardStretch stretch;
    stretch.startSample = startSample;
    stretch.endSample = startSample + Rate;
    stretch.text = text;
    stretch.confidence = confidence;
    stretch.toneHz = toneHz;
    QCOMPARE(HeardLines(stretch, Rate, withTone), printed);
}

QTEST_GUILESS_MAIN(TestHeardLines)
#include "tst_heard_lines.moc"
