#include "cw/frame_search.h"

#include "cw/cw_parameters.h"
#include "cw/key_likelihood.h"
#include "cw/morse_alphabet.h"

#include <algorithm>
#include <cmath>

namespace {

using CwParameters::Impossible;
constexpr int CharacterCount = int(FrameTemplates.size());
/// Below this share of the frame's typical evidence per key-down unit a
/// character is doubtful.
constexpr double WeakShare = 0.4;
/// A character beside more than this share of key-down it does not
/// explain misfits, and is this sure at most. Noise at the 5 % point
/// leaves a fifth of a character's key-down unexplained at times, and a
/// third in one character of a frame now and then; a dot read inside a
/// dash leaves two thirds.
constexpr double MisfitShare = 0.3;
/// A character with a mark where the key was surely up misfits too: a
/// dot or a dash unit read into a clear gap, as a frame shifted over a
/// word gap reads them. Noise near the 5 % point does not take a key-down
/// unit down to the floor of the ratios; a deep fade does, and a frame
/// read through one is not sure there.
constexpr double SurelyKeyUp = -0.9 * KeyLikelihood::Clamp;
constexpr double MisfitConfidence = 0.5;

/// out[i] = the largest value of row within tolerance of i + shift;
/// impossible where that lies wholly outside the row.
void ShiftedWindowMaxima(const std::vector<double> &row, long long shift, int tolerance, std::vector<double> &out)
{
    const long long size = static_cast<long long>(row.size());
    out.assign(row.size(), Impossible);
    for (long long i = 0; i < size; ++i) {
        double best = Impossible;
        for (long long k = std::max(0LL, i + shift - tolerance); k <= std::min(size - 1, i + shift + tolerance); ++k)
            best = std::max(best, row[k]);
        out[i] = best;
    }
}

} // namespace

template <typename Visit>
void FrameSearch::forEachPlacement(long long size, Visit &&visit) const
{
    for (int c = 0; c < CharacterCount; ++c) {
        const long long span = m_templates[c].span;
        for (long long s = 0; s + span < size; ++s)
            visit(c, s, s + span);
    }
}

void FrameSearch::allowEnds(std::vector<double> &score, const std::vector<long long> &places,
                            const std::vector<double> &credits, long long slack, long long offset, int direction,
                            std::span<const float> llr) const
{
    const long long size = static_cast<long long>(llr.size());
    const double unit = m_timing.unit;
    const auto llrOf = [&](long long i) { return i >= 0 && i < size ? double(llr[i]) : 0.0; };
    // A word gap is key-up, but for its last unit, which the filter sees
    // reaching into the next mark.
    const long long quietUnits = std::max(1LL, static_cast<long long>(double(m_timing.wordGapMax) / unit) - 1);
    score.assign(llr.size(), places.empty() ? 0.0 : Impossible);
    for (std::size_t p = 0; p < places.size(); ++p) {
        const double credit = p < credits.size() ? credits[p] : 0.0;
        for (long long i = std::max(places[p] - slack, 0LL); i <= std::min(places[p] + slack, size - 1); ++i)
            score[i] = std::max(score[i], credit);
    }
    for (long long i = 0; i < size; ++i) {
        if (score[i] <= Impossible)
            continue;
        for (long long k = 0; k < quietUnits; ++k)
            score[i] -= std::max(0.0, llrOf(i + offset + direction * std::llround(double(k) * unit)));
    }
}

void FrameSearch::measureUnexplained(std::span<const float> llr, const std::array<Placement, FrameLength> &chosen,
                                     FrameReading &reading)
{
    const long long size = static_cast<long long>(llr.size());
    // Each ratio on a template stands for the unit of key-down around it.
    const long long half = std::llround(0.5 * m_timing.unit);
    const long long from = reading.start;
    const long long to = std::min(size - 1, reading.end + half);
    m_covered.assign(std::size_t(to - from + 1), 0);
    const auto cover = [&](long long s, int at) {
        for (long long i = std::max(from, s + at - half); i <= std::min(to, s + at + half); ++i)
            m_covered[i - from] = 1;
    };
    for (const auto &[c, s] : chosen) {
        for (const int at : m_templates[c].at)
            cover(s, at);
        for (const int at : m_templates[c].tail)
            cover(s, at);
    }
    // Each position answers for its character and the gap after it.
    double explained = 0;
    double left = 0;
    reading.misfits = 0;
    for (int j = 0; j < FrameLength; ++j) {
        const long long first = j == 0 ? from : chosen[j].start + half;
        const long long last = j + 1 < FrameLength ? chosen[j + 1].start + half : to + 1;
        double in = 0;
        double out = 0;
        for (long long i = std::max(first, from); i < std::min(last, to + 1); ++i)
            (m_covered[i - from] ? in : out) += std::max(0.0f, llr[i]);
        explained += in;
        left += out;
        bool hole = false;
        for (const int at : m_templates[chosen[j].character].at) {
            const long long i = chosen[j].start + at;
            hole = hole || (i >= 0 && i < size && llr[i] <= SurelyKeyUp);
        }
        if (hole || out > MisfitShare * (in + out)) {
            ++reading.misfits;
            reading.confidence[j] = std::min(reading.confidence[j], MisfitConfidence);
        }
    }
    reading.unexplained = explained + left > 0 ? left / (explained + left) : 0.0;
}

FrameReading FrameSearch::search(std::span<const float> llr, const KeyingTiming &timing, const FrameEnds &ends)
{
    FrameReading reading;
    const long long size = static_cast<long long>(llr.size());
    const double unit = timing.unit;
    if (size == 0 || unit <= 0)
        return reading;
    if (!(timing == m_timing) || m_templates.empty()) {
        m_timing = timing;
        m_templates = TimeTemplates(FrameTemplates, timing);
    }
    const long long gap = std::llround(timing.characterGap);
    const int tolerance = timing.characterTolerance;
    const auto llrOf = [&](long long i) { return i >= 0 && i < size ? double(llr[i]) : 0.0; };

    m_evidence.resize(CharacterCount);
    for (std::vector<double> &row : m_evidence)
        row.assign(llr.size(), Impossible);
    forEachPlacement(size, [&](int c, long long s, long long) {
        m_evidence[c][s] = TimedEvidence(m_templates[c], llrOf, s);
    });
    // The frame is a word among other text: it starts and ends near where
    // the text reading found a word to start and end, and the word gaps
    // either side are key-up, each key-down unit there costing its
    // evidence. With a free start or end a frame would slide over a
    // neighbouring word to collect its marks.
    allowEnds(m_quietBefore, ends.starts, ends.startCredits, ends.slack, 0, -1, llr);
    allowEnds(m_quietAfter, ends.ends, ends.endCredits, ends.slack, std::llround(unit), 1, llr);

    // Forward: m_before[j][s], the best reading of the positions before j
    // with position j starting at s; m_forward[j][e], of positions 0..j
    // with position j ending at e. The rows past the frame's length score
    // the longer rivals.
    constexpr int Rows = FrameLength + RivalLengthSpread;
    m_before.resize(Rows);
    m_forward.resize(Rows);
    for (int j = 0; j < Rows; ++j) {
        if (j == 0)
            m_before[0] = m_quietBefore;
        else
            ShiftedWindowMaxima(m_forward[j - 1], -gap, tolerance, m_before[j]);
        const std::vector<double> &before = m_before[j];
        std::vector<double> &row = m_forward[j];
        row.assign(llr.size(), Impossible);
        forEachPlacement(size, [&](int c, long long s, long long e) {
            row[e] = std::max(row[e], before[s] + m_evidence[c][s]);
        });
    }
    // The best reading of each length: n characters end at e, the word gap
    // after them.
    const auto bestOf = [&](int n, long long *end) {
        double best = Impossible;
        for (long long e = 0; e < size; ++e) {
            const double score = m_forward[n - 1][e] + m_quietAfter[e];
            if (score > best) {
                best = score;
                if (end)
                    *end = e;
            }
        }
        return best <= Impossible / 2 ? Impossible : best - n * CwParameters::CharacterCost;
    };
    reading.logEvidence = bestOf(FrameLength, &reading.end);
    if (reading.logEvidence <= Impossible / 2)
        return reading;
    reading.rivalEvidence = Impossible;
    for (int n = FrameLength - RivalLengthSpread; n <= Rows; ++n)
        if (n != FrameLength)
            reading.rivalEvidence = std::max(reading.rivalEvidence, bestOf(n, nullptr));

    // Backward: m_after[j][e], the best reading of the positions after j
    // when position j ends at e; m_starting[s] the same for a character
    // starting at s.
    m_after.resize(FrameLength);
    m_after[FrameLength - 1] = m_quietAfter;
    for (int j = FrameLength - 2; j >= 0; --j) {
        const std::vector<double> &after = m_after[j + 1];
        m_starting.assign(llr.size(), Impossible);
        forEachPlacement(size, [&](int c, long long s, long long e) {
            m_starting[s] = std::max(m_starting[s], m_evidence[c][s] + after[e]);
        });
        ShiftedWindowMaxima(m_starting, gap, tolerance, m_after[j]);
    }

    // Per position, the best whole reading with each character there (the
    // max-marginals); the best one's share of them is its confidence.
    reading.text.assign(FrameLength, '0');
    std::array<double, FrameLength> support{}; ///< evidence per key-down unit of each chosen character
    std::array<Placement, FrameLength> chosen{}; ///< character and start of each position
    for (int j = 0; j < FrameLength; ++j) {
        const std::vector<double> &before = m_before[j];
        const std::vector<double> &after = m_after[j];
        std::array<double, CharacterCount> marginal{};
        std::array<long long, CharacterCount> where{};
        marginal.fill(Impossible);
        forEachPlacement(size, [&](int c, long long s, long long e) {
            const double score = before[s] + m_evidence[c][s] + after[e];
            if (score > marginal[c]) {
                marginal[c] = score;
                where[c] = s;
            }
        });
        const int top = int(std::max_element(marginal.begin(), marginal.end()) - marginal.begin());
        double sum = 0;
        for (const double m : marginal)
            sum += std::exp(std::max(m - marginal[top], -700.0));
        reading.text[j] = FrameCharacters[top];
        reading.confidence[j] = 1.0 / sum;
        if (j == 0)
            reading.start = where[top];
        support[j] = m_evidence[top][where[top]] / double(m_templates[top].at.size());
        chosen[j] = {top, where[top]};
    }
    // A weak character is doubtful however it compares with other
    // characters at its place: noise read as a dot is the usual case.
    std::array<double, FrameLength> sorted = support;
    std::nth_element(sorted.begin(), sorted.begin() + FrameLength / 2, sorted.end());
    const double typical = sorted[FrameLength / 2];
    for (int j = 0; j < FrameLength; ++j)
        if (typical > 0 && support[j] < WeakShare * typical)
            reading.confidence[j] = std::min(reading.confidence[j], 0.5 * std::max(support[j], 0.0) / (WeakShare * typical));
    // So is a character beside key-down it does not explain: its marks do
    // not fit its template where the reading put it. Read by a wrong unit
    // or rhythm, a frame of short characters fits inside longer marks, and
    // its templates' own units read as well as a true frame's; what it
    // leaves out shows it.
    measureUnexplained(llr, chosen, reading);
    reading.found = true;
    return reading;
}
