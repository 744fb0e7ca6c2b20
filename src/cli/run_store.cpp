#include "cli/run_store.h"

#include "cli/cli_messages.h"
#include "history/history_schema.h"
#include "history/history_store.h"
#include "share/outbox_schema.h"

HistoryResult OpenRunStore(HistoryStore &store, const std::optional<QString> &path, bool sharing)
{
    return store.open(path.value_or(QString()), HistoryStore::DefaultBusyTimeoutMs,
                      sharing ? ShareSchema() : HistorySchema());
}

bool OpenCommandStore(HistoryStore &store, const std::optional<QString> &path, bool sharing)
{
    const HistoryResult opened = OpenRunStore(store, path, sharing);
    if (!opened.Message.isEmpty())
        PrintWarning(opened.Message);
    return opened.Ok();
}
