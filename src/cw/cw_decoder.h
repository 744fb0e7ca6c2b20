#pragma once

#include "cw/frame_combiner.h"
#include "cw/frame_finder.h"
#include "cw/heard.h"
#include "cw/key_likelihood.h"
#include "cw/keying_presence.h"
#include "cw/matched_filter.h"
#include "cw/morse_viterbi.h"
#include "cw/rate_converter.h"
#include "cw/sample_guard.h"
#include "cw/speed_estimator.h"
#include "cw/stft_analyser.h"
#include "cw/timing_estimator.h"
#include "cw/tone_tracker.h"

#include <deque>
#include <optional>
#include <span>
#include <vector>

/// Hears Morse in mono audio: fed blocks of samples of any size at the rate
/// given at construction (8-48 kHz), it finds and follows the tone, the
/// speed and the keying and reports the characters, stretches of text and
/// beacon frames it heard, which the caller takes whenever it likes. It does
/// no I/O, so a file and a sound card are fed alike.
///
/// The stages, each fed blocks by the one before:
///   RateConverter -> StftAnalyser -> ToneTracker (frequency per row)
///   -> MatchedFilter (unit energies, on the delayed audio) -> KeyLikelihood
///   (key-down log-likelihood ratios) -> SpeedEstimator, TimingEstimator
///   (the sender's unit and rhythm) and MorseViterbi (text) -> FrameFinder (frames) -> FrameCombiner (repeated frames).
/// A frame heard clearly comes out about two seconds after its last mark
/// (the tone tracker's and the likelihood stage's look-ahead and the word
/// gap after it); the text, decided with more look-ahead, about three.
///
/// Until the speed is first measured, the keying is read by a probe (its
/// own matched filter and likelihood stage feeding only the speed
/// estimator) while the filter's input is held back, up to MaxHoldSeconds;
/// once the speed is known, the held audio is read with it. Read with a
/// wrong unit, the first words, and a frame right behind them, would be
/// lost.
class CwDecoder
{
public:
    explicit CwDecoder(int sampleRate);

    int sampleRate() const { return m_sampleRate; }
    /// Input samples fed so far.
    long long samplesFed() const { return m_samplesFed; }

    void process(std::span<const float> samples);
    /// Decides everything still pending: call once at the end of a
    /// recording (a new recording takes a new decoder).
    void finish();

    /// The results since the last call of each; a live caller takes them
    /// regularly, as they are held until taken.
    std::vector<HeardCharacter> takeCharacters();
    std::vector<HeardStretch> takeStretches();
    /// Single copies and, when a frame repeats, combined frames.
    std::vector<HeardFrame> takeFrames();

    /// Magnitude rows for a waterfall: one row per spectrum step
    /// (SpectrumStepSamples() input samples), bins from spectrumLowHz() in
    /// steps of spectrumBinHz() up to CwParameters::SearchHighHz. Off until
    /// enabled.
    void setSpectrumEnabled(bool enabled);
    std::vector<std::vector<float>> takeSpectrumRows();
    static double spectrumLowHz();
    static double spectrumBinHz();
    double spectrumStepSamples() const;

    /// Spectrum rows between the newest one and the one toneFrequency()
    /// belongs to.
    static int toneLagRows() { return ToneTracker::Lag; }
    /// The tone being followed (Hz) and the speed (WPM).
    double toneFrequency() const;
    double wordsPerMinute() const;
    /// The keying strength: key-down over key-up energy per unit.
    double unitSnr() const { return m_likelihood.unitSnr(); }

    /// Search the tone only near hz (still following its drift); <= 0 goes
    /// back to searching the whole band.
    void setToneHint(double hz);
    bool hasToneHint() const { return m_tracker.isPinned(); }
    /// Fix the speed (WPM, MinWpm-MaxWpm); <= 0 goes back to estimating it.
    void setFixedSpeed(double wpm);
    bool hasFixedSpeed() const { return m_fixedUnit > 0; }

    /// What the input guard repaired: NaN and infinite samples made
    /// silence, huge ones clipped (see SampleGuard).
    const SampleGuard &sampleGuard() const { return m_guard; }

    /// Samples and values held in the stages (for bounds checks).
    std::size_t heldValues() const;

    static constexpr double MaxHoldSeconds = 12.0;

private:
    struct HeldBlock
    {
        std::vector<float> samples;
        double startHz;
        double endHz;
    };

    void readKeying(std::span<const float> samples, double startHz, double endHz, bool feedSpeed);
    void probeKeying(std::span<const float> samples, double startHz, double endHz);
    /// Unit energies and their ratios of samples, into m_llr.
    void measureKeying(MatchedFilter &filter, KeyLikelihood &likelihood, std::span<const float> samples, double startHz,
                       double endHz);
    void releaseHeld(bool all);
    void filterUpTo(long long sampleEnd, double endHz);
    void handleLlr(std::span<const float> llr, bool feedSpeed);
    void handleDecisions();
    void closeStretch();
    double unit() const;
    KeyingTiming timing() const;
    long long toInputSample(long long envelopeIndex) const;

    int m_sampleRate;
    long long m_samplesFed = 0;
    SampleGuard m_guard;
    RateConverter m_converter;
    StftAnalyser m_spectrum;
    ToneTracker m_tracker;
    MatchedFilter m_filter;
    KeyLikelihood m_likelihood;
    KeyingPresence m_presence;
    SpeedEstimator m_speed;
    TimingEstimator m_rhythm;
    MorseViterbi m_viterbi;
    FrameFinder m_finder;
    FrameCombiner m_combiner;
    MatchedFilter m_probeFilter;
    KeyLikelihood m_probeLikelihood;
    std::deque<HeldBlock> m_held;
    long long m_heldSamples = 0;
    bool m_holding = true;

    std::vector<float> m_internal;          ///< converted samples of this block
    std::deque<float> m_delayed;            ///< internal samples waiting for their tone frequency
    long long m_delayedStart = 0;           ///< internal index of m_delayed.front()
    long long m_rowsTracked = 0;            ///< rows whose frequency is known
    double m_lastHz = 0;
    std::vector<StftAnalyser::Row> m_rows;
    std::vector<float> m_energies;
    std::vector<float> m_noise;
    std::vector<float> m_llr;
    std::vector<MorseViterbi::Decision> m_tentative;
    double m_fixedUnit = 0;
    bool m_spectrumEnabled = false;

    std::vector<HeardCharacter> m_characters;
    std::vector<HeardStretch> m_stretches;
    std::vector<HeardFrame> m_frames;
    std::vector<std::vector<float>> m_spectrumRows;
    std::optional<HeardStretch> m_stretch;
    /// The widest link among characters left out of the text since the
    /// last one in it: the next one in it starts a word or a stretch when
    /// one of them did.
    MorseViterbi::Link m_linkAfterNoise = MorseViterbi::Link::Character;
};
