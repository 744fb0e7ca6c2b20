#include "records/append_whole.h"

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

AppendOutcome Failure(int error)
{
    return AppendOutcome{false, qt_error_string(error)};
}

template<typename Call>
int RetryOnInterrupt(Call call)
{
    int result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

} // namespace

AppendOutcome AppendWhole(const QString &path, QByteArrayView bytes, WriteCall write)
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
        return Failure(errno);

    const auto fail = [fd](int error) {
        ::close(fd);
        return Failure(error);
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

    qint64 written;
    do {
        written = write(fd, bytes.data(), bytes.size());
    } while (written < 0 && errno == EINTR);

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
        return AppendOutcome{false, reason};
    }

    // close() is not retried on EINTR: on Linux the descriptor is gone either way.
    if (::close(fd) < 0)
        return Failure(errno);
    return AppendOutcome{true, QString()};
}

#else

AppendOutcome AppendWhole(const QString &path, QByteArrayView bytes, WriteCall)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return AppendOutcome{false, file.errorString()};
    const qint64 formerSize = file.size();
    const qint64 written = file.write(bytes.data(), bytes.size());
    if (written != bytes.size()) {
        const QString reason = file.errorString();
        file.resize(formerSize);
        return AppendOutcome{false, reason};
    }
    file.close();
    if (file.error() != QFileDevice::NoError)
        return AppendOutcome{false, file.errorString()};
    return AppendOutcome{true, QString()};
}

#endif
