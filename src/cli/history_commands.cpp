#include "cli/history_commands.h"

#include "cli/cli_messages.h"
#include "cli/run_store.h"
#include "history/history_csv.h"
#include "history/history_import.h"
#include "history/history_store.h"

#include <QFile>

namespace {

constexpr int StandardOutput = 1;

} // namespace

int ImportIntoHistory(const CliOptions &options)
{
    HistoryStore store;
    if (!OpenCommandStore(store, options.HistoryPath))
        return 1;

    const ImportResult imported = ImportHistoryFiles(store, options.Files);
    // The counts on standard output for whoever reads them; what went wrong
    // one line each on standard error.
    ImportResult counts;
    counts.Counts = imported.Counts;
    Print(stdout, ImportSummary(counts) + u'\n');
    for (const QString &unread : imported.UnreadFiles)
        PrintWarning(QStringLiteral("could not read %1.").arg(unread));
    if (!imported.Status.Ok())
        PrintWarning(imported.Status.Message);
    return imported.UnreadFiles.isEmpty() && imported.Status.Ok() ? 0 : 1;
}

int ExportHistory(const CliOptions &options)
{
    // Read only: an export never makes, migrates or renames a history.
    HistoryStore store;
    if (const HistoryResult opened = store.openReadOnly(options.HistoryPath.value_or(QString())); !opened.Ok()) {
        PrintWarning(opened.Message);
        return 1;
    }

    QFile out;
    if (!out.open(StandardOutput, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
        PrintWarning(QStringLiteral("cannot write the output: %1").arg(out.errorString()));
        return 1;
    }
    const HistoryResult exported = ExportHistoryCsv(store, out, options.ExportRange);
    out.close();
    if (!exported.Ok()) {
        PrintWarning(exported.Message);
        return 1;
    }
    if (out.error() != QFileDevice::NoError) {
        PrintWarning(QStringLiteral("cannot write the output: %1").arg(out.errorString()));
        return 1;
    }
    return 0;
}
