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
constexpr double DashBand = 0.1;
constexpr double PeriodBand = 0.1;
constexpr double CharacterBand = 0.2;
constexpr double WordBand = 1.0;
/// Dash periods whose middle 80 % lie within this share of their mean come
/// from a machine: their mean measures the unit.
constexpr double MachineScatter = 0.12;
/// A gap this much (units) longer than the character gaps is a word gap.
constexpr double WordMargin = 1.5;
/// Spreads below this share of a unit are the noise's, not the sender's.
constexpr double SpreadBand = 0.3;

/// Keying: most marks within half again of their group's middle (or two
/// thirds of it).
constexpr double NearMiddle = 0.4;
constexpr double MinNearShare = 0.65;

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
        if (m_seenEdge) {
            const int length = m_length - m_run;
            add(m_keyDown ? m_marks : m_gaps, length);
            if (m_keyDown) {
                m_lastMark = float(length);
            } else if (m_lastMark > 0) {
                m_periods.emplace_back(m_lastMark, float(length));
                if (m_periods.size() > MaxRuns)
                    m_periods.pop_front();
            }
        }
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
        // The middle to a fraction of an envelope value: the mean of the
        // middle 80 %.
        const double low = Quantile(members[c], 0.1);
        const double high = Quantile(members[c], 0.9);
        double sum = 0;
        int count = 0;
        for (const double length : members[c])
            if (length >= low && length <= high) {
                sum += length;
                ++count;
            }
        centres[c] = sum / count;
        // Half the width of all but the outliers.
        spread[c] = 0.65 * (high - low);
    }
    int near = 0;
    for (std::size_t c = 0; c < k; ++c)
        for (const double length : members[c])
            near += std::abs(std::log(length) - logCentre[c]) < NearMiddle ? 1 : 0;
    return lengths.empty() ? 0.0 : double(near) / double(lengths.size());
}

double TimingEstimator::period(double unit, double markMiddle, double otherMark, double element, double character,
                               double fallback, double *scatter) const
{
    const auto nearer = [](double x, double a, double b) { return std::abs(std::log(x / a)) < std::abs(std::log(x / b)); };
    std::vector<double> periods;
    for (const auto &[mark, gap] : m_periods) {
        const double m = mark / unit;
        const double g = gap / unit;
        if (std::abs(std::log(m / markMiddle)) < NearMiddle && std::abs(std::log(g / element)) < NearMiddle
            && nearer(m, markMiddle, otherMark) && nearer(g, element, character))
            periods.push_back(m + g);
    }
    if (int(periods.size()) < 2 * MinMembers)
        return fallback;
    // The mean of the middle 80 %.
    const double low = Quantile(periods, 0.1);
    const double high = Quantile(periods, 0.9);
    double sum = 0;
    int count = 0;
    for (const double p : periods)
        if (p >= low && p <= high) {
            sum += p;
            ++count;
        }
    if (scatter)
        *scatter = (high - low) * count / sum;
    return sum / count;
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
    const double share = int(m_scratch.size()) < 2 * MinMembers ? 0.0 : Group(m_scratch, m_centres, m_spread);
    if (share < MinNearShare) {
        m_learned = {};
        m_dashPeriod = 0;
        return;
    }
    const double dot = m_centres[0];
    const double dash = m_centres[1];
    const double dashSpread = m_spread[1];
    m_scratch.clear();
    for (const float g : m_gaps)
        if (g >= ShortestRun * unit && g <= LongestGap * unit)
            m_scratch.push_back(g / unit);
    if (int(m_scratch.size()) < 2 * MinMembers)
        return;
    // The gaps inside characters first, against all the longer ones.
    m_centres = {CwParameters::ElementGapUnits, CwParameters::CharacterGapUnits};
    Group(m_scratch, m_centres, m_spread);
    const double element = m_centres[0];
    const double elementSpread = m_spread[0];
    // Then the character gaps, from where the shorter of the longer gaps
    // lie, and the word gaps beyond them. Guessed at 3 and 7 units, a
    // sender's character gaps of 4.5 (or the standard ones of a unit
    // measured 5 % short) lie as near the word gaps as the character gaps
    // and the groups change places from one update to the next. Guessed
    // from the middle of the longer gaps, the word gaps of a beacon's
    // two-character groups, as many as its character gaps, do.
    const double split = std::sqrt(m_centres[0] * m_centres[1]);
    m_longer.clear();
    for (const double g : m_scratch)
        if (g > split)
            m_longer.push_back(g);
    double character = CwParameters::CharacterGapUnits;
    std::vector<double> longerSpread{0.0, 0.0};
    std::vector<double> longer{character, CwParameters::WordGapUnits};
    if (int(m_longer.size()) >= 2 * MinMembers) {
        character = Quantile(m_longer, 0.3);
        longer = {character, character * CwParameters::WordGapUnits / CwParameters::CharacterGapUnits};
        Group(m_longer, longer, longerSpread);
    }
    m_centres = {element, longer[0], longer[1]};
    m_spread = {elementSpread, longerSpread[0], longerSpread[1]};
    // The runs of one sign are all too long or all too short by the same
    // amount, which depends on the SNR: a mark and the gap after it are
    // not. So the periods (mark and element gap) are learned, and how a
    // period splits into mark and gap only where the sender clearly
    // weights the keying. The unit is the speed estimator's, which
    // assumes standard keying: a sender who keys otherwise makes it a few
    // per cent off, and the periods put that right.
    const double dotPeriod = Snap(period(unit, dot, dash, element, m_centres[1], dot + element),
                                  CwParameters::DotUnits + CwParameters::ElementGapUnits, PeriodBand);
    double scatter = 1;
    const double measuredDashPeriod = period(unit, dash, dot, element, m_centres[1], 0.0, &scatter);
    // A keyer that shortens its dots keeps the dashes' period of four
    // units (a heavy one lengthens its dashes); a hand sender's dashes
    // wander, a keyer's are all alike.
    m_dashPeriod = dot < element && scatter < MachineScatter ? measuredDashPeriod * unit : 0.0;
    const double dashPeriod = Snap(measuredDashPeriod > 0 ? measuredDashPeriod : dash + element,
                                   CwParameters::DashUnits + CwParameters::ElementGapUnits, DashBand);
    Learned learned;
    constexpr double StandardDotPeriod = CwParameters::DotUnits + CwParameters::ElementGapUnits;
    constexpr double StandardDashPeriod = CwParameters::DashUnits + CwParameters::ElementGapUnits;
    // The dashes keep the standard rhythm and only the dots do not: a
    // keyer (a beacon's) that keys dots of its own length and keeps the
    // standard gaps, or a heavy one whose unit was taken from its dashes'
    // periods, which splits its dot periods evenly. The runs of the dashes
    // tell them apart: the first keeps them at three units. How the runs
    // split a period into a dot and a gap depends on the SNR, by more than
    // such a dot differs from its gap.
    const bool standardDashes = std::abs(dash - CwParameters::DashUnits) < std::abs(dash - (dashPeriod - 0.5 * dotPeriod));
    if (dashPeriod == StandardDashPeriod && dotPeriod != StandardDotPeriod && standardDashes) {
        learned.elementGap = CwParameters::ElementGapUnits;
        learned.dot = std::clamp(dotPeriod - learned.elementGap, DotLow, DotHigh);
    } else {
        const double weight = std::abs(dot - element) < 2 * DotBand ? 0.0 : 0.5 * (dot - element);
        learned.dot = std::clamp(0.5 * dotPeriod + weight, DotLow, DotHigh);
        learned.elementGap = std::clamp(dotPeriod - learned.dot, ElementLow, ElementHigh);
    }
    learned.dash = std::clamp(dashPeriod - learned.elementGap, std::max(DashLow, 2 * learned.dot), DashHigh);
    // Only a hand's dashes wander: a machine's are all alike, and the
    // runs of its dashes scatter only where the filter's length changed
    // under them or the noise broke them. Dashes of the standard length
    // are weighed over all of it: a fade that cuts a machine's dashes
    // makes them scatter as a hand's do, and a dash weighed over less is
    // told less well from a dot, a gap and a dot.
    const bool hand = measuredDashPeriod > 0 && scatter >= MachineScatter;
    const bool heavy = learned.dash > CwParameters::DashUnits + DashBand;
    learned.dashSpread = hand && heavy && dashSpread >= SpreadBand ? dashSpread : 0.0;
    // The gaps measured short by as much as the marks were long.
    const double bias = dot - learned.dot;
    learned.characterGap = std::clamp(Snap(m_centres[1] + bias, CwParameters::CharacterGapUnits, CharacterBand),
                                      std::max(CharacterLow, 1.6 * learned.elementGap), CharacterHigh);
    learned.characterSpread = m_spread[1] < SpreadBand ? 0.0 : m_spread[1];
    // Few word gaps in a window: Farnsworth spacing stretches them as it
    // does the character gaps.
    const double word = m_spread[2] > 0 ? m_centres[2] + bias
        : learned.characterGap * CwParameters::WordGapUnits / CwParameters::CharacterGapUnits;
    learned.wordGap = std::clamp(Snap(word, CwParameters::WordGapUnits, WordBand), std::max(WordLow, learned.characterGap + 1.5),
                                 WordHigh);
    learned.wordSpread = m_spread[2] < SpreadBand ? 0.0 : m_spread[2];
    m_learned = learned;
}

KeyingTiming TimingEstimator::timing(double unit) const
{
    KeyingTiming t = KeyingTiming::Standard(unit);
    t.dot = m_learned.dot * unit;
    t.dash = m_learned.dash * unit;
    t.dashShortest = std::max(std::max(DashLow, 2 * m_learned.dot), m_learned.dash - m_learned.dashSpread) * unit;
    t.elementGap = m_learned.elementGap * unit;
    t.characterGap = m_learned.characterGap * unit;
    // A character gap may stray by its spread, but not to where the gaps
    // inside a character lie.
    const double lowest = 0.5 * (m_learned.elementGap + m_learned.characterGap) * unit;
    t.characterTolerance = std::max(t.characterTolerance, int(std::min(m_learned.characterSpread * unit, t.characterGap - lowest)));
    // A dot shorter than the filter is seen past its end: the gap after a
    // character that ends in one is that much shorter, counted from there.
    t.characterTolerance += int(std::lround(MarkSeenAt(t.dot, unit) - t.dot));
    // Tight spacing leaves less than a unit between the gaps inside a
    // character and those between characters, and a sender's character
    // gaps stray over most of it: any gap nearer the character gap is one.
    if (m_learned.characterGap < CwParameters::CharacterGapUnits)
        t.characterTolerance = std::max(t.characterTolerance, int(t.characterGap - lowest));
    // A gap clearly longer than the sender's character gaps ends a word,
    // however few word gaps there were to learn from.
    const double characterMax = std::min(0.5 * (m_learned.characterGap + m_learned.wordGap),
                                         m_learned.characterGap + std::max(WordMargin, 2 * m_learned.characterSpread));
    t.characterGapMax = std::max(static_cast<long long>(t.characterGap) + t.characterTolerance, std::llround(characterMax * unit));
    t.wordGapMax = std::max(t.characterGapMax + 1, std::llround((m_learned.wordGap + m_learned.wordSpread) * unit) + CwParameters::Tolerance(unit));
    return t;
}
