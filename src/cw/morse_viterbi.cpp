#include "cw/morse_viterbi.h"

#include "cw/cw_parameters.h"
#include "cw/morse_alphabet.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double Impossible = -1e300;
constexpr double WordGapCost = 0.5;
constexpr double SilenceCost = 1.0;
/// Decisions lag the input by this many units (and at least a second).
constexpr double LagUnits = 30.0;
constexpr int CommitEvery = 8;

struct Gap
{
    int units;
    double cost;
    MorseViterbi::Link link;
};
constexpr Gap Gaps[] = {
    {CwParameters::CharacterGapUnits, 0.0, MorseViterbi::Link::Character},
    {CwParameters::WordGapUnits, WordGapCost, MorseViterbi::Link::Word},
};

int Tolerance(double unit)
{
    return std::max(1, int(std::lround(0.15 * unit)));
}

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
{
}

double MorseViterbi::bestAt(long long i) const
{
    return i < 0 || i <= m_count - Ring ? Impossible : m_best[i % Ring];
}

void MorseViterbi::push(float llr, double unit)
{
    const long long n = m_count;
    const int slot = int(n % Ring);
    m_llr[slot] = llr;
    m_unit = unit;
    ++m_count;
    const int tolerance = Tolerance(unit);
    const auto llrOf = [this](long long i) { return llrAt(i); };

    double best = Impossible;
    Node node;
    for (std::size_t t = 0; t < MorseTemplates.size(); ++t) {
        const MorseTemplate &tmpl = MorseTemplates[t];
        const long long start = n - TemplateSpan(tmpl, unit);
        if (start < 0)
            continue;
        const double evidence = TemplateEvidence(tmpl, llrOf, start, unit) - CwParameters::CharacterCost;
        // After silence (or at the very beginning).
        const long long quiet = start - Units(CwParameters::WordGapUnits, unit) - tolerance - 1;
        double before = 0;
        long long predEnd = -1;
        Link link = Link::Silence;
        if (quiet >= 0 && quiet > n - Ring) {
            before = m_prefixBest[quiet % Ring] - SilenceCost;
            predEnd = m_prefixArg[quiet % Ring];
        }
        for (const Gap &gap : Gaps) {
            const auto [units, cost, kind] = gap;
            const long long centre = start - Units(units, unit);
            for (long long p = centre - tolerance; p <= centre + tolerance; ++p) {
                const double score = bestAt(p) - cost;
                if (score > before) {
                    before = score;
                    predEnd = p;
                    link = kind;
                }
            }
        }
        if (evidence + before > best) {
            best = evidence + before;
            node = Node{start, predEnd, short(t), link};
        }
    }
    m_best[slot] = best;
    m_nodes[slot] = node;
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
        const long long lag = std::max<long long>(llround(CwParameters::EnvelopeRate), Units(LagUnits, unit));
        commit(m_count - 1 - lag, unit);
    }
}

void MorseViterbi::finish()
{
    if (m_count > 0)
        commit(m_count - 1, m_unit);
}

double MorseViterbi::confidence(const Node &node, long long end, long long nextStart, double unit) const
{
    // Characters with the same start that end early enough to leave at
    // least a character gap before the next one; "none" is the key-up
    // reading of the same stretch.
    const long long limit = nextStart < 0 ? end + Units(CwParameters::WordGapUnits, unit)
                                          : nextStart - Units(CwParameters::CharacterGapUnits, unit) + Tolerance(unit);
    const auto llrOf = [this](long long i) { return llrAt(i); };
    const double chosen = evidence(node, unit);
    double total = std::exp(std::min(0.0 - chosen, 700.0));
    for (const MorseTemplate &tmpl : MorseTemplates) {
        if (node.start + TemplateSpan(tmpl, unit) > limit)
            continue;
        const double score = TemplateEvidence(tmpl, llrOf, node.start, unit) - CwParameters::CharacterCost;
        total += std::exp(std::min(score - chosen, 700.0));
    }
    if (end > limit)
        total += 1.0; // the chosen one itself did not pass the limit test
    return 1.0 / total;
}

double MorseViterbi::evidence(const Node &node, double unit) const
{
    const auto llrOf = [this](long long i) { return llrAt(i); };
    return TemplateEvidence(MorseTemplates[node.templateIndex], llrOf, node.start, unit) - CwParameters::CharacterCost;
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
        out.push_back({node.templateIndex, node.start, end, 0.0, evidence(node, m_unit), node.link});
    }
    std::reverse(out.begin(), out.end());
}

void MorseViterbi::commit(long long upTo, double unit)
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
        m_decisions.push_back({node.templateIndex, node.start, ends[i], confidence(node, ends[i], nextStart, unit), evidence(node, unit), link});
        m_committedEnd = ends[i];
    }
    m_decidedUpTo = std::max(m_decidedUpTo, upTo);
}
