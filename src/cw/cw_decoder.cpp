#include "cw/cw_decoder.h"

#include "cw/cw_parameters.h"
#include "cw/morse_alphabet.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace {

/// Waterfall band: the search band.
constexpr int WaterfallLowBin = int(CwParameters::SearchLowHz / CwParameters::BinHz + 0.5);
constexpr int WaterfallHighBin = int(CwParameters::SearchHighHz / CwParameters::BinHz + 0.5);
/// Below this key-down over key-up energy of a unit (13 dB) the sender's
/// timing is not learned.
constexpr double MinTimingUnitSnr = 20.0;
/// Gaps the timing estimator sees before the held audio is read: some
/// twelve characters.
constexpr int MinGapsBeforeReading = 48;
/// A stretch is over after this much key-up.
constexpr double StretchEndUnits = 40;

} // namespace

CwDecoder::CwDecoder(int sampleRate)
    : m_sampleRate(sampleRate)
    , m_converter(sampleRate)
{
    if (sampleRate < CwParameters::MinInputRate || sampleRate > CwParameters::MaxInputRate)
        throw std::invalid_argument("sample rate outside 8000-48000 Hz");
}

double CwDecoder::unit() const
{
    return m_fixedUnit > 0 ? m_fixedUnit : m_speed.unit();
}

KeyingTiming CwDecoder::timing() const
{
    // Until the speed is measured there may be no keying at all: noise
    // read by a rhythm learned from itself gives confident characters.
    if (m_fixedUnit <= 0 && !m_speed.isMeasured())
        return KeyingTiming::Standard(unit());
    // Near the noise the runs of either sign are broken and joined by
    // noise, and a rhythm learned from them reads worse than the standard
    // one. The held audio is read while the reader's first levels are
    // still being measured: the probe measured them on the same audio.
    const double snr = std::max(m_likelihood.unitSnr(), m_probeLikelihood.unitSnr());
    if (snr > 0 && snr < MinTimingUnitSnr)
        return KeyingTiming::Standard(unit());
    return m_rhythm.timing(unit());
}

double CwDecoder::toneFrequency() const
{
    return m_tracker.frequency();
}

double CwDecoder::wordsPerMinute() const
{
    return CwParameters::UnitSecondsAtOneWpm * CwParameters::EnvelopeRate / unit();
}

void CwDecoder::setToneHint(double hz)
{
    m_tracker.setPinned(hz);
}

void CwDecoder::setFixedSpeed(double wpm)
{
    m_fixedUnit = wpm > 0 ? CwParameters::UnitEnvelopeSamples(std::clamp(wpm, CwParameters::MinWpm, CwParameters::MaxWpm)) : 0.0;
    // A speed the user gives needs no probe.
    if (m_fixedUnit > 0 && m_holding) {
        m_holding = false;
        releaseHeld(true);
    }
}

void CwDecoder::setSpectrumEnabled(bool enabled)
{
    m_spectrumEnabled = enabled;
    if (!enabled)
        m_spectrumRows.clear();
}

double CwDecoder::spectrumLowHz()
{
    return WaterfallLowBin * CwParameters::BinHz;
}

double CwDecoder::spectrumBinHz()
{
    return CwParameters::BinHz;
}

double CwDecoder::spectrumStepSamples() const
{
    return double(CwParameters::SpectrumHop) * m_sampleRate / CwParameters::InternalRate;
}

long long CwDecoder::toInputSample(long long envelopeIndex) const
{
    return std::llround(double(envelopeIndex) * CwParameters::EnvelopeStep * m_sampleRate / CwParameters::InternalRate);
}

std::size_t CwDecoder::heldValues() const
{
    std::size_t held = std::size_t(m_heldSamples) + m_delayed.size() + m_rows.size() + m_energies.size() + m_noise.size() + m_llr.size() + m_internal.size();
    if (m_stretch)
        held += std::size_t(m_stretch->text.size());
    return held;
}

void CwDecoder::process(std::span<const float> samples)
{
    // Before any stage: a NaN would stay in the filters for good.
    samples = m_guard.repair(samples);
    m_samplesFed += static_cast<long long>(samples.size());
    m_internal.clear();
    m_converter.process(samples, m_internal);
    m_delayed.insert(m_delayed.end(), m_internal.begin(), m_internal.end());
    m_rows.clear();
    m_spectrum.process(m_internal, m_rows);
    for (const StftAnalyser::Row &row : m_rows) {
        if (m_spectrumEnabled) {
            std::vector<float> magnitudes(WaterfallHighBin - WaterfallLowBin + 1);
            for (int k = WaterfallLowBin; k <= WaterfallHighBin; ++k)
                magnitudes[k - WaterfallLowBin] = std::abs(row[k]);
            m_spectrumRows.push_back(std::move(magnitudes));
        }
        if (const std::optional<double> hz = m_tracker.push(row)) {
            const long long centre = m_rowsTracked * CwParameters::SpectrumHop + CwParameters::FftSize / 2;
            if (m_rowsTracked == 0)
                m_lastHz = *hz;
            ++m_rowsTracked;
            filterUpTo(centre, *hz);
        }
    }
}

void CwDecoder::filterUpTo(long long sampleEnd, double endHz)
{
    const long long count = std::min<long long>(sampleEnd - m_delayedStart, static_cast<long long>(m_delayed.size()));
    if (count <= 0)
        return;
    m_internal.assign(m_delayed.begin(), m_delayed.begin() + count);
    m_delayed.erase(m_delayed.begin(), m_delayed.begin() + count);
    m_delayedStart += count;
    const double startHz = std::exchange(m_lastHz, endHz);
    if (!m_holding) {
        readKeying(m_internal, startHz, endHz, m_fixedUnit <= 0);
        return;
    }
    probeKeying(m_internal, startHz, endHz);
    m_held.push_back({m_internal, startHz, endHz});
    m_heldSamples += count;
    // The held audio is read once the speed has settled and the timing
    // has seen enough gaps to tell the sender's character gaps from the
    // others: read by the standard rhythm, a sender's tight or wide
    // spacing garbles the first words.
    if (m_speed.isSettled() && m_rhythm.gapsSeen() >= MinGapsBeforeReading) {
        m_holding = false;
        releaseHeld(true);
    } else {
        releaseHeld(false);
    }
}

void CwDecoder::probeKeying(std::span<const float> samples, double startHz, double endHz)
{
    measureKeying(m_probeFilter, m_probeLikelihood, samples, startHz, endHz);
    for (const float l : m_llr) {
        m_speed.push(l);
        m_rhythm.push(l, unit());
    }
}

void CwDecoder::measureKeying(MatchedFilter &filter, KeyLikelihood &likelihood, std::span<const float> samples,
                              double startHz, double endHz)
{
    filter.setLength(int(std::lround(unit() * CwParameters::EnvelopeStep)));
    likelihood.setUnit(unit());
    m_energies.clear();
    m_noise.clear();
    filter.process(samples, startHz, endHz, m_energies, m_noise);
    m_llr.clear();
    likelihood.process(m_energies, m_noise, m_llr);
}

void CwDecoder::releaseHeld(bool all)
{
    // The speed estimator has seen these through the probe already.
    const long long keep = all ? 0 : std::llround(MaxHoldSeconds * CwParameters::InternalRate);
    while (!m_held.empty() && m_heldSamples > keep) {
        const HeldBlock block = std::move(m_held.front());
        m_held.pop_front();
        m_heldSamples -= static_cast<long long>(block.samples.size());
        readKeying(block.samples, block.startHz, block.endHz, false);
    }
}

void CwDecoder::readKeying(std::span<const float> samples, double startHz, double endHz, bool feedSpeed)
{
    measureKeying(m_filter, m_likelihood, samples, startHz, endHz);
    m_presence.push(m_energies);
    handleLlr(m_llr, feedSpeed);
}

void CwDecoder::handleLlr(std::span<const float> llr, bool feedSpeed)
{
    for (const float l : llr) {
        if (feedSpeed) {
            m_speed.push(l);
            m_rhythm.push(l, unit());
        }
        m_viterbi.push(l, timing());
        m_finder.pushLlr(l);
    }
    handleDecisions();
}

void CwDecoder::handleDecisions()
{
    const KeyingTiming t = timing();
    const double u = t.unit;
    for (const MorseViterbi::Decision &d : m_viterbi.decisions()) {
        // Frames are weighed against the free text by their own rules, so
        // the frame finder sees every character; the text leaves out what
        // was read from noise alone.
        m_finder.addCharacter(d, t);
        if (!m_presence.isKeyed(d.start, d.end)) {
            m_linkAfterNoise = std::max(m_linkAfterNoise, d.link);
            continue;
        }
        const MorseViterbi::Link link = std::max(std::exchange(m_linkAfterNoise, MorseViterbi::Link::Character), d.link);
        HeardCharacter heard;
        heard.character = QChar(MorseTemplates[d.templateIndex].character);
        heard.confidence = d.confidence;
        heard.startSample = toInputSample(d.start);
        heard.endSample = toInputSample(d.end);
        heard.stretchStart = link == MorseViterbi::Link::Silence || !m_stretch;
        heard.wordStart = heard.stretchStart || link == MorseViterbi::Link::Word;
        if (heard.stretchStart) {
            closeStretch();
            m_stretch = HeardStretch{heard.startSample, heard.endSample, {}, {}};
        } else if (heard.wordStart) {
            m_stretch->text += u' ';
            m_stretch->confidence.append(1.0);
        }
        m_stretch->text += heard.character;
        m_stretch->confidence.append(heard.confidence);
        m_stretch->endSample = heard.endSample;
        m_characters.push_back(heard);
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
        m_frames.push_back(frame);
        if (std::optional<HeardFrame> combined = m_combiner.add(frame))
            m_frames.push_back(*combined);
    }
    m_finder.found().clear();
}

void CwDecoder::closeStretch()
{
    if (m_stretch)
        m_stretches.push_back(*m_stretch);
    m_stretch.reset();
}

void CwDecoder::finish()
{
    for (const double hz : m_tracker.finish()) {
        const long long centre = m_rowsTracked * CwParameters::SpectrumHop + CwParameters::FftSize / 2;
        if (m_rowsTracked == 0)
            m_lastHz = hz;
        ++m_rowsTracked;
        filterUpTo(centre, hz);
    }
    filterUpTo(m_delayedStart + static_cast<long long>(m_delayed.size()), m_lastHz);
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

std::vector<HeardCharacter> CwDecoder::takeCharacters()
{
    return std::exchange(m_characters, {});
}

std::vector<HeardStretch> CwDecoder::takeStretches()
{
    return std::exchange(m_stretches, {});
}

std::vector<HeardFrame> CwDecoder::takeFrames()
{
    return std::exchange(m_frames, {});
}

std::vector<std::vector<float>> CwDecoder::takeSpectrumRows()
{
    return std::exchange(m_spectrumRows, {});
}
