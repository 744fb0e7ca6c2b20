#include "history/file_identity.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/stat.h>
#endif

#ifdef Q_OS_UNIX

namespace {

FileIdentity IdentityOfStatus(const struct stat &status)
{
    return FileIdentity{quint64(status.st_dev), quint64(status.st_ino)};
}

} // namespace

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
