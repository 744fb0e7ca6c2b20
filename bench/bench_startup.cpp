// Start-up cost of the main window against an empty QMainWindow of the same
// size: each is started as a process of its own, shown, and ended right
// after its first paint has been processed. Wall time and peak memory are
// medians over several runs, the kinds taking turns so that all see the same
// load on a shared machine.
//
// A third kind, the empty QMainWindow with one label of text, shows what
// any window that draws text pays on top of the empty one: the first text
// loads the system's font configuration.
//
// Run without arguments (scripts/bench does). "--show main", "--show empty"
// or "--show label" is one measured child run.

#include "main_window/main_window.h"
#include "measured_run.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

constexpr int Runs = 15;

/// Ends the event loop once the first paint of the watched window has gone
/// through: the quit is queued, so it runs after the whole repaint and flush.
class FirstPaintQuit : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};

/// The offscreen platform says on every fixed-size window that it cannot
/// pass size hints on; that says nothing about what is measured.
QtMessageHandler PreviousHandler = nullptr;

void DropSizeHintNotice(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (!message.startsWith(QLatin1StringView("This plugin does not support propagateSizeHints")))
        PreviousHandler(type, context, message);
}

enum class Kind { Main, Empty, Label };

const QString KindNames[] = {QStringLiteral("main"), QStringLiteral("empty"), QStringLiteral("label")};

int Show(int argc, char *argv[], Kind kind)
{
    PreviousHandler = qInstallMessageHandler(DropSizeHintNotice);
    QApplication app(argc, argv);
    std::unique_ptr<QMainWindow> window;
    if (kind == Kind::Main) {
        window = std::make_unique<MainWindow>();
        window->adjustSize();
    } else {
        window = std::make_unique<QMainWindow>();
        window->resize(MainWindow::ClientWidth, MainWindow::ClientHeight);
        if (kind == Kind::Label)
            window->setCentralWidget(new QLabel(QStringLiteral("TARNEL")));
    }
    FirstPaintQuit quit;
    window->installEventFilter(&quit);
    // A window that never paints must not hang the benchmark.
    QTimer::singleShot(30000, &app, [] { QCoreApplication::exit(3); });
    window->show();
    return app.exec();
}

struct Series
{
    QList<double> wall;
    QList<double> memory;
};

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    if (argc == 3 && qstrcmp(argv[1], "--show") == 0) {
        const QString name = QString::fromLocal8Bit(argv[2]);
        const auto kind = name == KindNames[0] ? Kind::Main : name == KindNames[1] ? Kind::Empty : Kind::Label;
        return Show(argc, argv, kind);
    }

    // Children otherwise each warn about the missing runtime directory.
    QTemporaryDir runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtime.isValid())
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));

    const QString self = QString::fromLocal8Bit(argv[0]);
    Series series[3];
    for (int i = 0; i < Runs; ++i) {
        for (int kind = 0; kind < 3; ++kind) {
            const MeasuredRun run = RunMeasured(self, {QStringLiteral("--show"), KindNames[kind]});
            if (run.ExitCode != 0) {
                std::fprintf(stderr, "bench_startup: a child run failed (exit %d)\n", run.ExitCode);
                return 1;
            }
            series[kind].wall << run.WallSeconds * 1000;
            series[kind].memory << double(run.PeakKilobytes) / 1024;
        }
    }

    const double wall[3] = {Median(series[0].wall), Median(series[1].wall), Median(series[2].wall)};
    const double memory[3] = {Median(series[0].memory), Median(series[1].memory), Median(series[2].memory)};
    std::printf("start-up to first paint, medians of %d runs each (goal: main window at most 1.20 x empty)\n", Runs);
    std::printf("  wall time    main window %6.1f ms   empty QMainWindow %6.1f ms   ratio %.2f"
                "   (with one label %6.1f ms, main window / that %.2f)\n",
                wall[0], wall[1], wall[0] / wall[1], wall[2], wall[0] / wall[2]);
    std::printf("  peak memory  main window %6.1f MiB  empty QMainWindow %6.1f MiB  ratio %.2f"
                "   (with one label %6.1f MiB, main window / that %.2f)\n",
                memory[0], memory[1], memory[0] / memory[1], memory[2], memory[0] / memory[2]);
    return 0;
}
