#pragma once

#include "records/settings_file.h"
#include "share/share_settings.h"
#include "share/share_settings_file.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace Fixtures {

/// The sharing settings of the program, in a configuration folder of the
/// test's own ($XDG_CONFIG_HOME while the scope lives): the user's real
/// settings are never read or written.
class SettingsScope
{
public:
    SettingsScope()
        : m_before(qgetenv("XDG_CONFIG_HOME"))
    {
        QVERIFY(m_folder.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_folder.path()));
    }
    ~SettingsScope() { qputenv("XDG_CONFIG_HOME", m_before); }
    SettingsScope(const SettingsScope &) = delete;
    SettingsScope &operator=(const SettingsScope &) = delete;

    /// A handle on the file the program reads and writes.
    std::unique_ptr<QSettings> settings() const
    {
        return std::make_unique<QSettings>(SettingsFilePath(), QSettings::NativeFormat);
    }

    void store(const ShareSettings &shareSettings) const
    {
        SaveShareSettings(*settings(), shareSettings);
    }

private:
    QTemporaryDir m_folder;
    QByteArray m_before;
};

} // namespace Fixtures
