#include "cw/rate_converter.h"

#include "cw/cw_parameters.h"

#include <cmath>
#include <numbers>

RateConverter::RateConverter(int inputRate)
    : m_inputRate(inputRate)
    , m_step(double(inputRate) / CwParameters::InternalRate)
{
    // Butterworth as a cascade of second-order low-pass sections (bilinear
    // transform), one per conjugate pole pair.
    const double w0 = 2.0 * std::numbers::pi * CwParameters::AntiAliasCornerHz / inputRate;
    const double cosW = std::cos(w0);
    for (int k = 0; k < SectionCount; ++k) {
        const double q = 1.0 / (2.0 * std::sin((2 * k + 1) * std::numbers::pi / (4.0 * SectionCount)));
        const double alpha = std::sin(w0) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        Biquad &s = m_sections[k];
        s.b0 = (1.0 - cosW) / 2.0 / a0;
        s.b1 = (1.0 - cosW) / a0;
        s.b2 = s.b0;
        s.a1 = -2.0 * cosW / a0;
        s.a2 = (1.0 - alpha) / a0;
    }
}

void RateConverter::process(std::span<const float> in, std::vector<float> &out)
{
    for (const float sample : in) {
        double x = sample;
        for (Biquad &s : m_sections) {
            // Transposed direct form II.
            const double y = s.b0 * x + s.z1;
            s.z1 = s.b1 * x - s.a1 * y + s.z2;
            s.z2 = s.b2 * x - s.a2 * y;
            x = y;
        }
        // Output instants between the previous and this input sample.
        while (m_position <= 1.0) {
            out.push_back(float(m_previous + (x - m_previous) * m_position));
            m_position += m_step;
        }
        m_position -= 1.0;
        m_previous = x;
    }
}
