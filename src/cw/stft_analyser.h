#pragma once

#include "cw/cw_parameters.h"
#include "cw/radix2_fft.h"

#include <complex>
#include <span>
#include <vector>

/// Short-time spectrum of the internal-rate signal: a Hann-windowed FFT every
/// SpectrumHop samples. Each row keeps the complex bins up to half the
/// internal rate; the tone tracker reads them, the window's waterfall can
/// show their magnitudes.
class StftAnalyser
{
public:
    static constexpr int BinCount = CwParameters::FftSize / 2 + 1;
    using Row = std::vector<std::complex<float>>;

    StftAnalyser();

    /// Feeds samples; every completed row is appended to rows.
    void process(std::span<const float> samples, std::vector<Row> &rows);

private:
    Radix2Fft m_fft;
    std::vector<float> m_window;
    std::vector<float> m_history;  ///< the last FftSize samples, ring
    int m_written = 0;             ///< samples in m_history so far (until full)
    int m_head = 0;                ///< next write position in m_history
    int m_sinceRow = 0;            ///< samples since the last row
    std::vector<std::complex<float>> m_buffer;
};
