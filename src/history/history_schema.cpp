#include "history/history_schema.h"

#include "history/frame_values.h"

#include <string_view>

namespace {

// Version 1: one row per frame. The fourteen value columns follow
// ValueColumns; power level and heater hold their digit. A frame counts as
// already present when time to the minute, beacon and call sign agree: a
// report keeps only the minute, so a frame saved at 21:38:41 and its report
// imported later (21:38) are the same frame.
constexpr const char *Version1[] = {
    "CREATE TABLE frames ("
    " id INTEGER PRIMARY KEY,"
    " received_utc TEXT NOT NULL,"
    " beacon TEXT NOT NULL,"
    " call_sign TEXT NOT NULL,"
    " source TEXT NOT NULL CHECK (source IN ('saved', 'heard', 'imported')),"
    " doubtful_positions TEXT NOT NULL DEFAULT '',"
    " report_file TEXT NOT NULL DEFAULT '',"
    " solar_cell_voltage REAL,"
    " panel_plus_z_current REAL,"
    " panel_plus_y_current REAL,"
    " panel_minus_x_current REAL,"
    " panel_minus_y_current REAL,"
    " panel_minus_z_current REAL,"
    " eps_reset_counter INTEGER,"
    " power_level INTEGER,"
    " heater_active INTEGER,"
    " power_safe_counter INTEGER,"
    " emergency_mode_counter INTEGER,"
    " battery_voltage REAL,"
    " battery_current REAL,"
    " battery_temperature INTEGER)",
    "CREATE UNIQUE INDEX frames_once ON frames (substr(received_utc, 1, 16), beacon, call_sign)",
    "CREATE INDEX frames_by_time ON frames (received_utc)",
};

// Version 2: the sharing outbox, frames waiting to be posted to the
// telemetry server, kept in this file so they survive a server that is
// down, no network and a restart.
// - received_utc is the post's timestamp text; a frame counts as already
//   queued when time, beacon and call sign agree, so saving one frame twice
//   posts it once.
// - The call sign and position are the station's when the frame came in:
//   changing the settings later does not move frames already received.
// - A row is 'waiting' until the server takes it ('sent', kept so it is
//   never queued again) or refuses it ('rejected', kept with the reply for
//   the user, never retried).
// - due_ms (milliseconds since 1970 UTC) is when the next attempt may
//   start; attempts counts those started. Both are stored, so the back-off
//   goes on where it was after a restart.
constexpr const char *Version2[] = {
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

// Version 3: the radio frequency a frame was heard on, in Hz, where the
// recording's name carried it (NULL otherwise). A frame heard in a recording
// whose start was not known has the empty text as its received_utc ("time
// unknown"): it sorts before every time, and older programs, which know up to
// version 2, refuse the file instead of reading it as a time.
constexpr const char *Version3[] = {
    "ALTER TABLE frames ADD COLUMN frequency_hz INTEGER",
};

// Every program opens the file with this one chain: a step known to one
// program and not to another would make the other refuse the file as newer.
constexpr MigrationStep Chain[] = {
    {Version1},
    {Version2},
    {Version3},
};

/// Whether statement makes the frames table or adds a column to it and
/// names column there as a column (between blanks).
constexpr bool MakesFramesColumn(std::string_view statement, std::string_view column)
{
    if (!statement.starts_with("CREATE TABLE frames (") && !statement.starts_with("ALTER TABLE frames ADD COLUMN "))
        return false;
    for (std::size_t at = statement.find(column); at != std::string_view::npos; at = statement.find(column, at + 1)) {
        const std::size_t end = at + column.size();
        if (statement[at - 1] == ' ' && end < statement.size() && statement[end] == ' ')
            return true;
    }
    return false;
}

/// The value columns the store reads and writes are made by some step of
/// the chain: a value added without its step, or a renamed entry of
/// ValueColumns, would otherwise fail only at run time.
constexpr bool ChainMakesEveryValueColumn()
{
    for (const char *column : ValueColumns) {
        bool found = false;
        for (const MigrationStep &step : Chain) {
            for (const char *statement : step.Statements)
                found |= MakesFramesColumn(statement, column);
        }
        if (!found)
            return false;
    }
    return true;
}
static_assert(ChainMakesEveryValueColumn(), "ValueColumns and the frames table disagree");

} // namespace

std::span<const MigrationStep> HistorySchema()
{
    return Chain;
}
