#include "cli/send_outbox.h"

#include "cli/cli_messages.h"
#include "cli/run_store.h"
#include "history/history_store.h"
#include "share/sharing_outbox.h"
#include "share/sids_poster.h"

#include <QEventLoop>

namespace {

QString Frames(qint64 count)
{
    return count == 1 ? QStringLiteral("1 frame") : QStringLiteral("%1 frames").arg(count);
}

/// The closing line when frames still wait: how many, and why as far as
/// this run knows.
QString StillWaiting(const SendSummary &summary)
{
    const QString verb = summary.Waiting == 1 ? QStringLiteral("waits") : QStringLiteral("wait");
    if (summary.LastCause.isEmpty())
        return QStringLiteral("%1 still %2 to be shared.\n").arg(Frames(summary.Waiting), verb);
    return QStringLiteral("%1 still %2 to be shared: %3.\n").arg(Frames(summary.Waiting), verb, summary.LastCause);
}

} // namespace

int SendOutbox(const CliOptions &options, const ShareSettings &sharing)
{
    if (!sharing.Ready()) {
        PrintWarning(QStringLiteral("Sharing is off: turn it on in the window's Settings or give --share-url, "
                                    "--norad, --station and a position. Nothing was sent."));
        return 1;
    }
    HistoryStore store;
    if (!OpenCommandStore(store, options.HistoryPath))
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
    // The user asks to send now: every waiting frame, whatever its back-off.
    poster.sendAllWaiting();
    // With nothing waiting the run ends before sendAllWaiting returns.
    if (poster.isSending())
        loop.exec();

    if (summary.StoppedAfterTimeout) {
        PrintWarning(QStringLiteral("The server did not answer in time: no other frame was tried in this run."));
    }
    QString closing = QStringLiteral("%1 sent, %2 rejected, %3 failed.\n")
                          .arg(summary.Sent)
                          .arg(summary.Rejected)
                          .arg(summary.Failed);
    if (summary.Status.Ok() && summary.Waiting > 0)
        closing += StillWaiting(summary);
    Print(stdout, closing);
    if (!summary.Status.Ok())
        PrintWarning(summary.Status.Message);
    return summary.Status.Ok() && summary.Rejected == 0 && summary.Waiting == 0 ? 0 : 1;
}
