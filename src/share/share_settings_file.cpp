#include "share/share_settings_file.h"

#include "records/failure_cause.h"
#include "records/retry_on_interrupt.h"
#include "share/share_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX
QString NotRegular(mode_t mode)
{
    if (S_ISFIFO(mode))
        return QStringLiteral("is a pipe (FIFO), not a regular file");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("is a device, not a regular file");
    if (S_ISDIR(mode))
        return QStringLiteral("is a folder, not a regular file");
    return QStringLiteral("is not a regular file");
}
#endif

/// Why the file at path cannot be read as settings; empty when it can
/// (or is missing).
QString Refusal(const QString &path)
{
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    const int fd = RetryOnInterrupt(
        [&] { return ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY); });
    if (fd < 0) {
        const int error = errno;
        return error == ENOENT ? QString() : QStringLiteral("cannot be read: %1").arg(FailureCause(error));
    }
    struct stat status;
    const bool statted = ::fstat(fd, &status) == 0;
    const int error = errno;
    ::close(fd);
    if (!statted)
        return QStringLiteral("cannot be read: %1").arg(FailureCause(error));
    return S_ISREG(status.st_mode) ? QString() : NotRegular(status.st_mode);
#else
    const QFileInfo info(path);
    return !info.exists() || info.isFile() ? QString() : QStringLiteral("is not a regular file");
#endif
}

} // namespace

ShareSettingsFile::ShareSettingsFile() = default;
ShareSettingsFile::ShareSettingsFile(ShareSettingsFile &&) noexcept = default;
ShareSettingsFile::~ShareSettingsFile() = default;

QString ShareSettingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/'
        + QLatin1StringView(ShareSettingsOrganization) + u'/' + QLatin1StringView(ShareSettingsApplication)
        + QStringLiteral(".conf");
}

ShareSettingsFile OpenShareSettingsFile()
{
    ShareSettingsFile file;
    const QString path = ShareSettingsPath();
    const QString refusal = Refusal(path);
    if (!refusal.isEmpty()) {
        file.Problem = QStringLiteral("The sharing settings file %1 %2.").arg(QDir::toNativeSeparators(path), refusal);
        return file;
    }
    file.Settings = std::make_unique<QSettings>(path, QSettings::NativeFormat);
    return file;
}
