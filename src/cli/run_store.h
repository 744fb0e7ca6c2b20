#pragma once

#include "history/history_result.h"

#include <QString>

#include <optional>

class HistoryStore;

/// Opens the history of a run: path, or the default file shared with the
/// window, with the one schema chain every program uses.
HistoryResult OpenRunStore(HistoryStore &store, const std::optional<QString> &path);

/// The same for a command that needs the store: a failure, or the note of
/// a damaged file set aside, is told on standard error. False when the
/// store could not be opened.
bool OpenCommandStore(HistoryStore &store, const std::optional<QString> &path);
