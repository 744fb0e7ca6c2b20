#pragma once

#include "cli/cli_options.h"

#include <QString>

/// The folder a SatNOGS station writes its observations to: the client's
/// SATNOGS_OUTPUT_PATH, which the station passes on to its post-observation
/// script, or the client's default "/tmp/.satnogs/data".
QString SatnogsOutputFolder();

/// Where the audio of an observation is, or why it is not there.
struct SatnogsAudio
{
    QString Path;
    QString Error;
};

/// The observation's audio in the output folder, under the name the station
/// gives it while it writes it, or else under its final name; only a regular
/// file counts.
SatnogsAudio FindSatnogsAudio(const SatnogsRun &run);
