#pragma once

#include <QString>

#include <span>

/// Writes mono recordings (for the tests and the signal generator's files).
class SoundFileWriter
{
public:
    /// WavFloat holds every sample as it is, also NaN or far beyond full
    /// scale; the others are 16-bit or coded.
    enum class Format { Wav, WavFloat, Flac, OggVorbis, OggOpus };

    /// Writes samples (-1..1) at a rate; an empty text or what went wrong,
    /// naming the file.
    static QString Write(const QString &path, std::span<const float> samples, int sampleRate, Format format);
};
