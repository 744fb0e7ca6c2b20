#pragma once

#include "history/history_result.h"
#include "history/history_store.h"
#include "share/station_position.h"

#include <QDateTime>
#include <QString>

#include <optional>

/// One frame to post, as the station received it.
struct OutboxFrame
{
    QDateTime ReceivedUtc;
    /// A complete beacon; kept in upper case.
    QString Beacon;
    QString CallSign;
    StationPosition Position;
};

enum class OutboxState {
    Waiting,
    Sent,
    Rejected,
};

/// One row of the outbox as read back.
struct OutboxEntry
{
    qint64 Id = 0;
    OutboxFrame Frame;
    OutboxState State = OutboxState::Waiting;
    /// Attempts started so far.
    int Attempts = 0;
    /// When the next attempt may start, milliseconds since 1970 UTC.
    qint64 DueMs = 0;
    /// The server's reply to the last failed or refused attempt.
    QString LastReply;
};

struct OutboxCounts
{
    qint64 Waiting = 0;
    qint64 Rejected = 0;
    qint64 Sent = 0;
};

/// "shared", or "3 frames waiting", with "1 frame rejected" after either when
/// the server refused any: the status line of a window.
QString ShareStatusText(const OutboxCounts &counts);

/// The outbox table of a history store (version 2 of the history's schema
/// chain, history_schema.cpp). Every change is one statement,
/// so two programs sharing the file never see half of one; an attempt is
/// claimed before it starts, so they never post one frame at once.
class SharingOutbox
{
public:
    explicit SharingOutbox(HistoryStore &store);

    /// Queues a frame, due at nowMs, unless it is already in the outbox
    /// (Added false). A beacon that is not FrameLength hex digits is refused.
    InsertResult add(const OutboxFrame &frame, qint64 nowMs);

    /// The oldest waiting frame due at nowMs; empty when none is.
    HistoryAnswer<std::optional<OutboxEntry>> nextDue(qint64 nowMs);
    /// The first waiting frame after the one of id afterId, in the order
    /// they were queued, whenever it is due: for a user who asks to send
    /// now, past the back-off. Empty when none is left.
    HistoryAnswer<std::optional<OutboxEntry>> nextWaiting(qint64 afterId);
    /// When the first waiting frame is due; empty when nothing waits.
    HistoryAnswer<std::optional<qint64>> nextDueTime();

    /// Takes entry (as nextDue read it) for one attempt: counts the attempt
    /// and holds the frame back until leaseUntilMs, so that nobody else
    /// starts one meanwhile. False when another program took it first.
    HistoryAnswer<bool> claim(const OutboxEntry &entry, qint64 leaseUntilMs);
    /// The server took the frame: it is never sent again.
    HistoryResult markSent(qint64 id, qint64 nowMs);
    /// The server refused the frame (HTTP 400): kept with the reply, never
    /// retried.
    HistoryResult markRejected(qint64 id, const QString &reply, qint64 nowMs);
    /// The attempt failed: kept with the reply, due again at retryAtMs.
    HistoryResult markFailed(qint64 id, const QString &reply, qint64 retryAtMs);

    HistoryAnswer<OutboxCounts> counts();
    /// Every row, oldest frame first (for a window's list, and tests).
    HistoryAnswer<QList<OutboxEntry>> entries();

private:
    HistoryResult finish(qint64 id, OutboxState state, const QString &reply, std::optional<qint64> dueMs,
                         std::optional<qint64> doneMs);

    HistoryStore &m_store;
};
