#include "cli/run_tarnel_decode.h"
#include "cli/standard_streams.h"

#include <QCoreApplication>

#include <csignal>

int main(int argc, char *argv[])
{
    // Before anything opens a file of its own.
    const ClosedStandardStreams closed = ClaimStandardStreams();
#ifdef SIGPIPE
    // A reader of the output that goes away (tarnel-decode ... | head) makes
    // the write fail with EPIPE, reported like any failed output, instead of
    // ending the program without a word.
    std::signal(SIGPIPE, SIG_IGN);
#endif
#ifdef SIGXFSZ
    // A file size limit reached while the history is written makes that
    // write fail with EFBIG, told as a warning after the report was saved,
    // instead of ending the program (the report's own append holds the
    // signal back by itself).
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarnel-decode"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TARNEL_VERSION));
    return RunTarnelDecode(QCoreApplication::arguments(), closed);
}
