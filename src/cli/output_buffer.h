#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

/// Collects output in one large block and hands it to the system in few
/// writes: a million short rows through a stream or printf would cost more
/// than decoding them.
/// - Appending never fails; a failed write is remembered, later output is
///   dropped, and flush() reports it from then on.
/// - Texts are written in the system's 8-bit encoding (UTF-8 on Linux), like
///   the reports.
class OutputBuffer
{
public:
    /// fd is the descriptor written to (1 for standard output).
    explicit OutputBuffer(int fd, qsizetype capacity = DefaultCapacity);
    OutputBuffer(const OutputBuffer &) = delete;
    OutputBuffer &operator=(const OutputBuffer &) = delete;

    static constexpr qsizetype DefaultCapacity = qsizetype(1) << 20;
    /// The most bytes one UTF-16 code unit becomes in the 8-bit encoding
    /// (three in UTF-8: a pair of units gives four).
    static constexpr qsizetype MaxBytesPerUnit = 3;

    /// Room for at least size bytes at the returned place, writing out what
    /// is held first when needed; commit() the bytes used.
    char *reserve(qsizetype size);
    /// Takes the bytes up to end into the output; end lies within the room
    /// the last reserve() gave.
    void commit(const char *end) { m_size = end - m_data; }

    void append(char c) { *reserve(1) = c, ++m_size; }
    void append(QByteArrayView bytes);
    void appendText(QStringView text);

    /// Writes out everything held. False once any write has failed.
    bool flush();
    /// The system's reason for the first failed write, or empty.
    const QString &error() const { return m_error; }

private:
    void writeOut(const char *data, qsizetype size);

    int m_fd;
    QByteArray m_storage;
    char *m_data;
    qsizetype m_size = 0;
    QString m_error;
};

/// Writes text at out in the system's 8-bit encoding and returns the end of
/// what was written; out needs room for text.size() * MaxBytesPerUnit bytes.
char *WriteText(char *out, QStringView text);
