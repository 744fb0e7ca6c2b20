#include "cli/run_store.h"

#include "cli/cli_messages.h"
#include "history/history_schema.h"
#include "history/history_store.h"

HistoryResult OpenRunStore(HistoryStore &store, const std::optional<QString> &path)
{
    return store.open(path.value_or(QString()), HistoryStore::DefaultBusyTimeoutMs, HistorySchema());
}

bool OpenCommandStore(HistoryStore &store, const std::optional<QString> &path)
{
    const HistoryResult opened = OpenRunStore(store, path);
    if (!opened.Message.isEmpty())
        PrintWarning(opened.Message);
    return opened.Ok();
}
