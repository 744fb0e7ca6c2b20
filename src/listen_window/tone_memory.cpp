#include "listen_window/tone_memory.h"

#include <algorithm>

namespace {

/// How far back the tone is remembered, against the decoder's delay in
/// deciding characters (its look-ahead and the audio held back at first).
constexpr double ToneMemorySeconds = 20.0;

} // namespace

void ToneMemory::remember(long long sample, double hz, int sampleRate)
{
    m_toneAt.emplace_back(sample, hz);
    const long long kept = sample - static_cast<long long>(ToneMemorySeconds * sampleRate);
    while (m_toneAt.size() > 1 && m_toneAt.front().first < kept)
        m_toneAt.pop_front();
}

std::optional<double> ToneMemory::at(long long sample) const
{
    if (m_toneAt.empty())
        return std::nullopt;
    const auto found = std::find_if(m_toneAt.cbegin(), m_toneAt.cend(), [sample](const std::pair<long long, double> &tone) {
        return tone.first >= sample;
    });
    return found != m_toneAt.cend() ? found->second : m_toneAt.front().second;
}
