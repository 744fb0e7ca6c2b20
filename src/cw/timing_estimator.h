#pragma once

#include "cw/keying_timing.h"

#include <deque>
#include <utility>
#include <vector>

/// Learns how the sender keys from the key-down ratios: the lengths of the
/// recent marks fall in two groups (dots and dashes), those of the gaps in
/// three (inside a character, between characters, between words). The
/// middle of each group, in units, replaces the standard 1, 3, 1, 3, 7, and
/// the spread of the character gaps widens the tolerance: hand senders
/// and keyers with their own weighting or spacing are read by their own
/// rhythm.
///
/// A run of ratios of one sign is as long as the keyed mark or gap: the
/// unit's energy crosses the key-down level's quarter, where the ratio
/// changes sign on a clear signal, when the filter is half inside the mark
/// at either edge.
class TimingEstimator
{
public:
    /// Feeds one key-down log-likelihood ratio (envelope rate); unit is the
    /// matched filter's length.
    void push(float llr, double unit);
    /// The timing at a unit: the learned shares of it, standard until
    /// enough marks and gaps were seen.
    KeyingTiming timing(double unit) const;

    /// Middles (in units) of the groups of lengths: two for marks, three
    /// for gaps; centres gives the starting guesses and gets the result.
    /// Groups with fewer than MinMembers keep their guess. spread gets half
    /// the width of the middle 80 % of each group. Returns the share of the
    /// lengths that lie near the middle of their group: keying gives
    /// tight groups, noise runs of every length.
    static double Group(const std::vector<double> &lengths, std::vector<double> &centres, std::vector<double> &spread);

    /// The mean time (envelope values) from the start of a dash to the
    /// start of the mark after it in the same character, four units of
    /// a keyer that shortens its dots; 0 until enough were seen, for other
    /// keying, or where they scatter as a hand's do.
    double dashPeriod() const { return m_dashPeriod; }

    /// Gaps (of any kind) seen so far, up to the number kept.
    int gapsSeen() const { return int(m_gaps.size()); }

    static constexpr int MinMembers = 4;

private:
    void update(double unit);
    void add(std::deque<float> &runs, int length);
    /// The mean period (units) of the marks near markMiddle followed by a
    /// gap near the element gap, or fallback without enough of them;
    /// scatter gets the width of their middle 80 % over their mean.
    double period(double unit, double markMiddle, double otherMark, double element, double character, double fallback,
                  double *scatter = nullptr) const;

    static constexpr int MaxRuns = 120;
    static constexpr int UpdateEvery = 188; ///< about half a second
    std::deque<float> m_marks;
    std::deque<float> m_gaps;
    /// Each mark with the gap after it: their sum is a period, free of
    /// the runs' bias.
    std::deque<std::pair<float, float>> m_periods;
    float m_lastMark = 0;
    bool m_keyDown = false;
    bool m_seenEdge = false;
    int m_length = 0; ///< of the current run
    int m_run = 0;    ///< values of the other sign at its end
    long long m_count = 0;
    /// Learned, in units.
    struct Learned
    {
        double dot = CwParameters::DotUnits;
        double dash = CwParameters::DashUnits;
        double dashSpread = 0;
        double elementGap = CwParameters::ElementGapUnits;
        double characterGap = CwParameters::CharacterGapUnits;
        double characterSpread = 0;
        double wordGap = CwParameters::WordGapUnits;
        double wordSpread = 0;
    };
    Learned m_learned;
    double m_dashPeriod = 0;
    std::vector<double> m_scratch;
    std::vector<double> m_longer; ///< the gaps longer than those inside characters
    std::vector<double> m_centres;
    std::vector<double> m_spread;
};
