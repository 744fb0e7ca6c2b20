#include "share/share_settings_file.h"

#include "records/settings_file.h"

#include <QDir>
#include <QSettings>

ShareSettingsFile::ShareSettingsFile() = default;
ShareSettingsFile::ShareSettingsFile(ShareSettingsFile &&) noexcept = default;
ShareSettingsFile::~ShareSettingsFile() = default;

ShareSettingsFile OpenShareSettingsFile()
{
    ShareSettingsFile file;
    const QString path = SettingsFilePath();
    const QString refusal = SettingsFileRefusal(path);
    if (!refusal.isEmpty()) {
        file.Problem = QStringLiteral("The sharing settings file %1 cannot be used: %2.").arg(QDir::toNativeSeparators(path), refusal);
        return file;
    }
    file.Settings = std::make_unique<QSettings>(path, QSettings::NativeFormat);
    return file;
}
