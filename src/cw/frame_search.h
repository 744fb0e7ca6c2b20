#pragma once

#include "cw/keying_timing.h"
#include "decoder/frame_layout.h"

#include <array>
#include <span>
#include <string>
#include <vector>

/// The best reading of a stretch as one beacon frame.
struct FrameReading
{
    std::string text;                             ///< FrameLength characters
    std::array<double, FrameLength> confidence{}; ///< of each character
    long long start = 0;                          ///< first mark, index into the searched stretch
    long long end = 0;                            ///< last mark's last unit
    /// Log-likelihood ratio (over key-up) of the best reading, less the
    /// character cost of each character, plus its start's credit.
    double logEvidence = 0;
    /// The same for the best reading of the stretch as a word of hex
    /// characters one or two more or fewer (impossible when there is none):
    /// a word of 25 or 27 hex characters read as 26 would otherwise be a
    /// frame whenever one mark fewer or more is affordable.
    double rivalEvidence = 0;
    /// The share of the key-down (positive ratios) from the first mark to
    /// the last that the reading leaves out, and its positions whose own
    /// share is large or that put a mark where the key was surely up
    /// (misfits, made doubtful).
    double unexplained = 0;
    int misfits = 0;
    bool found = false;
};

/// Where a frame may start (its first mark) and end (its last mark's last
/// unit): within slack of one of the places given; anywhere when none are.
/// A start or an end may carry a credit added to the reading's score when
/// the frame starts or ends there (none: no credit).
struct FrameEnds
{
    std::vector<long long> starts;
    std::vector<double> startCredits;
    std::vector<long long> ends;
    std::vector<double> endCredits;
    long long slack = 0;
};

/// Searches a stretch of key-down log-likelihood ratios for exactly
/// FrameLength characters of 0-9 and A-F keyed at a timing, joined by
/// character gaps (within its tolerance), with key-up word gaps either side, and scores the
/// readings of RivalLengthSpread characters more or fewer the same way.
///
/// A Viterbi search over character positions and end times, forward and
/// backward, so every position gets the score of the best whole reading
/// with each character there (max-marginals): the reading takes the best,
/// its confidence is its share among them. Scores stay in the log domain:
/// strong signals make likelihood ratios far beyond a double's range.
/// Working buffers are kept between searches.
class FrameSearch
{
public:
    /// Rival readings are this many characters longer or shorter at most.
    static constexpr int RivalLengthSpread = 2;

    FrameReading search(std::span<const float> llr, const KeyingTiming &timing, const FrameEnds &ends = {});

private:
    struct Placement
    {
        int character;
        long long start;
    };
    /// Measures what the chosen reading leaves unexplained.
    void measureUnexplained(std::span<const float> llr, const std::array<Placement, FrameLength> &chosen,
                            FrameReading &reading);
    /// Calls visit(character, start, end) for every placement of a
    /// character that fits in a stretch of size ratios.
    template <typename Visit>
    void forEachPlacement(long long size, Visit &&visit) const;
    /// The score of a frame's start (direction -1) or end (+1) at each
    /// ratio: impossible away from the places given, else the place's
    /// credit less the key-down evidence in the word gap beside it, which
    /// begins offset after the ratio.
    void allowEnds(std::vector<double> &score, const std::vector<long long> &places, const std::vector<double> &credits,
                   long long slack, long long offset, int direction, std::span<const float> llr) const;

    KeyingTiming m_timing;
    std::vector<TimedTemplate> m_templates;
    std::vector<std::vector<double>> m_evidence; ///< per character and start
    std::vector<std::vector<double>> m_before;   ///< per position, by its start
    std::vector<std::vector<double>> m_forward;  ///< per position, by its end
    std::vector<std::vector<double>> m_after;    ///< per position, by its end
    std::vector<double> m_starting;
    std::vector<char> m_covered;
    std::vector<double> m_quietBefore; ///< score of a start: allowed, and the word gap before it
    std::vector<double> m_quietAfter;  ///< score of an end: allowed, and the word gap after it
};
