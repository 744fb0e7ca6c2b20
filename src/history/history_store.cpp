#include "history/history_store.h"

#include "history/file_identity.h"
#include "history/history_schema.h"
#include "history/reception_time.h"
#include "history/sqlite_failure.h"
#include "decoder/positions_text.h"
#include "records/regular_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QStringList>
#include <QVariant>

#include <QDeadlineTimer>
#include <QSqlError>
#include <QThread>
#include <QUrl>

#include <atomic>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace {

const QString Driver = QStringLiteral("QSQLITE");

/// Columns of a HistoryRow, in the order RowAt reads them.
const QString &RowColumns()
{
    static const QString columns = [] {
        QStringList names{QStringLiteral("id"),     QStringLiteral("received_utc"),
                          QStringLiteral("beacon"), QStringLiteral("call_sign"),
                          QStringLiteral("source"), QStringLiteral("doubtful_positions"),
                          QStringLiteral("report_file")};
        for (const char *column : ValueColumns)
            names << QString::fromLatin1(column);
        names << QStringLiteral("frequency_hz");
        return names.join(QStringLiteral(", "));
    }();
    return columns;
}
constexpr int FirstValueColumn = 7;
constexpr int FrequencyColumn = FirstValueColumn + ValueFieldCount;

QString InsertStatement()
{
    QString columns = QStringLiteral("received_utc, beacon, call_sign, source, doubtful_positions, report_file");
    QString places = QStringLiteral("?, ?, ?, ?, ?, ?");
    for (const char *column : ValueColumns) {
        columns += QStringLiteral(", ") + QString::fromLatin1(column);
        places += QStringLiteral(", ?");
    }
    columns += QStringLiteral(", frequency_hz");
    places += QStringLiteral(", ?");
    // Only the frames_once rule makes a row "already present"; a broken
    // NOT NULL or CHECK rule still fails loudly.
    return QStringLiteral("INSERT INTO frames (%1) VALUES (%2) ON CONFLICT DO NOTHING").arg(columns, places);
}

/// A text bound as a text: a null QString would be bound as NULL.
QString NotNull(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

QList<int> PositionsOfText(QStringView text)
{
    QList<int> positions;
    for (const QStringView piece : text.split(u',', Qt::SkipEmptyParts))
        positions << piece.toInt();
    return positions;
}

/// The WHERE conditions of a range (with a leading " AND "), and its
/// values in order.
struct RangeClause
{
    QString Conditions;
    QStringList Values;
};

RangeClause ClauseOf(const TimeRange &range)
{
    RangeClause clause;
    // A frame of unknown time is in no range: its empty text would pass
    // every "before" test.
    if (range.From.isValid() || range.To.isValid())
        clause.Conditions += QStringLiteral(" AND received_utc <> ''");
    if (range.From.isValid()) {
        clause.Conditions += QStringLiteral(" AND received_utc >= ?");
        clause.Values << ReceptionText(range.From);
    }
    if (range.To.isValid()) {
        clause.Conditions += QStringLiteral(" AND received_utc < ?");
        clause.Values << ReceptionText(range.To);
    }
    return clause;
}

void BindAll(QSqlQuery &query, const QStringList &values)
{
    for (const QString &value : values)
        query.addBindValue(value);
}

HistoryRow RowAt(const QSqlQuery &query)
{
    HistoryRow row;
    row.Id = query.value(0).toLongLong();
    row.Frame.ReceivedUtc = ReceptionOfText(query.value(1).toString());
    row.Frame.Beacon = query.value(2).toString();
    row.Frame.CallSign = query.value(3).toString();
    row.Frame.Source = FrameSourceOfName(query.value(4).toString()).value_or(FrameSource::Saved);
    row.Frame.DoubtfulPositions = PositionsOfText(query.value(5).toString());
    row.Frame.ReportFile = query.value(6).toString();
    for (int i = 0; i < ValueFieldCount; ++i) {
        const QVariant value = query.value(FirstValueColumn + i);
        if (!value.isNull())
            row.Values[std::size_t(i)] = value.toDouble();
    }
    if (const QVariant frequency = query.value(FrequencyColumn); !frequency.isNull())
        row.Frame.FrequencyHz = frequency.toLongLong();
    return row;
}

QString SetAsideName(const QString &path)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QString base = path + QStringLiteral(".damaged-") + stamp;
    QString name = base;
    for (int n = 2; QFileInfo::exists(name) || QFileInfo::exists(name + QStringLiteral("-wal")); ++n)
        name = base + u'-' + QString::number(n);
    return name;
}

/// The journal files SQLite keeps beside a database in WAL mode.
constexpr const char *CompanionSuffixes[] = {"-wal", "-shm"};

const QString &Opening()
{
    static const QString text = QStringLiteral("Could not open the history");
    return text;
}

/// The failure SQLite reports for a file held too long by another program,
/// in the same words.
HistoryResult LockedTooLong()
{
    constexpr int SqliteBusy = 5;
    return FailureOf(QSqlError(QString(), QString(), QSqlError::ConnectionError, QString::number(SqliteBusy)),
                     Opening());
}

/// An exclusive lock on a folder, taken by the programs that open a history
/// file in it, for as long as one opens the file (and may set it aside):
/// no program opens, makes or renames the file meanwhile. The folder, not a
/// file beside the history, because it always exists and needs no writing.
/// Where the file system has no such locks, opening goes on without.
class FolderLock
{
public:
    FolderLock() = default;
    ~FolderLock()
    {
#ifdef Q_OS_UNIX
        if (m_fd >= 0)
            ::close(m_fd); // drops the lock
#endif
    }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    /// False when another program held the lock past timeoutMs.
    bool take(const QString &folder, int timeoutMs)
    {
#ifdef Q_OS_UNIX
        m_fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd < 0)
            return true;
        const QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
                return true;
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK)
                return true;
            if (deadline.hasExpired())
                return false;
            QThread::msleep(5);
        }
#else
        Q_UNUSED(folder);
        Q_UNUSED(timeoutMs);
        return true;
#endif
    }

private:
    int m_fd = -1;
};

} // namespace

HistoryStore::HistoryStore() = default;

HistoryStore::~HistoryStore()
{
    close();
}

QString HistoryStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/tarnel-1/history.sqlite");
}

HistoryResult HistoryStore::open(const QString &path, int busyTimeoutMs)
{
    return openAs(path, busyTimeoutMs, HistorySchema(), Access::ReadWrite);
}

HistoryResult HistoryStore::open(const QString &path, int busyTimeoutMs, std::span<const MigrationStep> schema)
{
    return openAs(path, busyTimeoutMs, schema, Access::ReadWrite);
}

HistoryResult HistoryStore::openReadOnly(const QString &path, int busyTimeoutMs)
{
    return openAs(path, busyTimeoutMs, HistorySchema(), Access::ReadOnly);
}

HistoryResult HistoryStore::openAs(const QString &path, int busyTimeoutMs, std::span<const MigrationStep> schema,
                                   Access access)
{
    close();
    m_path = path.isEmpty() ? defaultPath() : path;
    m_setAsidePath.clear();
    m_readOnly = access == Access::ReadOnly;
    const QString shown = QDir::toNativeSeparators(m_path);

    const QString folder = QFileInfo(m_path).absolutePath();
    if (access == Access::ReadOnly) {
        if (NothingAt(m_path))
            return {HistoryFailure::Other, QStringLiteral("%1: the file \"%2\" does not exist.").arg(Opening(), shown)};
    } else if (!QDir().mkpath(folder)) {
        return {HistoryFailure::ReadOnly, QStringLiteral("%1: the folder \"%2\" cannot be created.")
                                              .arg(Opening(), QDir::toNativeSeparators(folder))};
    }

    FolderLock lock;
    if (!lock.take(folder, busyTimeoutMs))
        return LockedTooLong();

    // The file found is held open while SQLite opens it by name: it is what
    // a damaged file is recognised by before it is renamed, and it cannot
    // be replaced by another file of the same inode meanwhile. Anything but
    // a regular file is refused before SQLite opens it: a FIFO would block
    // it, and beside a device it would make its journal.
    if (!NothingAt(m_path)) {
        if (const QString refused = OpenRegularFile(m_found, m_path); !refused.isEmpty())
            return {HistoryFailure::Other, QStringLiteral("%1 \"%2\": %3.").arg(Opening(), shown, refused)};
    }

    if (HistoryResult opened = openConnection(busyTimeoutMs, access); !opened.Ok())
        return opened;
    HistoryResult prepared = prepare(schema, access);
    if (prepared.Failure == HistoryFailure::Damaged && access == Access::ReadWrite) {
        // Only the file found damaged goes aside, never one that took its
        // place (made by a program that does not take the folder's lock).
        const std::optional<FileIdentity> damaged = IdentityOf(m_found);
        if (!damaged || IdentityAt(m_path) != damaged) {
            removeConnection();
            return {HistoryFailure::Damaged,
                    QStringLiteral("%1 Another file took its place meanwhile, so nothing was renamed; try again.")
                        .arg(prepared.Message)};
        }
        if (HistoryResult setAsideResult = setAside(prepared, busyTimeoutMs); !setAsideResult.Ok())
            return setAsideResult;
        prepared = prepare(schema, access);
        if (prepared.Ok()) {
            prepared.Message = QStringLiteral("The history file \"%1\" was damaged: it was set aside as \"%2\" and a "
                                              "new history started.")
                                   .arg(shown, QDir::toNativeSeparators(m_setAsidePath));
        }
    }
    if (!prepared.Ok())
        removeConnection();
    return prepared;
}

HistoryResult HistoryStore::openConnection(int busyTimeoutMs, Access access)
{
    // The program and its history module each hold a copy of this library,
    // with a counter of their own, but share Qt's list of connections: the
    // store's address keeps the names of the two copies apart.
    static std::atomic<int> nextConnection{0};
    m_connectionName = QStringLiteral("tarnel-history-%1-%2")
                           .arg(quintptr(this), 0, 16)
                           .arg(nextConnection++);
    QSqlDatabase db = QSqlDatabase::addDatabase(Driver, m_connectionName);
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs);
    if (access == Access::ReadWrite) {
        db.setDatabaseName(m_path);
    } else if (QFileInfo(m_path).isWritable()) {
        // Never made when missing ("rw", not "rwc"), and nothing is written
        // through it; but a connection that could write removes the WAL
        // journal SQLite makes for reading when it closes, where a read-only
        // one would leave it behind.
        db.setDatabaseName(QUrl::fromLocalFile(QFileInfo(m_path).absoluteFilePath()).toString(QUrl::FullyEncoded)
                           + QStringLiteral("?mode=rw"));
        options += QStringLiteral(";QSQLITE_OPEN_URI");
    } else {
        db.setDatabaseName(m_path);
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    }
    db.setConnectOptions(options);
    if (!db.open()) {
        const HistoryResult failure = FailureOf(db.lastError(), Opening());
        db = QSqlDatabase();
        removeConnection();
        return failure;
    }
    return {};
}

HistoryResult HistoryStore::prepare(std::span<const MigrationStep> schema, Access access)
{
    const QString &doing = Opening();
    QSqlDatabase db = database();
    QSqlQuery query(db);

    // SQLite reads the file only now: "not a database" shows up here.
    if (!query.exec(QStringLiteral("PRAGMA quick_check")))
        return FailureOf(query.lastError(), doing);
    QStringList problems;
    while (query.next()) {
        if (const QString line = query.value(0).toString(); line != QStringLiteral("ok"))
            problems << line;
    }
    query.finish();
    if (!problems.isEmpty())
        return {HistoryFailure::Damaged, QStringLiteral("%1: the history file is damaged (%2).").arg(doing, problems.first())};

    // Before anything is written: another program's file stays as it is.
    if (HistoryResult owner = CheckSchemaOwner(db, schema, access == Access::ReadOnly); !owner.Ok())
        return owner;

    if (access == Access::ReadWrite) {
        if (!query.exec(QStringLiteral("PRAGMA journal_mode = WAL")) || !query.next())
            return FailureOf(query.lastError(), doing);
        if (query.value(0).toString().compare(QStringLiteral("wal"), Qt::CaseInsensitive) != 0) {
            return {HistoryFailure::Other,
                    QStringLiteral("%1: the file system does not allow a shared history file.").arg(doing)};
        }
        query.finish();
        // In WAL mode NORMAL loses at most the last commits on a power cut,
        // never the file; a sync per saved frame would cost more than the save.
        if (!query.exec(QStringLiteral("PRAGMA synchronous = NORMAL")))
            return FailureOf(query.lastError(), doing);

        if (HistoryResult migrated = MigrateSchema(db, schema); !migrated.Ok())
            return migrated;
    }

    m_insert = std::make_unique<QSqlQuery>(db);
    if (!m_insert->prepare(InsertStatement()))
        return FailureOf(m_insert->lastError(), doing);
    return {};
}

HistoryResult HistoryStore::setAside(const HistoryResult &damage, int busyTimeoutMs)
{
    // The files are renamed while the connection still holds them: closing
    // it first would let SQLite delete the journal it could not use, and the
    // damaged file goes aside whole. A close after the rename finds no
    // journal of that name to delete.
    const QString aside = SetAsideName(m_path);
    if (!QFile::rename(m_path, aside)) {
        removeConnection();
        return {HistoryFailure::Damaged,
                QStringLiteral("%1 It could not be renamed aside to \"%2\", so the history was not opened.")
                    .arg(damage.Message, QDir::toNativeSeparators(aside))};
    }
    m_setAsidePath = aside;
    // A journal left beside a new file would be read as that file's: the
    // companions go with the damaged file.
    for (const char *suffix : CompanionSuffixes) {
        const QString companion = m_path + QLatin1StringView(suffix);
        if (QFileInfo::exists(companion) && !QFile::rename(companion, aside + QLatin1StringView(suffix))) {
            removeConnection();
            return {HistoryFailure::Damaged,
                    QStringLiteral("%1 Its journal \"%2\" could not be renamed aside, so the history was not opened.")
                        .arg(damage.Message, QDir::toNativeSeparators(companion))};
        }
    }
    removeConnection();
    return openConnection(busyTimeoutMs, Access::ReadWrite);
}

void HistoryStore::close()
{
    removeConnection();
}

void HistoryStore::removeConnection()
{
    if (!m_connectionName.isEmpty()) {
        m_insert.reset();
        {
            QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connectionName);
        m_connectionName.clear();
    }
    // Only once SQLite has let go of the file and its locks.
    m_found.close();
}

bool HistoryStore::isOpen() const
{
    return !m_connectionName.isEmpty() && m_insert;
}

QSqlDatabase HistoryStore::database() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

HistoryResult HistoryStore::notOpen() const
{
    return {HistoryFailure::Other, QStringLiteral("The history is not open.")};
}

HistoryResult HistoryStore::notWritable() const
{
    return {HistoryFailure::ReadOnly, QStringLiteral("The history was opened for reading only.")};
}

InsertResult HistoryStore::insert(const HistoryFrame &frame)
{
    const QString doing = QStringLiteral("Could not add the frame to the history");
    if (!isOpen())
        return {notOpen()};
    if (m_readOnly)
        return {notWritable()};
    const QDate day = frame.ReceivedUtc.toUTC().date();
    if (frame.ReceivedUtc.isValid() && (day.year() < 1 || day.year() > 9999))
        return {{HistoryFailure::Other, doing + QStringLiteral(": it has no valid time of reception.")}};
    if (frame.Beacon.isEmpty())
        return {{HistoryFailure::Other, doing + QStringLiteral(": it has no beacon text.")}};

    const FrameValues values = ValuesOfBeacon(frame.Beacon);
    QSqlQuery &query = *m_insert;
    query.addBindValue(ReceptionText(frame.ReceivedUtc));
    query.addBindValue(frame.Beacon.toUpper());
    query.addBindValue(NotNull(frame.CallSign));
    query.addBindValue(QString::fromLatin1(FrameSourceName(frame.Source)));
    query.addBindValue(NotNull(PositionsText(frame.DoubtfulPositions, u",")));
    query.addBindValue(NotNull(frame.ReportFile));
    for (const std::optional<double> &value : values)
        query.addBindValue(value ? QVariant(*value) : QVariant(QMetaType::fromType<double>()));
    query.addBindValue(frame.FrequencyHz ? QVariant(*frame.FrequencyHz) : QVariant(QMetaType::fromType<qint64>()));
    if (!query.exec())
        return {FailureOf(query.lastError(), doing)};
    const bool added = query.numRowsAffected() == 1;
    query.finish();
    return {{}, added};
}

HistoryResult HistoryStore::beginWrite()
{
    if (!isOpen())
        return notOpen();
    if (m_readOnly)
        return notWritable();
    QSqlQuery query(database());
    // IMMEDIATE takes the write lock now, waiting up to the busy timeout; a
    // plain BEGIN would fail at the first insert without waiting when
    // another program is writing.
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return FailureOf(query.lastError(), QStringLiteral("Could not write to the history"));
    return {};
}

HistoryResult HistoryStore::commitWrite()
{
    if (!isOpen())
        return notOpen();
    QSqlQuery query(database());
    if (!query.exec(QStringLiteral("COMMIT"))) {
        const HistoryResult failure = FailureOf(query.lastError(), QStringLiteral("Could not write to the history"));
        rollBackWrite();
        return failure;
    }
    return {};
}

void HistoryStore::rollBackWrite()
{
    if (isOpen())
        QSqlQuery(database()).exec(QStringLiteral("ROLLBACK"));
}

HistoryAnswer<qint64> HistoryStore::count(const TimeRange &range)
{
    if (!isOpen())
        return {notOpen()};
    const RangeClause clause = ClauseOf(range);
    QSqlQuery query(database());
    query.prepare(QStringLiteral("SELECT count(*) FROM frames WHERE 1") + clause.Conditions);
    BindAll(query, clause.Values);
    if (!query.exec() || !query.next())
        return {FailureOf(query.lastError(), QStringLiteral("Could not read the history"))};
    return {{}, query.value(0).toLongLong()};
}

HistoryAnswer<QList<HistoryRow>> HistoryStore::page(const TimeRange &range, const std::optional<PageKey> &after,
                                                    int limit)
{
    if (!isOpen())
        return {notOpen()};
    RangeClause clause = ClauseOf(range);
    if (after) {
        const QString time = ReceptionText(after->ReceivedUtc);
        clause.Conditions += QStringLiteral(" AND (received_utc < ? OR (received_utc = ? AND id < ?))");
        clause.Values << time << time << QString::number(after->Id);
    }
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1 FROM frames WHERE 1%2 ORDER BY received_utc DESC, id DESC LIMIT ?")
                      .arg(RowColumns(), clause.Conditions));
    BindAll(query, clause.Values);
    query.addBindValue(limit);
    if (!query.exec())
        return {FailureOf(query.lastError(), QStringLiteral("Could not read the history"))};
    QList<HistoryRow> rows;
    while (query.next())
        rows << RowAt(query);
    return {{}, rows};
}

HistoryAnswer<QList<QPointF>> HistoryStore::series(int valueField, const TimeRange &range)
{
    if (!isOpen())
        return {notOpen()};
    if (valueField < 0 || valueField >= ValueFieldCount)
        return {{HistoryFailure::Other, QStringLiteral("There is no value field %1.").arg(valueField)}};
    const QString column = QString::fromLatin1(ValueColumns[std::size_t(valueField)]);
    const RangeClause clause = ClauseOf(range);
    QSqlQuery query(database());
    query.setForwardOnly(true);
    // strftime works out the seconds in SQLite's C code, far cheaper than a
    // QDateTime per point.
    query.prepare(QStringLiteral("SELECT CAST(strftime('%s', received_utc) AS INTEGER) * 1000, %1 FROM frames "
                                 "WHERE %1 IS NOT NULL AND received_utc <> ''%2 ORDER BY received_utc, id")
                      .arg(column, clause.Conditions));
    BindAll(query, clause.Values);
    if (!query.exec())
        return {FailureOf(query.lastError(), QStringLiteral("Could not read the history"))};
    QList<QPointF> points;
    while (query.next())
        points.append(QPointF(query.value(0).toDouble(), query.value(1).toDouble()));
    return {{}, points};
}

HistoryResult HistoryStore::forEachRow(const TimeRange &range, const std::function<bool(const HistoryRow &)> &visit)
{
    if (!isOpen())
        return notOpen();
    const RangeClause clause = ClauseOf(range);
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1 FROM frames WHERE 1%2 ORDER BY received_utc, id")
                      .arg(RowColumns(), clause.Conditions));
    BindAll(query, clause.Values);
    if (!query.exec())
        return FailureOf(query.lastError(), QStringLiteral("Could not read the history"));
    while (query.next()) {
        if (!visit(RowAt(query)))
            break;
    }
    if (query.lastError().isValid())
        return FailureOf(query.lastError(), QStringLiteral("Could not read the history"));
    return {};
}
