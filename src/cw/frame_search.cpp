#include "cw/frame_search.h"

#include "cw/cw_parameters.h"
#include "cw/morse_alphabet.h"

#include <algorithm>
#include <cmath>

namespace {

using CwParameters::Impossible;
constexpr int CharacterCount = int(FrameTemplates.size());
/// Below this share of the frame's typical evidence per key-down unit a
/// character is doubtful.
constexpr double WeakShare = 0.4;

/// window[m] = the largest value of row within [m - tolerance, m + tolerance].
void WindowMaxima(const std::vector<double> &row, int tolerance, std::vector<double> &window)
{
    const long long size = static_cast<long long>(row.size());
    window.assign(row.size(), Impossible);
    for (long long m = 0; m < size; ++m) {
        double best = Impossible;
        for (long long i = std::max(0LL, m - tolerance); i <= std::min(size - 1, m + tolerance); ++i)
            best = std::max(best, row[i]);
        window[m] = best;
    }
}

/// Value of a row at an index, impossible outside it.
double At(const std::vector<double> &row, long long i)
{
    return i >= 0 && i < static_cast<long long>(row.size()) ? row[i] : Impossible;
}

} // namespace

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
    std::array<long long, CharacterCount> span{};
    for (int c = 0; c < CharacterCount; ++c)
        span[c] = m_templates[c].span;
    const auto llrOf = [&](long long i) { return i >= 0 && i < size ? double(llr[i]) : 0.0; };

    m_evidence.resize(CharacterCount);
    for (int c = 0; c < CharacterCount; ++c) {
        m_evidence[c].assign(size, Impossible);
        for (long long s = 0; s + span[c] < size; ++s)
            m_evidence[c][s] = TimedEvidence(m_templates[c], llrOf, s);
    }
    // The frame is a word among other text: it starts and ends near where
    // the text reading found a word to start and end, and the word gaps
    // either side are key-up, each key-down unit there costing its
    // evidence. With a free start or end a frame would slide over a
    // neighbouring word to collect its marks.
    // A word gap is key-up, but for its last unit, which the filter sees
    // reaching into the next mark.
    const long long quietUnits = std::max(1LL, static_cast<long long>(double(timing.wordGapMax) / unit) - 1);
    const auto quietCost = [&](long long from, int direction) {
        double cost = 0;
        for (long long k = 0; k < quietUnits; ++k)
            cost += std::max(0.0, llrOf(from + direction * std::llround(k * unit)));
        return cost;
    };
    const auto allow = [&](std::vector<double> &score, const std::vector<long long> &places,
                           const std::vector<double> &credits, long long offset, int direction) {
        score.assign(size, places.empty() ? 0.0 : Impossible);
        for (std::size_t p = 0; p < places.size(); ++p) {
            const double credit = p < credits.size() ? credits[p] : 0.0;
            for (long long i = std::max(places[p] - ends.slack, 0LL); i <= std::min(places[p] + ends.slack, size - 1); ++i)
                score[i] = std::max(score[i], credit);
        }
        for (long long i = 0; i < size; ++i)
            if (score[i] > Impossible)
                score[i] -= quietCost(i + offset, direction);
    };
    allow(m_quietBefore, ends.starts, ends.startCredits, 0, -1);
    allow(m_quietAfter, ends.ends, {}, std::llround(unit), 1);

    // Forward: m_forward[j][e], the best reading of positions 0..j with
    // position j's character ending at e. The rows past the frame's length
    // score the longer rivals.
    constexpr int Rows = FrameLength + RivalLengthSpread;
    m_forward.resize(Rows);
    for (int j = 0; j < Rows; ++j) {
        std::vector<double> &row = m_forward[j];
        row.assign(size, Impossible);
        if (j > 0)
            WindowMaxima(m_forward[j - 1], tolerance, m_window);
        for (int c = 0; c < CharacterCount; ++c) {
            for (long long s = 0; s + span[c] < size; ++s) {
                const double before = j == 0 ? m_quietBefore[s] : At(m_window, s - gap);
                double &at = row[s + span[c]];
                at = std::max(at, before + m_evidence[c][s]);
            }
        }
    }
    // The best reading of each length: n characters end at e, the word gap
    // after them.
    const auto bestOf = [&](int n, long long *end) {
        double best = Impossible;
        for (long long e = 0; e < size; ++e) {
            const double score = m_forward[std::size_t(n - 1)][e] + m_quietAfter[e];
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

    // Backward: m_backward[j][e], the best reading of the positions after
    // j when position j ends at e; m_starting[s] the same for a character
    // starting at s.
    m_backward.resize(FrameLength);
    m_backward[FrameLength - 1] = m_quietAfter;
    for (int j = FrameLength - 2; j >= 0; --j) {
        m_starting.assign(size, Impossible);
        for (int c = 0; c < CharacterCount; ++c)
            for (long long s = 0; s + span[c] < size; ++s)
                m_starting[s] = std::max(m_starting[s], m_evidence[c][s] + m_backward[j + 1][s + span[c]]);
        WindowMaxima(m_starting, tolerance, m_window);
        std::vector<double> &row = m_backward[j];
        row.assign(size, Impossible);
        for (long long e = 0; e < size; ++e)
            row[e] = At(m_window, e + gap);
    }

    // Per position, the best whole reading with each character there (the
    // max-marginals); the best one's share of them is its confidence.
    reading.text.assign(FrameLength, '0');
    std::array<double, FrameLength> support{}; ///< evidence per key-down unit of each chosen character
    for (int j = 0; j < FrameLength; ++j) {
        if (j > 0)
            WindowMaxima(m_forward[j - 1], tolerance, m_window);
        std::array<double, CharacterCount> marginal{};
        std::array<long long, CharacterCount> where{};
        marginal.fill(Impossible);
        for (int c = 0; c < CharacterCount; ++c) {
            for (long long s = 0; s + span[c] < size; ++s) {
                const double before = j == 0 ? m_quietBefore[s] : At(m_window, s - gap);
                const double score = before + m_evidence[c][s] + m_backward[j][s + span[c]];
                if (score > marginal[c]) {
                    marginal[c] = score;
                    where[c] = s;
                }
            }
        }
        const int top = int(std::max_element(marginal.begin(), marginal.end()) - marginal.begin());
        double sum = 0;
        for (const double m : marginal)
            sum += std::exp(std::max(m - marginal[top], -700.0));
        reading.text[j] = FrameCharacters[top];
        reading.confidence[j] = 1.0 / sum;
        if (j == 0)
            reading.start = where[top];
        support[j] = m_evidence[top][where[top]] / double(m_templates[top].at.size());
    }
    // A character whose marks are much weaker than the frame's typical
    // mark is doubtful however it compares with other characters at its
    // place: noise read as a dot is the usual case.
    std::array<double, FrameLength> sorted = support;
    std::nth_element(sorted.begin(), sorted.begin() + FrameLength / 2, sorted.end());
    const double typical = sorted[FrameLength / 2];
    for (int j = 0; j < FrameLength; ++j)
        if (typical > 0 && support[j] < WeakShare * typical)
            reading.confidence[j] = std::min(reading.confidence[j], 0.5 * std::max(support[j], 0.0) / (WeakShare * typical));
    reading.found = true;
    return reading;
}
