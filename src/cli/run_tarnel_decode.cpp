#include "cli/run_tarnel_decode.h"

#include "cli/batch_decode.h"
#include "cli/cli_options.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

void Print(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

int RunTarnelDecode(const QStringList &arguments, const ClosedStandardStreams &closed, const QString &reportDirectory)
{
    const ParsedCliOptions parsed = ParseCliOptions(arguments);
    if (!parsed.Error.isEmpty()) {
        Print(stderr, QStringLiteral("tarnel-decode: %1\nTry \"tarnel-decode --help\" for more information.\n")
                          .arg(parsed.Error));
        return 2;
    }
    // Every run writes to standard output; only a run without beacon
    // arguments reads standard input.
    const bool readsInput = parsed.Options.Beacons.isEmpty() && !parsed.Options.Help && !parsed.Options.Version;
    if (closed.Output || (closed.Input && readsInput)) {
        Print(stderr, QStringLiteral("tarnel-decode: standard %1 is closed.\n")
                          .arg(closed.Output ? QStringLiteral("output") : QStringLiteral("input")));
        return 1;
    }
    if (parsed.Options.Help) {
        Print(stdout, CliHelpText());
        return 0;
    }
    if (parsed.Options.Version) {
        Print(stdout, QStringLiteral("tarnel-decode %1\n").arg(QCoreApplication::applicationVersion()));
        return 0;
    }

    BatchDecode batch(parsed.Options, reportDirectory);
    return batch.run();
}
