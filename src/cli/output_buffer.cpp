#include "cli/output_buffer.h"

#include "records/retry_on_interrupt.h"

#include <QFile>

#include <cstring>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <unistd.h>
#endif

OutputBuffer::OutputBuffer(int fd, qsizetype capacity)
    : m_fd(fd)
    , m_storage(capacity, Qt::Uninitialized)
    , m_data(m_storage.data())
{
}

char *OutputBuffer::reserve(qsizetype size)
{
    if (size > m_storage.size() - m_size) {
        flush();
        if (size > m_storage.size()) {
            m_storage.resize(size);
            m_data = m_storage.data();
        }
    }
    return m_data + m_size;
}

void OutputBuffer::append(QByteArrayView bytes)
{
    char *out = reserve(bytes.size());
    std::memcpy(out, bytes.data(), std::size_t(bytes.size()));
    m_size += bytes.size();
}

void OutputBuffer::appendText(QStringView text)
{
    commit(WriteText(reserve(text.size() * MaxBytesPerUnit), text));
}

bool OutputBuffer::flush()
{
    writeOut(m_data, m_size);
    m_size = 0;
    return m_error.isEmpty();
}

char *WriteText(char *out, QStringView text)
{
    // Nearly everything written is ASCII: copy it byte by byte and convert
    // only from the first other character on.
    const char16_t *in = text.utf16();
    const char16_t *const end = in + text.size();
    for (; in != end && *in < 0x80; ++in)
        *out++ = char(*in);
    if (in == end)
        return out;
    const QByteArray rest = QStringView(in, end).toLocal8Bit();
    std::memcpy(out, rest.constData(), std::size_t(rest.size()));
    return out + rest.size();
}

#ifdef Q_OS_UNIX

void OutputBuffer::writeOut(const char *data, qsizetype size)
{
    while (size > 0 && m_error.isEmpty()) {
        // A write may take only part of the bytes (a pipe, a signal after
        // some were taken): the rest follows in the next round.
        const ssize_t written = RetryOnInterrupt([&] { return ::write(m_fd, data, std::size_t(size)); });
        if (written < 0) {
            m_error = qt_error_string(errno);
        } else if (written == 0) {
            m_error = QStringLiteral("nothing could be written");
        } else {
            data += written;
            size -= written;
        }
    }
}

#else

void OutputBuffer::writeOut(const char *data, qsizetype size)
{
    if (size == 0 || !m_error.isEmpty())
        return;
    QFile file;
    if (!file.open(m_fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle)
        || file.write(data, size) != size)
        m_error = file.errorString();
}

#endif
