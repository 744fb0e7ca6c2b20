#include "history/file_identity.h"

#include <QFile>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#ifdef Q_OS_UNIX

namespace {

FileIdentity IdentityOfStatus(const struct stat &status)
{
    return FileIdentity{quint64(status.st_dev), quint64(status.st_ino)};
}

} // namespace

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

std::optional<FileIdentity> IdentityAt(const QString &)
{
    return std::nullopt;
}

std::optional<FileIdentity> IdentityOf(const QFile &)
{
    return std::nullopt;
}

#endif
