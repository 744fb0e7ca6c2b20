#include "cw/cw_decoder.h"

#include "cw/cw_parameters.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <utility>

namespace {

/// Waterfall band: the search band.
constexpr int WaterfallLowBin = int(CwParameters::SearchLowHz / CwParameters::BinHz + 0.5);
constexpr int WaterfallHighBin = int(CwParameters::SearchHighHz / CwParameters::BinHz + 0.5);

/// A new signal is looked for this far from the tones followed, clear of
/// their main lobes and key clicks.
constexpr double SignalSpacingHz = 2 * CwDecoder::SameSignalHz;
/// A bin gaining this much per row over the last half second, clear of
/// the tones followed, holds a keyed signal not followed yet: noise alone
/// stays under half of it, the sidelobes of a strong signal too.
constexpr double StartGain = 0.8;
/// A new signal stands out at one place this many rows before a channel
/// starts on it: a burst of noise does not last so long, and the fading
/// trail a sweeping signal leaves behind moves on.
constexpr int StartRows = 50;
constexpr double CandidateMoveHz = 2 * CwParameters::BinHz;
/// A channel whose track scores under this has lost its signal: a keyed
/// signal at the lowest SNR read scores twice as much through its word
/// gaps, a track in noise alone less.
constexpr double EndScore = 50.0;
/// A new channel's track has no score yet: it is not judged for this long.
constexpr long long GraceRows = 300;

} // namespace

CwDecoder::CwDecoder(int sampleRate)
    : m_sampleRate(sampleRate)
    , m_converter(sampleRate)
{
    if (sampleRate < CwParameters::MinInputRate || sampleRate > CwParameters::MaxInputRate)
        throw std::invalid_argument("sample rate outside 8000-48000 Hz");
    m_channels.push_back(std::make_unique<CwChannel>(sampleRate, m_heard, 0, 0.0, 0.0, true));
}

double CwDecoder::toneFrequency() const
{
    return m_channels.front()->toneFrequency();
}

double CwDecoder::wordsPerMinute() const
{
    return CwParameters::UnitSecondsAtOneWpm * CwParameters::EnvelopeRate / m_channels.front()->unit();
}

std::vector<double> CwDecoder::signalTones() const
{
    std::vector<double> tones;
    for (const std::unique_ptr<CwChannel> &channel : m_channels)
        tones.push_back(channel->toneFrequency());
    return tones;
}

void CwDecoder::setToneHint(double hz)
{
    // A signal pointed at is the only one read.
    if (hz > 0) {
        while (m_channels.size() > 1) {
            m_channels.back()->finish(audio());
            m_channels.pop_back();
        }
        m_channels.front()->tracker().setExcluded({});
        m_candidateRows = 0;
    }
    m_channels.front()->tracker().setPinned(hz);
}

void CwDecoder::setFixedSpeed(double wpm)
{
    m_fixedUnit = wpm > 0 ? CwParameters::UnitEnvelopeSamples(std::clamp(wpm, CwParameters::MinWpm, CwParameters::MaxWpm)) : 0.0;
    for (const std::unique_ptr<CwChannel> &channel : m_channels)
        channel->setFixedUnit(m_fixedUnit);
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

std::size_t CwDecoder::heldValues() const
{
    std::size_t held = m_audio.size() + m_rows.size() + m_converted.size() + m_internal.size() + m_blanker.heldValues();
    for (const std::unique_ptr<CwChannel> &channel : m_channels)
        held += channel->heldValues();
    return held;
}

void CwDecoder::process(std::span<const float> samples)
{
    // Before any stage: a NaN would stay in the filters for good.
    samples = m_guard.repair(samples);
    m_samplesFed += static_cast<long long>(samples.size());
    m_converted.clear();
    m_converter.process(samples, m_converted);
    m_internal.clear();
    m_blanker.process(m_converted, m_internal);
    hear();
}

void CwDecoder::hear()
{
    m_audio.insert(m_audio.end(), m_internal.begin(), m_internal.end());
    m_rows.clear();
    m_spectrum.process(m_internal, m_rows);
    for (const StftAnalyser::Row &row : m_rows) {
        if (m_spectrumEnabled) {
            std::vector<float> magnitudes(WaterfallHighBin - WaterfallLowBin + 1);
            for (int k = WaterfallLowBin; k <= WaterfallHighBin; ++k)
                magnitudes[k - WaterfallLowBin] = std::abs(row[k]);
            m_spectrumRows.push_back(std::move(magnitudes));
        }
        work(row);
    }
    trimAudio();
}

void CwDecoder::work(const StftAnalyser::Row &row)
{
    for (const std::unique_ptr<CwChannel> &channel : m_channels)
        channel->pushRow(row, audio());
    ++m_rowCount;
    followSignals();
}

void CwDecoder::followSignals()
{
    ToneTracker &finder = m_channels.front()->tracker();
    if (finder.isPinned())
        return;
    // The tones decided, not the track heads: a head wanders off its
    // signal in the gaps.
    m_tones.clear();
    for (const std::unique_ptr<CwChannel> &channel : m_channels)
        m_tones.push_back(channel->toneFrequency());
    for (std::size_t i = m_channels.size(); i-- > 1;) {
        const CwChannel &channel = *m_channels[i];
        const bool judged = m_rowCount - channel.firstRow() >= GraceRows;
        const bool gone = judged && channel.tracker().head().score < EndScore;
        const bool joined = std::any_of(m_tones.begin(), m_tones.begin() + std::ptrdiff_t(i),
                                        [&](double hz) { return std::abs(hz - m_tones[i]) < SameSignalHz; });
        if (gone || joined) {
            m_channels[i]->finish(audio());
            m_channels.erase(m_channels.begin() + std::ptrdiff_t(i));
            m_tones.erase(m_tones.begin() + std::ptrdiff_t(i));
        }
    }
    // Each channel searches away from the signals the others follow (but a
    // signal found later never takes its own tone): the first channel for
    // the strongest signal none of them follows. The
    // noise references move only for signals read: a channel still
    // measuring its speed may follow no keying at all.
    for (std::size_t i = 0; i < m_channels.size(); ++i) {
        const std::span<const double> tones(m_tones);
        m_channels[i]->tracker().setExcluded(tones.first(i), tones.subspan(i + 1), m_tones[i]);
        m_others.clear();
        for (std::size_t j = 0; j < m_channels.size(); ++j)
            if (j != i && (j == 0 || m_channels[j]->isReading()))
                m_others.push_back(m_tones[j]);
        m_channels[i]->avoidTones(m_others);
    }
    const std::optional<ToneTracker::Peak> peak = int(m_channels.size()) < MaxChannels
        ? finder.strongestBeside(m_tones, SignalSpacingHz, StartGain)
        : std::nullopt;
    if (!peak || (m_candidateRows > 0 && std::abs(peak->hz - m_candidateHz) > CandidateMoveHz)) {
        m_candidateRows = 0;
        return;
    }
    if (m_candidateRows++ == 0)
        m_candidateHz = peak->hz;
    if (m_candidateRows < StartRows)
        return;
    m_channels.push_back(std::make_unique<CwChannel>(m_sampleRate, m_heard, m_rowCount, m_candidateHz, m_fixedUnit, false));
    m_candidateRows = 0;
}

void CwDecoder::trimAudio()
{
    // A channel started at the next row reads from that row's start.
    long long needed = m_rowCount * CwParameters::SpectrumHop;
    for (const std::unique_ptr<CwChannel> &channel : m_channels)
        needed = std::min(needed, channel->readFrom());
    const long long drop = std::clamp<long long>(needed - m_audioStart, 0, static_cast<long long>(m_audio.size()));
    m_audio.erase(m_audio.begin(), m_audio.begin() + drop);
    m_audioStart += drop;
}

void CwDecoder::finish()
{
    // The blanker still holds the last few milliseconds.
    m_internal.clear();
    m_blanker.flush(m_internal);
    hear();
    for (const std::unique_ptr<CwChannel> &channel : m_channels)
        channel->finish(audio());
    trimAudio();
    m_finished = true;
}

std::vector<HeardCharacter> CwDecoder::takeCharacters()
{
    return std::exchange(m_heard.characters, {});
}

std::vector<HeardStretch> CwDecoder::takeStretches()
{
    // Each channel closes its stretches when they end, and one waiting for
    // the speed reads all it held at once: a stretch is handed on once no
    // channel can still give an earlier one, so that they come out in the
    // order they were keyed. A channel starting later starts later.
    long long from = std::numeric_limits<long long>::max();
    if (!m_finished) {
        for (const std::unique_ptr<CwChannel> &channel : m_channels)
            from = std::min(from, channel->pendingFrom());
    }
    std::vector<HeardStretch> &held = m_heard.stretches;
    std::stable_sort(held.begin(), held.end(),
                     [](const HeardStretch &a, const HeardStretch &b) { return a.startSample < b.startSample; });
    const auto ready = std::partition_point(held.begin(), held.end(), [&](const HeardStretch &s) { return s.startSample < from; });
    std::vector<HeardStretch> taken(std::make_move_iterator(held.begin()), std::make_move_iterator(ready));
    held.erase(held.begin(), ready);
    return taken;
}

std::vector<HeardFrame> CwDecoder::takeFrames()
{
    return std::exchange(m_heard.frames, {});
}

std::vector<std::vector<float>> CwDecoder::takeSpectrumRows()
{
    return std::exchange(m_spectrumRows, {});
}

