#pragma once

#include "cw/morse_alphabet.h"

#include <algorithm>
#include <span>
#include <vector>

/// How a sender keys, in envelope values: the lengths of the marks and of
/// the gaps inside a character, and which key-up stretches join characters
/// into a word or words into text. Standard Morse is 1, 3, 1, 3, 7 units;
/// keyers weight the marks, hand senders run their own rhythm and
/// Farnsworth spacing stretches the gaps between characters and words.
///
/// A gap up to characterGapMax joins two characters of a word, a longer
/// one up to wordGapMax two words; anything longer is silence.
struct KeyingTiming
{
    double unit = 0; ///< the matched filter's length
    double dot = 0;
    double dash = 0;
    /// The shortest a sender's dashes run: a hand's wander by a unit or
    /// more, and a dash is told from a dot by its first units. As long as
    /// dash for a machine.
    double dashShortest = 0;
    double elementGap = 0;
    /// The gap a machine sender keeps between characters, and how far a
    /// character gap may stray from it.
    double characterGap = 0;
    int characterTolerance = 0;
    long long characterGapMax = 0;
    long long wordGapMax = 0;

    /// Standard keying at a unit, with the narrowest tolerance.
    static KeyingTiming Standard(double unit);
    /// Standard keying known to the value, as an ideal receiver sees it.
    static KeyingTiming Exact(double unit);
    long long characterGapMin() const { return static_cast<long long>(characterGap) - characterTolerance; }

    bool operator==(const KeyingTiming &) const = default;
};

/// A character's keying at a timing: the envelope indices, counted from the
/// start of its first mark, of the ratios that are its evidence (one per
/// unit of key-down, each the unit ending there) and the index of the
/// last one. A dash of a sender whose dashes wander has a tail beyond the
/// length every dash lasts: its ratios count as far as they add to the
/// evidence, as a dash may end anywhere in it.
struct TimedTemplate
{
    std::vector<int> at;
    std::vector<int> tail;      ///< the tails' ratios, one tail after another
    std::vector<int> tailSizes; ///< how many of them each tail has
    int span = 0;
};

/// Where the matched filter best sees a mark, from the mark's start: at its
/// end, or, for a mark shorter than the filter, where the filter covers
/// most of it, past its end.
inline double MarkSeenAt(double length, double unit)
{
    return length >= unit ? length : 0.5 * (length + unit);
}

std::vector<TimedTemplate> TimeTemplates(std::span<const MorseTemplate> templates, const KeyingTiming &timing);

/// The evidence for a character placed at a start: the sum of its ratios,
/// and of each tail's as far as it is best. Key-up units add nothing, so
/// placements over the same stretch compare fairly. llr(i) is the ratio for
/// the unit that ends at envelope index i.
template <typename Llr>
double TimedEvidence(const TimedTemplate &t, Llr &&llr, long long start)
{
    double sum = 0;
    for (const int at : t.at)
        sum += llr(start + at);
    std::size_t next = 0;
    for (const int size : t.tailSizes) {
        double running = 0;
        double best = 0;
        for (int k = 0; k < size; ++k) {
            running += llr(start + t.tail[next++]);
            best = std::max(best, running);
        }
        sum += best;
    }
    return sum;
}
