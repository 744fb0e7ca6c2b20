#include "listen_window/live_feed.h"

#include "listen_window/pcm_to_mono.h"

#include <algorithm>

namespace {

/// A source that delivers faster than real time (a buffer) is fed at most
/// this much per tick so the window stays responsive.
constexpr double MaxSecondsPerTick = 1.0;

} // namespace

void LiveFeed::start(QIODevice *device, const QAudioFormat &format)
{
    m_stream = device;
    m_format = format;
    m_pending.clear();
}

std::span<const float> LiveFeed::next()
{
    m_samples.clear();
    if (!m_stream)
        return {};
    const qint64 most = m_format.bytesForDuration(qint64(MaxSecondsPerTick * 1e6));
    m_pending += m_stream->read(std::max<qint64>(0, most - m_pending.size()));
    const qsizetype used = PcmToMono(m_pending, m_format, m_samples);
    m_pending.remove(0, used);
    return m_samples;
}
