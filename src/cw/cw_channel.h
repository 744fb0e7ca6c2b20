#pragma once

#include "cw/frame_combiner.h"
#include "cw/frame_finder.h"
#include "cw/heard.h"
#include "cw/key_likelihood.h"
#include "cw/keying_presence.h"
#include "cw/keying_timing.h"
#include "cw/matched_filter.h"
#include "cw/morse_viterbi.h"
#include "cw/speed_estimator.h"
#include "cw/stft_analyser.h"
#include "cw/timing_estimator.h"
#include "cw/tone_tracker.h"

#include <deque>
#include <optional>
#include <span>
#include <vector>

/// What the channels of a decoder hear, gathered for its caller; repeated
/// frames are combined across channels, as a beacon may be heard again on
/// another tone after the receiver was retuned.
struct CwHeard
{
    std::vector<HeardCharacter> characters;
    std::vector<HeardStretch> stretches;
    std::vector<HeardFrame> frames;
    FrameCombiner combiner;
};

/// The internal-rate audio the channels read, shared by them: first is the
/// internal index of samples.front().
struct CwAudio
{
    const std::deque<float> &samples;
    long long first;
};

/// One keyed signal, followed and read: its own tone tracker and the chain
/// MatchedFilter -> KeyLikelihood -> SpeedEstimator, TimingEstimator ->
/// MorseViterbi -> FrameFinder, fed the spectrum rows and the audio from
/// the row it started at. Everything it hears goes to the decoder's
/// CwHeard, tagged with its tone.
///
/// Until the speed is first measured, the keying is read by a probe (its
/// own matched filter and likelihood stage feeding only the speed
/// estimator) while the filter's input is held back, up to MaxHoldSeconds;
/// once the speed is known, the held audio is read with it. Read with a
/// wrong unit, the first words, and a frame right behind them, would be
/// lost.
///
/// A probe's filter is as long as the unit it last measured, the starting
/// guess until then; one much longer than the sender's unit sums dots and
/// the gaps beside them, and near the noise the edges the speed estimator
/// needs are lost. So a second probe, as long as a fast sender's unit,
/// measures beside it until the speed is known: a short unit it settles on
/// before the long probe has measured any becomes the channel's.
class CwChannel
{
public:
    /// Starts at spectrum row firstRow; pinnedHz > 0 keeps the tone
    /// tracker near that tone, 0 lets it search the whole band. Audio held
    /// longer than MaxHoldSeconds, or at the end, while the speed is still
    /// unknown is read at a guessed speed when readUnmeasured is on, and
    /// dropped unread when it is off: the first signal is read whatever it
    /// is, one found beside it may be no keying at all, and noise read at a
    /// guessed speed gives text of noise.
    CwChannel(int sampleRate, CwHeard &heard, long long firstRow, double pinnedHz, double fixedUnit,
              bool readUnmeasured);

    ToneTracker &tracker() { return m_tracker; }
    const ToneTracker &tracker() const { return m_tracker; }

    /// Feeds the next spectrum row; reads the audio up to the row whose
    /// tone became known.
    void pushRow(const StftAnalyser::Row &row, const CwAudio &audio);
    /// Reads everything still pending, to the end of the audio.
    void finish(const CwAudio &audio);

    /// The speed is known (measured or fixed): the channel reads keying.
    bool isReading() const { return !m_holding; }
    /// The spectrum row the channel started at.
    long long firstRow() const { return m_firstRow; }
    /// The first internal sample the channel has not read yet.
    long long readFrom() const { return m_readFrom; }

    /// The earliest input sample a stretch not handed on yet may start at:
    /// the open stretch's start, or where a character not decided yet may.
    long long pendingFrom() const;
    /// Keeps the noise references of the matched filter off the tones of
    /// the other signals followed.
    void avoidTones(std::span<const double> others);
    /// Fixes the unit (envelope values), or estimates it again at <= 0.
    void setFixedUnit(double unit);
    double unit() const;
    /// The tone of the newest row decided, or until then the tone the
    /// channel was started on.
    double toneFrequency() const { return m_rowsTracked > m_firstRow ? m_tracker.frequency() : m_startHz; }
    double unitSnr() const { return m_likelihood.unitSnr(); }
    /// Samples and values held in the stages.
    std::size_t heldValues() const;

    static constexpr double MaxHoldSeconds = 12.0;

private:
    struct HeldBlock
    {
        std::vector<float> samples;
        double startHz;
        double endHz;
    };

    /// The next row's tone is known: reads the audio up to its centre.
    void track(double hz, const CwAudio &audio);
    void filterUpTo(long long sampleEnd, double endHz, const CwAudio &audio);
    void readKeying(std::span<const float> samples, double startHz, double endHz, bool feedSpeed);
    /// One probe's filter and likelihood stage, feeding its own speed and
    /// timing estimators; its filter as long as its speed's unit.
    struct Probe
    {
        explicit Probe(double wpm);
        MatchedFilter filter;
        KeyLikelihood likelihood;
        SpeedEstimator speed;
        TimingEstimator rhythm;
    };

    void probeKeying(std::span<const float> samples, double startHz, double endHz);
    void probe(Probe &probe, std::span<const float> samples, double startHz, double endHz);
    /// Takes the short probe's speed when it settled on fast keying before
    /// the long probe measured anything; drops the short probe once either
    /// has spoken.
    void compareProbes();
    /// Unit energies and their ratios of samples, into m_llr; the filter
    /// as long as unit.
    void measureKeying(MatchedFilter &filter, KeyLikelihood &likelihood, double unit, std::span<const float> samples,
                       double startHz, double endHz);
    void releaseHeld(bool all);
    void handleLlr(std::span<const float> llr, bool feedSpeed);
    void handleDecisions();
    void closeStretch();
    KeyingTiming timing() const;
    /// Whether the signal is far enough above the noise for the sender's
    /// rhythm to be learned from its runs.
    bool rhythmReadable() const;
    long long toInputSample(long long envelopeIndex) const;
    /// The tone at an envelope index: decisions come seconds after their
    /// audio, when the tone may have moved or the signal gone.
    double toneAt(long long envelopeIndex) const;

    int m_sampleRate;
    CwHeard &m_heard;
    ToneTracker m_tracker;
    MatchedFilter m_filter;
    KeyLikelihood m_likelihood;
    KeyingPresence m_presence;
    /// The speed and the rhythm the channel reads by: measured by the probe
    /// while the audio is held, by the reader's own ratios after.
    Probe m_probe;
    /// The short probe, while the speed is not known.
    std::optional<Probe> m_fastProbe;
    MorseViterbi m_viterbi;
    FrameFinder m_finder;
    std::deque<HeldBlock> m_held;
    long long m_heldSamples = 0;
    bool m_holding = true;
    bool m_readUnmeasured;

    long long m_readFrom;          ///< internal index of the first sample not read
    long long m_rowsTracked;       ///< rows whose frequency is known (counted from row 0 of the audio)
    long long m_firstRow;
    double m_startHz;
    double m_lastHz = 0;
    double m_fixedUnit = 0;
    std::vector<float> m_internal;
    std::vector<float> m_energies;
    std::vector<float> m_noise;
    std::vector<float> m_llr;
    std::vector<MorseViterbi::Decision> m_tentative;
    std::optional<HeardStretch> m_stretch;
    /// The widest link among characters left out of the text since the
    /// last one in it: the next one in it starts a word or a stretch when
    /// one of them did.
    MorseViterbi::Link m_linkAfterNoise = MorseViterbi::Link::Character;
    struct ToneMark
    {
        long long sampleEnd; ///< internal index
        double hz;
    };
    std::deque<ToneMark> m_toneMarks; ///< the tone of the audio read, per row
};
