#include "cw/morse_viterbi.h"

#include "cw/cw_parameters.h"
#include "cw/morse_alphabet.h"

#include <algorithm>
#include <cmath>

namespace {

using CwParameters::Impossible;
constexpr double WordGapCost = 0.5;
constexpr double SilenceCost = 1.0;
/// Decisions lag the input by this many units (and at least a second).
constexpr double LagUnits = 30.0;
constexpr int CommitEvery = 8;

long long Units(double units, double unit)
{
    return std::llround(units * unit);
}

} // namespace

MorseViterbi::MorseViterbi()
    : m_llr(Ring, 0.0f)
    , m_best(Ring, Impossible)
    , m_nodes(Ring)
    , m_prefixBest(Ring, 0.0)
    , m_prefixArg(Ring, -1)
    , m_character{std::vector<double>(Ring, Impossible), std::vector<long long>(Ring, -1), std::vector<long long>(Ring, 0)}
    , m_word{std::vector<double>(Ring, Impossible), std::vector<long long>(Ring, -1), std::vector<long long>(Ring, 0)}
{
}

double MorseViterbi::bestAt(long long i) const
{
    return i < 0 || i <= m_count - Ring ? Impossible : m_best[i % Ring];
}

void MorseViterbi::bestBetween(long long from, long long to, double &top, long long &where) const
{
    // Newest first: of equal paths, the one ending latest.
    for (long long e = to; e >= std::max({0LL, from, m_count - Ring + 1}); --e)
        if (m_best[e % Ring] > top) {
            top = m_best[e % Ring];
            where = e;
        }
}

void MorseViterbi::windowBest(long long i, long long width, Window &window) const
{
    double top = Impossible;
    long long where = -1;
    bestBetween(i - width, i, top, where);
    window.best[i % Ring] = top;
    window.arg[i % Ring] = where;
    window.low[i % Ring] = i - width;
}

double MorseViterbi::reach(const Window &window, long long p, long long lowest, long long &where) const
{
    if (p < 0 || p <= m_count - 1 - Ring)
        return Impossible;
    double top = window.best[p % Ring];
    where = window.arg[p % Ring];
    // The window was summed with the timing of its time: ends a longer
    // gap now reaches lie beyond it.
    bestBetween(lowest, window.low[p % Ring] - 1, top, where);
    return top;
}

void MorseViterbi::push(float llr, const KeyingTiming &timing)
{
    const long long n = m_count;
    const int slot = int(n % Ring);
    m_llr[slot] = llr;
    if (!(timing == m_timing) || m_templates.empty()) {
        m_timing = timing;
        m_templates = TimeTemplates(MorseTemplates, timing);
    }
    ++m_count;
    const auto llrOf = [this](long long i) { return llrAt(i); };
    // A character starting at s follows one ending in [s - characterGapMax,
    // s - characterGapMin] after a character gap, in [s - wordGapMax, s -
    // characterGapMax) after a word gap, or earlier after silence.
    const long long characterMin = std::max(1LL, timing.characterGapMin());
    const long long characterMax = std::max(characterMin, timing.characterGapMax);
    const long long wordMax = std::max(characterMax + 1, timing.wordGapMax);

    double best = Impossible;
    Node node;
    for (std::size_t t = 0; t < m_templates.size(); ++t) {
        const long long start = n - m_templates[t].span;
        if (start < 0)
            continue;
        const double evidence = TimedEvidence(m_templates[t], llrOf, start) - CwParameters::CharacterCost;
        // After silence (or at the very beginning).
        const long long quiet = start - wordMax - 1;
        double before = 0;
        long long predEnd = -1;
        Link link = Link::Silence;
        if (quiet >= 0 && quiet > n - Ring) {
            before = m_prefixBest[quiet % Ring] - SilenceCost;
            predEnd = m_prefixArg[quiet % Ring];
        }
        long long where = -1;
        if (const double top = reach(m_character, start - characterMin, start - characterMax, where); top > before) {
            before = top;
            predEnd = where;
            link = Link::Character;
        }
        if (const double top = reach(m_word, start - characterMax - 1, start - wordMax, where); top - WordGapCost > before) {
            before = top - WordGapCost;
            predEnd = where;
            link = Link::Word;
        }
        if (evidence + before > best) {
            best = evidence + before;
            node = Node{start, predEnd, short(t), link};
        }
    }
    m_best[slot] = best;
    m_nodes[slot] = node;
    windowBest(n, characterMax - characterMin, m_character);
    windowBest(n, wordMax - characterMax - 1, m_word);
    const int previous = int((n - 1 + Ring) % Ring);
    const double prefix = n > 0 ? m_prefixBest[previous] : 0.0;
    if (best > prefix) {
        m_prefixBest[slot] = best;
        m_prefixArg[slot] = n;
    } else {
        m_prefixBest[slot] = prefix;
        m_prefixArg[slot] = n > 0 ? m_prefixArg[previous] : -1;
    }

    if (m_count % CommitEvery == 0) {
        const long long lag = std::max<long long>(llround(CwParameters::EnvelopeRate), Units(LagUnits, timing.unit));
        commit(m_count - 1 - lag);
    }
}

void MorseViterbi::finish()
{
    if (m_count > 0)
        commit(m_count - 1);
}

double MorseViterbi::confidence(const Node &node, long long end, long long nextStart) const
{
    // Characters with the same start that end early enough to leave at
    // least a character gap before the next one; "none" is the key-up
    // reading of the same stretch.
    const long long limit = nextStart < 0 ? end + m_timing.wordGapMax : nextStart - m_timing.characterGapMin();
    const auto llrOf = [this](long long i) { return llrAt(i); };
    const double chosen = evidence(node);
    // The chosen one counts once, whatever its span: its end is the one
    // decided, which a template's nominal span need not match.
    double total = 1.0 + std::exp(std::min(0.0 - chosen, 700.0));
    for (std::size_t i = 0; i < m_templates.size(); ++i) {
        const TimedTemplate &tmpl = m_templates[i];
        if (int(i) == node.templateIndex || node.start + tmpl.span > limit)
            continue;
        const double score = TimedEvidence(tmpl, llrOf, node.start) - CwParameters::CharacterCost;
        total += std::exp(std::min(score - chosen, 700.0));
    }
    return 1.0 / total;
}

double MorseViterbi::evidence(const Node &node) const
{
    const auto llrOf = [this](long long i) { return llrAt(i); };
    return TimedEvidence(m_templates[std::size_t(node.templateIndex)], llrOf, node.start) - CwParameters::CharacterCost;
}

void MorseViterbi::tentative(std::vector<Decision> &out) const
{
    out.clear();
    if (m_count == 0)
        return;
    const long long last = m_count - 1;
    for (long long end = m_prefixArg[last % Ring]; end > m_committedEnd && end > last - Ring;
         end = m_nodes[end % Ring].predEnd) {
        const Node &node = m_nodes[end % Ring];
        if (node.start <= m_committedEnd)
            break;
        out.push_back({node.templateIndex, node.start, end, 0.0, evidence(node), node.link});
    }
    std::reverse(out.begin(), out.end());
}

void MorseViterbi::commit(long long upTo)
{
    if (upTo <= m_committedEnd)
        return;
    const long long last = m_count - 1;
    long long end = m_prefixArg[last % Ring];
    // The best path's characters not yet decided, newest first.
    std::vector<long long> ends;
    while (end > m_committedEnd && end > last - Ring) {
        ends.push_back(end);
        end = m_nodes[end % Ring].predEnd;
    }
    std::reverse(ends.begin(), ends.end());
    for (std::size_t i = 0; i < ends.size() && ends[i] <= upTo; ++i) {
        const Node &node = m_nodes[ends[i] % Ring];
        if (node.start <= m_committedEnd)
            continue;
        const long long nextStart = i + 1 < ends.size() ? m_nodes[ends[i + 1] % Ring].start : -1;
        const Link link = m_committedEnd < 0 && node.link != Link::Silence ? Link::Silence : node.link;
        m_decisions.push_back({node.templateIndex, node.start, ends[i], confidence(node, ends[i], nextStart), evidence(node), link});
        m_committedEnd = ends[i];
    }
    m_decidedUpTo = std::max(m_decidedUpTo, upTo);
}
