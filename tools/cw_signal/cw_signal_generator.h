#pragma once

#include <complex>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// How the text is keyed, in units of the character speed. Standard Morse
/// is 1, 3, 1, 3, 7; a heavy keyer lengthens the marks and shortens the
/// gaps, Farnsworth spacing stretches the character and word gaps.
struct CwKeyingTiming
{
    double dotUnits = 1;
    double dashUnits = 3;
    double elementGapUnits = 1;
    double characterGapUnits = 3;
    double wordGapUnits = 7;
    /// Hand keying: each mark and gap lasts its length times a random
    /// factor within 1 +- jitter.
    double jitter = 0;

    bool isStandard() const
    {
        return dotUnits == 1 && dashUnits == 3 && elementGapUnits == 1 && characterGapUnits == 3 && wordGapUnits == 7
            && jitter == 0;
    }
};

/// Settings of a generated Morse recording.
struct CwSignalSettings
{
    int sampleRate = 8000;
    double wpm = 20;
    double toneHz = 800;
    CwKeyingTiming timing;
    /// Key-down tone power over the noise power in 2500 Hz; no noise when
    /// withNoise is off.
    double snrDb = 0;
    bool withNoise = true;
    /// Drift rate; the tone bounces between driftLowHz and driftHighHz so a
    /// long recording stays in the receiver's passband.
    double driftHzPerSecond = 0;
    double driftLowHz = 400;
    double driftHighHz = 1400;
    /// Sinusoidal fading: the power swings this many dB below the key-down
    /// level over the period.
    double fadeDepthDb = 0;
    double fadePeriodSeconds = 8;
    /// Farnsworth spacing: the characters keyed at wpm, the character and
    /// word gaps stretched so the text runs at farnsworthWpm (0 or at least
    /// wpm: none). It replaces timing's gap lengths.
    double farnsworthWpm = 0;
    /// A tumbling satellite's antenna: the power goes as cos^2 between
    /// nulls spinPeriodSeconds apart, spinDepthDb below the peak at the
    /// nulls; none at a depth of 0. The first null falls at a random point
    /// of the first period.
    double spinDepthDb = 0;
    double spinPeriodSeconds = 4;
    /// Rayleigh fading: a complex Gaussian gain (mean power 1) that changes
    /// over about rayleighSeconds; none at 0. It moves the tone's phase too.
    double rayleighSeconds = 0;
    /// Clicks (static crashes, switching): clicksPerSecond on average at
    /// random times, each a 1 ms burst whose peak power is clickDb above
    /// the key-down tone's; none at 0.
    double clicksPerSecond = 0;
    double clickDb = 30;
    /// Level steps of a receiver's AGC or a gain change: the level of the
    /// whole audio (tone, carrier and noise) jumps between 0 and
    /// -levelStepDb, first after levelStepFirstSeconds, then
    /// after random waits of levelStepMinSeconds to levelStepMaxSeconds
    /// (a minimum of 0: that one step only). The SNR is that of the full
    /// level.
    double levelStepDb = 0;
    double levelStepFirstSeconds = 3;
    double levelStepMinSeconds = 2;
    double levelStepMaxSeconds = 6;
    /// A steady carrier at toneHz + carrierOffsetHz, carrierDb above the
    /// key-down tone's power, at a steady level; none when carrierOffsetHz
    /// is 0.
    double carrierOffsetHz = 0;
    double carrierDb = 0;
    /// A second station keying otherText (again and again, a word gap
    /// between the repeats, for the whole recording) at toneHz +
    /// otherOffsetHz, otherDb above the key-down tone, at otherWpm with
    /// standard timing; none when otherText is empty. It starts
    /// otherLeadSeconds into the recording.
    std::string otherText;
    double otherOffsetHz = 0;
    double otherDb = 0;
    double otherWpm = 20;
    double otherLeadSeconds = 0.5;
    /// A satellite pass's Doppler S-curve; none when passAltitudeKm is 0.
    /// A circular orbit at this altitude over a spherical Earth, seen at
    /// passMaxElevationDeg at closest approach, which comes
    /// passClosestSeconds into the recording; the radio frequency
    /// passRadioHz arrives as f0 (1 - v_r / c), and the tone is toneHz at
    /// closest approach. It adds to the drift.
    double passAltitudeKm = 0;
    double passRadioHz = 435e6;
    double passMaxElevationDeg = 90;
    double passClosestSeconds = 10;
    /// A receiver that follows the pass (Doppler correction, retuning)
    /// keeps the tone within passSwingHz of toneHz: the sweep keeps the
    /// S-curve's rate at closest approach and levels off as a tanh. At 0
    /// the tone follows the whole S-curve, and is not heard where it falls
    /// outside the receiver's audio (below 0 Hz or above half the rate).
    double passSwingHz = 0;
    /// The receiver's CW filter: a band-pass this wide (-3 dB) centred on
    /// toneHz, four poles, which rings and lengthens the marks; none at 0.
    /// It filters tone, carrier, clicks and noise alike.
    double filterBandwidthHz = 0;
    /// The receiver's AGC after the filter: it holds the audio power at the
    /// key-down tone's, falling within agcAttackSeconds when the input
    /// rises and recovering over agcReleaseSeconds when it falls (noise
    /// rises in the gaps), up to agcMaxGainDb; off when agcReleaseSeconds
    /// is 0. The level steps come after it.
    double agcAttackSeconds = 0.002;
    double agcReleaseSeconds = 0;
    double agcMaxGainDb = 30;
    /// Raised-cosine rise and fall time of each mark.
    double edgeSeconds = 0.005;
    double leadSeconds = 1;
    double tailSeconds = 1;
    double amplitude = 0.25;
    unsigned seed = 1;
};

/// A generated recording and the facts an ideal receiver knows about it.
struct GeneratedSignal
{
    std::vector<float> samples;
    long long textStart = 0;       ///< sample where the first mark starts
    double samplesPerUnit = 0;
    /// Per unit from textStart: key down. Only for standard timing without
    /// jitter (empty otherwise).
    std::vector<bool> keyed;
    /// Every mark: its start and end sample.
    std::vector<std::pair<double, double>> marks;
};

/// Keys text as Morse (spaces are word gaps) onto a tone with drift and
/// fading, adds a steady carrier beside it, clicks and white Gaussian
/// noise, passes it all through a receiver's CW filter and AGC, and steps
/// the level of it all.
class CwSignalGenerator
{
public:
    explicit CwSignalGenerator(const CwSignalSettings &settings);

    const CwSignalSettings &settings() const { return m_settings; }
    /// Key-down units of a text (characters without a Morse code are skipped).
    static std::vector<bool> Keying(std::string_view text);
    /// The marks of a text, start and end in units from the first mark's
    /// start.
    static std::vector<std::pair<double, double>> Marks(std::string_view text, const CwKeyingTiming &timing,
                                                         std::mt19937 &random);

    GeneratedSignal generate(std::string_view text);

    /// The tone's phase at a sample without its random start phase, and the
    /// fading gain (amplitude): what the ideal receiver is told.
    double phaseAt(long long sample) const;
    double gainAt(long long sample) const;
    /// The Farnsworth gaps' timing of the settings, or their own timing.
    static CwKeyingTiming EffectiveTiming(const CwSignalSettings &settings);
    /// The receiver's gain (amplitude) at a sample: its level steps.
    double levelAt(long long sample) const;
    double frequencyAt(long long sample) const;
    /// The rate of the pass's sweep at closest approach (Hz/s, positive).
    static double PassPeakRate(const CwSignalSettings &settings);
    /// Variance of the added noise per sample.
    double noiseVariance() const;

private:
    /// The pass's shift of the tone (Hz) and its integral (cycles, 0 at
    /// closest approach), t seconds from closest approach.
    double passShift(double t) const;
    double passCycles(double t) const;
    std::complex<double> rayleighAt(long long sample) const;
    void applyCwFilter(std::vector<float> &samples) const;
    void applyAgc(std::vector<float> &samples) const;

    CwSignalSettings m_settings;
    std::mt19937 m_random;
    std::vector<double> m_stepTimes; ///< seconds where the level steps
    double m_spinOffset = 0;         ///< seconds to the first null
    /// Rayleigh gain every RayleighStep seconds, linearly between.
    std::vector<std::complex<double>> m_rayleigh;
    double m_passPeakRate = 0;
};
