#pragma once

#include <deque>
#include <utility>
#include <vector>

/// Estimates the Morse unit from the keying: every mark and every gap lasts
/// an odd number of units (1, 3; 1, 3, 7), so the time from one key-down edge
/// to the next, or from one key-up edge to the next, is an even number of
/// units. The unit is the longest candidate for which the recent edge
/// intervals fit that comb best. The intervals need no threshold
/// calibration: the matched filter's delay shifts both edges of a kind
/// alike.
///
/// The comb only finds the unit to a per cent or so, and a character's
/// template spans up to 19 units: its last mark would sit a third of a unit
/// off. Machine keying puts every edge of a transmission on one grid, so
/// the estimate is refined by the grid that explains the recent ratios
/// best: sampled at the grid's unit ends, each ratio is read as key down
/// or key up with even odds, and the grid's log-likelihood is the sum.
/// A grid a tenth of a per cent off slips by half a unit over the window.
class SpeedEstimator
{
public:
    SpeedEstimator();
    /// Starts at a unit (envelope values) other than InitialWpm's.
    explicit SpeedEstimator(double initialUnit);

    /// Feeds one key-down log-likelihood ratio (envelope rate).
    void push(float llr);
    /// The unit in envelope values.
    double unit() const { return m_unit; }
    double wordsPerMinute() const;
    /// Whether the unit has been measured, twice in a row alike (it starts
    /// at InitialWpm).
    bool isSettled() const { return m_settled; }
    /// Whether the edge intervals have shown keying at all: the unit was
    /// measured at least once.
    bool isMeasured() const { return m_measured; }
    /// Whether many edge intervals last two units, as dots with the gaps
    /// after them do, and more than last six; at a third of the sender's
    /// unit only noise puts intervals near two.
    bool seesDotPeriods() const;
    /// Whether the unit is the comb's (not the dots' periods').
    bool isFromComb() const { return m_measured && !m_byDots; }
    /// The unit from the shortest edge intervals alone, a dot and the gap
    /// after it (or a gap and the dot after it): half their middle; 0
    /// without a tight group of them, or when the shortest of the marks
    /// (lengths in envelope values) are too long to be their dots.
    static double UnitOfDotPeriods(const std::deque<float> &intervals, const std::deque<float> &marks);

    /// Whether the edge intervals and the marks (envelope values) show that
    /// unit is half the sender's: gaps of an even number of units
    /// (character gaps of 4, Farnsworth spacing) put the intervals across
    /// them on odd multiples, and half the unit fits every interval. Those
    /// near two and six of the unit may be at most oddShare of those near
    /// four.
    static bool IsHalved(const std::deque<float> &intervals, const std::deque<float> &marks, double unit, double oddShare);

    /// The unit whose grid best explains the ratios fit (each log((1 +
    /// e^llr) / 2)), searched within a few per cent of around, and the
    /// grid's score.
    static std::pair<double, double> RefineOnGrid(const std::vector<float> &fit, double around);
    /// log((1 + e^llr) / 2): a ratio's log-likelihood when key down and key
    /// up are equally likely.
    static float EvenOddsFit(float llr);

private:
    void update();
    void addInterval(long long from, long long to);
    /// Adds an edge interval's cos(pi I / u) to the comb at every candidate
    /// unit, or takes it away (sign -1).
    void addToComb(float interval, int sign);
    /// The unit from the held edge intervals by their comb; 0 without a
    /// clear answer.
    double unitOfComb() const;

    static constexpr int MaxIntervals = 160;
    static constexpr int UpdateEvery = 188; ///< about half a second
    static constexpr int FitWindow = 3000;  ///< 7.5 s of ratios for the grid
    std::vector<float> m_fit = std::vector<float>(FitWindow, 0.0f); ///< ring of EvenOddsFit values
    std::vector<float> m_window;
    std::deque<float> m_intervals;
    /// The comb's score at each candidate unit, the sum of cos(pi I / u)
    /// over the held intervals, kept as they come and go: summed afresh at
    /// every update it cost more than all the rest of the decoder. In fixed
    /// point, so that adding and taking away are exact and the sums never
    /// drift from a fresh sum.
    std::vector<long long> m_comb;
    std::deque<float> m_marks;
    long long m_count = 0;
    long long m_lastUpdate = 0;
    bool m_keyDown = false;
    int m_run = 0;              ///< values since the state last flipped
    long long m_lastRise = -1;
    long long m_lastFall = -1;
    double m_unit;
    bool m_measured = false;
    bool m_byDots = false; ///< the unit came from the dots' periods alone
    bool m_halved = false; ///< the unit is twice the comb's
    bool m_settled = false;
};
