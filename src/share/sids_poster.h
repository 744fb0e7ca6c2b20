#pragma once

#include "history/history_frame.h"
#include "history/history_result.h"
#include "history/history_store.h"
#include "share/share_settings.h"
#include "share/sharing_outbox.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

/// What one run of SidsPoster::sendAllDue or sendAllWaiting did. Status is
/// not Ok when the outbox could not be read or written; the run then
/// stopped.
struct SendSummary
{
    int Sent = 0;
    int Rejected = 0;
    int Failed = 0;
    /// Frames still waiting in the outbox when the run ended (of this
    /// program and any other).
    qint64 Waiting = 0;
    /// The cause of the run's last failed post in words ("the server refused
    /// the connection", "HTTP 500 from the server"); empty when none failed.
    QString LastCause;
    /// A post got no answer in time and the run tried no further frame: a
    /// server that does not answer would cost the timeout for each.
    bool StoppedAfterTimeout = false;
    HistoryResult Status;
};

/// How long a frame waits after its attempts-th failed attempt: a minute
/// after the first, doubling each time, at most an hour.
qint64 RetryDelayMs(int attempts);

/// Posts the frames of an outbox to the SiDS server of its settings, one at
/// a time, without ever blocking: each post is a QNetworkAccessManager
/// request with a timeout, TLS verified, with no credentials or cookies.
/// - Any 2xx answer marks a frame sent (the network's database answers
///   201 Created), 400 rejected; anything else (another status, a closed
///   connection, no answer in time) is a failure, told with its cause in
///   words and retried after RetryDelayMs.
/// - A frame is posted again only by that retry: Qt's own resend of a
///   request whose connection closed is turned off, and a post given up
///   for no answer is kept listening until its retry, so that a late 2xx
///   still marks the frame sent instead of leaving it to be posted twice.
/// - At most ReplyReadLimit bytes of a reply are read, and what a server
///   says is shown only through ShownServerText.
/// - After a post that got no answer in time, a run tries no other frame.
///
/// Nothing is sent, and no connection made, unless the settings are
/// Ready(). Like the store under it, a poster belongs to the thread that
/// made it.
class SidsPoster : public QObject
{
    Q_OBJECT

public:
    /// Milliseconds since 1970 UTC. Tests replace it to pass a back-off
    /// without waiting for it.
    using Clock = std::function<qint64()>;

    static constexpr int DefaultTimeoutMs = 30'000;

    SidsPoster(SharingOutbox &outbox, const ShareSettings &settings, QObject *parent = nullptr);
    ~SidsPoster() override;

    /// New settings (from the Settings window): sending stops before the
    /// next frame when sharing is turned off, and a background poster starts
    /// again when it is turned on.
    void setSettings(const ShareSettings &settings);
    const ShareSettings &settings() const { return m_settings; }
    void setClock(Clock clock);
    /// The longest wait for one post's answer.
    void setTimeoutMs(int timeoutMs);

    /// "A frame was saved or heard": queues it with the station's call sign
    /// and position when sharing is Ready() and MayBeShared(frame) (Added
    /// false otherwise, with an Ok status), and in the background sends it
    /// at once.
    InsertResult share(const HistoryFrame &frame);

    /// Keeps sending in the background, for a window: everything due now,
    /// then each frame when it falls due, until the poster is destroyed.
    /// Frames left from an earlier run are sent at their stored due times.
    void start();
    /// Sends every frame due now, one after another, then emits finished:
    /// what tarnel-decode --share runs to completion. A run already going
    /// takes in frames queued meanwhile; calling again then does nothing.
    void sendAllDue();
    /// Sends every waiting frame now, whatever its back-off (which is for
    /// automatic retries), then emits finished: the user asking to send
    /// now (tarnel-decode --share).
    void sendAllWaiting();
    bool isSending() const { return m_running; }

    /// For a window's status line: "shared", "N frames waiting" (see
    /// ShareStatusText) with the cause of the last failed post ("1 frame
    /// waiting: HTTP 500 from the server"), or "sharing off" while the
    /// settings are not Ready().
    QString statusText();

signals:
    /// After a frame was queued, sent, rejected or failed, and after new
    /// settings.
    void statusChanged(const QString &status);
    /// One failed or rejected post, with the server's reply text.
    void postFailed(const QString &message);
    /// The end of a sendAllDue() run.
    void finished(const SendSummary &summary);

private:
    void startRun(bool everyWaiting);
    void sendNext();
    void post(const OutboxEntry &entry);
    /// Reads what came of the reply, up to ReplyReadLimit; past that the
    /// post ends with what was read.
    void onReadable();
    void onTimeout();
    /// The post in flight ended: with the reply's answer, or with none when
    /// timedOut.
    void conclude(bool timedOut);
    /// Keeps a reply given up for no answer listening until the frame's
    /// retry: a late 2xx marks the frame sent.
    void keepListening(QNetworkReply *reply, qint64 id, qint64 untilMs);
    void endRun(const HistoryResult &status);
    void scheduleWake();
    qint64 now() const { return m_clock(); }

    SharingOutbox &m_outbox;
    ShareSettings m_settings;
    Clock m_clock;
    int m_timeoutMs = DefaultTimeoutMs;
    QNetworkAccessManager *m_network;
    QTimer m_requestTimer;
    QTimer m_wakeTimer;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_replyBody;
    OutboxEntry m_current;
    bool m_running = false;
    bool m_background = false;
    /// The run takes every waiting frame, not only those due.
    bool m_everyWaiting = false;
    /// The last frame an everyWaiting run took.
    qint64 m_lastTakenId = 0;
    /// Where a background poster waits after a post got no answer: no run
    /// before then.
    qint64 m_quietUntilMs = 0;
    QString m_lastCause;
    SendSummary m_summary;
};
