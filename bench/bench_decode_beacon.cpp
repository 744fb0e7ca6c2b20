/*
 * Google Benchmark timings of DecodeBeacon: one fixed sample beacon with a fixed English locale,
 * 1024 seeded random hex beacons taken in turn, and the same sample through the one-argument form,
 * so the cost of the locale lookup shows as the difference from DecodeSample.
 */
#include "decoder/decode_beacon.h"

#include <QLocale>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Built once, outside every timed loop, so the two-argument runs pay nothing to construct a
// locale.
const QLocale English(QLocale::English, QLocale::UnitedStates);

void DecodeSample(benchmark::State &state)
{
    const QString beacon = QStringLiteral("C8331A007F6605010200B42DE6");
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeBeacon(beacon, English));
}
BENCHMARK(DecodeSample);

/// Random upper-case hex beacons, as copied from the air in bulk.
void DecodeRandom(benchmark::State &state)
{
    // A fixed seed gives every run the same 1024 beacons.
    QRandomGenerator random(42);
    std::vector<QString> beacons(1024);
    for (QString &beacon : beacons) {
        for (int i = 0; i < 26; ++i)
            beacon += QChar(u"0123456789ABCDEF"[random.bounded(16)]);
    }
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(DecodeBeacon(beacons[next], English));
        // Cycling through the set keeps one input's branches from deciding the figure.
        next = (next + 1) % beacons.size();
    }
}
BENCHMARK(DecodeRandom);

/// The one-argument form looks the user's locale up on every call.
void DecodeSampleDefaultLocale(benchmark::State &state)
{
    const QString beacon = QStringLiteral("C8331A007F6605010200B42DE6");
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeBeacon(beacon));
}
BENCHMARK(DecodeSampleDefaultLocale);

} // namespace

BENCHMARK_MAIN();
