#include "cw/speed_estimator.h"

#include "cw/cw_parameters.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

/// The state flips after this many values of the other sign, and at least
/// a quarter of the unit, so noise inside a mark or a gap makes no edges.
/// The ratios' noise is smoothed over the filter's length, so a noise
/// excursion lasts about as long as the unit: slow keying read at the
/// starting speed otherwise sees so many false edges that the comb finds
/// nothing for half a minute.
constexpr int Persistence = 3;
constexpr double PersistenceUnits = 0.25;
/// Candidate units step by this factor.
constexpr double CandidateStep = 1.004;
/// Among candidates scoring this share of the best, the longest wins: a
/// half or a third of the unit fits the comb as well.
constexpr double NearBest = 0.7;
/// An interval counts in the refinement when it lies within this share of
/// two units of an even multiple.
constexpr double RefineTolerance = 0.15;
/// The grid search: within 5 % of the comb's unit in steps of 0.25 %, then
/// within 0.25 % of the best in steps of 0.025 %; over at least 40 units.
constexpr double GridCoarseStep = 0.0025;
constexpr int GridCoarseSteps = 20;
constexpr double GridFineStep = 0.00025;
constexpr int GridFineSteps = 10;
constexpr double GridMinUnits = 40;
constexpr double SettledWithin = 0.003;
/// Edge intervals needed for an answer.
constexpr int MinIntervals = 30;
/// The dots' periods of a hand or a heavy keyer: the shortest tenth of the
/// intervals marks them, those within DotPeriodBand of it are theirs, and
/// they must be this many and this tight (their middle half within
/// DotPeriodSpread of their median) to be keying; hand keying wanders by a
/// per cent or two between measurements.
constexpr double DotPeriodQuantile = 0.1;
constexpr double DotPeriodBand = 1.35;
constexpr int MinDotPeriods = 12;
constexpr double DotPeriodSpread = 0.08;
/// A dot weighted 0.6-1.4 units lasts 0.3-0.7 of its period; a dash 3
/// units of its 4, a dot a quarter of a dash's period.
constexpr double DotShareOfPeriod = 0.72;
constexpr double MinDotShareOfPeriod = 0.28;
constexpr double SettledWithinByDots = 0.03;
/// Intervals of keying whose comb found half the unit: hardly any lie near
/// two or six of its units (one or three of the sender's, shorter than
/// any mark with its gap after it), while a mark with the gap after it
/// puts many near four; its dashes last six of its units, a heavy
/// hand's eight to ten (whose dash with its gap, five units, puts the comb
/// at half the unit too). Where the comb is right, dots put many intervals
/// near two, dashes with character gaps near six, and hardly a mark lasts
/// five units. Within this share of a unit of the multiple; near two and six,
/// beyond the noise, at most this share of those near four (edges that
/// the filter, still at the starting speed, put off their place); at
/// least this share of all near four; at least this share of the marks
/// within the band of a dash, 5 to 10 units (about half the marks are
/// dashes; near the noise, marks joined or split by it put a tenth there).
constexpr double HalvedBand = 0.5;
constexpr double HalvedOddShare = 0.4;
constexpr double HalvedFourShare = 0.15;
constexpr double HalvedDashMiddle = 7.5;
constexpr double HalvedDashBand = 2.5;
constexpr double HalvedDashShare = 0.2;
/// A halving found holds while the comb stays within this share of half
/// the unit, and while those near two and six stay within this share of
/// those near four.
constexpr double HalvedKeptWithin = 0.03;
constexpr double HalvedKeptOddShare = 0.8;
/// Keying with dots puts at least this share of the intervals near two
/// units.
constexpr double MinDotPeriodShare = 0.1;

/// The comb's candidate units, from a little above the fastest unit to a
/// little below the slowest.
const std::vector<double> &CombUnits()
{
    static const std::vector<double> units = [] {
        const double shortest = CwParameters::UnitEnvelopeSamples(CwParameters::MaxWpm);
        const double longest = CwParameters::UnitEnvelopeSamples(CwParameters::MinWpm);
        std::vector<double> all;
        for (double u = shortest / 1.02; u <= longest * 1.02; u *= CandidateStep)
            all.push_back(u);
        return all;
    }();
    return units;
}

/// The comb's fixed point: a term to 2^-40, so that 160 of them stay far
/// inside 64 bits.
constexpr double CombScale = 1099511627776.0;

/// How many of the lengths lie within band units of a multiple of unit.
double CountNear(const std::deque<float> &lengths, double unit, double multiple, double band)
{
    return double(std::count_if(lengths.begin(), lengths.end(),
                                [&](float length) { return std::abs(length / unit - multiple) < band; }));
}

} // namespace

SpeedEstimator::SpeedEstimator()
    : SpeedEstimator(CwParameters::UnitEnvelopeSamples(CwParameters::InitialWpm))
{
}

SpeedEstimator::SpeedEstimator(double initialUnit)
    : m_comb(CombUnits().size(), 0)
    , m_unit(initialUnit)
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
    addToComb(m_intervals.back(), 1);
    if (m_intervals.size() > MaxIntervals) {
        addToComb(m_intervals.front(), -1);
        m_intervals.pop_front();
    }
}

void SpeedEstimator::addToComb(float interval, int sign)
{
    // Even multiples of the unit: cos(pi I / u) is 1 on the comb.
    const std::vector<double> &units = CombUnits();
    for (std::size_t k = 0; k < units.size(); ++k)
        m_comb[k] += sign * std::llround(std::cos(std::numbers::pi * interval / units[k]) * CombScale);
}

void SpeedEstimator::push(float llr)
{
    const bool down = llr > 0;
    ++m_count;
    if (down == m_keyDown) {
        m_run = 0;
    } else if (++m_run >= std::max(Persistence, int(m_unit * PersistenceUnits))) {
        m_keyDown = down;
        const long long edge = m_count - m_run;
        if (down) {
            addInterval(m_lastRise, edge);
            m_lastRise = edge;
        } else {
            addInterval(m_lastFall, edge);
            m_lastFall = edge;
            if (m_lastRise >= 0) {
                m_marks.push_back(float(edge - m_lastRise));
                if (m_marks.size() > MaxIntervals / 2)
                    m_marks.pop_front();
            }
        }
        m_run = 0;
    }
    m_fit[std::size_t((m_count - 1) % FitWindow)] = EvenOddsFit(llr);
    if (m_count - m_lastUpdate >= UpdateEvery) {
        m_lastUpdate = m_count;
        update();
    }
}

void SpeedEstimator::update()
{
    double comb = unitOfComb();
    // Gaps of an even number of units (character gaps of 4, a Farnsworth
    // sender's longer ones) put the intervals across them off the comb,
    // and half the unit fits every interval. A halving, once found, holds
    // while the comb stays where it was: marks split by noise or by a
    // sweeping tone put some intervals near two of its units, and flipping
    // the unit back and forth costs the characters read across each flip.
    if (comb > 0) {
        const bool kept = m_halved && std::abs(2 * comb / m_unit - 1.0) < HalvedKeptWithin;
        m_halved = IsHalved(m_intervals, m_marks, comb, kept ? HalvedKeptOddShare : HalvedOddShare);
        if (m_halved)
            comb *= 2;
    }
    if (comb > 0) {
        const long long held = std::min<long long>(m_count, FitWindow);
        m_window.clear();
        for (long long i = m_count - held; i < m_count; ++i)
            m_window.push_back(m_fit[std::size_t(i % FitWindow)]);
        // Grids far from the matched filter's length are not compared: the
        // ratios were measured over the held unit and favour it.
        const double unit = RefineOnGrid(m_window, comb).first;
        // Settled once two measurements in a row agree.
        if (m_measured && std::abs(unit / m_unit - 1.0) < SettledWithin)
            m_settled = true;
        m_unit = unit;
        m_measured = true;
        m_byDots = false;
        return;
    }
    // Without an answer there may be no keying at all, and the unit stays:
    // refined on noise it would wander. Once the comb has answered, its
    // unit stays too. But keying weighted heavily puts the dashes' periods
    // off the comb, which then never answers; the dots' periods still last
    // two units.
    if (m_measured && !m_byDots)
        return;
    if (const double dots = UnitOfDotPeriods(m_intervals, m_marks); dots > 0) {
        // Hand keying wanders by a per cent or two between measurements.
        if (m_measured && std::abs(dots / m_unit - 1.0) < SettledWithinByDots)
            m_settled = true;
        m_unit = dots;
        m_measured = true;
        m_byDots = true;
    }
}

bool SpeedEstimator::seesDotPeriods() const
{
    // Noise puts some intervals anywhere; at a third of the sender's unit
    // the dots with their gaps put more near six than noise does near two.
    const double two = CountNear(m_intervals, m_unit, 2, HalvedBand);
    return two >= MinDotPeriodShare * double(m_intervals.size()) && two > CountNear(m_intervals, m_unit, 6, HalvedBand);
}

bool SpeedEstimator::IsHalved(const std::deque<float> &intervals, const std::deque<float> &marks, double unit, double oddShare)
{
    if (2 * unit > CwParameters::UnitEnvelopeSamples(CwParameters::MinWpm) || marks.empty())
        return false;
    // No keying, halved or not, puts intervals near three units: those
    // there are noise, and as many lie near two and near six.
    const double noise = CountNear(intervals, unit, 3, HalvedBand);
    const double two = std::max(0.0, CountNear(intervals, unit, 2, HalvedBand) - noise);
    const double four = CountNear(intervals, unit, 4, HalvedBand);
    const double six = std::max(0.0, CountNear(intervals, unit, 6, HalvedBand) - noise);
    const double dashes = CountNear(marks, unit, HalvedDashMiddle, HalvedDashBand);
    return four >= HalvedFourShare * double(intervals.size()) && two + six <= oddShare * four
        && dashes >= HalvedDashShare * double(marks.size());
}

float SpeedEstimator::EvenOddsFit(float llr)
{
    const double l = llr;
    const double softPlus = l > 0 ? l + std::log1p(std::exp(-l)) : std::log1p(std::exp(l));
    return float(softPlus - std::numbers::ln2);
}

std::pair<double, double> SpeedEstimator::RefineOnGrid(const std::vector<float> &fit, double around)
{
    const double shortest = CwParameters::UnitEnvelopeSamples(CwParameters::MaxWpm);
    const double longest = CwParameters::UnitEnvelopeSamples(CwParameters::MinWpm);
    const double size = double(fit.size());
    if (size < GridMinUnits * around)
        return {around, CwParameters::Impossible};
    // Each ratio stands for a unit of time, so grids of different units
    // score the same stretch alike.
    const auto score = [&](double u) {
        double best = CwParameters::Impossible;
        for (int phase = 0; phase < int(std::ceil(u)); ++phase) {
            double sum = 0;
            for (double at = phase; at < size; at += u)
                sum += fit[std::size_t(at)];
            best = std::max(best, sum * u);
        }
        return best;
    };
    double best = around;
    double bestScore = score(around);
    for (const auto &[step, steps] : {std::pair{GridCoarseStep, GridCoarseSteps}, std::pair{GridFineStep, GridFineSteps}}) {
        const double centre = best;
        for (int k = -steps; k <= steps; ++k) {
            const double u = std::clamp(centre * (1.0 + k * step), shortest, longest);
            if (const double s = score(u); s > bestScore) {
                bestScore = s;
                best = u;
            }
        }
    }
    return {best, bestScore};
}

double SpeedEstimator::UnitOfDotPeriods(const std::deque<float> &intervals, const std::deque<float> &marks)
{
    // The comb has had its chance first.
    if (intervals.size() < std::size_t(MinIntervals))
        return 0;
    std::vector<float> sorted(intervals.begin(), intervals.end());
    std::sort(sorted.begin(), sorted.end());
    const double shortest = sorted[std::size_t(DotPeriodQuantile * double(sorted.size() - 1) + 0.5)];
    const auto end = std::upper_bound(sorted.begin(), sorted.end(), float(DotPeriodBand * shortest));
    const std::size_t count = std::size_t(end - sorted.begin());
    if (count < std::size_t(MinDotPeriods))
        return 0;
    const double median = sorted[count / 2];
    const double quarter = sorted[count / 4];
    const double threeQuarters = sorted[3 * count / 4];
    if (threeQuarters - quarter > 2 * DotPeriodSpread * median)
        return 0;
    // The shortest marks must be its dots, about half of it: text of
    // dashes alone (a run of zeros) makes the dashes' periods the shortest,
    // and dots of a quarter of it mean that these are dashes' periods too.
    std::vector<float> lengths(marks.begin(), marks.end());
    if (lengths.size() < std::size_t(MinDotPeriods))
        return 0;
    const auto at = lengths.begin() + std::ptrdiff_t(DotPeriodQuantile * double(lengths.size() - 1) + 0.5);
    std::nth_element(lengths.begin(), at, lengths.end());
    if (*at > DotShareOfPeriod * median || *at < MinDotShareOfPeriod * median)
        return 0;
    const double unit = median / 2;
    if (unit < CwParameters::UnitEnvelopeSamples(CwParameters::MaxWpm) || unit > CwParameters::UnitEnvelopeSamples(CwParameters::MinWpm))
        return 0;
    return unit;
}

double SpeedEstimator::unitOfComb() const
{
    const std::deque<float> &intervals = m_intervals;
    if (intervals.size() < MinIntervals)
        return 0;
    const double shortest = CwParameters::UnitEnvelopeSamples(CwParameters::MaxWpm);
    const double longest = CwParameters::UnitEnvelopeSamples(CwParameters::MinWpm);
    const std::vector<double> &units = CombUnits();
    std::vector<double> scores(m_comb.size());
    std::transform(m_comb.begin(), m_comb.end(), scores.begin(), [](long long sum) { return double(sum) / CombScale; });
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
    if (pick > 0 && pick + 1 < int(scores.size()))
        u *= std::pow(CandidateStep, CwParameters::PeakOffset(scores[pick - 1], scores[pick], scores[pick + 1]));
    // The comb is blunt: refine by least squares over the intervals that
    // sit close to an even multiple of the unit. Templates span up to 19
    // units, so the unit must be right to a few tenths of a per cent for a
    // character's last mark to stay on its place.
    for (int round = 0; round < 3; ++round) {
        double products = 0;
        double squares = 0;
        for (const float interval : intervals) {
            const double multiple = interval / (2.0 * u);
            const double m = std::round(multiple);
            if (m < 1 || std::abs(multiple - m) > RefineTolerance)
                continue;
            products += 2.0 * m * interval;
            squares += 4.0 * m * m;
        }
        if (squares <= 0)
            break;
        u = products / squares;
    }
    return std::clamp(u, shortest, longest);
}
