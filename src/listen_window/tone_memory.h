#pragma once

#include <deque>
#include <optional>
#include <utility>

/// The tone at recent points of the input (sample, Hz), oldest first:
/// characters and frames are decided after their audio, when the tone may
/// have moved, so where one was heard is looked up here.
class ToneMemory
{
public:
    void clear() { m_toneAt.clear(); }
    /// Remembers the tone at sample, forgetting what lies further back than
    /// the decoder's delay in deciding needs.
    void remember(long long sample, double hz, int sampleRate);
    /// The tone when sample came in (the oldest remembered when it lies
    /// beyond the newest); none when nothing is remembered.
    std::optional<double> at(long long sample) const;

private:
    std::deque<std::pair<long long, double>> m_toneAt;
};
