#pragma once

#include "cli/cli_options.h"
#include "share/share_settings.h"

#include <QString>

class QSettings;

/// The sharing settings one run uses.
struct RunSharing
{
    ShareSettings Settings;
    /// A usage error: an option given for this run leaves sharing on but
    /// unusable; the message is the settings' own.
    QString Problem;
    /// The stored settings are on but unusable (edited by hand) and no
    /// option touched them: the run goes on without sharing and says why.
    QString Warning;
};

/// Where the window keeps its settings, so tarnel-decode reads the same.
QString SettingsOrganization();
QString SettingsApplication();

/// The stored settings (see LoadShareSettings) with the options of this run
/// put over them: --share-url turns sharing on, --lat and --lon replace a
/// stored locator and --locator stored degrees.
RunSharing SharingForRun(const ShareOverrides &overrides, QSettings &stored);
