// tarnel-decode --csv over a file of a million random beacons against
// "wc -l" on the same file, each a process of its own reading the file as
// standard input and writing to /dev/null; the two take turns. Medians of
// wall and CPU time, and beacons a second by wall time.

#include "measured_run.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int Runs = 9;
constexpr int BeaconCount = 1000000;

bool WriteRandomBeacons(const QString &path)
{
    QRandomGenerator random(20100813);
    QByteArray text;
    text.reserve(qsizetype(BeaconCount) * 27);
    for (int i = 0; i < BeaconCount; ++i) {
        for (int j = 0; j < 26; ++j)
            text += "0123456789ABCDEF"[random.bounded(16)];
        text += '\n';
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

} // namespace

int main()
{
    const QString decoder = QStringLiteral(TARNEL_DECODE_PATH);
    const QString wc = QStandardPaths::findExecutable(QStringLiteral("wc"));
    QTemporaryDir directory;
    const QString beacons = directory.filePath(QStringLiteral("beacons.txt"));
    if (wc.isEmpty() || !directory.isValid() || !WriteRandomBeacons(beacons)) {
        std::fprintf(stderr, "bench_batch: cannot prepare the run\n");
        return 1;
    }

    QList<double> decodeWall, decodeCpu, wcWall, wcCpu;
    for (int i = 0; i < Runs; ++i) {
        const MeasuredRun decode = RunMeasured(decoder, {QStringLiteral("--csv")}, beacons);
        const MeasuredRun count = RunMeasured(wc, {QStringLiteral("-l")}, beacons);
        if (decode.ExitCode != 0 || count.ExitCode != 0) {
            std::fprintf(stderr, "bench_batch: a run failed\n");
            return 1;
        }
        decodeWall << decode.WallSeconds;
        decodeCpu << decode.CpuSeconds;
        wcWall << count.WallSeconds;
        wcCpu << count.CpuSeconds;
    }

    const double wall = Median(decodeWall);
    const double floor = Median(wcWall);
    std::printf("batch: %d random beacons, medians of %d runs (goal: at least 1,000,000 beacons/s)\n",
                BeaconCount, Runs);
    std::printf("  tarnel-decode --csv  wall %7.1f ms  cpu %7.1f ms  %9.0f beacons/s\n", wall * 1000,
                Median(decodeCpu) * 1000, BeaconCount / wall);
    std::printf("  wc -l               wall %7.1f ms  cpu %7.1f ms\n", floor * 1000, Median(wcCpu) * 1000);
    std::printf("  ratio (wall) %.1f\n", wall / floor);
    return 0;
}
