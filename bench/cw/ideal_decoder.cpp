/*
 * Scores each keying unit of the generated audio as a key-down log-likelihood ratio by correlating
 * its samples with the generator's phase and gain, then runs the frame search pinned to start 0
 * and end unitCount.
 */
#include "ideal_decoder.h"

#include "cw/key_likelihood.h"

#include <cmath>
#include <complex>
#include <vector>

FrameReading IdealDecoder::decode(const GeneratedSignal &signal, const CwSignalGenerator &generator, long long firstUnit,
                                  long long unitCount)
{
    const double perUnit = signal.samplesPerUnit;
    // A sum over perUnit samples carries perUnit times the per-sample noise variance.
    const double noise = perUnit * generator.noiseVariance();
    // llr[j] belongs to the unit that ends at j; index 0 ends before the frame.
    std::vector<float> llr(std::size_t(unitCount + 1), 0.0f);
    for (long long k = 0; k < unitCount; ++k) {
        const long long from = signal.textStart + std::llround(double(firstUnit + k) * perUnit);
        const long long to = signal.textStart + std::llround(double(firstUnit + k + 1) * perUnit);
        std::complex<double> y = 0;
        for (long long n = from; n < to && n < static_cast<long long>(signal.samples.size()); ++n)
            y += double(signal.samples[std::size_t(n)]) * std::polar(1.0, -generator.phaseAt(n));
        const double amplitude = generator.settings().amplitude * generator.gainAt((from + to) / 2) * double(to - from) / 2;
        // Without noise this is a hard decision: energy above a quarter of the key-down energy
        // (amplitude 10: above 25) gives +20, else -20.
        llr[std::size_t(k + 1)] = noise > 0 ? float(KeyLikelihood::Ratio(std::norm(y), amplitude * amplitude, noise))
                                            : (std::norm(y) > amplitude * amplitude / 4 ? 20.0f : -20.0f);
    }
    FrameEnds ends;
    ends.starts = {0};
    ends.ends = {unitCount};
    return m_search.search(llr, KeyingTiming::Exact(1.0), ends);
}
