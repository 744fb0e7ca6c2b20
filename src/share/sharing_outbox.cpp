#include "share/sharing_outbox.h"

#include "decoder/frame_layout.h"
#include "history/sqlite_failure.h"
#include "share/share_rule.h"
#include "share/sids_form.h"

#include <QSqlQuery>
#include <QVariant>

#include <array>

namespace {

/// The stored name of each state, in enum order; the outbox table's CHECK
/// lists the same names, and they are part of the file: never rename one.
constexpr std::array<const char *, 3> StateNames{"waiting", "sent", "rejected"};

QString StateName(OutboxState state)
{
    return QString::fromLatin1(StateNames[std::size_t(state)]);
}

OutboxState StateOfName(const QString &name)
{
    for (std::size_t i = 0; i < StateNames.size(); ++i) {
        if (name == QLatin1StringView(StateNames[i]))
            return OutboxState(i);
    }
    return OutboxState::Waiting;
}

/// The columns of an OutboxEntry, in the order EntryAt reads them.
const QString EntryColumns = QStringLiteral(
    "id, received_utc, beacon, call_sign, latitude, longitude, state, attempts, due_ms, last_reply");

OutboxEntry EntryAt(const QSqlQuery &query)
{
    OutboxEntry entry;
    entry.Id = query.value(0).toLongLong();
    entry.Frame.ReceivedUtc = QDateTime::fromString(query.value(1).toString(), Qt::ISODateWithMs);
    entry.Frame.Beacon = query.value(2).toString();
    entry.Frame.CallSign = query.value(3).toString();
    entry.Frame.Position = {query.value(4).toDouble(), query.value(5).toDouble()};
    entry.State = StateOfName(query.value(6).toString());
    entry.Attempts = query.value(7).toInt();
    entry.DueMs = query.value(8).toLongLong();
    entry.LastReply = query.value(9).toString();
    return entry;
}

/// A number bound as itself, or NULL when empty.
QVariant OptionalValue(std::optional<qint64> value)
{
    return value ? QVariant(*value) : QVariant(QMetaType::fromType<qint64>());
}

const QString Reading = QStringLiteral("Could not read the outbox");
const QString Writing = QStringLiteral("Could not update the outbox");

} // namespace

QString ShareStatusText(const OutboxCounts &counts)
{
    QString text = counts.Waiting == 0
        ? QStringLiteral("shared")
        : QStringLiteral("%1 frame%2 waiting").arg(counts.Waiting).arg(counts.Waiting == 1 ? "" : "s");
    if (counts.Rejected > 0)
        text += QStringLiteral(", %1 frame%2 rejected").arg(counts.Rejected).arg(counts.Rejected == 1 ? "" : "s");
    return text;
}

SharingOutbox::SharingOutbox(HistoryStore &store)
    : m_store(store)
{
}

InsertResult SharingOutbox::add(const OutboxFrame &frame, qint64 nowMs)
{
    const QString beacon = frame.Beacon.trimmed().toUpper();
    if (!frame.ReceivedUtc.isValid() || !IsCompleteBeacon(beacon) || frame.CallSign.isEmpty()) {
        return {{HistoryFailure::Other,
                 QStringLiteral("Could not queue the frame for sharing: it needs a time of reception, a call sign "
                                "and a beacon of %1 hex digits.")
                     .arg(FrameLength)},
                false};
    }
    QSqlQuery query(m_store.database());
    query.prepare(QStringLiteral("INSERT INTO outbox (received_utc, beacon, call_sign, latitude, longitude, due_ms)"
                                 " VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING"));
    query.addBindValue(SidsTimestamp(frame.ReceivedUtc));
    query.addBindValue(beacon);
    query.addBindValue(frame.CallSign);
    query.addBindValue(frame.Position.Latitude);
    query.addBindValue(frame.Position.Longitude);
    query.addBindValue(nowMs);
    if (!query.exec())
        return {FailureOf(query.lastError(), QStringLiteral("Could not queue the frame for sharing")), false};
    return {{}, query.numRowsAffected() == 1};
}

HistoryAnswer<std::optional<OutboxEntry>> SharingOutbox::nextDue(qint64 nowMs)
{
    QSqlQuery query(m_store.database());
    query.prepare(QStringLiteral("SELECT %1 FROM outbox WHERE state = ? AND due_ms <= ? ORDER BY due_ms, id LIMIT 1")
                      .arg(EntryColumns));
    query.addBindValue(StateName(OutboxState::Waiting));
    query.addBindValue(nowMs);
    if (!query.exec())
        return {FailureOf(query.lastError(), Reading), {}};
    if (!query.next())
        return {{}, std::nullopt};
    return {{}, EntryAt(query)};
}

HistoryAnswer<std::optional<OutboxEntry>> SharingOutbox::nextWaiting(qint64 afterId)
{
    QSqlQuery query(m_store.database());
    query.prepare(
        QStringLiteral("SELECT %1 FROM outbox WHERE state = ? AND id > ? ORDER BY id LIMIT 1").arg(EntryColumns));
    query.addBindValue(StateName(OutboxState::Waiting));
    query.addBindValue(afterId);
    if (!query.exec())
        return {FailureOf(query.lastError(), Reading), {}};
    if (!query.next())
        return {{}, std::nullopt};
    return {{}, EntryAt(query)};
}

HistoryAnswer<std::optional<qint64>> SharingOutbox::nextDueTime()
{
    QSqlQuery query(m_store.database());
    query.prepare(QStringLiteral("SELECT min(due_ms) FROM outbox WHERE state = ?"));
    query.addBindValue(StateName(OutboxState::Waiting));
    if (!query.exec() || !query.next())
        return {FailureOf(query.lastError(), Reading), {}};
    if (query.value(0).isNull())
        return {{}, std::nullopt};
    return {{}, query.value(0).toLongLong()};
}

HistoryAnswer<bool> SharingOutbox::claim(const OutboxEntry &entry, qint64 leaseUntilMs)
{
    // The old due time makes this a compare-and-set: of two programs that
    // read the same row, only the first changes it.
    QSqlQuery query(m_store.database());
    query.prepare(QStringLiteral("UPDATE outbox SET due_ms = ?, attempts = attempts + 1"
                                 " WHERE id = ? AND state = ? AND due_ms = ?"));
    query.addBindValue(leaseUntilMs);
    query.addBindValue(entry.Id);
    query.addBindValue(StateName(OutboxState::Waiting));
    query.addBindValue(entry.DueMs);
    if (!query.exec())
        return {FailureOf(query.lastError(), Writing), false};
    return {{}, query.numRowsAffected() == 1};
}

HistoryResult SharingOutbox::markSent(qint64 id, qint64 nowMs)
{
    return finish(id, OutboxState::Sent, QString(), std::nullopt, nowMs);
}

HistoryResult SharingOutbox::markRejected(qint64 id, const QString &reply, qint64 nowMs)
{
    return finish(id, OutboxState::Rejected, reply, std::nullopt, nowMs);
}

HistoryResult SharingOutbox::markFailed(qint64 id, const QString &reply, qint64 retryAtMs)
{
    return finish(id, OutboxState::Waiting, reply, retryAtMs, std::nullopt);
}

HistoryResult SharingOutbox::finish(qint64 id, OutboxState state, const QString &reply,
                                    std::optional<qint64> dueMs, std::optional<qint64> doneMs)
{
    // Only a waiting row changes: a frame once sent stays sent whatever
    // answer comes late.
    QSqlQuery query(m_store.database());
    query.prepare(QStringLiteral("UPDATE outbox SET state = ?, last_reply = ?, due_ms = coalesce(?, due_ms),"
                                 " done_ms = ? WHERE id = ? AND state = ?"));
    query.addBindValue(StateName(state));
    query.addBindValue(reply.isNull() ? QStringLiteral("") : reply);
    query.addBindValue(OptionalValue(dueMs));
    query.addBindValue(OptionalValue(doneMs));
    query.addBindValue(id);
    query.addBindValue(StateName(OutboxState::Waiting));
    if (!query.exec())
        return FailureOf(query.lastError(), Writing);
    return {};
}

HistoryAnswer<OutboxCounts> SharingOutbox::counts()
{
    QSqlQuery query(m_store.database());
    if (!query.exec(QStringLiteral("SELECT state, count(*) FROM outbox GROUP BY state")))
        return {FailureOf(query.lastError(), Reading), {}};
    OutboxCounts counts;
    // In OutboxState order.
    qint64 *const countOf[] = {&counts.Waiting, &counts.Sent, &counts.Rejected};
    while (query.next())
        *countOf[std::size_t(StateOfName(query.value(0).toString()))] = query.value(1).toLongLong();
    return {{}, counts};
}

HistoryAnswer<QList<OutboxEntry>> SharingOutbox::entries()
{
    QSqlQuery query(m_store.database());
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT %1 FROM outbox ORDER BY received_utc, id").arg(EntryColumns)))
        return {FailureOf(query.lastError(), Reading), {}};
    QList<OutboxEntry> entries;
    while (query.next())
        entries << EntryAt(query);
    return {{}, entries};
}
