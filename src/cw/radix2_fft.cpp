#include "cw/radix2_fft.h"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <utility>

Radix2Fft::Radix2Fft(int size)
    : m_size(size)
{
    if (size < 2 || (size & (size - 1)) != 0)
        throw std::invalid_argument("FFT size must be a power of two");
    m_twiddles.resize(size / 2);
    for (int k = 0; k < size / 2; ++k) {
        const double angle = -2.0 * std::numbers::pi * k / size;
        m_twiddles[k] = {float(std::cos(angle)), float(std::sin(angle))};
    }
    m_bitReversed.resize(size);
    int bits = 0;
    while ((1 << bits) < size)
        ++bits;
    for (int i = 0; i < size; ++i) {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            r |= ((i >> b) & 1) << (bits - 1 - b);
        m_bitReversed[i] = r;
    }
}

void Radix2Fft::transform(std::complex<float> *data) const
{
    for (int i = 0; i < m_size; ++i)
        if (i < m_bitReversed[i])
            std::swap(data[i], data[m_bitReversed[i]]);
    for (int half = 1; half < m_size; half *= 2) {
        const int stride = m_size / (2 * half);
        for (int start = 0; start < m_size; start += 2 * half) {
            for (int k = 0; k < half; ++k) {
                const std::complex<float> t = m_twiddles[k * stride] * data[start + k + half];
                data[start + k + half] = data[start + k] - t;
                data[start + k] += t;
            }
        }
    }
}
