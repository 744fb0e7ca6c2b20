/*
 * Sorts repeated copies of a frame into groups and merges each group position by position. add
 * compares a new copy with the combined frame of every held group, joins the one it agrees with
 * most (at least SameFrameAgreement), or else starts a new group, dropping the oldest once
 * MaxGroups are held. Combine multiplies each copy's evidence per position in log space and
 * normalises it into a confidence.
 */
#include "cw/frame_combiner.h"

#include "cw/cw_parameters.h"
#include "cw/morse_alphabet.h"

#include <algorithm>
#include <cmath>

double FrameCombiner::Agreement(const HeardFrame &a, const HeardFrame &b)
{
    double agree = 0;
    double weight = 0;
    for (int i = 0; i < FrameLength; ++i) {
        // Each position weighs by the lesser confidence, so a position either copy doubts counts
        // little; where every weight is zero the copies agree at 0.
        const double w = std::min(a.confidence[i], b.confidence[i]);
        weight += w;
        if (a.text.at(i) == b.text.at(i))
            agree += w;
    }
    return weight > 0 ? agree / weight : 0.0;
}

HeardFrame FrameCombiner::Combine(const std::vector<HeardFrame> &copies)
{
    constexpr int Count = int(FrameCharacters.size());
    // copies must not be empty. The result keeps the last copy's other fields but the first copy's
    // start.
    HeardFrame combined = copies.back();
    combined.copies = int(copies.size());
    combined.combined = true;
    combined.startSample = copies.front().startSample;
    combined.doubtful.clear();
    for (int i = 0; i < FrameLength; ++i) {
        std::array<double, Count> logPosterior{};
        for (const HeardFrame &copy : copies) {
            const double confidence = std::clamp(copy.confidence[i], 1e-6, 1.0 - 1e-6);
            const auto at = FrameCharacters.find(char(copy.text.at(i).unicode()));
            for (int c = 0; c < Count; ++c)
                logPosterior[c] += std::log(std::size_t(c) == at ? confidence : (1.0 - confidence) / (Count - 1));
        }
        const double top = *std::max_element(logPosterior.begin(), logPosterior.end());
        double sum = 0;
        for (const double l : logPosterior)
            sum += std::exp(l - top);
        const int best = int(std::max_element(logPosterior.begin(), logPosterior.end()) - logPosterior.begin());
        combined.text[i] = QChar(FrameCharacters[best]);
        // The sum of exp(l - top) is the normaliser relative to the best character, so its inverse
        // is the best one's posterior.
        combined.confidence[i] = 1.0 / sum;
        if (combined.confidence[i] < CwParameters::DoubtfulBelow)
            combined.doubtful.append(i);
    }
    return combined;
}

std::optional<HeardFrame> FrameCombiner::add(const HeardFrame &copy)
{
    std::vector<HeardFrame> *group = nullptr;
    double best = SameFrameAgreement;
    for (auto &g : m_groups) {
        const double agreement = Agreement(Combine(g), copy);
        // Starting best at the threshold means only groups at or above it qualify; on a tie the
        // later group wins.
        if (agreement >= best) {
            best = agreement;
            group = &g;
        }
    }
    if (!group) {
        if (m_groups.size() == MaxGroups)
            m_groups.erase(m_groups.begin());
        m_groups.push_back({copy});
        return std::nullopt;
    }
    group->push_back(copy);
    // A satellite pass has a few dozen copies at most; older ones beyond
    // that add nothing and would only grow the group.
    constexpr std::size_t MaxCopies = 256;
    if (group->size() > MaxCopies)
        group->erase(group->begin());
    return Combine(*group);
}
