/*
 * Turns interleaved PCM bytes into mono floats. Each whole frame's channels are read one sample at
 * a time with the format's scaling, then averaged and appended. The byte count used is returned,
 * so the caller can keep a trailing partial frame.
 */
#include "listen_window/pcm_to_mono.h"

#include <cstring>

namespace {

float SampleAt(const char *at, QAudioFormat::SampleFormat format)
{
    switch (format) {
    case QAudioFormat::UInt8:
        // Unsigned 8-bit is centred on 128: byte 0 gives -1.0, 128 gives 0, and 255 gives
        // 0.9921875.
        return (float(static_cast<unsigned char>(*at)) - 128.0f) / 128.0f;
    case QAudioFormat::Int16: {
        qint16 value;
        std::memcpy(&value, at, sizeof value);
        return float(value) / 32768.0f;
    }
    case QAudioFormat::Int32: {
        qint32 value;
        std::memcpy(&value, at, sizeof value);
        return float(double(value) / 2147483648.0);
    }
    case QAudioFormat::Float: {
        float value;
        std::memcpy(&value, at, sizeof value);
        return value;
    }
    default:
        // Any other sample format reads as silence.
        return 0.0f;
    }
}

} // namespace

qsizetype PcmToMono(QByteArrayView pcm, const QAudioFormat &format, std::vector<float> &out)
{
    const int frameBytes = format.bytesPerFrame();
    const int sampleBytes = format.bytesPerSample();
    // An unset format has no frame size, so nothing is consumed and the caller's bytes stay
    // pending.
    if (frameBytes <= 0 || sampleBytes <= 0)
        return 0;
    const int channels = format.channelCount();
    // For example, 10 bytes of 16-bit stereo (4-byte frames) give 2 frames, and the last 2 bytes
    // are left for the next block.
    const qsizetype frames = pcm.size() / frameBytes;
    const QAudioFormat::SampleFormat sampleFormat = format.sampleFormat();
    out.reserve(out.size() + std::size_t(frames));
    const char *at = pcm.data();
    for (qsizetype i = 0; i < frames; ++i) {
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c, at += sampleBytes)
            sum += SampleAt(at, sampleFormat);
        out.push_back(sum / float(channels));
    }
    return frames * frameBytes;
}
