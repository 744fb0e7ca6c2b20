#include "history/schema_migration.h"

#include "history/sqlite_failure.h"

#include <QSqlQuery>
#include <QVariant>

namespace {

const QString Doing = QStringLiteral("Could not prepare the history file");

} // namespace

HistoryResult MigrateSchema(QSqlDatabase &db, std::span<const MigrationStep> chain)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return FailureOf(query.lastError(), Doing);

    const auto rollBack = [&](const HistoryResult &failure) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return failure;
    };

    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        return rollBack(FailureOf(query.lastError(), Doing));
    const qint64 version = query.value(0).toLongLong();
    query.finish();

    const qint64 last = qint64(chain.size());
    if (version > last) {
        return rollBack({HistoryFailure::NewerSchema,
                         QStringLiteral("%1: it was written by a newer version of this program (history version "
                                        "%2, this program knows up to %3).")
                             .arg(Doing)
                             .arg(version)
                             .arg(last)});
    }
    if (version == last)
        return rollBack({});

    for (qint64 step = version; step < last; ++step) {
        for (const char *statement : chain[std::size_t(step)].Statements) {
            if (!query.exec(QString::fromUtf8(statement)))
                return rollBack(FailureOf(query.lastError(), Doing));
        }
    }
    // PRAGMA takes no bound values; the number is ours.
    if (!query.exec(QStringLiteral("PRAGMA user_version = %1").arg(last))
        || !query.exec(QStringLiteral("COMMIT")))
        return rollBack(FailureOf(query.lastError(), Doing));
    return {};
}
