/*
 * Keeps the last FftSize samples in a ring and, once it is full, every SpectrumHop samples windows
 * them oldest first, transforms them and appends the lower BinCount bins as a row; the ring and
 * hop count persist between calls, so rows keep their spacing across block boundaries.
 */
#include "cw/stft_analyser.h"

#include <cmath>
#include <numbers>

StftAnalyser::StftAnalyser()
    : m_fft(CwParameters::FftSize)
    , m_window(CwParameters::FftSize)
    , m_history(CwParameters::FftSize, 0.0f)
    , m_buffer(CwParameters::FftSize)
{
    // Periodic Hann (divided by n, not n - 1): zero at i = 0, peak at n / 2.
    for (int i = 0; i < CwParameters::FftSize; ++i)
        m_window[i] = float(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / CwParameters::FftSize));
}

void StftAnalyser::process(std::span<const float> samples, std::vector<Row> &rows)
{
    constexpr int n = CwParameters::FftSize;
    for (const float sample : samples) {
        m_history[m_head] = sample;
        m_head = (m_head + 1) % n;
        if (m_written < n)
            ++m_written;
        // m_sinceRow keeps counting while the ring fills, so the first row comes once it is full
        // and a hop has passed.
        if (++m_sinceRow < CwParameters::SpectrumHop || m_written < n)
            continue;
        m_sinceRow = 0;
        // The oldest sample is at m_head.
        for (int i = 0; i < n; ++i)
            m_buffer[i] = {m_history[(m_head + i) % n] * m_window[i], 0.0f};
        m_fft.transform(m_buffer.data());
        // A real input's upper bins mirror the lower ones, so only n / 2 + 1 are kept.
        rows.emplace_back(m_buffer.begin(), m_buffer.begin() + BinCount);
    }
}
