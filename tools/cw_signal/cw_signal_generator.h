#pragma once

#include <random>
#include <string_view>
#include <vector>

/// Settings of a generated Morse recording.
struct CwSignalSettings
{
    int sampleRate = 8000;
    double wpm = 20;
    double toneHz = 800;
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
    std::vector<bool> keyed;       ///< per unit from textStart: key down
};

/// Keys text as Morse (spaces are word gaps) onto a tone with drift, fading
/// and white Gaussian noise.
class CwSignalGenerator
{
public:
    explicit CwSignalGenerator(const CwSignalSettings &settings);

    const CwSignalSettings &settings() const { return m_settings; }
    /// Key-down units of a text (characters without a Morse code are skipped).
    static std::vector<bool> Keying(std::string_view text);

    GeneratedSignal generate(std::string_view text);

    /// The tone's phase at a sample without its random start phase, and the
    /// fading gain (amplitude): what the ideal receiver is told.
    double phaseAt(long long sample) const;
    double gainAt(long long sample) const;
    double frequencyAt(long long sample) const;
    /// Variance of the added noise per sample.
    double noiseVariance() const;

private:
    CwSignalSettings m_settings;
    std::mt19937 m_random;
};
