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
    /// The stored settings are on but unusable (edited by hand), or their
    /// file cannot be read, and no option made it a usage error: the run
    /// goes on without sharing and says why.
    QString Warning;
};

/// The stored settings (see LoadShareSettingsText) with the options of this
/// run put over them before they are parsed: --share-url turns sharing on,
/// --lat and --lon replace a stored locator and --locator stored degrees.
/// A stored entry that is refused is named for what it is.
RunSharing SharingForRun(const ShareOverrides &overrides, QSettings &stored);
/// The same with the window's settings file (OpenShareSettingsFile); a file
/// that cannot be read leaves sharing off with a warning saying why.
RunSharing SharingForRun(const ShareOverrides &overrides);
