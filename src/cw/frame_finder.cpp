#include "cw/frame_finder.h"

#include "cw/cw_parameters.h"
#include "cw/morse_alphabet.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

/// A frame's characters take 9 to 19 units each (letters fewer), so 26 of
/// them with their gaps last about 250 to 450 units.
constexpr double MinFrameUnits = 180;
constexpr double MaxFrameUnits = 560;
constexpr int MinWordCharacters = FrameLength - 8;
constexpr int MaxWordCharacters = FrameLength + 8;
/// Words further apart than this are not parts of one frame. Generous: at
/// low SNR the text reading can leave a wide gap where a character was
/// revised after the one before it was decided.
constexpr double MaxInnerGapUnits = 20;
/// A word is complete when nothing was decided for this long after its last
/// character: a character still undecided may have started a character gap
/// after it and last up to 19 units (more when the sender keys long).
constexpr double WordEndUnits = 30;
constexpr std::size_t MaxWords = 16;
constexpr double WordGapUnits = CwParameters::WordGapUnits;
/// How much worse (log-likelihood) than the text reading of the same words
/// a frame reading may be.
constexpr double MaxShortfall = 40;
/// The text reading may miss a short first or last character: a dot and
/// the character gap beside it, four units of standard keying, more where
/// the sender spaces characters wider (a light keyer's 4.3 units and a
/// dot of 0.75 put a lost last E beyond four, and the frame was read one
/// character early, taking the call sign's last one). A dot shorter than
/// the filter ends where the filter sees it.
constexpr double EndSlackUnits = 4;
/// The frame search places its characters a tolerance apart, which takes
/// up a unit that is off by half a per cent over a frame, no more. The
/// speed's grid finds the unit to a fraction of that from 12 WPM up, at 8
/// WPM only to a per cent or so. So where no frame reads at the unit and
/// the run of words the text reader read is that much longer or shorter
/// than its characters take at the unit, the frame is searched again at
/// the run's own unit. Only then: a sender whose rhythm the timing learned
/// does not describe, a light keyer's, reads worse at a unit fitted so.
/// Further off than FitUpTo, the text is wrong.
constexpr double FitFrom = 0.005;
constexpr double FitUpTo = 0.05;

/// Which of a word's characters a frame starts with: the one starting
/// nearest it (the frame may take in a first mark the text lost).
std::size_t FirstCharacterFrom(const std::vector<long long> &starts, long long frameStart)
{
    std::size_t nearest = 0;
    for (std::size_t k = 1; k < starts.size(); ++k)
        if (std::abs(starts[k] - frameStart) < std::abs(starts[nearest] - frameStart))
            nearest = k;
    return nearest;
}

/// Which characters of a frame reading the text reading has too, aligned
/// by the fewest edits: where one reader inserted, dropped or changed a
/// character, the two disagree.
std::array<bool, FrameLength> AgreeingPositions(const std::string &frame, const std::string &text)
{
    const std::size_t n = frame.size();
    const std::size_t m = text.size();
    std::vector<std::vector<int>> edits(n + 1, std::vector<int>(m + 1, 0));
    for (std::size_t i = 0; i <= n; ++i)
        edits[i][0] = int(i);
    for (std::size_t j = 0; j <= m; ++j)
        edits[0][j] = int(j);
    for (std::size_t i = 1; i <= n; ++i)
        for (std::size_t j = 1; j <= m; ++j)
            edits[i][j] = std::min({edits[i - 1][j] + 1, edits[i][j - 1] + 1,
                                    edits[i - 1][j - 1] + (frame[i - 1] == text[j - 1] ? 0 : 1)});
    std::array<bool, FrameLength> agrees{};
    // The text may run on past the frame (the word after it): whatever
    // follows the frame's last character costs nothing.
    std::size_t j = std::size_t(std::min_element(edits[n].begin(), edits[n].end()) - edits[n].begin());
    for (std::size_t i = n; i > 0;) {
        if (j > 0 && frame[i - 1] == text[j - 1] && edits[i][j] == edits[i - 1][j - 1]) {
            agrees[i - 1] = true;
            --i;
            --j;
        } else if (j > 0 && edits[i][j] == edits[i - 1][j - 1] + 1) {
            --i;
            --j;
        } else if (edits[i][j] == edits[i - 1][j] + 1) {
            --i;
        } else {
            --j;
        }
    }
    return agrees;
}

/// How much longer than standard keying a sender's characters and frames
/// run: heavy dashes and wide gaps.
double Longer(const KeyingTiming &timing)
{
    return std::max({1.0, timing.dash / (CwParameters::DashUnits * timing.unit),
                     timing.characterGap / (CwParameters::CharacterGapUnits * timing.unit)});
}

} // namespace

FrameFinder::FrameFinder()
    : m_llr(Ring, 0.0f)
{
}

void FrameFinder::pushLlr(float llr)
{
    m_llr[m_count % Ring] = llr;
    ++m_count;
}

bool FrameFinder::StartsWord(const std::optional<Word> &open, const MorseViterbi::Decision &decision,
                             const KeyingTiming &timing)
{
    return !open || decision.link != MorseViterbi::Link::Character
        || decision.start - open->end > timing.characterGapMax;
}

FrameFinder::Word FrameFinder::WordOf(const MorseViterbi::Decision &decision, bool noise)
{
    Word word{decision.start, decision.end, 0, 0.0, {}, {}, {}, {}, {}, 0, 0, 0};
    word.add(decision, noise);
    return word;
}

void FrameFinder::Word::add(const MorseViterbi::Decision &decision, bool fromNoise)
{
    end = decision.end;
    ++characters;
    evidence += decision.evidence;
    text += MorseTemplates[std::size_t(decision.templateIndex)].character;
    starts.push_back(decision.start);
    ends.push_back(decision.end);
    evidences.push_back(decision.evidence);
    noise.push_back(fromNoise ? 1 : 0);
    const MorseTemplate &t = MorseTemplates[std::size_t(decision.templateIndex)];
    for (int m = 0; m < t.markCount; ++m)
        ++(t.markLength[m] == CwParameters::DashUnits ? dashes : dots);
    elementGaps += t.markCount - 1;
}

KeyingTiming FrameFinder::FittedTiming(const KeyingTiming &timing, double measured, int dots, int dashes,
                                       int elementGaps, int characterGaps)
{
    const double expected = dots * timing.dot + dashes * timing.dash + elementGaps * timing.elementGap
        + characterGaps * timing.characterGap;
    const double scale = expected > 0 ? measured / expected : 1.0;
    if (std::abs(scale - 1.0) < FitFrom || std::abs(scale - 1.0) > FitUpTo)
        return timing;
    KeyingTiming fitted = timing;
    fitted.unit *= scale;
    fitted.dot *= scale;
    fitted.dash *= scale;
    fitted.dashShortest *= scale;
    fitted.elementGap *= scale;
    fitted.characterGap *= scale;
    fitted.characterGapMax = std::llround(double(timing.characterGapMax) * scale);
    fitted.wordGapMax = std::llround(double(timing.wordGapMax) * scale);
    return fitted;
}

void FrameFinder::addCharacter(const MorseViterbi::Decision &decision, const KeyingTiming &timing, bool noise)
{
    if (StartsWord(m_open, decision, timing)) {
        closeWord(timing);
        m_open = WordOf(decision, noise);
    } else {
        m_open->add(decision, noise);
    }
}

void FrameFinder::lookAhead(const std::vector<MorseViterbi::Decision> &tentative, const KeyingTiming &timing)
{
    std::optional<Word> open = m_open;
    m_lookAhead.assign(m_words.begin(), m_words.end());
    for (const MorseViterbi::Decision &d : tentative) {
        if (StartsWord(open, d, timing)) {
            if (open)
                m_lookAhead.push_back(*open);
            open = WordOf(d, false);
        } else {
            open->add(d, false);
        }
    }
    // The last word is complete once the ratios show the word gap after it
    // (and the unit after that, which the frame search looks at); every
    // word before it is.
    if (open && m_count - 1 - open->end >= timing.wordGapMax)
        m_lookAhead.push_back(*open);
    for (std::size_t i = 0; i < m_lookAhead.size(); ++i) {
        if (m_lookAhead[i].end <= m_searchedEnd)
            continue;
        m_searchedEnd = m_lookAhead[i].end;
        const std::size_t first = i + 1 > MaxWords ? i + 1 - MaxWords : 0;
        searchRuns(m_lookAhead.begin() + std::ptrdiff_t(first), m_lookAhead.begin() + std::ptrdiff_t(i + 1), timing, true);
    }
}

void FrameFinder::advance(long long decidedUpTo, const KeyingTiming &timing)
{
    const double unit = timing.unit;
    if (m_open && double(decidedUpTo - m_open->end) > WordEndUnits * Longer(timing) * unit)
        closeWord(timing);
    // Once no later word can join its run, a held frame is final.
    if (m_pending
        && (m_open ? double(m_open->start - m_pending->found.end) > MaxInnerGapUnits * unit
                   : double(decidedUpTo - m_pending->found.end) > (MaxInnerGapUnits + WordEndUnits) * unit))
        reportPending();
}

void FrameFinder::finish(const KeyingTiming &timing)
{
    closeWord(timing);
    reportPending();
}

void FrameFinder::closeWord(const KeyingTiming &timing)
{
    if (!m_open)
        return;
    m_words.push_back(*m_open);
    m_open.reset();
    if (m_words.size() > MaxWords)
        m_words.pop_front();
    ++m_closed;
    searchRuns(m_words.begin(), m_words.end(), timing, false);
    // The runs ending with a later word did not read it better.
    if (m_pending && m_pending->closed < m_closed)
        reportPending();
}

void FrameFinder::searchRuns(std::deque<Word>::const_iterator first, std::deque<Word>::const_iterator last,
                             const KeyingTiming &timing, bool early)
{
    const double unit = timing.unit;
    // Heavy dashes and wide gaps make a frame longer, light dots and tight
    // gaps shorter.
    const double longer = Longer(timing);
    const double shorter = std::min({1.0, timing.dot / (CwParameters::DotUnits * unit),
                                     timing.characterGap / (CwParameters::CharacterGapUnits * unit)});
    // Runs of words ending with the last one that could hold a frame ending
    // there. Each is searched with the frame starting at its first word; a
    // run's frame reading is weighed against the text reading of the same
    // run, so the frame does not take in a neighbouring word.
    //
    // At low SNR a mark heard in the word gap before the frame joins it to
    // the call sign in one word, so the frame may also start at any
    // character of a run's first word; it is then weighed against the text
    // reading from that character on, which the search does by crediting
    // that start with the text's evidence of the characters before it. Only
    // after a character that cannot be in a frame, though: in a word of
    // nothing but hex characters, which 26 would be the frame? Characters
    // read from noise alone do not count: at slow speeds the lead before a
    // frame and the silence after it are shorter than a word gap, and a dot
    // heard in the noise there joins the frame's word; the frame may end
    // before such characters at the end of the run too, credited the same.
    const Word &lastWord = *std::prev(last);
    // A word read from noise alone ends no frame: the runs ending with the
    // word before were searched when that word ended.
    if (std::all_of(lastWord.noise.begin(), lastWord.noise.end(), [](char n) { return n != 0; }))
        return;
    m_ends.assign(1, lastWord.end);
    m_endCredits.assign(1, 0.0);
    double right = 0; // the text's evidence of the characters after an end
    for (int k = lastWord.characters - 1; k > 0 && lastWord.noise[std::size_t(k)] != 0; --k) {
        right += lastWord.evidences[std::size_t(k)];
        m_ends.push_back(lastWord.ends[std::size_t(k) - 1]);
        m_endCredits.push_back(right);
    }
    int characters = 0;
    double text = 0;
    double measured = 0; // the run's words' lengths, and their keying
    int dots = 0;
    int dashes = 0;
    int elementGaps = 0;
    int characterGaps = 0;
    std::optional<Found> best;
    std::string bestText; ///< the text reading of the best run
    std::string runText;
    // The frame must explain the run about as well as the text did (the
    // text is free to insert characters where noise looks like a dot).
    double bestMargin = -MaxShortfall;
    const auto newest = std::make_reverse_iterator(last);
    for (auto it = newest; it != std::make_reverse_iterator(first); ++it) {
        if (it != newest && double(std::prev(it)->start - it->end) > MaxInnerGapUnits * unit)
            break;
        const int before = characters; // of the words after the first
        characters += it->characters;
        text += it->evidence;
        measured += double(it->end - it->start);
        dots += it->dots;
        dashes += it->dashes;
        elementGaps += it->elementGaps;
        characterGaps += it->characters - 1;
        runText.insert(0, it->text);
        if (before >= MaxWordCharacters)
            break;
        // Read early, a frame is taken only where the text reads it too.
        if (early && (runText.size() != std::size_t(FrameLength) || !std::all_of(runText.begin(), runText.end(), IsFrameCharacter)))
            continue;
        m_starts.clear();
        m_credits.clear();
        double left = 0; // the text's evidence of the characters before the k-th
        bool textBefore = false;
        bool noiseBefore = true;
        for (int k = 0; k < (early ? 1 : it->characters); ++k) {
            const int count = characters - k;
            const double units = double(newest->end - it->starts[std::size_t(k)]) / unit;
            if ((k == 0 || textBefore || noiseBefore) && count >= MinWordCharacters && count <= MaxWordCharacters
                && units >= MinFrameUnits * shorter && units <= MaxFrameUnits * longer) {
                m_starts.push_back(it->starts[std::size_t(k)]);
                m_credits.push_back(left);
            }
            left += it->evidences[std::size_t(k)];
            textBefore = textBefore || !IsFrameCharacter(it->text[std::size_t(k)]);
            noiseBefore = noiseBefore && it->noise[std::size_t(k)] != 0;
        }
        if (m_starts.empty())
            continue;
        // A word of hex characters read better as one or two more or fewer
        // is not a frame, nor is a reading that reaches into a neighbouring
        // word: that word's characters read better as part of a longer one.
        // Nor is a reading that leaves much of the key-down unexplained:
        // read by a wrong unit or rhythm, short characters fit inside the
        // marks and score as well as a frame.
        const auto acceptable = [](const std::optional<Found> &f) {
            return f && f->reading.logEvidence - f->reading.rivalEvidence >= -RivalPrior
                && f->reading.unexplained <= MaxUnexplained && f->reading.misfits <= MaxMisfits;
        };
        std::optional<Found> found = search(timing);
        if (!acceptable(found)) {
            const KeyingTiming fitted = FittedTiming(timing, measured, dots, dashes, elementGaps, characterGaps);
            if (fitted == timing)
                continue;
            found = search(fitted);
            if (!acceptable(found))
                continue;
        }
        if (found && found->reading.logEvidence - text > bestMargin) {
            bestMargin = found->reading.logEvidence - text;
            bestText = runText.substr(FirstCharacterFrom(it->starts, found->start));
            best = std::move(found);
        }
    }
    if (!best)
        return;
    int doubtful = 0;
    double sum = 0;
    for (const double c : best->reading.confidence) {
        sum += c;
        if (c < CwParameters::DoubtfulBelow)
            ++doubtful;
    }
    if (best->start <= m_reportedEnd)
        return;
    // The frame search fits whole characters to one rhythm; the text reader
    // follows each mark and gap. Where a sender's rhythm is not the one
    // learned, the search can fit other characters well enough, and a
    // character the two readers do not agree on is not sure: doubtful, it
    // is shown so and never shared. It does not drop the frame, since near
    // the noise the text garbles what the search reads right.
    int disagreements = 0;
    if (!early) {
        const std::array<bool, FrameLength> agrees = AgreeingPositions(best->reading.text, bestText);
        for (int i = 0; i < FrameLength; ++i) {
            if (!agrees[std::size_t(i)]) {
                ++disagreements;
                best->reading.confidence[std::size_t(i)] = std::min(best->reading.confidence[std::size_t(i)], TextDisagrees);
            }
        }
    }
    // Read early, a frame must be sure; a doubtful one waits for the
    // decided text, which has seen more of what follows.
    const bool sure = doubtful == 0 && disagreements == 0 && sum / FrameLength >= MinEarlyConfidence;
    if (early ? !sure || bestText != best->reading.text
              : doubtful > MaxDoubtful || sum / FrameLength < MinMeanConfidence)
        return;
    offer(std::move(*best), bestMargin, sure);
}

void FrameFinder::offer(Found found, double margin, bool sure)
{
    // At low SNR the text can end a word inside the frame; the run ending
    // there reads a frame that takes in the call sign before it, and the
    // run ending with the frame's true last word reads it better.
    if (m_pending && found.start <= m_pending->found.end) {
        if (!sure && margin <= m_pending->margin)
            return;
        m_pending.reset();
    }
    reportPending();
    if (sure)
        report(std::move(found));
    else
        m_pending = Pending{std::move(found), margin, m_closed};
}

void FrameFinder::report(Found found)
{
    m_reportedEnd = found.end;
    m_found.push_back(std::move(found));
}

void FrameFinder::reportPending()
{
    if (m_pending)
        report(std::move(m_pending->found));
    m_pending.reset();
}

std::optional<FrameFinder::Found> FrameFinder::search(const KeyingTiming &timing)
{
    const double unit = timing.unit;
    // A margin either side for a first or last mark the text lost.
    const long long margin = std::llround(WordGapUnits * unit);
    const long long start = std::max({m_starts.front() - margin, m_count - Ring + 1, 0LL});
    const long long end = std::min(m_ends.front() + margin, m_count - 1);
    if (end <= start || end <= m_reportedEnd)
        return std::nullopt;
    m_span.resize(std::size_t(end - start + 1));
    for (long long i = start; i <= end; ++i)
        m_span[std::size_t(i - start)] = m_llr[i % Ring];
    FrameEnds ends;
    for (const long long s : m_starts)
        ends.starts.push_back(s - start);
    ends.startCredits = m_credits;
    for (const long long e : m_ends)
        ends.ends.push_back(e - start);
    ends.endCredits = m_endCredits;
    ends.slack = std::llround(std::max(EndSlackUnits * unit, timing.characterGap + MarkSeenAt(timing.dot, unit)));
    FrameReading reading = m_search.search(m_span, timing, ends);
    if (!reading.found)
        return std::nullopt;
    const long long frameStart = start + reading.start;
    const long long frameEnd = start + reading.end;
    return Found{std::move(reading), frameStart, frameEnd};
}
