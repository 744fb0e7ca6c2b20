#pragma once

#include <QString>

#include <memory>

class QSettings;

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

/// The program's settings file (records/settings_file.h), which the sharing
/// settings live in, looked at before QSettings reads it: a missing file is
/// fine (the defaults), a regular file is read; anything else is refused
/// with the cause (SettingsFileRefusal), so that a caller leaves sharing off
/// and says why instead of hanging.
ShareSettingsFile OpenShareSettingsFile();
