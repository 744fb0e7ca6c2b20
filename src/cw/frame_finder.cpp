#include "cw/frame_finder.h"

#include "cw/cw_parameters.h"
#include "cw/morse_alphabet.h"

#include <algorithm>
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
/// after it and last up to 19 units.
constexpr double WordEndUnits = 30;
constexpr std::size_t MaxWords = 16;
constexpr double WordGapUnits = CwParameters::WordGapUnits;
/// How much worse (log-likelihood) than the text reading of the same words
/// a frame reading may be.
constexpr double MaxShortfall = 40;
/// The text reading may miss a short first or last character.
constexpr double EndSlackUnits = 4;

int Tolerance(double unit)
{
    return std::max(1, int(std::lround(0.15 * unit)));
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

bool FrameFinder::StartsWord(const std::optional<Word> &open, const MorseViterbi::Decision &decision, double unit)
{
    return !open || decision.link != MorseViterbi::Link::Character
        || double(decision.start - open->end) > (CwParameters::CharacterGapUnits + CwParameters::WordGapUnits) / 2.0 * unit;
}

FrameFinder::Word FrameFinder::WordOf(const MorseViterbi::Decision &decision)
{
    Word word{decision.start, decision.end, 0, 0.0, {}};
    word.add(decision);
    return word;
}

void FrameFinder::Word::add(const MorseViterbi::Decision &decision)
{
    end = decision.end;
    ++characters;
    evidence += decision.evidence;
    text += MorseTemplates[std::size_t(decision.templateIndex)].character;
}

void FrameFinder::addCharacter(const MorseViterbi::Decision &decision, double unit)
{
    if (StartsWord(m_open, decision, unit)) {
        closeWord(unit);
        m_open = WordOf(decision);
    } else {
        m_open->add(decision);
    }
}

void FrameFinder::lookAhead(const std::vector<MorseViterbi::Decision> &tentative, double unit)
{
    std::optional<Word> open = m_open;
    m_lookAhead.assign(m_words.begin(), m_words.end());
    for (const MorseViterbi::Decision &d : tentative) {
        if (StartsWord(open, d, unit)) {
            if (open)
                m_lookAhead.push_back(*open);
            open = WordOf(d);
        } else {
            open->add(d);
        }
    }
    // The last word is complete once the ratios show the word gap after it
    // (and the unit after that, which the frame search looks at); every
    // word before it is.
    if (open && double(m_count - 1 - open->end) >= CwParameters::WordGapUnits * unit)
        m_lookAhead.push_back(*open);
    for (std::size_t i = 0; i < m_lookAhead.size(); ++i) {
        if (m_lookAhead[i].end <= m_searchedEnd)
            continue;
        m_searchedEnd = m_lookAhead[i].end;
        const std::size_t first = i + 1 > MaxWords ? i + 1 - MaxWords : 0;
        searchRuns(m_lookAhead.begin() + std::ptrdiff_t(first), m_lookAhead.begin() + std::ptrdiff_t(i + 1), unit, true);
    }
}

void FrameFinder::advance(long long decidedUpTo, double unit)
{
    if (m_open && double(decidedUpTo - m_open->end) > WordEndUnits * unit)
        closeWord(unit);
}

void FrameFinder::finish(double unit)
{
    closeWord(unit);
}

void FrameFinder::closeWord(double unit)
{
    if (!m_open)
        return;
    m_words.push_back(*m_open);
    m_open.reset();
    if (m_words.size() > MaxWords)
        m_words.pop_front();
    searchRuns(m_words.begin(), m_words.end(), unit, false);
}

void FrameFinder::searchRuns(std::deque<Word>::const_iterator first, std::deque<Word>::const_iterator last, double unit,
                             bool early)
{
    // Runs of words ending with the last one that could hold a frame ending
    // there. Each is searched with the frame starting at its first word; a
    // run's frame reading is weighed against the text reading of the same
    // run, so the frame does not take in a neighbouring word.
    int characters = 0;
    double text = 0;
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
        characters += it->characters;
        text += it->evidence;
        runText.insert(0, it->text);
        if (characters > MaxWordCharacters)
            break;
        const double units = double(newest->end - it->start) / unit;
        if (characters < MinWordCharacters || units < MinFrameUnits || units > MaxFrameUnits)
            continue;
        // Read early, a frame is taken only where the text reads it too.
        if (early && (runText.size() != std::size_t(FrameLength) || !std::all_of(runText.begin(), runText.end(), IsFrameCharacter)))
            continue;
        std::optional<Found> found = search(it->start, newest->end, unit);
        if (found && found->reading.logEvidence - text > bestMargin) {
            bestMargin = found->reading.logEvidence - text;
            best = std::move(found);
            bestText = runText;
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
    // Read early, a frame must be sure; a doubtful one waits for the
    // decided text, which has seen more of what follows.
    if (early ? doubtful > 0 || sum / FrameLength < MinEarlyConfidence || bestText != best->reading.text
              : doubtful > MaxDoubtful || sum / FrameLength < MinMeanConfidence)
        return;
    m_reportedEnd = best->end;
    m_found.push_back(std::move(*best));
}

std::optional<FrameFinder::Found> FrameFinder::search(long long wordStart, long long wordEnd, double unit)
{
    // A margin either side for a first or last mark the text lost.
    const long long margin = std::llround(WordGapUnits * unit);
    const long long start = std::max({wordStart - margin, m_count - Ring + 1, 0LL});
    const long long end = std::min(wordEnd + margin, m_count - 1);
    if (end <= start || end <= m_reportedEnd)
        return std::nullopt;
    m_span.resize(std::size_t(end - start + 1));
    for (long long i = start; i <= end; ++i)
        m_span[std::size_t(i - start)] = m_llr[i % Ring];
    FrameEnds ends;
    ends.starts.push_back(wordStart - start);
    ends.ends.push_back(wordEnd - start);
    ends.slack = std::llround(EndSlackUnits * unit);
    FrameReading reading = m_search.search(m_span, unit, Tolerance(unit), ends);
    if (!reading.found)
        return std::nullopt;
    const long long frameStart = start + reading.start;
    const long long frameEnd = start + reading.end;
    return Found{std::move(reading), frameStart, frameEnd};
}
