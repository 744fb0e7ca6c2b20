#include "records/report_folder.h"

#include "records/failure_cause.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif

QByteArray FolderOfProgramPath(QByteArrayView path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return {};
    if (slash == 0)
        return QByteArray("/");
    return path.first(slash).toByteArray();
}

QByteArray ProgramFolder(QString &error)
{
#ifdef Q_OS_LINUX
    // The link's target is the executable's path as bytes, whatever they
    // are; its length is not known beforehand.
    QByteArray target(256, Qt::Uninitialized);
    for (;;) {
        const ssize_t size = ::readlink("/proc/self/exe", target.data(), std::size_t(target.size()));
        if (size < 0) {
            error = QStringLiteral("the running program's path could not be read from /proc/self/exe: %1")
                        .arg(FailureCause(errno));
            return {};
        }
        if (size < target.size()) {
            target.truncate(size);
            break;
        }
        target.resize(target.size() * 2);
    }
    const QByteArray folder = FolderOfProgramPath(target);
    if (folder.isEmpty())
        error = QStringLiteral("the running program's path \"%1\" names no folder").arg(QFile::decodeName(target));
    return folder;
#else
    const QString folder = QCoreApplication::applicationDirPath();
    if (folder.isEmpty())
        error = QStringLiteral("the running program's folder is not known");
    return QFile::encodeName(folder);
#endif
}

QByteArray DataReportFolder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        return {};
    return QFile::encodeName(data) + '/' + DataFolderName;
}

bool MakeFolders(const QByteArray &folder)
{
#ifdef Q_OS_UNIX
    // Each prefix ending before a '/', then the whole: the ones that exist
    // are passed over.
    for (qsizetype end = folder.indexOf('/', 1); ; end = folder.indexOf('/', end + 1)) {
        const QByteArray part = end < 0 ? folder : folder.first(end);
        if (::mkdir(part.constData(), 0700) < 0 && errno != EEXIST)
            return false;
        if (end < 0)
            break;
    }
    struct stat status;
    if (::stat(folder.constData(), &status) < 0)
        return false;
    if (!S_ISDIR(status.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
#else
    return QDir().mkpath(QFile::decodeName(folder));
#endif
}
