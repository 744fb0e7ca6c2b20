#pragma once

#include <complex>
#include <vector>

/// In-place complex FFT of a power-of-two size (iterative radix-2,
/// decimation in time), with the twiddles and the bit-reversal order worked
/// out once.
class Radix2Fft
{
public:
    explicit Radix2Fft(int size);

    int size() const { return m_size; }
    void transform(std::complex<float> *data) const;

private:
    int m_size;
    std::vector<std::complex<float>> m_twiddles;
    std::vector<int> m_bitReversed;
};
