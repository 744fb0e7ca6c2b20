#include "cli/satnogs_observation.h"

#include "time/recording_start.h"

#include <QDir>
#include <QFileInfo>

QString SatnogsOutputFolder()
{
    const QString folder = qEnvironmentVariable("SATNOGS_OUTPUT_PATH");
    return folder.isEmpty() ? QStringLiteral("/tmp/.satnogs/data") : folder;
}

SatnogsAudio FindSatnogsAudio(const SatnogsRun &run)
{
    const QDir folder(SatnogsOutputFolder());
    const QStringList names = RecordingStart::satnogsAudioNames(run.Observation, run.Timestamp);
    for (const QString &name : names) {
        const QString path = folder.filePath(name);
        if (QFileInfo(path).isFile())
            return {path, {}};
    }
    return {{}, QStringLiteral("No audio of observation %1 in \"%2\" (looked for %3).")
                    .arg(run.Observation, QDir::toNativeSeparators(folder.path()), names.join(QStringLiteral(" and ")))};
}
