// Cost of one keystroke in the beacon box, with the repaint it causes,
// against the same typing into a bare QLineEdit of the same size. A round
// gives the box the focus in an active window, as a user clicking into it
// does (untimed; in the main window this empties the box and shows "..."),
// then types the whole sample beacon key by key, processing the events after
// each key so that its repaint is done before the next key. Rounds of the
// two take turns. Reported: the median time per key over the rounds, as
// wall time and as the CPU time of the whole process (all its threads: Qt
// hands some image drawing to a thread pool), which other load on a shared
// machine disturbs less.

#include "main_window/main_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <ctime>
#include <cstdio>

namespace {

constexpr int Rounds = 201;
const QByteArray Beacon = "C8331A007F6605010200B42DE6";

/// Counts the paint events the box receives, to make sure every key was
/// repainted and not merged into a later paint.
class PaintCounter : public QObject
{
public:
    using QObject::QObject;
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

/// Nanoseconds a key took, by the clock and by the process's CPU time.
struct KeyCost
{
    double wall;
    double cpu;
};

double ProcessCpuNanoseconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

/// One round: the beacon typed into box, each key followed by its repaint.
/// Returns the cost per key; the box is emptied afterwards, untimed.
KeyCost TypeRound(QLineEdit *box)
{
    // A focused box in the active window paints its focus frame: both boxes
    // are measured that way.
    box->window()->activateWindow();
    box->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
    if (!box->hasFocus())
        qFatal("the box did not get the focus");

    QElapsedTimer timer;
    const double cpuStart = ProcessCpuNanoseconds();
    timer.start();
    for (const char key : Beacon) {
        QTest::keyClick(box, key);
        QCoreApplication::processEvents();
    }
    const KeyCost perKey{double(timer.nsecsElapsed()) / double(Beacon.size()),
                         (ProcessCpuNanoseconds() - cpuStart) / double(Beacon.size())};
    if (box->text() != QLatin1StringView(Beacon))
        qFatal("the keys did not reach the box: it holds \"%s\"", qPrintable(box->text()));
    box->clear();
    QCoreApplication::processEvents();
    return perKey;
}

/// The offscreen platform says on every fixed-size window that it cannot
/// pass size hints on; that says nothing about what is measured.
QtMessageHandler PreviousHandler = nullptr;

void DropSizeHintNotice(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (!message.startsWith(QLatin1StringView("This plugin does not support propagateSizeHints")))
        PreviousHandler(type, context, message);
}

double Median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    PreviousHandler = qInstallMessageHandler(DropSizeHintNotice);
    QApplication app(argc, argv);

    MainWindow window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    auto *beacon = window.findChild<QLineEdit *>(QStringLiteral("Text1_0"));

    QWidget bare;
    auto *line = new QLineEdit(&bare);
    line->setGeometry(8, 8, 297, 22);
    bare.resize(320, 40);
    bare.show();
    if (!beacon || !QTest::qWaitForWindowExposed(&bare))
        return 1;

    PaintCounter windowPaints;
    PaintCounter barePaints;
    beacon->installEventFilter(&windowPaints);
    line->installEventFilter(&barePaints);

    // Warm up caches and glyphs before measuring.
    for (int i = 0; i < 5; ++i) {
        TypeRound(beacon);
        TypeRound(line);
    }
    windowPaints.count = 0;
    barePaints.count = 0;

    QList<double> windowWall, windowCpu, bareWall, bareCpu;
    for (int i = 0; i < Rounds; ++i) {
        const KeyCost window = TypeRound(beacon);
        const KeyCost bareKey = TypeRound(line);
        windowWall << window.wall;
        windowCpu << window.cpu;
        bareWall << bareKey.wall;
        bareCpu << bareKey.cpu;
    }

    const int keys = Rounds * int(Beacon.size());
    const double windowKey = Median(windowWall) / 1e6;
    const double bareKey = Median(bareWall) / 1e6;
    const double windowKeyCpu = Median(windowCpu) / 1e6;
    const double bareKeyCpu = Median(bareCpu) / 1e6;
    std::printf("keystroke with its repaint, median of %d rounds of %d keys (goal: far below 16 ms, "
                "aim 0.2 ms)\n",
                Rounds, int(Beacon.size()));
    std::printf("  wall time  main window %.3f ms/key   bare QLineEdit %.3f ms/key   ratio %.2f\n", windowKey,
                bareKey, windowKey / bareKey);
    std::printf("  CPU time   main window %.3f ms/key   bare QLineEdit %.3f ms/key   ratio %.2f\n", windowKeyCpu,
                bareKeyCpu, windowKeyCpu / bareKeyCpu);
    std::printf("  box repaints: main window %d, bare QLineEdit %d, for %d keys each (plus one each per focusing and clearing)\n",
                windowPaints.count, barePaints.count, keys);
    return 0;
}
