#include "history/regular_file.h"

#include "records/retry_on_interrupt.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef Q_OS_UNIX

namespace {

QString NotRegular(mode_t mode)
{
    if (S_ISFIFO(mode))
        return QStringLiteral("it is a pipe (FIFO), not a regular file");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("it is a device, not a regular file");
    if (S_ISDIR(mode))
        return QStringLiteral("it is a folder, not a file");
    return QStringLiteral("it is not a regular file");
}

FileIdentity IdentityOfStatus(const struct stat &status)
{
    return FileIdentity{quint64(status.st_dev), quint64(status.st_ino)};
}

} // namespace

QString OpenRegularFile(QFile &file, const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = RetryOnInterrupt(
        [&] { return ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY); });
    if (fd < 0) {
        // A socket cannot be opened at all: say what it is, not "No such
        // device or address".
        const int error = errno;
        struct stat status;
        if (error == ENXIO && ::stat(name.constData(), &status) == 0)
            return NotRegular(status.st_mode);
        return qt_error_string(error);
    }
    struct stat status;
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        return qt_error_string(error);
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        return NotRegular(status.st_mode);
    }
    // Reading a regular file never blocks for long; the flag is dropped so
    // that reads behave as usual.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        const int error = errno;
        ::close(fd);
        return qt_error_string(error);
    }
    return {};
}

bool NothingAt(const QString &path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) != 0 && errno == ENOENT;
}

std::optional<FileIdentity> IdentityAt(const QString &path)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return IdentityOfStatus(status);
}

std::optional<FileIdentity> IdentityOf(const QFile &file)
{
    struct stat status;
    if (!file.isOpen() || ::fstat(file.handle(), &status) != 0)
        return std::nullopt;
    return IdentityOfStatus(status);
}

#else

QString OpenRegularFile(QFile &file, const QString &path)
{
    if (QFileInfo::exists(path) && !QFileInfo(path).isFile())
        return QStringLiteral("it is not a regular file");
    file.setFileName(path);
    return file.open(QIODevice::ReadOnly) ? QString() : file.errorString();
}

bool NothingAt(const QString &path)
{
    return !QFileInfo::exists(path) && !QFileInfo(path).isSymLink();
}

std::optional<FileIdentity> IdentityAt(const QString &)
{
    return std::nullopt;
}

std::optional<FileIdentity> IdentityOf(const QFile &)
{
    return std::nullopt;
}

#endif
