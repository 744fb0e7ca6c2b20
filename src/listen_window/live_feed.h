#pragma once

#include <QAudioFormat>
#include <QByteArray>
#include <QIODevice>
#include <QPointer>

#include <span>
#include <vector>

/// PCM from a device as it arrives (the sound input's stream, or a test's
/// buffer), taken as mono samples for the decoder. A device that delivers
/// faster than real time gives at most a second a take, so the window stays
/// responsive; a partial PCM frame waits for the next take.
class LiveFeed
{
public:
    /// Takes from device, in format; the device is not owned.
    void start(QIODevice *device, const QAudioFormat &format);
    void stop() { m_stream = nullptr; }
    bool isOpen() const { return !m_stream.isNull(); }

    /// What arrived since the last take, valid until the next one.
    std::span<const float> next();

private:
    QPointer<QIODevice> m_stream;
    QAudioFormat m_format;
    QByteArray m_pending; ///< a partial PCM frame from the last read
    std::vector<float> m_samples;
};
