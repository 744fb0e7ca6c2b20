/*
 * Keeps the latest Ring unit energies in a ring and judges keying by how far a high quantile
 * stands above a low one around a stretch: the high one over WindowValues either side, the low one
 * over the longer NoiseWindowValues, with isKeyed comparing their ratio against KeyedRatio.
 */
#include "cw/keying_presence.h"

#include <algorithm>

namespace {

float Quantile(std::vector<float> &values, double q)
{
    // Nearest rank, truncated after adding 0.5: with 11 values and q 0.8 the index is 8;
    // nth_element reorders the caller's vector.
    const auto at = values.begin() + std::ptrdiff_t(q * double(values.size() - 1) + 0.5);
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

} // namespace

void KeyingPresence::push(std::span<const float> energies)
{
    for (const float e : energies)
        m_energy[std::size_t(m_count++ % Ring)] = e;
}

double KeyingPresence::quantileAround(long long first, long long last, int reach, double q)
{
    // The window is clipped to values fed so far and still held in the ring.
    const long long from = std::max({0LL, first - reach, m_count - Ring});
    const long long to = std::min(m_count, last + reach + 1);
    m_scratch.clear();
    for (long long i = from; i < to; ++i)
        m_scratch.push_back(m_energy[std::size_t(i % Ring)]);
    // Too little to judge.
    if (m_scratch.size() < std::size_t(WindowValues))
        return -1.0;
    return Quantile(m_scratch, q);
}

double KeyingPresence::spread(long long first, long long last)
{
    const double high = quantileAround(first, last, WindowValues, HighQuantile);
    const double low = quantileAround(first, last, NoiseWindowValues, LowQuantile);
    // Too little to judge: taken as keyed, as before anything is known.
    if (high < 0 || low < 0)
        return KeyedRatio * 2;
    // A zero low quantile with any high energy counts as keyed; both zero gives 0, not keyed.
    return low > 0 ? high / low : high > 0 ? KeyedRatio * 2 : 0.0;
}

bool KeyingPresence::isKeyed(long long first, long long last)
{
    return spread(first, last) > KeyedRatio;
}
