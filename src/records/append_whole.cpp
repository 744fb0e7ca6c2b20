#include "records/append_whole.h"

#include "records/retry_on_interrupt.h"

#include <QFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef Q_OS_UNIX

namespace {

qint64 SystemWrite(int fd, const char *data, qint64 size)
{
    return ::write(fd, data, static_cast<size_t>(size));
}

SaveResult Failure(const QString &path, int error)
{
    return SaveResult{false, path, qt_error_string(error)};
}

} // namespace

SaveResult AppendWhole(const QString &path, QByteArrayView bytes, WriteCall write)
{
    if (!write)
        write = SystemWrite;

    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK only for the open, so that a FIFO without a reader fails at
    // once instead of hanging the window.
    const int fd = RetryOnInterrupt([&] {
        return ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    });
    if (fd < 0)
        return Failure(path, errno);

    const auto fail = [fd, &path](int error) {
        ::close(fd);
        return Failure(path, error);
    };

    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0)
        return fail(errno);
    // The lock covers the size reading, the write and a possible cut back:
    // without it a cut back could remove another program's report.
    if (RetryOnInterrupt([fd] { return ::flock(fd, LOCK_EX); }) < 0)
        return fail(errno);

    struct stat status;
    if (::fstat(fd, &status) < 0)
        return fail(errno);
    const bool regular = S_ISREG(status.st_mode);
    const off_t formerSize = status.st_size;

    const qint64 written = RetryOnInterrupt([&] { return write(fd, bytes.data(), bytes.size()); });

    if (written != bytes.size()) {
        // A short write is not continued: the rest could only follow as a
        // second write, and a cut-off report is worse than none.
        const int writeError = written < 0 ? errno : 0;
        QString reason = writeError != 0
            ? qt_error_string(writeError)
            : QStringLiteral("only %1 of %2 bytes could be written").arg(written).arg(bytes.size());
        if (regular && RetryOnInterrupt([&] { return ::ftruncate(fd, formerSize); }) < 0)
            reason += QStringLiteral("; the file could not be cut back to its former length (%1), so it may end in a partial report")
                          .arg(qt_error_string(errno));
        ::close(fd);
        return SaveResult{false, path, reason};
    }

    // close() is not retried on EINTR: on Linux the descriptor is gone either way.
    if (::close(fd) < 0)
        return Failure(path, errno);
    return SaveResult{true, path, QString()};
}

#else

SaveResult AppendWhole(const QString &path, QByteArrayView bytes, WriteCall)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return SaveResult{false, path, file.errorString()};
    const qint64 formerSize = file.size();
    const qint64 written = file.write(bytes.data(), bytes.size());
    if (written != bytes.size()) {
        const QString reason = file.errorString();
        file.resize(formerSize);
        return SaveResult{false, path, reason};
    }
    file.close();
    if (file.error() != QFileDevice::NoError)
        return SaveResult{false, path, file.errorString()};
    return SaveResult{true, path, QString()};
}

#endif
