#pragma once

#include <QString>

#include <span>
#include <vector>

struct sf_private_tag;

/// Reads a recording (WAV, FLAC, Ogg Vorbis, Opus and whatever else
/// libsndfile knows) block by block, the channels mixed to mono, so a long
/// file is decoded in bounded memory with progress. Errors name the file.
class SoundFileReader
{
public:
    SoundFileReader() = default;
    ~SoundFileReader();
    SoundFileReader(const SoundFileReader &) = delete;
    SoundFileReader &operator=(const SoundFileReader &) = delete;

    /// Opens a file; false with error() when it cannot be read as audio.
    bool open(const QString &path);
    void close();
    bool isOpen() const { return m_file != nullptr; }

    int sampleRate() const { return m_sampleRate; }
    int channels() const { return m_channels; }
    /// Length in samples (per channel) as the file states it.
    long long length() const { return m_length; }
    long long position() const { return m_position; }

    /// Reads up to out.size() mono samples into out; returns how many, 0 at
    /// the end. A file shorter than its header states is an error
    /// (truncated): after the samples it has, -1 with error().
    long long read(std::span<float> out);

    QString error() const { return m_error; }

private:
    QString m_path;
    sf_private_tag *m_file = nullptr;
    int m_sampleRate = 0;
    int m_channels = 0;
    long long m_length = 0;
    long long m_position = 0;
    bool m_truncated = false;
    std::vector<float> m_interleaved;
    QString m_error;
};
