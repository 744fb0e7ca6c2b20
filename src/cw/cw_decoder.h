#pragma once

#include "cw/cw_channel.h"
#include "cw/heard.h"
#include "cw/impulse_blanker.h"
#include "cw/rate_converter.h"
#include "cw/sample_guard.h"
#include "cw/stft_analyser.h"
#include "cw/tone_tracker.h"

#include <deque>
#include <memory>
#include <span>
#include <vector>

/// Hears Morse in mono audio: fed blocks of samples of any size at the rate
/// given at construction (8-48 kHz), it finds every keyed signal in the
/// band and follows each, its tone, speed and keying, as a skimmer does,
/// and reports the characters, stretches of text and beacon frames it
/// heard on each, tagged with the signal's tone, which the caller takes
/// whenever it likes. It does no I/O, so a file and a sound card are fed
/// alike.
///
/// RateConverter -> ImpulseBlanker -> StftAnalyser, then per signal a CwChannel (its tone
/// tracker and reading chain). The first channel searches the whole band
/// for the strongest keyed signal, away from those the others follow;
/// where its track scores show another keyed signal, clear of the tones
/// followed, for a while, a channel starts on it, up to MaxChannels; a
/// channel ends when its signal has gone or it came onto another's tone.
/// A frame heard clearly comes out about two seconds after its last mark
/// (the tone tracker's and the likelihood stage's look-ahead and the word
/// gap after it); the text, decided with more look-ahead, about three.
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
    /// Stretches come out in the order they started, each once no signal
    /// followed can give an earlier one.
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
    /// The tone the first channel follows (Hz) and its speed (WPM).
    double toneFrequency() const;
    double wordsPerMinute() const;
    /// The tones of all the signals followed, the first channel's first.
    std::vector<double> signalTones() const;
    /// The keying strength: key-down over key-up energy per unit.
    double unitSnr() const { return m_channels.front()->unitSnr(); }

    /// Search the tone only near hz (still following its drift) and read
    /// that signal only; <= 0 goes back to searching the whole band for
    /// every signal.
    void setToneHint(double hz);
    bool hasToneHint() const { return m_channels.front()->tracker().isPinned(); }
    /// Fix the speed (WPM, MinWpm-MaxWpm); <= 0 goes back to estimating it.
    void setFixedSpeed(double wpm);
    bool hasFixedSpeed() const { return m_fixedUnit > 0; }

    /// What the input guard repaired: NaN and infinite samples made
    /// silence, huge ones clipped (see SampleGuard).
    const SampleGuard &sampleGuard() const { return m_guard; }

    /// Samples and values held in the stages (for bounds checks).
    std::size_t heldValues() const;

    static constexpr double MaxHoldSeconds = CwChannel::MaxHoldSeconds;
    /// Signals read at once at most: each costs its own reading chain.
    static constexpr int MaxChannels = 4;
    /// Two tones this close belong to one signal (the channels' filters
    /// and the tone trackers' windows are wider).
    static constexpr double SameSignalHz = 40.0;

private:
    /// Takes the blanked samples in m_internal: keeps them for the
    /// channels' read-back and feeds their spectrum rows.
    void hear();
    /// Feeds a spectrum row to every channel, then starts and ends channels.
    void work(const StftAnalyser::Row &row);
    void followSignals();
    /// Drops the audio no channel needs any more.
    void trimAudio();
    CwAudio audio() const { return {m_audio, m_audioStart}; }

    int m_sampleRate;
    long long m_samplesFed = 0;
    SampleGuard m_guard;
    RateConverter m_converter;
    ImpulseBlanker m_blanker;
    StftAnalyser m_spectrum;
    CwHeard m_heard;
    std::vector<std::unique_ptr<CwChannel>> m_channels;
    std::deque<float> m_audio;      ///< internal samples not read by every channel yet
    long long m_audioStart = 0;     ///< internal index of m_audio.front()
    long long m_rowCount = 0;       ///< spectrum rows fed to the channels
    double m_candidateHz = 0;       ///< a keyed signal not followed yet
    int m_candidateRows = 0;        ///< rows it has stood out for
    std::vector<double> m_tones;    ///< each channel's track head
    std::vector<double> m_others;
    std::vector<float> m_converted; ///< converted samples of this block
    std::vector<float> m_internal;  ///< the samples the blanker gave out
    std::vector<StftAnalyser::Row> m_rows;
    double m_fixedUnit = 0;
    bool m_finished = false;
    bool m_spectrumEnabled = false;
    std::vector<std::vector<float>> m_spectrumRows;
};
