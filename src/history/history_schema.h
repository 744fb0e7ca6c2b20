#pragma once

#include "history/schema_migration.h"

#include <span>

/// The history file's migration chain; its length is the current version.
std::span<const MigrationStep> HistorySchema();
