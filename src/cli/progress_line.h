#pragma once

#include <QString>

/// "name: 42%" on standard error, rewritten in place as a recording is
/// read, and wiped when done. Only on a terminal and only for a recording
/// long enough to make anyone wait; otherwise it writes nothing at all.
class ProgressLine
{
public:
    /// Recordings shorter than this decode before progress would help.
    static constexpr int MinimumSeconds = 5;

    ProgressLine(const QString &name, long long totalSamples, int sampleRate);
    ~ProgressLine();
    ProgressLine(const ProgressLine &) = delete;
    ProgressLine &operator=(const ProgressLine &) = delete;

    void update(long long doneSamples);
    /// Wipes the line, so that other output starts on a clean line; the
    /// next update() writes it again.
    void clear();

private:
    QString m_name;
    long long m_total;
    bool m_enabled;
    int m_shownPercent = -1;
    qsizetype m_width = 0;
};
