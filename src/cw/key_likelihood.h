#pragma once

#include "cw/cw_parameters.h"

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
/// show. The energies are sums over a unit, so a step passes through them
/// as a ramp a unit long: there the levels go from one side's to the
/// other's, weighed over where exactly the step fell.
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

    /// The Morse unit in values: how long the energies' sums run.
    void setUnit(double values) { m_unit = values; }

    /// Key-down over key-up energy of the latest window (unit SNR).
    double unitSnr() const { return m_snr; }

    static double Ratio(double energy, double signal, double noise);
    static double UnclampedRatio(double energy, double signal, double noise);

    static constexpr int Remeasure = 32;

private:
    struct Levels
    {
        double signal = 0; ///< key-down energy above the noise
        double noise = 0;  ///< 0: nothing measured
        bool keyed = false; ///< measured on a unit's worth of key-down values or more
    };
    /// Measures the levels for the ratios from index from on, until
    /// m_validUntil.
    void measure(long long from);
    /// The levels of the values first to last (held in the ring).
    Levels levelsOver(long long first, long long last);
    /// The placements of the current ramp worth weighing, from m_fit.
    void placeRamp(long long rampLength);
    /// The ratio of the value m_out near a step's ramp.
    double rampRatio(double energy);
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
    std::vector<double> m_blockNoise;     ///< reference energy per block
    std::vector<double> m_blockStrongest; ///< strongest energy per block
    std::vector<double> m_prefix;         ///< running sums of the references
    struct Fit
    {
        long long start; ///< first value of the ramp
        double score;    ///< log-likelihood of the references
    };
    std::vector<Fit> m_fit; ///< the last step's placements, as fitted
    struct Placement
    {
        long long start;
        double weight; ///< log, 0 for the likeliest
    };
    std::vector<Placement> m_placements; ///< the current ramp's
    std::vector<double> m_logs;
    double m_unit = CwParameters::UnitEnvelopeSamples(CwParameters::InitialWpm);
    /// Where a step's ramp runs, the levels before it and after it;
    /// elsewhere both are the levels of the segment.
    long long m_rampStart = -1;
    long long m_rampEnd = -1;
    Levels m_before;
    Levels m_after;
    double m_snr = 0;
};
