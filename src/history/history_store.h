#pragma once

#include "history/history_frame.h"
#include "history/history_result.h"
#include "history/schema_migration.h"
#include "history/time_range.h"

#include <QFile>
#include <QList>
#include <QPointF>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <span>

class QSqlQuery;

/// The outcome of storing one frame: Added is false when the frame was
/// already present (same minute, beacon and call sign) or on failure.
struct InsertResult
{
    HistoryResult Status;
    bool Added = false;
};

/// The telemetry history: one SQLite file of frames, beside the report
/// files (which stay the primary record). Several programs may use one
/// file at once: it is kept in WAL mode, and a writer waits for another up
/// to the busy timeout before it reports Locked.
///
/// Each store has its own named database connection, made on open and
/// removed on close, so any number of stores live side by side. Like every
/// Qt SQL connection it belongs to the thread that opened it.
class HistoryStore
{
public:
    static constexpr int DefaultBusyTimeoutMs = 5000;

    HistoryStore();
    ~HistoryStore();
    HistoryStore(const HistoryStore &) = delete;
    HistoryStore &operator=(const HistoryStore &) = delete;

    /// "<user data folder>/tarnel-1/history.sqlite". The folder is the
    /// generic one, not the program's, so the window and tarnel-decode share
    /// one file.
    static QString defaultPath();

    /// Opens the file at path (defaultPath() when empty), creating it and
    /// its folder on first use, and brings its schema up to date. A file
    /// that is not a database or fails its quick check is renamed aside to
    /// "<path>.damaged-<yyyyMMddTHHmmssZ>" (with its -wal and -shm files) and
    /// a new one started; the result is then Ok with a Message saying so.
    /// On failure the store stays closed. Refused, and left as they are:
    /// - anything but a regular file at path (a FIFO, a device, a folder),
    ///   before SQLite touches it or makes a journal beside it;
    /// - another program's database (NotOurs), see CheckSchemaOwner.
    ///
    /// Programs that open one file at once take turns: the opening, and
    /// setting a damaged file aside, happen under an exclusive lock on the
    /// file's folder (waited for up to busyTimeoutMs), and a file is set
    /// aside only while it is still the very file (device and inode) found
    /// damaged. So a program never renames the file another has just made
    /// in place of a damaged one, and no frame stored there is lost.
    HistoryResult open(const QString &path = QString(), int busyTimeoutMs = DefaultBusyTimeoutMs);
    /// The same with another migration chain (tests of the migration path).
    HistoryResult open(const QString &path, int busyTimeoutMs, std::span<const MigrationStep> schema);
    /// Opens the file at path (defaultPath() when empty) for reading only,
    /// as an export does: nothing is created, renamed, migrated or switched
    /// to WAL. A missing file, a damaged one, another program's and one of
    /// an older version (NeedsMigration) are failures; inserts fail.
    HistoryResult openReadOnly(const QString &path = QString(), int busyTimeoutMs = DefaultBusyTimeoutMs);
    void close();
    bool isOpen() const;
    QString path() const { return m_path; }
    /// Where the last open put a damaged file; empty when it did not.
    QString setAsidePath() const { return m_setAsidePath; }
    /// The connection, for tables added by later features and for models.
    QSqlDatabase database() const;

    /// Stores one frame unless it is already present. The frame needs a
    /// beacon; without a time of reception it is kept as "time unknown"
    /// (newest-first lists show it last, ranges and plots leave it out).
    InsertResult insert(const HistoryFrame &frame);

    /// Many inserts as one write: between beginWrite and commitWrite other
    /// programs wait, and nothing is stored unless the commit succeeds.
    HistoryResult beginWrite();
    HistoryResult commitWrite();
    void rollBackWrite();

    /// The number of frames received in range (every frame, those of
    /// unknown time too, for a default range).
    HistoryAnswer<qint64> count(const TimeRange &range = {});
    /// Up to limit frames received in range, newest first, starting after
    /// the row of after (from the start when empty).
    HistoryAnswer<QList<HistoryRow>> page(const TimeRange &range, const std::optional<PageKey> &after,
                                          int limit);
    /// The points (milliseconds since 1970 UTC, value) of one value field
    /// over range, oldest first, leaving out frames that do not tell it.
    HistoryAnswer<QList<QPointF>> series(int valueField, const TimeRange &range = {});
    /// Calls visit for each frame in range, oldest first, one row at a time
    /// (nothing is collected); stops early when visit returns false.
    HistoryResult forEachRow(const TimeRange &range, const std::function<bool(const HistoryRow &)> &visit);

private:
    enum class Access { ReadWrite, ReadOnly };
    HistoryResult openAs(const QString &path, int busyTimeoutMs, std::span<const MigrationStep> schema,
                         Access access);
    HistoryResult openConnection(int busyTimeoutMs, Access access);
    HistoryResult prepare(std::span<const MigrationStep> schema, Access access);
    HistoryResult setAside(const HistoryResult &damage, int busyTimeoutMs);
    void removeConnection();
    HistoryResult notOpen() const;
    HistoryResult notWritable() const;

    QString m_connectionName;
    /// The file found at the path when it was opened, held open as long as
    /// the connection: closing any descriptor of a file drops the process's
    /// POSIX locks on it, SQLite's among them, and another program would
    /// then take this one's WAL journal for unused and delete it.
    QFile m_found;
    QString m_path;
    QString m_setAsidePath;
    bool m_readOnly = false;
    std::unique_ptr<QSqlQuery> m_insert;
};
