#pragma once

#include "cw/frame_search.h"
#include "cw/keying_timing.h"
#include "cw/morse_viterbi.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

/// Finds beacon frames in the decided text. A frame is a word of
/// FrameLength characters, but a lost or split character at low SNR can cut
/// it in two, so when a word ends, the run of recent words around the
/// frame's length and duration is searched again with the frame search
/// (hex characters only, exactly FrameLength of them), on the same
/// likelihood ratios. A reading counts as a frame only when it explains the
/// stretch about as well as the text did, better than the same stretch read
/// as a word of hex characters one or two longer or shorter (a frame is a
/// word of exactly FrameLength of them, bounded by word gaps or characters
/// that cannot be in a frame), and most positions are confident.
///
/// The text is decided with a lag of a few dozen units, and a word is known
/// to be complete only well after that. So that a frame is heard soon after
/// its last mark, the text reader's best reading as it stands is looked at
/// too: once it shows a word gap after a word, the runs ending with that
/// word are searched at once. Such a frame is taken only when sure and
/// when the text reads the same characters; otherwise it waits for the
/// decided text.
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
    /// A character read from noise alone (noise) is weighed like any other,
    /// but does not bind a frame to the word it ends or starts.
    void addCharacter(const MorseViterbi::Decision &decision, const KeyingTiming &timing, bool noise = false);
    /// Everything up to decidedUpTo is decided: a word that ended long
    /// enough before is complete.
    void advance(long long decidedUpTo, const KeyingTiming &timing);
    void finish(const KeyingTiming &timing);
    /// The text reader's undecided characters (after every one given to
    /// addCharacter) as they stand with the ratios pushed so far.
    void lookAhead(const std::vector<MorseViterbi::Decision> &tentative, const KeyingTiming &timing);

    std::vector<Found> &found() { return m_found; }

    /// Acceptance: at most this many doubtful positions and this mean
    /// confidence. A frame read through a fade has a third of its positions
    /// doubtful and most of them right; an hour of noise or of other Morse
    /// text still gives no frame.
    static constexpr int MaxDoubtful = 10;
    /// The confidence, at most, of a frame's character that the text
    /// reading does not have at its place.
    static constexpr double TextDisagrees = 0.5;
    static constexpr double MinMeanConfidence = 0.75;
    /// The prior log odds of a frame against a word of hex characters one
    /// or two longer or shorter: the frame's reading must beat those
    /// readings of the same stretch once this is added. A frame is what a
    /// beacon sends; at low SNR a faded dot makes a frame read nearly as
    /// well as 27 characters. A word of 25 or 27 hex characters read as 26
    /// loses a mark or more, a dozen or more at -6 dB.
    static constexpr double RivalPrior = 8;
    /// A frame's reading explains all but this share of the key-down from
    /// its first mark to its last, and at most this many of its positions
    /// misfit (see FrameReading). A frame at the 5 % point leaves a
    /// twentieth out, a frame read by half the unit a sixth or more; one
    /// read by a rhythm learned wrong leaves less, but misfits at two or
    /// more positions.
    static constexpr double MaxUnexplained = 0.12;
    static constexpr int MaxMisfits = 1;
    /// A frame found in the undecided text: no doubtful position and this
    /// mean confidence.
    static constexpr double MinEarlyConfidence = 0.98;

private:
    struct Word
    {
        long long start;
        long long end;
        int characters;
        double evidence; ///< of its characters in the text reading
        std::string text;
        std::vector<long long> starts;    ///< of each character
        std::vector<long long> ends;      ///< of each character
        std::vector<double> evidences;    ///< of each character
        std::vector<char> noise;          ///< of each character: read from noise alone
        /// Its keying: marks of each kind and the gaps inside characters.
        int dots = 0;
        int dashes = 0;
        int elementGaps = 0;

        void add(const MorseViterbi::Decision &decision, bool fromNoise);
    };
    void closeWord(const KeyingTiming &timing);
    /// Reports a frame, or holds a doubtful one until the next word has
    /// been searched: a run ending with it may read the frame better.
    void offer(Found found, double margin, bool sure);
    void report(Found found);
    void reportPending();
    static Word WordOf(const MorseViterbi::Decision &decision, bool noise);
    static bool StartsWord(const std::optional<Word> &open, const MorseViterbi::Decision &decision,
                           const KeyingTiming &timing);
    /// Searches the runs of words in [first, last) that end with the last.
    void searchRuns(std::deque<Word>::const_iterator first, std::deque<Word>::const_iterator last,
                    const KeyingTiming &timing, bool early);
    /// The frame starting near one of m_starts and ending near one of
    /// m_ends (each with its credit).
    std::optional<Found> search(const KeyingTiming &timing);
    /// The timing stretched to the length the text reading gives a run of
    /// words (measured, in envelope values, and the marks and gaps of its
    /// characters), where the two differ clearly.
    static KeyingTiming FittedTiming(const KeyingTiming &timing, double measured, int dots, int dashes,
                                     int elementGaps, int characterGaps);

    static constexpr int Ring = 1 << 16; ///< 164 s of ratios: a frame at 6 WPM lasts about 80 s
    std::vector<float> m_llr;
    long long m_count = 0;
    std::optional<Word> m_open;
    std::deque<Word> m_words;
    long long m_reportedEnd = -1;
    struct Pending
    {
        Found found;
        double margin; ///< over the text reading
        long long closed; ///< words closed when it was found
    };
    std::optional<Pending> m_pending;
    long long m_closed = 0; ///< words closed so far
    long long m_searchedEnd = -1; ///< end of the last word whose runs were searched
    std::deque<Word> m_lookAhead;
    FrameSearch m_search;
    std::vector<float> m_span;
    std::vector<long long> m_starts;
    std::vector<double> m_credits;
    std::vector<long long> m_ends;
    std::vector<double> m_endCredits;
    std::vector<Found> m_found;
};
