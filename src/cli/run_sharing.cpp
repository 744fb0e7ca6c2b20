#include "cli/run_sharing.h"

#include "share/share_settings.h"
#include "share/share_settings_file.h"

#include <QSettings>

RunSharing SharingForRun(const ShareOverrides &overrides, QSettings &stored)
{
    // The stored texts as they are, not as parsed: a parse leaves a refused
    // entry empty, and the message would then be about a missing entry
    // instead of the one that is there and refused.
    ShareSettingsText text = LoadShareSettingsText(stored);
    const ShareSettingsParse loaded = ParseShareSettings(text);
    if (overrides.ServerUrl) {
        text.ServerUrl = *overrides.ServerUrl;
        text.Enabled = true;
    }
    if (overrides.NoradId)
        text.NoradId = *overrides.NoradId;
    if (overrides.Station)
        text.CallSign = *overrides.Station;
    if (overrides.Latitude || overrides.Longitude) {
        text.Latitude = overrides.Latitude.value_or(QString());
        text.Longitude = overrides.Longitude.value_or(QString());
        text.Locator.clear();
    }
    if (overrides.Locator) {
        text.Locator = *overrides.Locator;
        text.Latitude.clear();
        text.Longitude.clear();
    }

    RunSharing run;
    const ShareSettingsParse parse = ParseShareSettings(text);
    run.Settings = parse.Settings;
    if (parse.Ok())
        return run;
    // Every unusable entry is left empty by the parse, so the run does not
    // share: said as an error when this run's options asked for sharing,
    // as a warning when only the stored settings did.
    run.Settings.Enabled = false;
    const QString message = parse.Problems.first().Message;
    if (overrides.Any())
        run.Problem = message;
    else if (loaded.Settings.Enabled || !loaded.Ok())
        run.Warning = QStringLiteral("Sharing is off for this run. %1").arg(message);
    return run;
}

RunSharing SharingForRun(const ShareOverrides &overrides)
{
    ShareSettingsFile file = OpenShareSettingsFile();
    if (!file.Problem.isEmpty()) {
        RunSharing run;
        run.Warning = QStringLiteral("%1 Sharing is off for this run.").arg(file.Problem);
        return run;
    }
    return SharingForRun(overrides, *file.Settings);
}
