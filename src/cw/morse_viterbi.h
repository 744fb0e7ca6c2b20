#pragma once

#include "cw/keying_timing.h"

#include <vector>

/// Reads Morse text from the key-down log-likelihood ratios: a segmental
/// Viterbi search over characters as timing templates. A path is a sequence
/// of characters keyed at the sender's timing, each placed at a start,
/// joined by a character gap, a word gap or a longer silence. Key-up units add nothing to a path's score, so paths
/// over the same stretch compare fairly and silence costs nothing.
///
/// The best path is traced back with a fixed lag; characters older than the
/// lag are decided and keep their confidence: the share of the character
/// among all characters (and none) that fit between its neighbours.
class MorseViterbi
{
public:
    enum class Link : unsigned char { Character, Word, Silence };

    struct Decision
    {
        int templateIndex;   ///< into MorseTemplates
        long long start;     ///< envelope index where the first mark starts
        long long end;       ///< envelope index of its last mark's last unit
        double confidence;
        double evidence;     ///< its log-likelihood ratio over key-up, less the character cost
        Link link;           ///< how it joins the character before
    };

    MorseViterbi();

    /// Feeds the ratio of envelope index position(), keyed at timing.
    void push(float llr, const KeyingTiming &timing);
    /// Decides everything still pending (end of input).
    void finish();
    long long position() const { return m_count; }
    /// Decisions are appended here; the caller takes them.
    std::vector<Decision> &decisions() { return m_decisions; }
    /// Envelope index up to which everything is decided.
    long long decidedUpTo() const { return m_decidedUpTo; }
    /// The best path's characters after the decided ones, oldest first, as
    /// they stand now: later input may still change them. Their confidence
    /// is not worked out (0).
    void tentative(std::vector<Decision> &out) const;

    /// Values kept; longer than the lag plus the longest character and word
    /// gap at the slowest speed.
    static constexpr int Ring = 8192;

private:
    struct Node
    {
        long long start = 0;
        long long predEnd = -1;
        short templateIndex = -1;
        Link link = Link::Silence;
    };

    float llrAt(long long i) const { return i < 0 || i <= m_count - Ring ? 0.0f : m_llr[i % Ring]; }
    double bestAt(long long i) const;
    void commit(long long upTo);
    double confidence(const Node &node, long long end, long long nextStart) const;
    double evidence(const Node &node) const;
    /// Per end i: the best path ending in the window of ends a character
    /// gap (or a word gap) can start after, counted back from i, and the
    /// window's first end.
    struct Window
    {
        std::vector<double> best;
        std::vector<long long> arg;
        std::vector<long long> low;
    };
    /// Raises top to the best path ending in [from, to], where to its end.
    void bestBetween(long long from, long long to, double &top, long long &where) const;
    /// The best path ending within width ends before index i (inclusive).
    void windowBest(long long i, long long width, Window &window) const;
    /// The best path ending in window p, or as far back as lowest; where
    /// gets its end.
    double reach(const Window &window, long long p, long long lowest, long long &where) const;

    std::vector<float> m_llr;
    std::vector<double> m_best;       ///< best path score with a character ending here
    std::vector<Node> m_nodes;
    std::vector<double> m_prefixBest; ///< best over all ends up to here (silence after)
    std::vector<long long> m_prefixArg;
    Window m_character;
    Window m_word;
    long long m_count = 0;
    long long m_committedEnd = -1;
    long long m_decidedUpTo = 0;
    KeyingTiming m_timing;
    std::vector<TimedTemplate> m_templates;
    std::vector<Decision> m_decisions;
};
