#pragma once

#include "history/history_result.h"

#include <QSqlDatabase>

#include <span>

/// One step of the schema: the statements that take a file from version
/// n - 1 to version n, where n is the step's place in the chain counted
/// from 1. A new table or column is one more step at the end of the chain;
/// steps already released are never changed, because files out there were
/// made by them.
struct MigrationStep
{
    std::span<const char *const> Statements;
};

/// The mark of this program's files, in PRAGMA application_id ("TNL1"):
/// set when a file is made, and by the migration of files made before
/// there was a mark. A database with another mark, or with none that is
/// not empty and not one of ours from before, is another program's.
inline constexpr qint32 HistoryApplicationId = 0x544E4C31;

/// Checks, without writing anything, that the file of db (open, no
/// transaction running) may be used with chain: it is empty, or carries the
/// mark, or has no mark but exactly the tables and indexes the first
/// user_version steps of chain make (a file of ours from before the mark).
/// Anything else fails with NotOurs. A marked file of a later version than
/// chain fails with NewerSchema; with readOnly, so does a marked file of an
/// earlier version (NeedsMigration), which only a writer can bring up to date.
HistoryResult CheckSchemaOwner(QSqlDatabase &db, std::span<const MigrationStep> chain, bool readOnly = false);

/// Brings the file of db (open, with no transaction running) to the last
/// version of chain, kept in PRAGMA user_version, and marks it as ours:
/// - the owner is checked (CheckSchemaOwner), the version read and every
///   missing step run inside one write transaction (BEGIN IMMEDIATE), so
///   two programs opening a new file at once cannot both create it, and a
///   failing step leaves the file as it was;
/// - a marked file at the last version is left untouched;
/// - another program's file is refused with NotOurs and a file of a later
///   version (a newer program's) with NewerSchema, both untouched.
HistoryResult MigrateSchema(QSqlDatabase &db, std::span<const MigrationStep> chain);
