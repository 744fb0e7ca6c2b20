#pragma once

#include <array>
#include <span>
#include <vector>

/// Brings any input rate (8-48 kHz) to the decoder's internal rate: an
/// 8th-order Butterworth low-pass (four biquads) against aliasing, then
/// linear interpolation at the fractional output instants. The phase of an
/// IIR filter does no harm: only the tone's envelope is used later.
class RateConverter
{
public:
    explicit RateConverter(int inputRate);

    int inputRate() const { return m_inputRate; }
    /// Appends the converted samples to out.
    void process(std::span<const float> in, std::vector<float> &out);

private:
    struct Biquad
    {
        double b0, b1, b2, a1, a2;
        double z1 = 0, z2 = 0;
    };
    static constexpr int SectionCount = 4;

    int m_inputRate;
    double m_step;          ///< input samples per output sample
    double m_position = 0;  ///< next output instant, in input samples after m_previous
    double m_previous = 0;  ///< the last filtered input sample
    std::array<Biquad, SectionCount> m_sections;
};
