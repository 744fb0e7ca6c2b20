#pragma once

#include <deque>

/// Estimates the Morse unit from the keying: every mark and every gap lasts
/// an odd number of units (1, 3; 1, 3, 7), so the time from one key-down edge
/// to the next, or from one key-up edge to the next, is an even number of
/// units. The unit is the longest candidate for which the recent edge
/// intervals fit that comb best. The intervals need no threshold
/// calibration: the matched filter's delay shifts both edges of a kind
/// alike.
class SpeedEstimator
{
public:
    SpeedEstimator();

    /// Feeds one key-down log-likelihood ratio (envelope rate).
    void push(float llr);
    /// The unit in envelope values.
    double unit() const { return m_unit; }
    double wordsPerMinute() const;
    /// The unit from a set of edge intervals (envelope values); 0 without
    /// a clear answer.
    static double UnitOfIntervals(const std::deque<float> &intervals);

private:
    void addInterval(long long from, long long to);

    static constexpr int MaxIntervals = 160;
    static constexpr int UpdateEvery = 188; ///< half a second
    std::deque<float> m_intervals;
    long long m_count = 0;
    long long m_lastUpdate = 0;
    bool m_keyDown = false;
    int m_run = 0;              ///< values since the state last flipped
    long long m_lastRise = -1;
    long long m_lastFall = -1;
    double m_unit;
};
