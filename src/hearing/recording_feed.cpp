#include "hearing/recording_feed.h"

#include "cw/cw_decoder.h"
#include "cw/cw_parameters.h"

#include <algorithm>

RecordingFeed::RecordingFeed(std::size_t blockSamples)
    : m_block(blockSamples)
{
}

bool RecordingFeed::Hears(int sampleRate)
{
    return sampleRate >= CwParameters::MinInputRate && sampleRate <= CwParameters::MaxInputRate;
}

QString RecordingFeed::open(const QString &path)
{
    close();
    return m_reader.open(path) ? QString() : m_reader.error();
}

void RecordingFeed::close()
{
    m_reader.close();
    m_error.clear();
}

std::span<const float> RecordingFeed::next()
{
    if (!m_reader.isOpen())
        return {};
    const long long got = m_reader.read(m_block);
    if (got < 0)
        m_error = m_reader.error();
    return std::span<const float>(m_block.data(), std::size_t(std::max(got, 0LL)));
}

FeedEnd RecordingFeed::finish(CwDecoder &decoder)
{
    FeedEnd end{m_error, m_reader.note(), QString()};
    close();
    decoder.finish();
    if (decoder.sampleGuard().repaired() > 0)
        end.Repaired = decoder.sampleGuard().note();
    return end;
}
