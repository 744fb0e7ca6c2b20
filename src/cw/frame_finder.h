#pragma once

#include "cw/frame_search.h"
#include "cw/morse_viterbi.h"

#include <deque>
#include <optional>
#include <vector>

/// Finds beacon frames in the decided text. A frame is a word of
/// FrameLength characters, but a lost or split character at low SNR can cut
/// it in two, so when a word ends, the run of recent words around the
/// frame's length and duration is searched again with the frame search
/// (hex characters only, exactly FrameLength of them), on the same
/// likelihood ratios. A reading counts as a frame only when it explains the
/// stretch better than the text did and most positions are confident.
class FrameFinder
{
public:
    struct Found
    {
        FrameReading reading;
        long long start = 0; ///< envelope index
        long long end = 0;
    };

    FrameFinder();

    void pushLlr(float llr);
    void addCharacter(const MorseViterbi::Decision &decision, double unit);
    /// Everything up to decidedUpTo is decided: a word that ended long
    /// enough before is complete.
    void advance(long long decidedUpTo, double unit);
    void finish(double unit);

    std::vector<Found> &found() { return m_found; }

    /// Acceptance: at most this many doubtful positions and this mean
    /// confidence.
    static constexpr int MaxDoubtful = 6;
    static constexpr double MinMeanConfidence = 0.85;

private:
    struct Word
    {
        long long start;
        long long end;
        int characters;
        double evidence; ///< of its characters in the text reading
    };
    void closeWord(double unit);
    std::optional<Found> search(long long wordStart, long long wordEnd, double unit);

    static constexpr int Ring = 1 << 16; ///< 175 s of ratios: a frame at 10 WPM lasts under a minute
    std::vector<float> m_llr;
    long long m_count = 0;
    std::optional<Word> m_open;
    std::deque<Word> m_words;
    long long m_reportedEnd = -1;
    FrameSearch m_search;
    std::vector<float> m_span;
    std::vector<Found> m_found;
};
