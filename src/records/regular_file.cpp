/*
 * Opens files for reading only when they are regular files, and says in words why anything else
 * was refused. On Unix the open goes by descriptor: it opens without blocking, runs fstat on what
 * was opened, refuses anything that is not a regular file, and then turns blocking mode back on.
 * The QFile overload hands that descriptor to QFile. On other systems a check of the name before
 * opening takes the place of this. NothingAt looks at the path itself, not at what a link leads
 * to.
 */
#include "records/regular_file.h"

#include "records/retry_on_interrupt.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

bool NothingAt(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat status;
    // lstat does not follow a link, so a dangling link counts as something; any error other than
    // ENOENT, such as no permission, also counts as something.
    return ::lstat(QFile::encodeName(path).constData(), &status) != 0 && errno == ENOENT;
#else
    return !QFileInfo::exists(path) && !QFileInfo(path).isSymLink();
#endif
}

#ifdef Q_OS_UNIX

QString NotRegularFile(unsigned mode)
{
    if (S_ISFIFO(mode))
        return QStringLiteral("it is a pipe (FIFO), not a regular file");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("it is a device, not a regular file");
    if (S_ISDIR(mode))
        return QStringLiteral("it is a folder, not a regular file");
    return QStringLiteral("it is not a regular file");
}

int OpenRegularFile(const QByteArray &path, QString &why)
{
    // O_NONBLOCK: opening a FIFO must not wait for a writer that may never
    // come, nor a device for a carrier; what was opened is checked after,
    // not the name, which could be swapped in between.
    const int fd = RetryOnInterrupt(
        [&] { return ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); });
    if (fd < 0) {
        // A socket cannot be opened at all: say what it is, not "No such
        // device or address".
        const int error = errno;
        struct stat status;
        // This stat of the name, made after the open failed, only picks the words; a socket, which
        // fits none of the modes that NotRegularFile names, gives "it is not a regular file".
        why = error == ENXIO && ::stat(path.constData(), &status) == 0 ? NotRegularFile(status.st_mode)
                                                                        : qt_error_string(error);
        return -1;
    }
    struct stat status;
    if (::fstat(fd, &status) < 0) {
        why = qt_error_string(errno);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(status.st_mode)) {
        why = NotRegularFile(status.st_mode);
        ::close(fd);
        return -1;
    }
    // O_NONBLOCK was only for the open; the descriptor goes back in blocking mode, as the header
    // promises.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
        why = qt_error_string(errno);
        ::close(fd);
        return -1;
    }
    why.clear();
    return fd;
}

QString OpenRegularFile(QFile &file, const QString &path)
{
    QString why;
    const int fd = OpenRegularFile(QFile::encodeName(path), why);
    if (fd < 0)
        return why;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return file.errorString();
    }
    return {};
}

#else

QString NotRegularFile(unsigned)
{
    return QStringLiteral("it is not a regular file");
}

int OpenRegularFile(const QByteArray &, QString &why)
{
    why = QStringLiteral("reading by descriptor is not supported on this system");
    return -1;
}

QString OpenRegularFile(QFile &file, const QString &path)
{
    if (QFileInfo::exists(path) && !QFileInfo(path).isFile())
        return NotRegularFile(0);
    file.setFileName(path);
    return file.open(QIODevice::ReadOnly) ? QString() : file.errorString();
}

#endif
