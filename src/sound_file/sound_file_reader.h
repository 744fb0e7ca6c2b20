#pragma once

#include <QString>

#include <memory>
#include <span>
#include <vector>

struct sf_private_tag;

/// Reads a recording (in the formats of ReadableSoundFormats(), see
/// sound_formats.h) block by block, the channels mixed to mono, so a long
/// file is decoded in bounded memory with progress. Errors name the file.
///
/// Only a regular file is opened, and without waiting: a FIFO or a device
/// given as a recording is refused at once with the reason.
///
/// A WAV file whose header admits less audio than follows it (a recorder
/// that died before it wrote the data size leaves 0 there) is read to its
/// end where its samples are plain enough to read without the header's
/// count, and note() says so; where they are not, reading ends in an error
/// after the samples the header admits. A file is never read in part
/// without a word.
class SoundFileReader
{
public:
    SoundFileReader();
    ~SoundFileReader();
    SoundFileReader(const SoundFileReader &) = delete;
    SoundFileReader &operator=(const SoundFileReader &) = delete;

    /// Opens a file; false with error() when it cannot be read as audio.
    bool open(const QString &path);
    void close();
    bool isOpen() const { return m_file != nullptr; }

    int sampleRate() const { return m_sampleRate; }
    int channels() const { return m_channels; }
    /// Length in samples (per channel): as the file states it, and the
    /// audio after what its header admits when that is read too.
    long long length() const { return m_length; }
    long long position() const { return m_position; }

    /// Reads up to out.size() mono samples into out; returns how many, 0 at
    /// the end. A file shorter than its header states is an error
    /// (truncated): after the samples it has, -1 with error(). So is one
    /// with more audio than its header admits that cannot be read whole.
    long long read(std::span<float> out);

    QString error() const { return m_error; }
    /// What the user should be told about a file that opened and is read
    /// all the same (it holds more data than its header admits), naming
    /// the file; empty for a sound file.
    QString note() const { return m_note; }

    /// The file's part after what its header admits, read as bare samples.
    struct Tail;

private:
    void openTail(int format);
    long long readMixed(sf_private_tag *file, std::span<float> out);

    QString m_path;
    int m_fd = -1;
    sf_private_tag *m_file = nullptr;
    std::unique_ptr<Tail> m_tail;
    sf_private_tag *m_tailFile = nullptr;
    int m_sampleRate = 0;
    int m_channels = 0;
    long long m_length = 0;
    /// Samples the header admits: where the tail takes over.
    long long m_admitted = 0;
    long long m_position = 0;
    bool m_truncated = false;
    /// More audio follows than the header admits and it cannot be read.
    bool m_tailUnread = false;
    std::vector<float> m_interleaved;
    QString m_error;
    QString m_note;
};
