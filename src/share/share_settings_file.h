#pragma once

#include <QString>

#include <memory>

class QSettings;

/// The file the sharing settings live in, the window's and tarnel-decode's
/// one: "tarnel-1/tarnel-decoder.conf" in the user's configuration folder
/// ($XDG_CONFIG_HOME, else ~/.config), in QSettings' native (INI) format.
QString ShareSettingsPath();

/// The settings file, opened for use, or why it cannot be.
struct ShareSettingsFile
{
    /// Empty when Problem is set.
    std::unique_ptr<QSettings> Settings;
    /// "The sharing settings file ... is a pipe (FIFO), not a regular file."
    QString Problem;

    ShareSettingsFile();
    ShareSettingsFile(ShareSettingsFile &&) noexcept;
    ~ShareSettingsFile();
};

/// The settings file at ShareSettingsPath(), looked at before QSettings
/// reads it: a missing file is fine (the defaults), a regular file is read;
/// anything else (a FIFO, whose reading would wait for a writer for ever,
/// a device, a folder, a file that cannot be opened) is refused with the
/// cause, so that a caller leaves sharing off and says why instead of
/// hanging. What was opened is looked at, not the name, and the look never
/// blocks.
ShareSettingsFile OpenShareSettingsFile();
