#include "cw/timing_estimator.h"

#include <algorithm>
#include <cmath>

namespace {

/// The sign flips after this many values of the other sign, and at least
/// a quarter of the unit, so noise inside a mark or a gap makes no edges.
constexpr int Persistence = 3;
constexpr double PersistenceUnits = 0.25;
/// Runs outside these lengths (units) are noise, a carrier or silence.
constexpr double ShortestRun = 0.3;
constexpr double LongestMark = 8;
constexpr double LongestGap = 14;
/// The shapes keying takes, in units: weighting, heavy dashes, tight or
/// Farnsworth spacing.
constexpr double DotLow = 0.55, DotHigh = 1.5;
constexpr double DashLow = 2.2, DashHigh = 5.5;
constexpr double ElementLow = 0.5, ElementHigh = 1.5;
constexpr double CharacterLow = 1.8, CharacterHigh = 6;
constexpr double WordLow = 4, WordHigh = 12;

/// A learned length this close to the standard one is taken as standard:
/// at low SNR noise shortens the runs of either sign, and a template a
/// tenth of a unit off on each element is worse than the standard one.
constexpr double DotBand = 0.15;
constexpr double DashBand = 0.4;
constexpr double CharacterBand = 0.5;
constexpr double WordBand = 1.0;
/// Spreads below this share of a unit are the noise's, not the sender's.
constexpr double SpreadBand = 0.3;

/// Keying: most marks within a third of their group's middle.
constexpr double NearMiddle = 0.3;
constexpr double MinNearShare = 0.75;

double Snap(double learned, double standard, double band)
{
    return std::abs(learned - standard) < band ? standard : learned;
}

double Quantile(std::vector<double> &values, double q)
{
    const std::size_t k = std::min(values.size() - 1, std::size_t(q * double(values.size() - 1) + 0.5));
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(k), values.end());
    return values[k];
}

} // namespace

void TimingEstimator::add(std::deque<float> &runs, int length)
{
    runs.push_back(float(length));
    if (runs.size() > MaxRuns)
        runs.pop_front();
}

void TimingEstimator::push(float llr, double unit)
{
    const bool down = llr > 0;
    ++m_count;
    ++m_length;
    if (down == m_keyDown) {
        m_run = 0;
    } else if (++m_run >= std::max(Persistence, int(unit * PersistenceUnits))) {
        // The run that ended: its first edge must have been seen.
        if (m_seenEdge)
            add(m_keyDown ? m_marks : m_gaps, m_length - m_run);
        m_seenEdge = true;
        m_keyDown = down;
        m_length = m_run;
        m_run = 0;
    }
    if (m_count % UpdateEvery == 0)
        update(unit);
}

double TimingEstimator::Group(const std::vector<double> &lengths, std::vector<double> &centres, std::vector<double> &spread)
{
    const std::size_t k = centres.size();
    std::vector<double> logCentre(k);
    std::vector<std::vector<double>> members(k);
    for (std::size_t c = 0; c < k; ++c)
        logCentre[c] = std::log(centres[c]);
    // A few rounds of k-means on the logarithms (a jitter of so many per
    // cent spreads short and long lengths alike), medians as middles:
    // a stray run moves no middle.
    for (int round = 0; round < 6; ++round) {
        for (std::vector<double> &m : members)
            m.clear();
        for (const double length : lengths) {
            const double l = std::log(length);
            std::size_t nearest = 0;
            for (std::size_t c = 1; c < k; ++c)
                if (std::abs(l - logCentre[c]) < std::abs(l - logCentre[nearest]))
                    nearest = c;
            members[nearest].push_back(length);
        }
        for (std::size_t c = 0; c < k; ++c)
            if (int(members[c].size()) >= MinMembers)
                logCentre[c] = std::log(Quantile(members[c], 0.5));
    }
    spread.assign(k, 0.0);
    for (std::size_t c = 0; c < k; ++c) {
        if (int(members[c].size()) < MinMembers)
            continue;
        centres[c] = std::exp(logCentre[c]);
        spread[c] = 0.5 * (Quantile(members[c], 0.9) - Quantile(members[c], 0.1));
    }
    int near = 0;
    for (std::size_t c = 0; c < k; ++c)
        for (const double length : members[c])
            near += std::abs(std::log(length) - logCentre[c]) < NearMiddle ? 1 : 0;
    return lengths.empty() ? 0.0 : double(near) / double(lengths.size());
}

void TimingEstimator::update(double unit)
{
    if (unit <= 0)
        return;
    m_scratch.clear();
    for (const float m : m_marks)
        if (m >= ShortestRun * unit && m <= LongestMark * unit)
            m_scratch.push_back(m / unit);
    // Without keying (noise alone, a fade) the standard timing is read.
    m_centres = {CwParameters::DotUnits, CwParameters::DashUnits};
    if (int(m_scratch.size()) < 2 * MinMembers || Group(m_scratch, m_centres, m_spread) < MinNearShare) {
        m_learned = {};
        return;
    }
    m_learned.dot = std::clamp(Snap(m_centres[0], CwParameters::DotUnits, DotBand), DotLow, DotHigh);
    m_learned.dash = std::clamp(Snap(m_centres[1], CwParameters::DashUnits, DashBand), std::max(DashLow, 2 * m_learned.dot),
                                DashHigh);
    m_scratch.clear();
    for (const float g : m_gaps)
        if (g >= ShortestRun * unit && g <= LongestGap * unit)
            m_scratch.push_back(g / unit);
    if (int(m_scratch.size()) >= 2 * MinMembers) {
        m_centres = {CwParameters::ElementGapUnits, CwParameters::CharacterGapUnits, CwParameters::WordGapUnits};
        Group(m_scratch, m_centres, m_spread);
        m_learned.elementGap = std::clamp(Snap(m_centres[0], CwParameters::ElementGapUnits, DotBand), ElementLow, ElementHigh);
        m_learned.characterGap = std::clamp(Snap(m_centres[1], CwParameters::CharacterGapUnits, CharacterBand),
                                    std::max(CharacterLow, 1.6 * m_learned.elementGap), CharacterHigh);
        m_learned.characterSpread = m_spread[1] < SpreadBand ? 0.0 : m_spread[1];
        // Few word gaps in a window: Farnsworth spacing stretches them as
        // it does the character gaps.
        const double word = m_spread[2] > 0 || m_centres[2] != CwParameters::WordGapUnits
            ? m_centres[2]
            : m_learned.characterGap * CwParameters::WordGapUnits / CwParameters::CharacterGapUnits;
        m_learned.wordGap = std::clamp(Snap(word, CwParameters::WordGapUnits, WordBand), std::max(WordLow, m_learned.characterGap + 1.5), WordHigh);
        m_learned.wordSpread = m_spread[2] < SpreadBand ? 0.0 : m_spread[2];
    }
}

KeyingTiming TimingEstimator::timing(double unit) const
{
    KeyingTiming t = KeyingTiming::Standard(unit);
    t.dot = m_learned.dot * unit;
    t.dash = m_learned.dash * unit;
    t.elementGap = m_learned.elementGap * unit;
    t.characterGap = m_learned.characterGap * unit;
    // A character gap may stray by its spread, but not to where the gaps
    // inside a character lie.
    const double lowest = 0.5 * (m_learned.elementGap + m_learned.characterGap) * unit;
    t.characterTolerance = std::max(t.characterTolerance, int(std::min(m_learned.characterSpread * unit, t.characterGap - lowest)));
    t.characterGapMax = std::max(static_cast<long long>(t.characterGap) + t.characterTolerance,
                                 std::llround(0.5 * (m_learned.characterGap + m_learned.wordGap) * unit));
    t.wordGapMax = std::max(t.characterGapMax + 1, std::llround((m_learned.wordGap + m_learned.wordSpread) * unit) + KeyingTiming::Tolerance(unit));
    return t;
}
