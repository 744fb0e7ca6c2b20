#pragma once

#include <span>
#include <vector>

/// Decides whether a stretch of the envelope holds a keyed signal at all,
/// so that no text is read from noise. The likelihood stage measures the
/// key-down level in a window around each value; where that window holds
/// noise alone it takes the noise's peaks for key-down, and the text reader
/// reads them as E, T and I.
///
/// Keying, however weak, splits the unit energies into two groups, key up
/// at the noise and key down above it; noise alone spreads them
/// exponentially. So a stretch is keyed when, in a window around it, the
/// energy at HighQuantile stands more than KeyedRatio above the one at
/// LowQuantile: noise alone gives about 7, keying at the weakest level it
/// is read at (a unit SNR of 11 dB) about 50. The measure needs no noise
/// reference, which a receiver's narrow CW filter would attenuate.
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

    static constexpr int WindowValues = 400; ///< 1 s
    static constexpr double LowQuantile = 0.2;
    static constexpr double HighQuantile = 0.8;
    static constexpr double KeyedRatio = 12.0;

private:
    static constexpr int Ring = 8192;
    std::vector<float> m_energy = std::vector<float>(Ring, 0.0f);
    long long m_count = 0;
    std::vector<float> m_scratch;
};
