#pragma once

#include <QDateTime>
#include <QString>

#include <span>

struct sf_private_tag;

/// Writes the live input, as the decoder hears it (mono), to a FLAC file
/// named after the UTC time of its first sample, so that a pass recorded
/// now can be decoded again later with the times it was heard at.
class InputRecorder
{
public:
    InputRecorder() = default;
    ~InputRecorder();
    InputRecorder(const InputRecorder &) = delete;
    InputRecorder &operator=(const InputRecorder &) = delete;

    /// "tarnel_rec_YYYYMMDD_HHMMSSZ.flac": the start in UTC to the second,
    /// the Z saying it is UTC.
    static QString FileName(const QDateTime &startUtc);
    /// Where recordings go: "recordings" in the program's folder of the
    /// user's data folder (~/.local/share/tarnel-1/recordings).
    static QString DefaultFolder();

    /// Starts a file in folder (made when missing) for samples at
    /// sampleRate whose first sample was heard at startUtc. Returns an empty
    /// text, or why not.
    QString start(const QString &folder, int sampleRate, const QDateTime &startUtc);
    /// Appends samples (-1..1). Returns an empty text, or why not; the
    /// recording is then closed with what was written.
    QString write(std::span<const float> samples);
    /// Closes the file. Returns an empty text, or why it could not be
    /// finished.
    QString stop();

    bool isRecording() const { return m_file != nullptr; }
    const QString &path() const { return m_path; }
    double seconds() const { return m_rate > 0 ? double(m_frames) / m_rate : 0.0; }

private:
    sf_private_tag *m_file = nullptr;
    QString m_path;
    int m_rate = 0;
    long long m_frames = 0;
};
