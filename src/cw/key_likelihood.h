#pragma once

#include <span>
#include <vector>

/// Turns unit energies into per-value log-likelihood ratios of key down
/// against key up, for a tone of unknown phase in Gaussian noise (Rician
/// against Rayleigh): llr = -A2/N + ln I0(2 sqrt(A2 r) / N).
///
/// The noise energy N and the key-down signal energy A2 are measured in a
/// window around each value, so the ratio follows fading: N from the median
/// of the reference energies beside the tone (exponential, mean N), A2 from
/// the values well above N. The window is centred: one reaching mostly
/// back lags a fade and, at slow speeds, often holds no key-down at all.
/// It ends at a step of the receiver's gain, which the reference energies
/// show.
class KeyLikelihood
{
public:
    static constexpr int Behind = 256; ///< 0.64 s
    static constexpr int Ahead = 256;  ///< 0.64 s
    static constexpr double Clamp = 20.0;
    static constexpr double MaxUnitSnr = 30.0;

    /// Feeds energies with their two reference (noise) energies each;
    /// ratios come out Ahead + Remeasure values later.
    void process(std::span<const float> energies, std::span<const float> noise, std::vector<float> &llr);
    /// The ratios still held back, at the end of the input.
    void finish(std::vector<float> &llr);

    /// Key-down over key-up energy of the latest window (unit SNR).
    double unitSnr() const { return m_snr; }

    static double Ratio(double energy, double signal, double noise);

    static constexpr int Remeasure = 32;

private:
    /// Measures the levels for the ratios from index from on, until
    /// m_validUntil.
    void measure(long long from);
    void emitRatio(std::vector<float> &llr);

    static constexpr int Ring = 1024;
    std::vector<float> m_ring = std::vector<float>(Ring, 0.0f);
    std::vector<float> m_noiseRing = std::vector<float>(2 * Ring, 0.0f);
    std::vector<float> m_noiseScratch;
    std::vector<float> m_scratch;
    long long m_in = 0;   ///< energies received
    long long m_out = 0;  ///< ratios emitted
    long long m_measuredAt = -Remeasure;
    long long m_validUntil = 0;
    std::vector<double> m_blockNoise;
    double m_signal = 0;
    double m_noise = 0;
    double m_snr = 0;
};
