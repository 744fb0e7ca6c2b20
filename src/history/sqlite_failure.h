#pragma once

#include "history/history_result.h"

#include <QSqlError>
#include <QString>

/// The failure an SQLite error stands for, from its result code, with a
/// message of one line: "<doing>: <what went wrong>", for example "Could not
/// add the frame to the history: the history file is in use by another
/// program." Damaged covers "not a database" and "malformed".
HistoryResult FailureOf(const QSqlError &error, const QString &doing);

/// The SQLite primary result code of an error (0 when it has none).
int SqliteCode(const QSqlError &error);
