#include "cli/output_buffer.h"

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

char *OutputBuffer::Reserve(qsizetype size)
{
    if (size > m_storage.size() - m_size) {
        Flush();
        if (size > m_storage.size()) {
            m_storage.resize(size);
            m_data = m_storage.data();
        }
    }
    return m_data + m_size;
}

void OutputBuffer::Append(QByteArrayView bytes)
{
    char *out = Reserve(bytes.size());
    std::memcpy(out, bytes.data(), std::size_t(bytes.size()));
    m_size += bytes.size();
}

void OutputBuffer::AppendText(QStringView text)
{
    Commit(WriteText(Reserve(text.size() * MaxBytesPerUnit), text));
}

bool OutputBuffer::Flush()
{
    WriteOut(m_data, m_size);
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

void OutputBuffer::WriteOut(const char *data, qsizetype size)
{
    while (size > 0 && m_error.isEmpty()) {
        const ssize_t written = ::write(m_fd, data, std::size_t(size));
        if (written < 0) {
            if (errno != EINTR)
                m_error = qt_error_string(errno);
            continue;
        }
        if (written == 0) {
            m_error = QStringLiteral("nothing could be written");
            break;
        }
        data += written;
        size -= written;
    }
}

#else

void OutputBuffer::WriteOut(const char *data, qsizetype size)
{
    if (size == 0 || !m_error.isEmpty())
        return;
    QFile file;
    if (!file.open(m_fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle)
        || file.write(data, size) != size)
        m_error = file.errorString();
}

#endif
