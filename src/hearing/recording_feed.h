#pragma once

#include "sound_file/sound_file_reader.h"

#include <QString>

#include <cstddef>
#include <span>
#include <vector>

class CwDecoder;

/// How reading a recording into the decoder ended.
struct FeedEnd
{
    /// Why reading stopped before the end, naming the file; empty when the
    /// recording was read to its end.
    QString Error;
    /// What was read in spite of a fault of the file (see
    /// SoundFileReader::note); empty for a sound file.
    QString Note;
    /// The samples the decoder's guard had to repair, in words; empty when
    /// none were.
    QString Repaired;
};

/// A recording read block by block into a CwDecoder, so that a long file
/// is heard in bounded memory and whoever reads it can show progress
/// between blocks. The Listen window and tarnel-decode both hear
/// recordings through it: the same blocks, the same end, the same words
/// about a damaged file, said once after it.
class RecordingFeed
{
public:
    explicit RecordingFeed(std::size_t blockSamples);

    /// Whether the decoder hears audio at this sample rate.
    static bool Hears(int sampleRate);

    /// Opens the recording at path: an empty text, or why it cannot be read
    /// as audio, naming the file.
    QString open(const QString &path);
    void close();
    bool isOpen() const { return m_reader.isOpen(); }

    int sampleRate() const { return m_reader.sampleRate(); }
    /// Length and place read, in samples, for progress.
    long long length() const { return m_reader.length(); }
    long long position() const { return m_reader.position(); }
    /// What to tell about a file that opened and is read all the same.
    QString note() const { return m_reader.note(); }

    /// The next block of the recording, valid until the next call; empty at
    /// its end, when reading failed and when nothing is open.
    std::span<const float> next();

    /// After next() gave an empty block: the decoder hears out what it held
    /// back, the recording is closed, and how it ended is told. Take the
    /// decoder's last results after this.
    FeedEnd finish(CwDecoder &decoder);

private:
    SoundFileReader m_reader;
    std::vector<float> m_block;
    QString m_error;
};
