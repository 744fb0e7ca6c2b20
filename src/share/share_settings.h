#pragma once

#include "share/station_position.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

class QSettings;

/// The settings of sharing frames with a telemetry server, as used.
struct ShareSettings
{
    bool Enabled = false;
    /// The station's call sign, sent as the frame's source; upper case.
    QString CallSign;
    std::optional<StationPosition> Position;
    /// The locator Position came from, upper case; empty when the position
    /// was given in degrees.
    QString Locator;
    QUrl ServerUrl;
    /// The satellite's catalogue number; 0 when none is set.
    int NoradId = 0;

    /// Sharing is on and everything a post needs is set. Until then nothing
    /// goes into the outbox and nothing is sent.
    bool Ready() const;
};

/// The settings as typed: the Settings window's fields and tarnel-decode's
/// options are both read through ParseShareSettings.
struct ShareSettingsText
{
    bool Enabled = false;
    QString CallSign;
    QString Latitude;
    QString Longitude;
    QString Locator;
    QString ServerUrl;
    QString NoradId;
};

/// The entry a problem is about, so a window can show it beside the field.
enum class ShareField {
    CallSign,
    Latitude,
    Longitude,
    Locator,
    ServerUrl,
    NoradId,
};

/// One refused entry: Message starts with the field's name.
struct ShareFieldProblem
{
    ShareField Field;
    QString Message;
};

/// Settings read from texts. Every entry with a problem is left at its
/// default in Settings (so Ready() is false when sharing is on), and listed
/// in Problems. Empty entries are fine while sharing is off; with sharing on
/// the call sign, a position, the server and the NORAD ID are needed.
struct ShareSettingsParse
{
    ShareSettings Settings;
    QList<ShareFieldProblem> Problems;

    bool Ok() const { return Problems.isEmpty(); }
};

ShareSettingsParse ParseShareSettings(const ShareSettingsText &text);
/// The texts of settings, to fill the window or to override one option:
/// the locator when the position came from one, otherwise the degrees.
ShareSettingsText TextOfShareSettings(const ShareSettings &settings);

/// The texts a new installation starts with: sharing off, the build's
/// server and NORAD ID (usually none), nothing else.
ShareSettingsText DefaultShareSettingsText();

/// The stored texts (group "share"), the defaults for entries never stored,
/// as they are: options of a run go over these before they are parsed, so
/// a refused entry is named for what it is.
ShareSettingsText LoadShareSettingsText(QSettings &settings);
/// The stored texts parsed. A file edited by hand can hold entries that are
/// refused; they come back as Problems.
ShareSettingsParse LoadShareSettings(QSettings &settings);
/// Stores settings as TextOfShareSettings writes them.
void SaveShareSettings(QSettings &settings, const ShareSettings &shareSettings);
