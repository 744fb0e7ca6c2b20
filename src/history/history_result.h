#pragma once

#include <QString>

/// Why a history operation did not do its work.
enum class HistoryFailure {
    None,
    Locked,      ///< another program held the file longer than the busy timeout
    DiskFull,    ///< the disk or the file system quota is full
    ReadOnly,    ///< the file or its folder cannot be written
    Damaged,     ///< the file is not a database or fails its check (and could not be set aside)
    NewerSchema, ///< the file was written by a newer version of this program
    NotOurs,     ///< the file is another program's database, left as it is
    NeedsMigration, ///< read only: the file is of an older version, which only a writer brings up to date
    Other,       ///< anything else; the message says what
};

/// The outcome of one history operation. Failures are values: nothing in
/// the history library throws. Message is one plain line for the user; it
/// may be non-empty on success too, when the user should hear about
/// something that was repaired (a damaged file set aside).
struct HistoryResult
{
    HistoryFailure Failure = HistoryFailure::None;
    QString Message;

    bool Ok() const { return Failure == HistoryFailure::None; }
};

/// A result with the value it produced; Value is default-constructed when
/// the operation failed.
template<typename T>
struct HistoryAnswer
{
    HistoryResult Status;
    T Value{};
};
