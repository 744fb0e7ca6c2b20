#include "cw/speed_estimator.h"

#include "cw/cw_parameters.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

/// The state flips after this many values of the other sign, so noise
/// spikes inside a mark or a gap make no edges.
constexpr int Persistence = 3;
/// Candidate units step by this factor.
constexpr double CandidateStep = 1.004;
/// Among candidates scoring this share of the best, the longest wins: a
/// half or a third of the unit fits the comb as well.
constexpr double NearBest = 0.85;

} // namespace

SpeedEstimator::SpeedEstimator()
    : m_unit(CwParameters::UnitEnvelopeSamples(CwParameters::InitialWpm))
{
}

double SpeedEstimator::wordsPerMinute() const
{
    return CwParameters::UnitSecondsAtOneWpm * CwParameters::EnvelopeRate / m_unit;
}

void SpeedEstimator::addInterval(long long from, long long to)
{
    const double longest = 2 * (CwParameters::WordGapUnits + CwParameters::DashUnits)
        * CwParameters::UnitEnvelopeSamples(CwParameters::MinWpm);
    if (from < 0 || double(to - from) > longest)
        return;
    m_intervals.push_back(float(to - from));
    if (m_intervals.size() > MaxIntervals)
        m_intervals.pop_front();
}

void SpeedEstimator::push(float llr)
{
    const bool down = llr > 0;
    ++m_count;
    if (down == m_keyDown) {
        m_run = 0;
    } else if (++m_run >= Persistence) {
        m_keyDown = down;
        m_run = 0;
        const long long edge = m_count - Persistence;
        if (down) {
            addInterval(m_lastRise, edge);
            m_lastRise = edge;
        } else {
            addInterval(m_lastFall, edge);
            m_lastFall = edge;
        }
    }
    if (m_count - m_lastUpdate >= UpdateEvery) {
        m_lastUpdate = m_count;
        const double unit = UnitOfIntervals(m_intervals);
        if (unit > 0)
            m_unit = unit;
    }
}

double SpeedEstimator::UnitOfIntervals(const std::deque<float> &intervals)
{
    constexpr int MinIntervals = 12;
    if (intervals.size() < MinIntervals)
        return 0;
    const double shortest = CwParameters::UnitEnvelopeSamples(CwParameters::MaxWpm);
    const double longest = CwParameters::UnitEnvelopeSamples(CwParameters::MinWpm);
    std::vector<double> units;
    std::vector<double> scores;
    for (double u = shortest / 1.02; u <= longest * 1.02; u *= CandidateStep) {
        double score = 0;
        // Even multiples of the unit: cos(pi I / u) is 1 on the comb.
        for (const float interval : intervals)
            score += std::cos(std::numbers::pi * interval / u);
        units.push_back(u);
        scores.push_back(score);
    }
    double best = 0;
    for (const double s : scores)
        best = std::max(best, s);
    if (best < 0.4 * double(intervals.size()))
        return 0;
    // The longest candidate near the best, then its local peak, refined
    // by a parabola through the neighbours.
    int pick = -1;
    for (int i = int(scores.size()) - 1; i >= 0; --i)
        if (scores[i] >= NearBest * best) {
            pick = i;
            break;
        }
    while (pick > 0 && scores[pick - 1] > scores[pick])
        --pick;
    while (pick + 1 < int(scores.size()) && scores[pick + 1] > scores[pick])
        ++pick;
    double u = units[pick];
    if (pick > 0 && pick + 1 < int(scores.size())) {
        const double a = scores[pick - 1];
        const double b = scores[pick];
        const double c = scores[pick + 1];
        const double denominator = a - 2 * b + c;
        if (denominator < 0)
            u *= std::pow(CandidateStep, 0.5 * (a - c) / denominator);
    }
    return std::clamp(u, shortest, longest);
}
