// Opening the History window on 100,000 frames, with its plot of two values
// drawn (goal: at most 1 s), against its floor measured in the same run: a
// plain window holding an empty chart view, shown and painted. The two kinds
// take turns; both count from construction to the end of the chart's first
// paint. Medians of wall time and their ratio; resident memory after the
// window opened on the 100,000 frames and on 1,000, to show that memory
// follows what is shown.
//
// Run headless (QT_QPA_PLATFORM=offscreen, as scripts/bench does).
// "--write-week PATH" writes a week of generated frames to the store PATH
// instead (the README's picture of the window).

#include "measured_run.h"
#include "timed_step.h"

#include "history_window/history_plot.h"
#include "history_window/history_window.h"

#include "history/history_store.h"
#include "history/history_table_model.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

constexpr int Runs = 7;
constexpr int FrameCount = 100000;
constexpr int SmallCount = 1000;
/// A window that never paints must not hang the benchmark.
constexpr qint64 PaintTimeoutMs = 30000;

/// Two hexadecimal digits of a raw byte.
QString Hex(int raw)
{
    return QStringLiteral("%1").arg(qBound(0, raw, 255), 2, 16, QLatin1Char('0')).toUpper();
}

/// A beacon as the satellite might send it at time: the battery and its
/// temperature follow the day, the panels the 97-minute orbit, and the
/// power mode drops to power safe one day and to emergency for a while.
QString BeaconAt(const QDateTime &time, QRandomGenerator &random)
{
    constexpr double Pi = 3.14159265358979;
    const double hours = double(time.toSecsSinceEpoch()) / 3600;
    const double dayPhase = std::sin(2 * Pi * hours / 24);
    const double sun = std::max(0.0, std::sin(2 * Pi * hours * 60 / 97));
    const int day = int(hours / 24) % 7;
    const int hour = int(hours) % 24;
    const auto noise = [&random](int spread) { return int(random.bounded(2 * spread + 1)) - spread; };

    const int battery = 200 + int(8 * dayPhase) + noise(2) - (day == 3 ? 12 : 0);
    const int temperature = 12 + int(8 * std::sin(2 * Pi * (hours - 3) / 24)) + noise(1);
    char mode = sun > 0.2 && battery < 198 ? '3' : '0';
    if (day == 3 && hour >= 6 && hour < 20)
        mode = '1';
    if (day == 5 && hour >= 10 && hour < 13)
        mode = '2';
    QString beacon = Hex(150 + int(70 * sun) + noise(3));
    for (const double offset : {0.0, 0.4, 0.8, 1.2, 1.6})
        beacon += Hex(20 + int(120 * std::max(0.0, std::sin(2 * Pi * (hours * 60 / 97 + offset)))) + noise(2));
    beacon += Hex(day) + QLatin1Char(mode) + QLatin1Char(temperature < 6 ? '1' : '0');
    beacon += Hex(day >= 3 ? 1 : 0) + Hex(day >= 5 ? 1 : 0);
    beacon += Hex(battery) + Hex(90 + int(40 * sun) + noise(4)) + Hex(temperature & 0xFF);
    return beacon;
}

/// Writes a store of frames at the given times, in one transaction.
bool WriteStore(const QString &path, const QList<QDateTime> &times)
{
    HistoryStore store;
    if (!store.open(path).Ok() || !store.beginWrite().Ok())
        return false;
    QRandomGenerator random(20100813);
    for (const QDateTime &time : times) {
        if (!store.insert({time, BeaconAt(time, random), QStringLiteral("K1ABC"), FrameSource::Imported, {}, {}}).Added)
            return false;
    }
    return store.commitWrite().Ok();
}

const QDateTime Start(QDate(2010, 8, 13), QTime(0, 0), Qt::UTC);

/// One frame a minute from the start.
QList<QDateTime> EveryMinute(int count)
{
    QList<QDateTime> times;
    for (int i = 0; i < count; ++i)
        times << Start.addSecs(60 * qint64(i));
    return times;
}

/// A week as one station hears it: four passes a day, each a little later
/// than the day before, with a frame a minute for ten minutes.
QList<QDateTime> WeekOfPasses()
{
    constexpr int PassMinutes[] = {2 * 60 + 10, 8 * 60 + 40, 14 * 60 + 20, 20 * 60 + 50};
    QList<QDateTime> times;
    for (int day = 0; day < 7; ++day) {
        for (const int pass : PassMinutes) {
            for (int minute = 0; minute < 10; ++minute)
                times << Start.addSecs(60 * qint64(day * 24 * 60 + pass + day * 25 + minute));
        }
    }
    return times;
}

/// Notes the first paint of the watched widget.
class PaintSeen : public QObject
{
public:
    bool seen = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            seen = true;
        return QObject::eventFilter(watched, event);
    }
};

/// Shows window and returns once painted watched has been painted.
bool ShowUntilPainted(QWidget &window, QWidget *painted)
{
    PaintSeen paint;
    painted->installEventFilter(&paint);
    window.show();
    QElapsedTimer timer;
    timer.start();
    while (!paint.seen && timer.elapsed() < PaintTimeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    painted->removeEventFilter(&paint);
    return paint.seen;
}

double Seconds(const std::function<bool()> &step)
{
    return ::Seconds("bench_history_window", step);
}

double ResidentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? double(fields[1].toLongLong()) * double(sysconf(_SC_PAGESIZE)) / (1024 * 1024) : 0;
}

/// Opens the History window on store and closes it again.
bool OpenHistory(HistoryStore &store, double *residentMiB = nullptr)
{
    HistoryWindow window(store, {});
    const bool painted = ShowUntilPainted(window, window.plot().viewport());
    if (residentMiB)
        *residentMiB = ResidentMiB();
    return painted && window.model().totalRows() > 0;
}

bool OpenEmptyChart()
{
    QWidget window;
    window.resize(1040, 680);
    auto *layout = new QVBoxLayout(&window);
    auto *view = new QChartView(new QChart, &window);
    layout->addWidget(view);
    return ShowUntilPainted(window, view->viewport());
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 3 && qstrcmp(argv[1], "--write-week") == 0) {
        // The store behind the README's picture of the window.
        QCoreApplication app(argc, argv);
        return WriteStore(QString::fromLocal8Bit(argv[2]), WeekOfPasses()) ? 0 : 1;
    }
    QApplication app(argc, argv);

    QTemporaryDir directory;
    const QString bigPath = directory.filePath(QStringLiteral("big.sqlite"));
    const QString smallPath = directory.filePath(QStringLiteral("small.sqlite"));
    if (!directory.isValid() || !WriteStore(bigPath, EveryMinute(FrameCount))
        || !WriteStore(smallPath, EveryMinute(SmallCount))) {
        std::fprintf(stderr, "bench_history_window: cannot prepare the stores\n");
        return 1;
    }
    HistoryStore big;
    HistoryStore small;
    if (!big.open(bigPath).Ok() || !small.open(smallPath).Ok())
        return 1;

    // One opening of each first: fonts, style and the chart's first use are
    // paid once per process, not per window.
    Seconds([&] { return OpenEmptyChart() && OpenHistory(small); });

    QList<double> window, floor;
    for (int run = 0; run < Runs; ++run) {
        floor << Seconds(OpenEmptyChart);
        window << Seconds([&] { return OpenHistory(big); });
    }
    double smallMiB = 0;
    double bigMiB = 0;
    Seconds([&] { return OpenHistory(small, &smallMiB); });
    Seconds([&] { return OpenHistory(big, &bigMiB); });

    const double w = Median(window);
    const double f = Median(floor);
    std::printf("History window: %d frames, plot of two values, medians of %d runs\n", FrameCount, Runs);
    std::printf("  open and paint (goal <= 1000 ms)   %8.1f ms   empty chart view window %8.1f ms   ratio %6.1f\n",
                w * 1000, f * 1000, w / f);
    std::printf("  resident memory with the window open: %d frames %.1f MiB, %d frames %.1f MiB\n", FrameCount,
                bigMiB, SmallCount, smallMiB);
    return 0;
}
