#include "cw/cw_channel.h"

#include "cw/cw_parameters.h"
#include "cw/morse_alphabet.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

/// Below this key-down over key-up energy of a unit (13 dB) the sender's
/// timing is not learned.
constexpr double MinTimingUnitSnr = 20.0;
/// The unit is taken from the dashes where the speed estimator's is this
/// share off it: beyond what the dashes' own scatter gives.
constexpr double UnitFromDashesBeyond = 0.02;
/// Gaps the timing estimator sees before the held audio is read: some
/// twelve characters.
constexpr int MinGapsBeforeReading = 48;
/// A stretch is over after this much key-up.
constexpr double StretchEndUnits = 40;
/// How far back the tone of the audio read is remembered: past the
/// longest hold and the decisions' look-ahead.
constexpr long long ToneMemorySamples = 30LL * CwParameters::InternalRate;
/// Where the noise references may go, the usual place first, and how far
/// from another signal's tone they must stay (its keying spreads a few
/// tens of Hz).
constexpr std::array<double, 4> ReferenceOffsetsHz{MatchedFilter::ReferenceOffsetHz, 230.0, 100.0, 320.0};
constexpr double ReferenceClearHz = 60.0;
/// The short probe's starting unit: a fast sender's. A unit it finds
/// below the geometric middle of the two probes' lengths is nearer its own
/// length than the long probe's, which blurs it.
constexpr double FastProbeWpm = 40.0;
const double FastKeyingBelow = std::sqrt(CwParameters::UnitEnvelopeSamples(CwParameters::InitialWpm)
                                         * CwParameters::UnitEnvelopeSamples(FastProbeWpm));

} // namespace

CwChannel::CwChannel(int sampleRate, CwHeard &heard, long long firstRow, double pinnedHz, double fixedUnit,
                     bool readUnmeasured)
    : m_sampleRate(sampleRate)
    , m_heard(heard)
    , m_probe(CwParameters::InitialWpm)
    , m_fastProbe(std::in_place, FastProbeWpm)
    , m_readUnmeasured(readUnmeasured)
    , m_readFrom(firstRow * CwParameters::SpectrumHop)
    , m_rowsTracked(firstRow)
    , m_firstRow(firstRow)
    , m_startHz(pinnedHz)
{
    m_tracker.setPinned(pinnedHz);
    setFixedUnit(fixedUnit);
}

CwChannel::Probe::Probe(double wpm)
    : speed(CwParameters::UnitEnvelopeSamples(wpm))
{
}

void CwChannel::setFixedUnit(double unit)
{
    m_fixedUnit = std::max(unit, 0.0);
    // A speed the user gives needs no probe.
    if (m_fixedUnit > 0 && m_holding) {
        m_holding = false;
        m_fastProbe.reset();
        releaseHeld(true);
    }
}

void CwChannel::avoidTones(std::span<const double> others)
{
    const double tone = toneFrequency();
    for (const double offset : ReferenceOffsetsHz) {
        const bool clear = std::none_of(others.begin(), others.end(), [&](double hz) {
            return std::abs(hz - (tone - offset)) < ReferenceClearHz || std::abs(hz - (tone + offset)) < ReferenceClearHz;
        });
        if (clear || offset == ReferenceOffsetsHz.back()) {
            m_filter.setReferenceOffset(clear ? offset : MatchedFilter::ReferenceOffsetHz);
            m_probe.filter.setReferenceOffset(clear ? offset : MatchedFilter::ReferenceOffsetHz);
            if (m_fastProbe)
                m_fastProbe->filter.setReferenceOffset(clear ? offset : MatchedFilter::ReferenceOffsetHz);
            return;
        }
    }
}

double CwChannel::unit() const
{
    if (m_fixedUnit > 0)
        return m_fixedUnit;
    // The comb's unit is exact for machine keying on the standard grid; a
    // keyer's short dots put its edges off the grid and the unit wanders
    // by several per cent from one measurement to the next. Such a
    // keyer's dash with the gap after it still lasts four units: where the
    // two disagree clearly, the dashes are right. (A heavy keyer's long
    // dashes leave the comb without an answer, and the unit then comes
    // from the dots' periods, which stay right.)
    const double measured = m_probe.speed.unit();
    const double dashes = m_probe.rhythm.dashPeriod() / (CwParameters::DashUnits + CwParameters::ElementGapUnits);
    if (m_probe.speed.isFromComb() && dashes > 0 && rhythmReadable() && std::abs(dashes / measured - 1) > UnitFromDashesBeyond)
        return dashes;
    return measured;
}

bool CwChannel::rhythmReadable() const
{
    // Near the noise the runs of either sign are broken and joined by
    // noise, and a rhythm learned from them reads worse than the standard
    // one. The held audio is read while the reader's first levels are
    // still being measured: the probe measured them on the same audio.
    const double snr = std::max(m_likelihood.unitSnr(), m_probe.likelihood.unitSnr());
    return snr <= 0 || snr >= MinTimingUnitSnr;
}

KeyingTiming CwChannel::timing() const
{
    // Until the speed is measured there may be no keying at all: noise
    // read by a rhythm learned from itself gives confident characters.
    if (m_fixedUnit <= 0 && !m_probe.speed.isMeasured())
        return KeyingTiming::Standard(unit());
    if (!rhythmReadable())
        return KeyingTiming::Standard(unit());
    return m_probe.rhythm.timing(unit());
}

long long CwChannel::toInputSample(long long envelopeIndex) const
{
    return std::llround(double(envelopeIndex) * CwParameters::EnvelopeStep * m_sampleRate / CwParameters::InternalRate)
        + std::llround(double(m_firstRow) * CwParameters::SpectrumHop * m_sampleRate / CwParameters::InternalRate);
}

double CwChannel::toneAt(long long envelopeIndex) const
{
    const long long sample = envelopeIndex * CwParameters::EnvelopeStep + m_firstRow * CwParameters::SpectrumHop;
    const auto at = std::lower_bound(m_toneMarks.begin(), m_toneMarks.end(), sample,
                                     [](const ToneMark &mark, long long s) { return mark.sampleEnd < s; });
    if (at != m_toneMarks.end())
        return at->hz;
    return m_toneMarks.empty() ? m_tracker.frequency() : m_toneMarks.back().hz;
}

std::size_t CwChannel::heldValues() const
{
    std::size_t held = std::size_t(m_heldSamples) + m_toneMarks.size() + m_energies.size() + m_noise.size() + m_llr.size() + m_internal.size();
    if (m_stretch)
        held += std::size_t(m_stretch->text.size());
    return held;
}

long long CwChannel::pendingFrom() const
{
    if (m_stretch)
        return m_stretch->startSample;
    // A character not decided yet ends after the decided part, and even
    // the longest lasts less than a stretch's closing gap; the best path
    // may put its start earlier still.
    long long from = m_viterbi.decidedUpTo() - std::llround(StretchEndUnits * unit());
    if (!m_tentative.empty())
        from = std::min(from, m_tentative.front().start);
    return toInputSample(std::max(from, 0LL));
}

void CwChannel::pushRow(const StftAnalyser::Row &row, const CwAudio &audio)
{
    if (const std::optional<double> hz = m_tracker.push(row))
        track(*hz, audio);
}

void CwChannel::track(double hz, const CwAudio &audio)
{
    const long long centre = m_rowsTracked * CwParameters::SpectrumHop + CwParameters::FftSize / 2;
    if (m_rowsTracked == m_firstRow)
        m_lastHz = hz;
    ++m_rowsTracked;
    filterUpTo(centre, hz, audio);
}

void CwChannel::filterUpTo(long long sampleEnd, double endHz, const CwAudio &audio)
{
    const long long end = std::min(sampleEnd, audio.first + static_cast<long long>(audio.samples.size()));
    if (end <= m_readFrom)
        return;
    const auto from = audio.samples.begin() + (m_readFrom - audio.first);
    m_internal.assign(from, from + (end - m_readFrom));
    m_readFrom = end;
    m_toneMarks.push_back({end, endHz});
    while (m_toneMarks.front().sampleEnd < end - ToneMemorySamples)
        m_toneMarks.pop_front();
    const double startHz = std::exchange(m_lastHz, endHz);
    if (!m_holding) {
        readKeying(m_internal, startHz, endHz, m_fixedUnit <= 0);
        return;
    }
    probeKeying(m_internal, startHz, endHz);
    m_held.push_back({m_internal, startHz, endHz});
    m_heldSamples += static_cast<long long>(m_internal.size());
    // The held audio is read once the speed has settled and the timing
    // has seen enough gaps to tell the sender's character gaps from the
    // others: read by the standard rhythm, a sender's tight or wide
    // spacing garbles the first words.
    if (m_probe.speed.isSettled() && m_probe.rhythm.gapsSeen() >= MinGapsBeforeReading) {
        m_holding = false;
        m_fastProbe.reset();
        releaseHeld(true);
    } else {
        releaseHeld(false);
    }
}

void CwChannel::probeKeying(std::span<const float> samples, double startHz, double endHz)
{
    probe(m_probe, samples, startHz, endHz);
    if (m_fastProbe) {
        probe(*m_fastProbe, samples, startHz, endHz);
        compareProbes();
    }
}

void CwChannel::probe(Probe &probe, std::span<const float> samples, double startHz, double endHz)
{
    measureKeying(probe.filter, probe.likelihood, probe.speed.unit(), samples, startHz, endHz);
    // The rhythm is learned in shares of the unit it will be read by: the
    // channel's, which a light keyer's dashes put right where the comb is
    // a few per cent short. Learned in the comb's, every length came out
    // that much too long, and the held audio was read by them.
    const bool reading = &probe == &m_probe;
    for (const float l : m_llr) {
        probe.speed.push(l);
        probe.rhythm.push(l, reading ? unit() : probe.speed.unit());
    }
}

void CwChannel::compareProbes()
{
    // Once the long probe has measured a unit, it stands: what it did not
    // blur it measured as well as the short one, and keying with a
    // character gap of an even number of units fits the comb at half its
    // unit, which the short probe, seeing every edge, finds first.
    if (m_probe.speed.isMeasured()) {
        m_fastProbe.reset();
        return;
    }
    // Measured twice alike: a fraction of a slow unit fits the comb as
    // well, and noise sometimes picks one out once.
    if (!m_fastProbe->speed.isSettled())
        return;
    // Slow keying is the long probe's to measure; so is a unit whose dots
    // with their gaps do not last two of it (a third of a slow unit fits
    // the comb too).
    if (m_fastProbe->speed.unit() < FastKeyingBelow && m_fastProbe->speed.seesDotPeriods())
        m_probe = std::move(*m_fastProbe);
    m_fastProbe.reset();
}

void CwChannel::measureKeying(MatchedFilter &filter, KeyLikelihood &likelihood, double unit,
                              std::span<const float> samples, double startHz, double endHz)
{
    filter.setLength(int(std::lround(unit * CwParameters::EnvelopeStep)));
    likelihood.setUnit(unit);
    m_energies.clear();
    m_noise.clear();
    filter.process(samples, startHz, endHz, m_energies, m_noise);
    m_llr.clear();
    likelihood.process(m_energies, m_noise, m_llr);
}

void CwChannel::releaseHeld(bool all)
{
    // The speed estimator has seen these through the probe already.
    const long long keep = all ? 0 : std::llround(MaxHoldSeconds * CwParameters::InternalRate);
    while (!m_held.empty() && m_heldSamples > keep) {
        const HeldBlock block = std::move(m_held.front());
        m_held.pop_front();
        m_heldSamples -= static_cast<long long>(block.samples.size());
        // Held only for the sender's rhythm, the audio is read as it is;
        // never measured, it is read only by a channel that may.
        if (m_readUnmeasured || !m_holding || m_probe.speed.isSettled())
            readKeying(block.samples, block.startHz, block.endHz, false);
    }
}

void CwChannel::readKeying(std::span<const float> samples, double startHz, double endHz, bool feedSpeed)
{
    measureKeying(m_filter, m_likelihood, unit(), samples, startHz, endHz);
    m_presence.push(m_energies);
    handleLlr(m_llr, feedSpeed);
}

void CwChannel::handleLlr(std::span<const float> llr, bool feedSpeed)
{
    for (const float l : llr) {
        if (feedSpeed) {
            m_probe.speed.push(l);
            m_probe.rhythm.push(l, unit());
        }
        m_viterbi.push(l, timing());
        m_finder.pushLlr(l);
    }
    handleDecisions();
}

void CwChannel::handleDecisions()
{
    const KeyingTiming t = timing();
    const double u = t.unit;
    for (const MorseViterbi::Decision &d : m_viterbi.decisions()) {
        // Frames are weighed against the free text by their own rules, so
        // the frame finder sees every character; the text leaves out what
        // was read from noise alone.
        const bool keyed = m_presence.isKeyed(d.start, d.end);
        m_finder.addCharacter(d, t, !keyed);
        if (!keyed) {
            m_linkAfterNoise = std::max(m_linkAfterNoise, d.link);
            continue;
        }
        const MorseViterbi::Link link = std::max(std::exchange(m_linkAfterNoise, MorseViterbi::Link::Character), d.link);
        const double toneHz = toneAt(d.end);
        HeardCharacter heard;
        heard.character = QChar(MorseTemplates[d.templateIndex].character);
        heard.confidence = d.confidence;
        heard.startSample = toInputSample(d.start);
        heard.endSample = toInputSample(d.end);
        heard.stretchStart = link == MorseViterbi::Link::Silence || !m_stretch;
        heard.wordStart = heard.stretchStart || link == MorseViterbi::Link::Word;
        heard.toneHz = toneHz;
        if (heard.stretchStart) {
            closeStretch();
            m_stretch = HeardStretch{heard.startSample, heard.endSample, {}, {}, toneHz};
        } else if (heard.wordStart) {
            m_stretch->text += u' ';
            m_stretch->confidence.append(1.0);
        }
        m_stretch->text += heard.character;
        m_stretch->confidence.append(heard.confidence);
        m_stretch->endSample = heard.endSample;
        m_stretch->toneHz = toneHz;
        m_heard.characters.push_back(heard);
    }
    m_viterbi.decisions().clear();
    m_finder.advance(m_viterbi.decidedUpTo(), t);
    m_viterbi.tentative(m_tentative);
    m_finder.lookAhead(m_tentative, t);
    if (m_stretch && double(toInputSample(m_viterbi.decidedUpTo()) - m_stretch->endSample)
            > StretchEndUnits * u * CwParameters::EnvelopeStep * m_sampleRate / CwParameters::InternalRate)
        closeStretch();

    for (const FrameFinder::Found &found : m_finder.found()) {
        HeardFrame frame;
        frame.text = QString::fromStdString(found.reading.text);
        frame.confidence = found.reading.confidence;
        for (int i = 0; i < FrameLength; ++i)
            if (frame.confidence[i] < CwParameters::DoubtfulBelow)
                frame.doubtful.append(i);
        frame.startSample = toInputSample(found.start);
        frame.endSample = toInputSample(found.end);
        frame.toneHz = toneAt(found.end);
        m_heard.frames.push_back(frame);
        if (std::optional<HeardFrame> combined = m_heard.combiner.add(frame))
            m_heard.frames.push_back(*combined);
    }
    m_finder.found().clear();
}

void CwChannel::closeStretch()
{
    if (m_stretch)
        m_heard.stretches.push_back(*m_stretch);
    m_stretch.reset();
}

void CwChannel::finish(const CwAudio &audio)
{
    if (m_holding && !m_readUnmeasured && !m_probe.speed.isSettled()) {
        m_held.clear();
        m_heldSamples = 0;
        return;
    }
    for (const double hz : m_tracker.finish())
        track(hz, audio);
    filterUpTo(audio.first + static_cast<long long>(audio.samples.size()), m_lastHz, audio);
    m_holding = false;
    releaseHeld(true);
    m_llr.clear();
    m_likelihood.finish(m_llr);
    handleLlr(m_llr, false);
    m_viterbi.finish();
    handleDecisions();
    m_finder.finish(timing());
    handleDecisions();
    closeStretch();
}
