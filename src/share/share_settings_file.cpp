#include "share/share_settings_file.h"

#include "history/file_identity.h"
#include "records/regular_file.h"
#include "share/share_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <unistd.h>

namespace {

/// Why the file at path cannot be read as settings; empty when it can
/// (or is missing). Checked on what opens, without waiting on a FIFO, as
/// every file the programs read.
QString Refusal(const QString &path)
{
    if (NothingAt(path))
        return {};
    QString why;
    const int fd = OpenRegularFile(QFile::encodeName(path), why);
    if (fd < 0)
        return why;
    ::close(fd);
    return {};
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
        file.Problem = QStringLiteral("The sharing settings file %1 cannot be used: %2.").arg(QDir::toNativeSeparators(path), refusal);
        return file;
    }
    file.Settings = std::make_unique<QSettings>(path, QSettings::NativeFormat);
    return file;
}
