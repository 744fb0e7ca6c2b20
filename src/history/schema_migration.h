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

/// Brings the file of db (open, with no transaction running) to the last
/// version of chain, kept in PRAGMA user_version:
/// - the version is read and every missing step run inside one write
///   transaction (BEGIN IMMEDIATE), so two programs opening a new file at
///   once cannot both create it, and a failing step leaves the file as it was;
/// - a file at the last version is left untouched;
/// - a file of a later version (a newer program's) is refused with
///   NewerSchema, untouched.
HistoryResult MigrateSchema(QSqlDatabase &db, std::span<const MigrationStep> chain);
