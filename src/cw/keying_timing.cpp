#include "cw/keying_timing.h"

#include <algorithm>
#include <cmath>

KeyingTiming KeyingTiming::Standard(double unit)
{
    KeyingTiming t;
    t.unit = unit;
    t.dot = CwParameters::DotUnits * unit;
    t.dash = CwParameters::DashUnits * unit;
    t.dashShortest = t.dash;
    t.elementGap = CwParameters::ElementGapUnits * unit;
    t.characterGap = CwParameters::CharacterGapUnits * unit;
    t.characterTolerance = CwParameters::Tolerance(unit);
    // A gap between a character and a word gap is read as one or the
    // other, never as a cut in the text: a unit longer than a character
    // gap is a word gap.
    t.characterGapMax = std::llround((CwParameters::CharacterGapUnits + 1.5) * unit);
    t.wordGapMax = std::llround(CwParameters::WordGapUnits * unit) + t.characterTolerance;
    return t;
}

KeyingTiming KeyingTiming::Exact(double unit)
{
    KeyingTiming t = Standard(unit);
    t.characterTolerance = 0;
    t.wordGapMax = std::llround(CwParameters::WordGapUnits * unit);
    return t;
}

std::vector<TimedTemplate> TimeTemplates(std::span<const MorseTemplate> templates, const KeyingTiming &timing)
{
    std::vector<TimedTemplate> timed(templates.size());
    const double unit = timing.unit;
    for (std::size_t c = 0; c < templates.size(); ++c) {
        const MorseTemplate &t = templates[c];
        TimedTemplate &out = timed[c];
        double at = 0;
        for (int m = 0; m < t.markCount; ++m) {
            if (m > 0)
                at += timing.elementGap;
            const bool dash = t.markLength[m] == CwParameters::DashUnits;
            const double length = dash ? timing.dash : timing.dot;
            // One ratio per unit of the mark, the first where the filter is
            // first wholly inside it and the last at its end; a mark
            // shorter than the filter has one, where the filter covers
            // most of it. A dash counts surely over the length every dash
            // of the sender lasts; weighed over the usual length, a hand's
            // short dash loses to dots.
            const double sure = dash && timing.dashShortest > 0 ? std::min(length, timing.dashShortest) : length;
            const int count = std::max(1, int(std::lround(sure / unit)));
            if (count == 1) {
                out.at.push_back(int(at + MarkSeenAt(sure, unit) + 0.5));
            } else {
                for (int k = 0; k < count; ++k)
                    out.at.push_back(int(at + unit + (sure - unit) * k / (count - 1) + 0.5));
            }
            if (const int tail = int(std::lround((length - sure) / unit)); tail > 0) {
                for (int k = 1; k <= tail; ++k)
                    out.tail.push_back(int(at + sure + (length - sure) * k / tail + 0.5));
                out.tailSizes.push_back(tail);
            }
            at += length;
        }
        out.span = std::max(int(at + 0.5), out.at.empty() ? 0 : out.at.back());
    }
    return timed;
}
