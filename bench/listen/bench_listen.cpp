// Listening at 48 kHz in real time: a generated beacon is appended to the
// window's input every 20 ms, as a sound input delivers it, for the length
// of the recording. The same pacing into a buffer nobody reads, with an
// empty window shown, is the floor. Prints the CPU share of one core of
// both, their ratio, the waterfall's paints a second and the lag of the
// frame from its last element to the box.

#include "cw_signal_generator.h"
#include "listen_window/listen_window.h"
#include "listen_window/waterfall_view.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

namespace {

constexpr int Rate = 48000;
constexpr int TickMs = 20;

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Run
{
    double cpuShare = 0;
    double seconds = 0;
};

/// Appends samples to buffer in real time for their whole length.
Run Paced(QBuffer &buffer, const std::vector<float> &samples)
{
    const QByteArray all(reinterpret_cast<const char *>(samples.data()), qsizetype(samples.size() * sizeof(float)));
    QElapsedTimer wall;
    wall.start();
    const double cpuStart = CpuSeconds();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    qsizetype written = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qsizetype due = std::min<qsizetype>(all.size(), qsizetype(wall.elapsed() * Rate / 1000) * 4);
        buffer.buffer().append(all.mid(written, due - written));
        written = due;
        if (written >= all.size())
            QCoreApplication::quit();
    });
    tick.start(TickMs);
    QCoreApplication::exec();
    Run run;
    run.seconds = wall.elapsed() / 1000.0;
    run.cpuShare = (CpuSeconds() - cpuStart) / run.seconds;
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    CwSignalSettings settings;
    settings.sampleRate = Rate;
    settings.snrDb = 6;
    settings.tailSeconds = 6;
    const std::vector<float> samples = CwSignalGenerator(settings).generate("C8331A007F6605010200B42DE6").samples;

    QAudioFormat format;
    format.setSampleRate(Rate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Float);

    Run floor;
    {
        QWidget idle;
        idle.resize(600, 520);
        idle.show();
        QBuffer unread;
        unread.open(QIODevice::ReadOnly);
        floor = Paced(unread, samples);
    }

    bool putIn = false;
    ListenHooks hooks;
    hooks.putBeacon = [&putIn](const HeardBeacon &) { return putIn = true; };
    ListenWindow window(hooks);
    window.show();
    QBuffer input;
    input.open(QIODevice::ReadOnly);
    window.listenTo(&input, format);
    const auto *waterfall = static_cast<const WaterfallView *>(window.findChild<QWidget *>(QStringLiteral("Waterfall")));
    const long long paintsBefore = waterfall->paintCount();
    const Run listening = Paced(input, samples);
    const long long paints = waterfall->paintCount() - paintsBefore;

    std::printf("audio %.1f s at %d Hz, fed every %d ms\n", listening.seconds, Rate, TickMs);
    std::printf("floor (idle window):  %.2f%% of one core\n", floor.cpuShare * 100);
    std::printf("listening:            %.2f%% of one core (%.2f times the floor)\n", listening.cpuShare * 100,
                listening.cpuShare / std::max(floor.cpuShare, 1e-6));
    std::printf("waterfall:            %.1f paints a second\n", paints / listening.seconds);
    if (putIn)
        std::printf("frame lag:            %.2f s from its last element to the box\n", window.lastFrameLagSeconds());
    else
        std::printf("frame lag:            no frame was heard\n");
    return putIn ? 0 : 1;
}
