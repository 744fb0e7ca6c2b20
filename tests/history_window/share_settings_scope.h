#pragma once

#include "share/share_settings.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace Fixtures {

/// The sharing settings of the program, in a folder of the test's own: the
/// user's real settings are never read or written.
class SettingsScope
{
public:
    SettingsScope()
    {
        QVERIFY(m_folder.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_folder.path());
    }

    /// A handle on the file the program reads and writes.
    std::unique_ptr<QSettings> settings() const
    {
        return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                           QLatin1StringView(ShareSettingsOrganization),
                                           QLatin1StringView(ShareSettingsApplication));
    }

    void store(const ShareSettings &shareSettings) const
    {
        SaveShareSettings(*settings(), shareSettings);
    }

private:
    QTemporaryDir m_folder;
};

} // namespace Fixtures
