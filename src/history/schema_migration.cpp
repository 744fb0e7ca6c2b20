#include "history/schema_migration.h"

#include "history/sqlite_failure.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <atomic>

namespace {

const QString Doing = QStringLiteral("Could not prepare the history file");

/// What a file holds that tells whose it is.
struct FileMark
{
    qint64 ApplicationId = 0;
    qint64 Version = 0;
    /// Every table, index, view and trigger, one line each, sorted.
    QStringList Schema;
};

HistoryResult ReadMark(QSqlDatabase &db, FileMark &mark)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA application_id")) || !query.next())
        return FailureOf(query.lastError(), Doing);
    mark.ApplicationId = query.value(0).toLongLong();
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        return FailureOf(query.lastError(), Doing);
    mark.Version = query.value(0).toLongLong();
    return {};
}

/// The schema of db as lines to compare. Statistics tables that an ANALYZE
/// may have added say nothing about whose the file is.
HistoryResult ReadSchema(QSqlDatabase &db, QStringList &schema)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT type, name, tbl_name, ifnull(sql, '') FROM sqlite_master "
                                   "WHERE name NOT LIKE 'sqlite\\_stat%' ESCAPE '\\' ORDER BY type, name")))
        return FailureOf(query.lastError(), Doing);
    while (query.next()) {
        schema << QStringList{query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                              query.value(3).toString()}
                      .join(u'\x1F');
    }
    return {};
}

/// The schema the first steps of chain make, in a database of its own in memory.
HistoryResult SchemaOfSteps(std::span<const MigrationStep> steps, QStringList &schema)
{
    static std::atomic<int> next{0};
    const QString name = QStringLiteral("tarnel-history-schema-%1").arg(next++);
    HistoryResult result;
    {
        QSqlDatabase scratch = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        scratch.setDatabaseName(QStringLiteral(":memory:"));
        if (!scratch.open()) {
            result = FailureOf(scratch.lastError(), Doing);
        } else {
            QSqlQuery query(scratch);
            for (const MigrationStep &step : steps) {
                for (const char *statement : step.Statements) {
                    if (result.Ok() && !query.exec(QString::fromUtf8(statement)))
                        result = FailureOf(query.lastError(), Doing);
                }
            }
            query.finish();
            if (result.Ok())
                result = ReadSchema(scratch, schema);
        }
        scratch.close();
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

HistoryResult OlderVersion()
{
    return {HistoryFailure::NeedsMigration,
            QStringLiteral("%1: it was written by an older version of this program and must be brought up to date "
                           "first, which only a program writing to it does (the History window, or tarnel-decode "
                           "--import or --save).")
                .arg(Doing)};
}

HistoryResult NotOurs()
{
    return {HistoryFailure::NotOurs,
            QStringLiteral("%1: it is a database of another program, which this program leaves as it is.").arg(Doing)};
}

} // namespace

HistoryResult CheckSchemaOwner(QSqlDatabase &db, std::span<const MigrationStep> chain, bool readOnly)
{
    FileMark mark;
    if (HistoryResult read = ReadMark(db, mark); !read.Ok())
        return read;
    const qint64 last = qint64(chain.size());
    if (mark.ApplicationId == HistoryApplicationId) {
        if (mark.Version > last) {
            return {HistoryFailure::NewerSchema,
                    QStringLiteral("%1: it was written by a newer version of this program (history version "
                                   "%2, this program knows up to %3).")
                        .arg(Doing)
                        .arg(mark.Version)
                        .arg(last)};
        }
        return readOnly && mark.Version < last ? OlderVersion() : HistoryResult{};
    }
    if (mark.ApplicationId != 0)
        return NotOurs();

    QStringList schema;
    if (HistoryResult read = ReadSchema(db, schema); !read.Ok())
        return read;
    if (mark.Version == 0 && schema.isEmpty())
        return readOnly ? OlderVersion() : HistoryResult{};
    // Files made before the mark are at most at the current version.
    if (mark.Version < 1 || mark.Version > last)
        return NotOurs();
    QStringList ours;
    if (HistoryResult made = SchemaOfSteps(chain.first(std::size_t(mark.Version)), ours); !made.Ok())
        return made;
    if (schema != ours)
        return NotOurs();
    return readOnly && mark.Version < last ? OlderVersion() : HistoryResult{};
}

HistoryResult MigrateSchema(QSqlDatabase &db, std::span<const MigrationStep> chain)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return FailureOf(query.lastError(), Doing);

    const auto rollBack = [&](const HistoryResult &failure) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return failure;
    };

    // Checked again under the write lock: another program may have made
    // the file in between.
    if (HistoryResult owner = CheckSchemaOwner(db, chain); !owner.Ok())
        return rollBack(owner);
    FileMark mark;
    if (HistoryResult read = ReadMark(db, mark); !read.Ok())
        return rollBack(read);

    const qint64 last = qint64(chain.size());
    if (mark.Version == last && mark.ApplicationId == HistoryApplicationId)
        return rollBack({});

    for (qint64 step = mark.Version; step < last; ++step) {
        for (const char *statement : chain[std::size_t(step)].Statements) {
            if (!query.exec(QString::fromUtf8(statement)))
                return rollBack(FailureOf(query.lastError(), Doing));
        }
    }
    // PRAGMA takes no bound values; the numbers are ours.
    if (!query.exec(QStringLiteral("PRAGMA user_version = %1").arg(last))
        || !query.exec(QStringLiteral("PRAGMA application_id = %1").arg(HistoryApplicationId))
        || !query.exec(QStringLiteral("COMMIT")))
        return rollBack(FailureOf(query.lastError(), Doing));
    return {};
}
