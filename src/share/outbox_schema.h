#pragma once

#include "history/schema_migration.h"

#include <span>

/// The outbox: frames waiting to be posted to the telemetry server, kept in
/// the history file so they survive a server that is down, no network and a
/// restart. One step of the history's migration chain.
/// - received_utc is the post's timestamp text; a frame counts as already
///   queued when time, beacon and call sign agree, so saving one frame twice
///   posts it once.
/// - The call sign and position are the station's when the frame came in:
///   changing the settings later does not move frames already received.
/// - A row is 'waiting' until the server takes it ('sent', kept so it is
///   never queued again) or refuses it ('rejected', kept with the reply for
///   the user, never retried).
/// - due_ms (milliseconds since 1970 UTC) is when the next attempt may
///   start; attempts counts those started. Both are stored, so the back-off
///   goes on where it was after a restart.
inline constexpr const char *OutboxStatements[] = {
    "CREATE TABLE outbox ("
    " id INTEGER PRIMARY KEY,"
    " received_utc TEXT NOT NULL,"
    " beacon TEXT NOT NULL,"
    " call_sign TEXT NOT NULL,"
    " latitude REAL NOT NULL,"
    " longitude REAL NOT NULL,"
    " state TEXT NOT NULL DEFAULT 'waiting' CHECK (state IN ('waiting', 'sent', 'rejected')),"
    " attempts INTEGER NOT NULL DEFAULT 0,"
    " due_ms INTEGER NOT NULL,"
    " last_reply TEXT NOT NULL DEFAULT '',"
    " done_ms INTEGER)",
    "CREATE UNIQUE INDEX outbox_once ON outbox (received_utc, beacon, call_sign)",
    "CREATE INDEX outbox_due ON outbox (state, due_ms)",
};

inline constexpr MigrationStep OutboxStep{OutboxStatements};

/// The history's chain with the outbox step: HistorySchema() itself when
/// it already holds the step, else that chain and the step at its end.
std::span<const MigrationStep> ShareSchema();
