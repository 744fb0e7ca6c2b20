#pragma once

#include <span>
#include <vector>

/// Decides whether a stretch of the envelope holds a keyed signal at all,
/// so that no text is read from noise. The likelihood stage measures the
/// key-down level in a window around each value; where that window holds
/// noise alone it takes the noise's peaks for key-down, and the text reader
/// reads them as E, T and I.
///
/// Keying splits the unit energies into two groups, key up at the noise
/// and key down above it; noise alone spreads them exponentially. So a
/// stretch is keyed when the energy at HighQuantile in a window around it
/// stands more than KeyedRatio above the one at LowQuantile in a longer
/// window: noise alone gives about 7. Near the weakest keying that is read
/// at all (a unit SNR of about 11 dB) the two overlap, and the ratio is
/// set where the text of such keying loses no more than the noise around
/// it adds. The measure needs no noise reference beside the tone, which a
/// receiver's narrow CW filter would attenuate.
class KeyingPresence
{
public:
    /// Feeds the unit energies as the matched filter gives them (envelope
    /// index from 0 on).
    void push(std::span<const float> energies);
    /// Whether the envelope values first-last (inclusive) lie in keying:
    /// judged over them and WindowValues either side, as far as fed.
    bool isKeyed(long long first, long long last);
    /// The spread of the energies in the window around first-last: the
    /// high quantile over the low one.
    double spread(long long first, long long last);

    static constexpr int WindowValues = 250;      ///< 0.6 s
    /// The noise changes slowly, and its low quantile is the measure's
    /// most variable part: it is taken over a longer window.
    static constexpr int NoiseWindowValues = 800; ///< 2 s
    static constexpr double LowQuantile = 0.2;
    static constexpr double HighQuantile = 0.8;
    static constexpr double KeyedRatio = 10.0;

private:
    double quantileAround(long long first, long long last, int reach, double q);

    static constexpr int Ring = 8192;
    std::vector<float> m_energy = std::vector<float>(Ring, 0.0f);
    long long m_count = 0;
    std::vector<float> m_scratch;
};
