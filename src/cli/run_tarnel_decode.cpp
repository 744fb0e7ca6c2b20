#include "cli/run_tarnel_decode.h"

#include "cli/batch_decode.h"
#include "cli/cli_messages.h"
#include "cli/cli_options.h"
#include "cli/history_commands.h"
#include "cli/run_sharing.h"
#include "cli/satnogs_observation.h"
#include "cli/send_outbox.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

int UsageError(const QString &message)
{
    Print(stderr, QStringLiteral("tarnel-decode: %1\nTry \"tarnel-decode --help\" for more information.\n")
                      .arg(message));
    return 2;
}

/// Whether a run can put frames into the outbox or send it: only those
/// read the stored sharing settings.
bool Shares(const CliOptions &options)
{
    return options.Action == CliAction::Share
        || (options.Action == CliAction::Decode && (options.Audio || options.Mode == OutputMode::Save));
}

} // namespace

int RunTarnelDecode(const QStringList &arguments, const ClosedStandardStreams &closed, const QString &reportDirectory)
{
    const ParsedCliOptions parsed = ParseCliOptions(arguments);
    if (!parsed.Error.isEmpty())
        return UsageError(parsed.Error);
    const CliOptions &options = parsed.Options;
    // Every run writes to standard output; only a run of typed beacons
    // without beacon arguments reads standard input.
    const bool readsInput = options.Action == CliAction::Decode && !options.Audio && options.Beacons.isEmpty()
        && !options.Help && !options.Version;
    if (closed.Output || (closed.Input && readsInput)) {
        Print(stderr, QStringLiteral("tarnel-decode: standard %1 is closed.\n")
                          .arg(closed.Output ? QStringLiteral("output") : QStringLiteral("input")));
        return 1;
    }
    if (options.Help) {
        Print(stdout, CliHelpText());
        return 0;
    }
    if (options.Version) {
        Print(stdout, QStringLiteral("tarnel-decode %1\n").arg(QCoreApplication::applicationVersion()));
        return 0;
    }

    RunSharing sharing;
    if (Shares(options)) {
        sharing = SharingForRun(options.Share);
        if (!sharing.Problem.isEmpty())
            return UsageError(sharing.Problem);
        if (!sharing.Warning.isEmpty())
            PrintWarning(sharing.Warning);
    }

    switch (options.Action) {
    case CliAction::Import:
        return ImportIntoHistory(options);
    case CliAction::Export:
        return ExportHistory(options);
    case CliAction::Share:
        return SendOutbox(options, sharing.Settings);
    case CliAction::Decode:
        break;
    }
    if (!options.Satnogs) {
        BatchDecode batch(options, reportDirectory, sharing.Settings);
        return batch.run();
    }
    // A station's observation: its recording, then what waits to be shared,
    // in the one run the station starts after each observation.
    const SatnogsAudio audio = FindSatnogsAudio(*options.Satnogs);
    if (!audio.Error.isEmpty()) {
        PrintWarning(audio.Error);
        return 1;
    }
    CliOptions observation = options;
    observation.Files = {audio.Path};
    BatchDecode batch(observation, reportDirectory, sharing.Settings);
    const int decoded = batch.run();
    if (!sharing.Settings.Ready())
        return decoded;
    return std::max(decoded, SendOutbox(observation, sharing.Settings));
}
