#include "history/sqlite_failure.h"

namespace {

// SQLite's primary result codes (sqlite3.h); the driver reports them as
// the error's native code.
enum SqliteResult {
    SqliteBusy = 5, SqliteLocked = 6, SqliteReadOnly = 8, SqliteIoError = 10,
    SqliteCorrupt = 11, SqliteFull = 13, SqliteCantOpen = 14, SqliteNotADatabase = 26,
};

} // namespace

int SqliteCode(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    // Extended codes carry the primary one in their low byte.
    return ok ? code & 0xFF : 0;
}

HistoryResult FailureOf(const QSqlError &error, const QString &doing)
{
    const auto result = [&](HistoryFailure failure, const QString &what) {
        return HistoryResult{failure, QStringLiteral("%1: %2.").arg(doing, what)};
    };
    switch (SqliteCode(error)) {
    case SqliteBusy:
    case SqliteLocked:
        return result(HistoryFailure::Locked,
                      QStringLiteral("the history file is in use by another program and stayed locked too long"));
    case SqliteFull:
        return result(HistoryFailure::DiskFull, QStringLiteral("the disk is full"));
    case SqliteReadOnly:
    case SqliteCantOpen:
        return result(HistoryFailure::ReadOnly,
                      QStringLiteral("the history file cannot be opened for writing (%1)").arg(error.databaseText()));
    case SqliteCorrupt:
    case SqliteNotADatabase:
        return result(HistoryFailure::Damaged, QStringLiteral("the history file is damaged"));
    case SqliteIoError:
        return result(HistoryFailure::Other,
                      QStringLiteral("the history file could not be read or written (%1)").arg(error.databaseText()));
    default:
        return result(HistoryFailure::Other, error.text().isEmpty() ? QStringLiteral("unknown error") : error.text());
    }
}
