#pragma once

#include <array>
#include <complex>
#include <span>
#include <vector>

/// Mixes the tracked tone to zero frequency and integrates it over one Morse
/// unit (a moving sum: the matched filter of a rectangular unit), giving the
/// unit energy |y|^2 every EnvelopeStep samples: value j (counted from 0)
/// is the energy of internal samples [(j + 1) * EnvelopeStep - length,
/// (j + 1) * EnvelopeStep).
///
/// Two more filters the same, ReferenceOffsetHz either side of the tone,
/// measure the noise alone: the likelihood stage needs the noise level, and
/// beside the tone it is free of the keying.
class MatchedFilter
{
public:
    MatchedFilter();

    /// The integration length in internal samples (one unit).
    void setLength(int samples);
    int length() const { return m_length; }

    static constexpr double ReferenceOffsetHz = 150.0;
    /// Moves the references to offsetHz either side of the tone (another
    /// signal keyed there would read as noise).
    void setReferenceOffset(double offsetHz);

    /// Feeds samples whose tone frequency goes linearly from startHz to
    /// endHz over the block; tone energies are appended to out, and the two
    /// reference energies of each value to noise.
    void process(std::span<const float> samples, double startHz, double endHz, std::vector<float> &out,
                 std::vector<float> &noise);

private:
    static constexpr int Ring = 2048; ///< longer than the longest unit (0.2 s at 6 WPM)
    static constexpr int Channels = 3; ///< the tone, below it, above it

    void resum();

    std::array<std::vector<std::complex<float>>, Channels> m_ring;
    int m_head = 0;
    int m_length;
    long long m_count = 0;
    std::array<double, Channels> m_offsetHz{0.0, -ReferenceOffsetHz, ReferenceOffsetHz};
    std::array<double, Channels> m_phase{};
    std::array<std::complex<double>, Channels> m_sum{};
};
