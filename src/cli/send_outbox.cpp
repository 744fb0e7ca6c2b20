#include "cli/send_outbox.h"

#include "cli/cli_messages.h"
#include "cli/run_store.h"
#include "history/history_store.h"
#include "share/sharing_outbox.h"
#include "share/sids_poster.h"

#include <QEventLoop>

int SendOutbox(const CliOptions &options, const ShareSettings &sharing)
{
    if (!sharing.Ready()) {
        PrintWarning(QStringLiteral("Sharing is off: turn it on in the window's Settings or give --share-url, "
                                    "--norad, --station and a position. Nothing was sent."));
        return 1;
    }
    HistoryStore store;
    if (!OpenCommandStore(store, options.HistoryPath, true))
        return 1;

    SharingOutbox outbox(store);
    SidsPoster poster(outbox, sharing);
    QEventLoop loop;
    SendSummary summary;
    QObject::connect(&poster, &SidsPoster::postFailed, &poster, [](const QString &message) { PrintWarning(message); });
    QObject::connect(&poster, &SidsPoster::finished, &loop, [&](const SendSummary &done) {
        summary = done;
        loop.quit();
    });
    poster.sendAllDue();
    // With nothing due the run ends before sendAllDue returns.
    if (poster.isSending())
        loop.exec();

    Print(stdout, QStringLiteral("%1 sent, %2 rejected, %3 failed.\n")
                      .arg(summary.Sent)
                      .arg(summary.Rejected)
                      .arg(summary.Failed));
    if (!summary.Status.Ok())
        PrintWarning(summary.Status.Message);
    return summary.Status.Ok() && summary.Rejected == 0 && summary.Failed == 0 ? 0 : 1;
}
