#include "records/append_whole.h"

#include "records/failure_cause.h"
#include "records/regular_file.h"
#include "records/retry_on_interrupt.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

SaveResult Failure(const QByteArray &path, const QString &reason, int error)
{
    return SaveResult{false, QFile::decodeName(path), path, reason, error, QString()};
}

} // namespace

#ifdef Q_OS_UNIX

namespace {

const QString &InUse()
{
    static const QString text = QStringLiteral("the report file is in use by another program");
    return text;
}

/// How long the append sleeps between two tries of a held lock.
constexpr unsigned long LockRetryMs = 20;

qint64 SystemWrite(int fd, const char *data, qint64 size)
{
    return ::write(fd, data, static_cast<size_t>(size));
}

FileIdentity IdentityOf(const struct stat &status)
{
    return FileIdentity{quint64(status.st_dev), quint64(status.st_ino)};
}

/// Holds SIGXFSZ back in this thread while it lives and takes back the ones
/// the writes raised. A write past the file size limit (ulimit -f) then
/// fails with EFBIG and is cut back like any other failed write, instead of
/// the signal ending the program. Other threads and the signal's handler
/// stay as they were.
class FileSizeSignalHeld
{
public:
    FileSizeSignalHeld()
    {
        sigemptyset(&m_signal);
        sigaddset(&m_signal, SIGXFSZ);
        sigset_t previous;
        pthread_sigmask(SIG_BLOCK, &m_signal, &previous);
        m_heldBefore = sigismember(&previous, SIGXFSZ) == 1;
    }
    ~FileSizeSignalHeld()
    {
        // Held by the caller already: what is pending is the caller's.
        if (m_heldBefore)
            return;
        const int error = errno;
        const timespec noWait{0, 0};
        for (;;) {
            const int taken = ::sigtimedwait(&m_signal, nullptr, &noWait);
            if (taken != SIGXFSZ && !(taken < 0 && errno == EINTR))
                break;
        }
        pthread_sigmask(SIG_UNBLOCK, &m_signal, nullptr);
        errno = error;
    }
    FileSizeSignalHeld(const FileSizeSignalHeld &) = delete;
    FileSizeSignalHeld &operator=(const FileSizeSignalHeld &) = delete;

private:
    sigset_t m_signal;
    bool m_heldBefore = false;
};

/// Opens path for appending without blocking (a FIFO without a reader fails
/// at once). created tells whether this open made the file, so that a file
/// made for nothing can be removed again.
int OpenForAppend(const QByteArray &path, bool &created)
{
    constexpr int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    created = false;
    int fd = RetryOnInterrupt([&] { return ::open(path.constData(), flags | O_CREAT | O_EXCL, 0666); });
    if (fd >= 0) {
        created = true;
        return fd;
    }
    if (errno != EEXIST)
        return -1;
    fd = RetryOnInterrupt([&] { return ::open(path.constData(), flags); });
    if (fd >= 0 || errno != ENOENT)
        return fd;
    // A link to a file that does not exist yet (or a file removed in
    // between): made through the link as any program would. Whether this
    // open made it is not known, so it is never removed.
    return RetryOnInterrupt([&] { return ::open(path.constData(), flags | O_CREAT, 0666); });
}

enum class Lock { Taken, InUse, Failed };

/// Tries the exclusive lock until deadline without ever blocking in the
/// kernel: a program that holds it for good must not hang the window.
Lock LockBefore(int fd, const QDeadlineTimer &deadline)
{
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return Lock::Taken;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return Lock::Failed;
        if (deadline.hasExpired())
            return Lock::InUse;
        QThread::msleep(LockRetryMs);
    }
}

/// Writes all of bytes, in more than one write only when one falls short
/// (the lock keeps other reports out between them). Returns the count
/// written; error is the errno of the write that failed, or 0.
qint64 WriteAll(int fd, QByteArrayView bytes, WriteCall write, int &error)
{
    const FileSizeSignalHeld held;
    qint64 written = 0;
    error = 0;
    while (written < bytes.size()) {
        const qint64 n = RetryOnInterrupt([&] { return write(fd, bytes.data() + written, bytes.size() - written); });
        if (n < 0) {
            error = errno;
            break;
        }
        if (n == 0)
            break;
        written += n;
    }
    return written;
}

} // namespace

std::optional<FileIdentity> RegularFileOn(int fd)
{
    struct stat status;
    if (::fstat(fd, &status) < 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return IdentityOf(status);
}

SaveResult AppendWhole(const QByteArray &path, QByteArrayView bytes, const AppendOptions &options)
{
    const WriteCall write = options.Write ? options.Write : SystemWrite;
    const QDeadlineTimer lockDeadline(LockWaitMs);

    for (;;) {
        bool created = false;
        const int fd = OpenForAppend(path, created);
        if (fd < 0) {
            const int error = errno;
            return Failure(path, FailureCause(error), error);
        }
        const auto fail = [fd, &path](const QString &reason, int error) {
            ::close(fd);
            return Failure(path, reason, error);
        };
        const auto failWithErrno = [&fail] {
            const int error = errno;
            return fail(FailureCause(error), error);
        };

        // What was opened is checked, not the name: the name could be
        // swapped between a check and the open.
        struct stat opened;
        if (::fstat(fd, &opened) < 0)
            return failWithErrno();
        if (!S_ISREG(opened.st_mode))
            return fail(NotRegularFile(opened.st_mode), 0);
        if (options.Input && *options.Input == IdentityOf(opened))
            return fail(QStringLiteral("it is also the input being read, which would never come to an end"), 0);
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0)
            return failWithErrno();

        // The lock covers the size reading, the write and a possible cut back:
        // without it a cut back could remove another program's report.
        switch (LockBefore(fd, lockDeadline)) {
        case Lock::Taken:
            break;
        case Lock::InUse:
            return fail(InUse(), EWOULDBLOCK);
        case Lock::Failed:
            return failWithErrno();
        }

        // A save that held the lock before may have removed the file it had
        // made and could not fill; its name then leads elsewhere or nowhere,
        // and the file must be opened anew.
        struct stat named;
        if (::stat(path.constData(), &named) < 0 || IdentityOf(named) != IdentityOf(opened)) {
            ::close(fd);
            if (lockDeadline.hasExpired())
                return Failure(path, InUse(), EWOULDBLOCK);
            continue;
        }

        if (::fstat(fd, &opened) < 0)
            return failWithErrno();
        const off_t formerSize = opened.st_size;

        int writeError = 0;
        const qint64 written = WriteAll(fd, bytes, write, writeError);
        if (written == bytes.size()) {
            // close() is not retried on EINTR: on Linux the descriptor is gone either way.
            if (::close(fd) < 0) {
                const int error = errno;
                return Failure(path, FailureCause(error), error);
            }
            return SaveResult{true, QFile::decodeName(path), path, QString(), 0, QString()};
        }

        QString reason = writeError != 0
            ? FailureCause(writeError)
            : QStringLiteral("only %1 of %2 bytes could be written").arg(written).arg(bytes.size());
        if (RetryOnInterrupt([&] { return ::ftruncate(fd, formerSize); }) < 0) {
            reason += QStringLiteral("; the file could not be cut back to its former length (%1), so it may end in a partial report")
                          .arg(qt_error_string(errno));
        } else if (created && formerSize == 0) {
            // Made by this save and left empty: no empty file stays behind.
            // Programs waiting for the lock find the name gone and open anew.
            ::unlink(path.constData());
        }
        ::close(fd);
        return Failure(path, reason, writeError);
    }
}

#else

std::optional<FileIdentity> RegularFileOn(int)
{
    return std::nullopt;
}

SaveResult AppendWhole(const QByteArray &path, QByteArrayView bytes, const AppendOptions &)
{
    QFile file(QFile::decodeName(path));
    const bool existed = file.exists();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return Failure(path, file.errorString(), 0);
    const qint64 formerSize = file.size();
    const qint64 written = file.write(bytes.data(), bytes.size());
    if (written != bytes.size()) {
        const QString reason = file.errorString();
        file.resize(formerSize);
        file.close();
        if (!existed)
            file.remove();
        return Failure(path, reason, 0);
    }
    file.close();
    if (file.error() != QFileDevice::NoError)
        return Failure(path, file.errorString(), 0);
    return SaveResult{true, QFile::decodeName(path), path, QString(), 0, QString()};
}

#endif
