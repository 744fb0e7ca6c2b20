#include "cw/key_likelihood.h"

#include "cw/cw_parameters.h"

#include <algorithm>
#include <cmath>

namespace {

/// ln I0(x), accurate to a few thousandths over the whole range.
double LogBesselI0(double x)
{
    if (x < 3.75) {
        const double t = (x / 3.75) * (x / 3.75);
        return std::log(1.0 + t * (3.5156229 + t * (3.0899424 + t * (1.2067492 + t * (0.2659732 + t * (0.0360768 + t * 0.0045813))))));
    }
    const double t = 3.75 / x;
    const double poly = 0.39894228 + t * (0.01328592 + t * (0.00225319 + t * (-0.00157565 + t * (0.00916281 + t * (-0.02057706 + t * (0.02635537 + t * (-0.01647633 + t * 0.00392377)))))));
    return x - 0.5 * std::log(x) + std::log(poly);
}

/// Noise alone exceeds this many times its mean in 5 % of the values.
constexpr double OnThreshold = 3.0;
/// Steps of the receiver's gain (AGC) are found in the noise beside the
/// tone: blocks of LevelBlock values (40 ms), compared over SideBlocks
/// blocks either side of each block edge; a ratio beyond StepRatio (15 dB)
/// is a step. A strong signal's keying leaks into the reference filters,
/// a thousandth of its energy or less at the speeds taken, so the levels
/// are counted from QuietestLevel of the strongest value up: a keyed
/// signal without noise (or 22 dB above it) makes no steps.
constexpr int LevelBlock = 16;
constexpr int SideBlocks = 4;
constexpr double StepRatio = 30.0;
constexpr double QuietestLevel = 1e-5;

} // namespace

double KeyLikelihood::Ratio(double energy, double signal, double noise)
{
    const double x = 2.0 * std::sqrt(signal * std::max(energy, 0.0)) / noise;
    return std::clamp(-signal / noise + LogBesselI0(x), -Clamp, Clamp);
}

void KeyLikelihood::measure(long long from)
{
    const long long centre = from + Remeasure / 2;
    long long first = std::max({centre - Behind, m_in - Ring, 0LL});
    long long last = std::min(centre + Ahead, m_in - 1);
    m_validUntil = from + Remeasure;
    // A step of the receiver's gain scales signal and noise alike: levels
    // measured across it would misjudge both for a second. The window ends
    // at the steps either side of from, and the measurement holds until
    // the next one.
    m_blockNoise.clear();
    double strongest = 0;
    for (long long i = first; i <= last; ++i)
        strongest = std::max(strongest, double(m_ring[i % Ring]));
    const long long blocksFrom = from - (from - first) / LevelBlock * LevelBlock;
    for (long long b = blocksFrom; b + LevelBlock - 1 <= last; b += LevelBlock) {
        double sum = 0;
        for (long long i = b; i < b + LevelBlock; ++i)
            sum += double(m_noiseRing[2 * (i % Ring)]) + double(m_noiseRing[2 * (i % Ring) + 1]);
        m_blockNoise.push_back(std::max(sum, 2 * LevelBlock * QuietestLevel * strongest));
    }
    const int blocks = int(m_blockNoise.size());
    const auto ratioAt = [&](int edge) { // between blocks edge - 1 and edge
        double before = 0;
        double after = 0;
        for (int k = 1; k <= SideBlocks; ++k) {
            before += edge - k >= 0 ? m_blockNoise[std::size_t(edge - k)] : 0.0;
            after += edge + k - 1 < blocks ? m_blockNoise[std::size_t(edge + k - 1)] : 0.0;
        }
        const int left = std::min(SideBlocks, edge);
        const int right = std::min(SideBlocks, blocks - edge);
        if (left < 2 || right < 2 || before <= 0 || after <= 0)
            return 1.0;
        const double ratio = (before / left) / (after / right);
        return std::max(ratio, 1.0 / ratio);
    };
    const auto isStep = [&](int edge) {
        // The edge where the ratio peaks among its neighbours.
        const double r = ratioAt(edge);
        return r > StepRatio && r >= ratioAt(edge - 1) && r >= ratioAt(edge + 1);
    };
    const int home = int((from - blocksFrom) / LevelBlock);
    for (int edge = home; edge > 0; --edge)
        if (isStep(edge)) {
            first = blocksFrom + edge * LevelBlock;
            break;
        }
    for (int edge = home + 1; edge < blocks; ++edge)
        if (isStep(edge)) {
            last = blocksFrom + edge * LevelBlock - 1;
            m_validUntil = std::min(m_validUntil, last + 1);
            break;
        }
    m_scratch.clear();
    m_noiseScratch.clear();
    for (long long i = first; i <= last; ++i) {
        m_scratch.push_back(m_ring[i % Ring]);
        m_noiseScratch.push_back(m_noiseRing[2 * (i % Ring)]);
        m_noiseScratch.push_back(m_noiseRing[2 * (i % Ring) + 1]);
    }
    if (m_scratch.empty())
        return;
    // A signal in one of the references moves their median little.
    double noise = CwParameters::MedianNoiseFloor(m_noiseScratch);
    // Key down: the mean of the values above a threshold halfway between
    // noise and key-down level (at least OnThreshold times the noise, so
    // noise alone rarely counts), a few rounds.
    double on = std::max(double(*std::max_element(m_scratch.begin(), m_scratch.end())), noise);
    for (int round = 0; round < 4; ++round) {
        const double threshold = std::max(0.5 * (on + noise), OnThreshold * noise);
        double sum = 0;
        int count = 0;
        for (const float v : m_scratch)
            if (v > threshold) {
                sum += v;
                ++count;
            }
        if (count == 0)
            break;
        on = sum / count;
    }
    // The unit SNR is held to MaxUnitSnr: beyond it the ratio would jump
    // from strongly negative to strongly positive within a few per cent of
    // a unit's overlap with a mark, and a template misplaced by half a unit
    // would score like a well placed one. A silent input still needs a
    // signal level to compare with.
    noise = std::max({noise, on / (MaxUnitSnr + 1.0), 1e-30});
    m_signal = std::max(on - noise, 0.5 * noise);
    m_noise = noise;
    m_snr = m_signal / m_noise;
}

void KeyLikelihood::emitRatio(std::vector<float> &llr)
{
    if (m_out >= m_validUntil || m_out < m_measuredAt) {
        measure(m_out);
        m_measuredAt = m_out;
    }
    llr.push_back(float(Ratio(m_ring[m_out % Ring], m_signal, m_noise)));
    ++m_out;
}

void KeyLikelihood::process(std::span<const float> energies, std::span<const float> noise, std::vector<float> &llr)
{
    for (std::size_t i = 0; i < energies.size(); ++i) {
        m_ring[m_in % Ring] = energies[i];
        m_noiseRing[2 * (m_in % Ring)] = noise[2 * i];
        m_noiseRing[2 * (m_in % Ring) + 1] = noise[2 * i + 1];
        ++m_in;
        while (m_out + Ahead + Remeasure < m_in)
            emitRatio(llr);
    }
}

void KeyLikelihood::finish(std::vector<float> &llr)
{
    while (m_out < m_in)
        emitRatio(llr);
}
