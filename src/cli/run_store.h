#pragma once

#include "history/history_result.h"

#include <QString>

#include <optional>

class HistoryStore;

/// Opens the history of a run: path, or the default file shared with the
/// window. The outbox's schema step is applied only when the run shares,
/// so a run that does not leaves the file as the window expects it.
HistoryResult OpenRunStore(HistoryStore &store, const std::optional<QString> &path, bool sharing);

/// The same for a command that needs the store: a failure, or the note of
/// a damaged file set aside, is told on standard error. False when the
/// store could not be opened.
bool OpenCommandStore(HistoryStore &store, const std::optional<QString> &path, bool sharing);
