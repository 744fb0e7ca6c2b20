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

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarnel-decode"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TARNEL_VERSION));

    const ParsedCliOptions parsed = ParseCliOptions(QCoreApplication::arguments());
    if (!parsed.Error.isEmpty()) {
        Print(stderr, QStringLiteral("tarnel-decode: %1\nTry \"tarnel-decode --help\" for more information.\n")
                          .arg(parsed.Error));
        return 2;
    }
    if (parsed.Options.Help) {
        Print(stdout, CliHelpText());
        return 0;
    }
    if (parsed.Options.Version) {
        Print(stdout, QStringLiteral("tarnel-decode %1\n").arg(QCoreApplication::applicationVersion()));
        return 0;
    }

    BatchDecode run(parsed.Options, QCoreApplication::applicationDirPath());
    return run.Run();
}
