#include "cw/key_likelihood.h"

#include "cw/cw_parameters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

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
/// blocks either side of each block edge (at least MinSideBlocks); a ratio
/// beyond StepRatio (15 dB) is a step. The references hold two noise
/// energies a value, each a sum over one unit: over 0.32 s a side at 20
/// WPM about eleven independent ones, so a 20 dB step rarely stays below
/// the ratio (over 0.16 s, one in a few dozen did), and the slow swings of
/// a signal on the bands stay well below it. A strong signal's keying
/// leaks into the reference filters, a thousandth of its energy or less at
/// the speeds taken, so each side's level is counted from QuietestLevel of
/// its strongest value up.
constexpr int LevelBlock = 16;
constexpr int SideBlocks = 8;
constexpr int MinSideBlocks = 4;
constexpr double StepRatio = 30.0;
constexpr double QuietestLevel = 1e-5;
/// A side whose strongest value is below Presence of the other side's
/// holds no keying (a long gap), and is not compared: in a keyed signal
/// without noise its references would be far below the other side's leak.
constexpr double Presence = 1e-3;
/// The edge with the highest ratio is only near the step: a side without
/// keying is not compared, so the edge found may lie some blocks off it.
/// The step is looked for SearchBlocks either side.
constexpr int SearchBlocks = 4;
/// Placements of a ramp less likely than e^-7 of the best are left out.
constexpr double MinPlacementWeight = -7.0;

} // namespace

double KeyLikelihood::Ratio(double energy, double signal, double noise)
{
    return std::clamp(UnclampedRatio(energy, signal, noise), -Clamp, Clamp);
}

double KeyLikelihood::UnclampedRatio(double energy, double signal, double noise)
{
    const double x = 2.0 * std::sqrt(signal * std::max(energy, 0.0)) / noise;
    return -signal / noise + LogBesselI0(x);
}

void KeyLikelihood::measure(long long from)
{
    const long long centre = from + Remeasure / 2;
    const long long held = std::max(m_in - Ring, 0LL);
    long long first = std::max(centre - Behind, held);
    long long last = std::min(centre + Ahead, m_in - 1);
    m_validUntil = from + Remeasure;
    // A step of the receiver's gain scales signal and noise alike: levels
    // measured across it would misjudge both for a second. The window ends
    // at the steps either side of from, and the measurement holds until
    // the next one. A step is only seen with blocks on both sides of it, so
    // the steps are looked for in everything held, beyond the window's ends
    // too.
    m_blockNoise.clear();
    m_blockStrongest.clear();
    const long long scanFirst = std::max(first - SideBlocks * LevelBlock, held);
    const long long scanLast = m_in - 1;
    const long long blocksFrom = from - (from - scanFirst) / LevelBlock * LevelBlock;
    for (long long b = blocksFrom; b + LevelBlock - 1 <= scanLast; b += LevelBlock) {
        double sum = 0;
        double strongest = 0;
        for (long long i = b; i < b + LevelBlock; ++i) {
            sum += double(m_noiseRing[2 * (i % Ring)]) + double(m_noiseRing[2 * (i % Ring) + 1]);
            strongest = std::max(strongest, double(m_ring[i % Ring]));
        }
        m_blockNoise.push_back(sum);
        m_blockStrongest.push_back(strongest);
    }
    const int blocks = int(m_blockNoise.size());
    // Mean reference energy per value (both references) over blocks
    // [fromBlock, toBlock).
    const auto levelOf = [&](int fromBlock, int toBlock) {
        double sum = 0;
        int count = 0;
        for (int k = std::max(fromBlock, 0); k < std::min(toBlock, blocks); ++k, ++count)
            sum += m_blockNoise[std::size_t(k)];
        return count > 0 ? sum / (count * LevelBlock) : 0.0;
    };
    const auto strongestOf = [&](int fromBlock, int toBlock) {
        double strongest = 0;
        for (int k = std::max(fromBlock, 0); k < std::min(toBlock, blocks); ++k)
            strongest = std::max(strongest, m_blockStrongest[std::size_t(k)]);
        return strongest;
    };
    const auto ratioAt = [&](int edge) { // between blocks edge - 1 and edge
        if (std::min(SideBlocks, edge) < MinSideBlocks || std::min(SideBlocks, blocks - edge) < MinSideBlocks)
            return 1.0;
        const double strongestBefore = strongestOf(edge - SideBlocks, edge);
        const double strongestAfter = strongestOf(edge, edge + SideBlocks);
        if (std::min(strongestBefore, strongestAfter) < Presence * std::max(strongestBefore, strongestAfter))
            return 1.0;
        const double before = std::max(levelOf(edge - SideBlocks, edge), 2 * QuietestLevel * strongestBefore);
        const double after = std::max(levelOf(edge, edge + SideBlocks), 2 * QuietestLevel * strongestAfter);
        if (before <= 0 || after <= 0)
            return 1.0;
        return std::max(before / after, after / before);
    };
    const auto isStep = [&](int edge) {
        // The edge where the ratio peaks among its neighbours.
        const double r = ratioAt(edge);
        return r > StepRatio && r >= ratioAt(edge - 1) && r >= ratioAt(edge + 1);
    };
    // Keying energies and references are sums over one unit, so a step
    // comes out as a ramp a unit long, and the blocks place it anywhere on
    // that ramp (a step down at its end, a step up at its start). The ramp
    // is placed where it explains the references best: each reference
    // energy is exponential about a mean that goes linearly from the level
    // before to the level after across the ramp, and the sum of the two is
    // Gamma(2) distributed. A cut where the references cross the mean of
    // the two levels would not do: more than half of the louder side's
    // values lie below that mean, so the cut drifts into the louder side
    // and its last keying is then measured as the quieter side's.
    const long long rampLength = std::max(1LL, std::llround(m_unit));
    const int span = int(std::ceil(m_unit)) + LevelBlock;
    const auto referenceAt = [&](long long i) {
        return double(m_noiseRing[2 * (i % Ring)]) + double(m_noiseRing[2 * (i % Ring) + 1]);
    };
    const auto refined = [&](int edge) {
        const long long at = blocksFrom + edge * LevelBlock;
        // Scored over the same values for every placement, the levels
        // either side taken as the mean of the references there; each side
        // keeps a block at least.
        const long long reach = span + (SearchBlocks + SideBlocks) * LevelBlock;
        const long long scoreFirst = std::max(at - reach, held);
        const long long scoreEnd = std::min(at + reach, m_in);
        const long long firstStart = std::max(at - span - SearchBlocks * LevelBlock, scoreFirst + LevelBlock);
        const long long lastStart = std::min(at + (1 + SearchBlocks) * LevelBlock, scoreEnd - rampLength - LevelBlock);
        if (lastStart < firstStart)
            return at;
        m_prefix.assign(std::size_t(scoreEnd - scoreFirst + 1), 0.0);
        for (long long i = scoreFirst; i < scoreEnd; ++i)
            m_prefix[std::size_t(i - scoreFirst + 1)] = m_prefix[std::size_t(i - scoreFirst)] + referenceAt(i);
        const auto sumOf = [&](long long from, long long to) { // values [from, to)
            return m_prefix[std::size_t(to - scoreFirst)] - m_prefix[std::size_t(from - scoreFirst)];
        };
        double bestScore = -std::numeric_limits<double>::infinity();
        long long bestStart = at - rampLength / 2;
        m_fit.clear();
        for (long long start = firstStart; start <= lastStart; ++start) {
            const long long rampEnd = start + rampLength;
            // Mean of one reference on each side (the values sum two).
            const double before = std::max(0.5 * sumOf(scoreFirst, start) / double(start - scoreFirst), 1e-30);
            const double after = std::max(0.5 * sumOf(rampEnd, scoreEnd) / double(scoreEnd - rampEnd), 1e-30);
            double score = -2.0 * double(start - scoreFirst) * (1.0 + std::log(before))
                - 2.0 * double(scoreEnd - rampEnd) * (1.0 + std::log(after));
            for (long long i = start; i < rampEnd; ++i) {
                const double f = (double(i - start) + 0.5) / double(rampLength);
                const double mean = (1 - f) * before + f * after;
                score += -referenceAt(i) / mean - 2.0 * std::log(mean);
            }
            m_fit.push_back({start, score});
            if (score > bestScore) {
                bestScore = score;
                bestStart = start;
            }
        }
        return bestStart + rampLength / 2;
    };
    // The levels are measured clear of the ramps; across a ramp they go
    // from one side's to the other's, as the values' sums do. Where the
    // ramp lies is known to a fraction of a unit, so its ratios are weighed
    // over the placements the references leave likely.
    const long long doubt = rampLength / 2;
    long long segmentFirst = first;
    long long segmentLast = last;
    m_rampStart = m_rampEnd = -1;
    for (int edge = 1; edge < blocks; ++edge) {
        if (!isStep(edge))
            continue;
        const long long start = refined(edge) - rampLength / 2;
        const long long end = start + rampLength;
        if (end + doubt <= from) {
            segmentFirst = std::max(segmentFirst, end + doubt);
        } else if (start - doubt <= from) {
            m_rampStart = start;
            m_rampEnd = end;
            placeRamp(rampLength);
            m_validUntil = std::max(end + doubt, m_placements.back().start + rampLength);
        } else {
            segmentLast = std::min(segmentLast, start - doubt - 1);
            m_validUntil = std::min(m_validUntil, start - doubt);
            break;
        }
    }
    if (m_rampStart < 0) {
        m_before = m_after = levelsOver(segmentFirst, std::max(segmentLast, segmentFirst));
    } else {
        const Levels before = levelsOver(segmentFirst, m_rampStart - doubt - 1);
        const Levels after = levelsOver(m_rampEnd + doubt, segmentLast);
        m_before = before.keyed ? before : after;
        m_after = after.keyed ? after : before;
    }
    // Levels need marks to be measured on. A segment without any (a long
    // gap beside a step, or the word gaps of a signal so far above the
    // noise that its keying leaking into the references looks like steps)
    // takes the whole window's.
    if (!m_after.keyed) {
        m_rampStart = m_rampEnd = -1;
        m_validUntil = std::min(from + Remeasure, last + 1);
        m_before = m_after = levelsOver(first, last);
    }
    if (m_after.noise > 0)
        m_snr = m_after.signal / m_after.noise;
}

void KeyLikelihood::placeRamp(long long rampLength)
{
    // The references' likelihood of each placement, tempered: neighbouring
    // values are sums over nearly the same samples, so the fit counts each
    // sample about a unit's worth of times; half a unit keeps the doubt
    // rather too wide than too narrow.
    const double temper = std::max(1.0, 0.5 * double(rampLength));
    double best = -std::numeric_limits<double>::infinity();
    for (const Fit &f : m_fit)
        best = std::max(best, f.score);
    m_placements.clear();
    for (const Fit &f : m_fit)
        if (const double w = (f.score - best) / temper; w > MinPlacementWeight)
            m_placements.push_back({f.start, w});
    if (m_placements.empty())
        m_placements.push_back({m_rampStart, 0.0});
}

double KeyLikelihood::rampRatio(double energy)
{
    // Key down and key up, each averaged over the placements of the ramp,
    // weighed by how well each explains the references.
    if (m_before.noise <= 0 || m_after.noise <= 0)
        return 0.0;
    const double length = double(m_rampEnd - m_rampStart);
    m_logs.resize(2 * m_placements.size());
    const std::size_t n = m_placements.size();
    for (std::size_t k = 0; k < n; ++k) {
        // The share of the value's sum taken before the step.
        const double f = std::clamp((double(m_placements[k].start) + length - double(m_out)) / length, 0.0, 1.0);
        const double amplitude = f * std::sqrt(m_before.signal) + (1 - f) * std::sqrt(m_after.signal);
        const double signal = amplitude * amplitude;
        const double noise = f * m_before.noise + (1 - f) * m_after.noise;
        const double up = m_placements[k].weight - energy / noise - std::log(noise);
        m_logs[k] = up + UnclampedRatio(energy, signal, noise);
        m_logs[n + k] = up;
    }
    const auto logSum = [&](std::size_t from) {
        const double top = *std::max_element(m_logs.begin() + std::ptrdiff_t(from), m_logs.begin() + std::ptrdiff_t(from + n));
        double sum = 0;
        for (std::size_t i = from; i < from + n; ++i)
            sum += std::exp(m_logs[i] - top);
        return top + std::log(sum);
    };
    return std::clamp(logSum(0) - logSum(n), -Clamp, Clamp);
}

KeyLikelihood::Levels KeyLikelihood::levelsOver(long long first, long long last)
{
    m_scratch.clear();
    m_noiseScratch.clear();
    for (long long i = first; i <= last; ++i) {
        m_scratch.push_back(m_ring[i % Ring]);
        m_noiseScratch.push_back(m_noiseRing[2 * (i % Ring)]);
        m_noiseScratch.push_back(m_noiseRing[2 * (i % Ring) + 1]);
    }
    if (m_scratch.empty())
        return {};
    // A signal in one of the references moves their median little.
    double noise = CwParameters::MedianNoiseFloor(m_noiseScratch);
    // Key down: the mean of the values above a threshold halfway between
    // noise and key-down level (at least OnThreshold times the noise, so
    // noise alone rarely counts), a few rounds.
    double on = std::max(double(*std::max_element(m_scratch.begin(), m_scratch.end())), noise);
    bool keyed = false;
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
        keyed = count >= m_unit;
    }
    // The unit SNR is held to MaxUnitSnr: beyond it the ratio would jump
    // from strongly negative to strongly positive within a few per cent of
    // a unit's overlap with a mark, and a template misplaced by half a unit
    // would score like a well placed one. A silent input still needs a
    // signal level to compare with.
    noise = std::max({noise, on / (MaxUnitSnr + 1.0), 1e-30});
    return {std::max(on - noise, 0.5 * noise), noise, keyed};
}

void KeyLikelihood::emitRatio(std::vector<float> &llr)
{
    if (m_out >= m_validUntil || m_out < m_measuredAt) {
        measure(m_out);
        m_measuredAt = m_out;
    }
    const double energy = m_ring[m_out % Ring];
    const long long length = m_rampEnd - m_rampStart;
    if (m_rampStart >= 0 && m_out >= m_rampStart - length / 2
        && m_out < std::max(m_rampEnd + length / 2, m_placements.back().start + length))
        llr.push_back(float(rampRatio(energy)));
    else
        llr.push_back(m_after.noise > 0 ? float(Ratio(energy, m_after.signal, m_after.noise)) : 0.0f);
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
