#include "share/sids_poster.h"

#include "share/one_shot_body.h"
#include "share/server_text.h"
#include "share/share_rule.h"
#include "share/sids_form.h"
#include "share_build_settings.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimeZone>

#include <algorithm>
#include <chrono>

namespace {

Q_LOGGING_CATEGORY(lcShare, "tarnel.share")

constexpr qint64 FirstRetryDelayMs = 60'000;
constexpr qint64 LongestRetryDelayMs = 3'600'000;
/// A claimed frame is held back this long past the request's timeout, so a
/// program that stops mid-post leaves it due again soon after.
constexpr qint64 ClaimMarginMs = 60'000;
/// The shortest wait of a background poster, so a clock that stands still
/// (or a row another program holds) cannot make it spin.
constexpr qint64 ShortestWakeMs = 1000;

constexpr int HttpBadRequest = 400;

bool IsStored(const QVariant &status)
{
    return status.isValid() && status.toInt() / 100 == 2;
}

/// Why a post without an HTTP answer failed, in words a user acts on. Qt's
/// own error text can quote what the server sent, so it is shown only
/// through ShownServerText.
QString CauseOfError(const QNetworkReply &reply)
{
    switch (reply.error()) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("the server refused the connection");
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ContentReSendError:
        return QStringLiteral("the server closed the connection without an answer");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("the server's name was not found");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("no secure connection could be made to the server");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return QStringLiteral("the network is not reachable");
    default:
        return ShownServerText(reply.errorString());
    }
}

} // namespace

qint64 RetryDelayMs(int attempts)
{
    qint64 delay = FirstRetryDelayMs;
    for (int i = 1; i < attempts && delay < LongestRetryDelayMs; ++i)
        delay *= 2;
    return std::min(delay, LongestRetryDelayMs);
}

SidsPoster::SidsPoster(SharingOutbox &outbox, const ShareSettings &settings, QObject *parent)
    : QObject(parent)
    , m_outbox(outbox)
    , m_settings(settings)
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
    , m_network(new QNetworkAccessManager(this))
{
    m_requestTimer.setSingleShot(true);
    connect(&m_requestTimer, &QTimer::timeout, this, &SidsPoster::onTimeout);
    m_wakeTimer.setSingleShot(true);
    connect(&m_wakeTimer, &QTimer::timeout, this, &SidsPoster::sendAllDue);
}

SidsPoster::~SidsPoster()
{
    // The frame in flight stays claimed and falls due again after its
    // claim: whoever sends next decides with the server's answer. Replies
    // still listening for a late answer go with the network manager.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
    for (QNetworkReply *reply : m_network->findChildren<QNetworkReply *>()) {
        reply->disconnect(this);
        reply->abort();
    }
}

void SidsPoster::setSettings(const ShareSettings &settings)
{
    m_settings = settings;
    // New settings may name another server: what the old one did is no
    // reason to wait, nor news.
    m_quietUntilMs = 0;
    m_lastCause.clear();
    emit statusChanged(statusText());
    if (m_background && !m_running)
        sendAllDue();
}

void SidsPoster::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

void SidsPoster::setTimeoutMs(int timeoutMs)
{
    m_timeoutMs = timeoutMs;
}

InsertResult SidsPoster::share(const HistoryFrame &frame)
{
    if (!m_settings.Ready() || !MayBeShared(frame))
        return {{}, false};
    const OutboxFrame queued{frame.ReceivedUtc, frame.Beacon, m_settings.CallSign, *m_settings.Position};
    const InsertResult added = m_outbox.add(queued, now());
    if (added.Added) {
        emit statusChanged(statusText());
        if (m_background && !m_running)
            sendAllDue();
    }
    return added;
}

void SidsPoster::start()
{
    m_background = true;
    sendAllDue();
}

void SidsPoster::sendAllDue()
{
    // A background poster whose last post got no answer waits for that
    // frame's retry before it tries any other.
    if (m_background && !m_running && now() < m_quietUntilMs) {
        scheduleWake();
        return;
    }
    startRun(false);
}

void SidsPoster::sendAllWaiting()
{
    startRun(true);
}

void SidsPoster::startRun(bool everyWaiting)
{
    if (m_running)
        return;
    m_running = true;
    m_everyWaiting = everyWaiting;
    m_lastTakenId = 0;
    m_summary = {};
    m_wakeTimer.stop();
    sendNext();
}

QString SidsPoster::statusText()
{
    const HistoryAnswer<OutboxCounts> counts = m_outbox.counts();
    if (!counts.Status.Ok())
        return counts.Status.Message;
    if (!m_settings.Ready()) {
        return counts.Value.Waiting == 0 ? QStringLiteral("sharing off")
                                         : QStringLiteral("sharing off, ") + ShareStatusText(counts.Value);
    }
    const QString text = ShareStatusText(counts.Value);
    return counts.Value.Waiting > 0 && !m_lastCause.isEmpty() ? text + QStringLiteral(": ") + m_lastCause : text;
}

void SidsPoster::sendNext()
{
    while (m_settings.Ready() && !m_summary.StoppedAfterTimeout) {
        const HistoryAnswer<std::optional<OutboxEntry>> next =
            m_everyWaiting ? m_outbox.nextWaiting(m_lastTakenId) : m_outbox.nextDue(now());
        if (!next.Status.Ok())
            return endRun(next.Status);
        if (!next.Value)
            break;
        m_lastTakenId = next.Value->Id;
        const HistoryAnswer<bool> claimed = m_outbox.claim(*next.Value, now() + m_timeoutMs + ClaimMarginMs);
        if (!claimed.Status.Ok())
            return endRun(claimed.Status);
        if (claimed.Value)
            return post(*next.Value);
    }
    endRun({});
}

void SidsPoster::post(const OutboxEntry &entry)
{
    m_current = entry;
    m_current.Attempts += 1;
    m_replyBody.clear();

    SidsPost post;
    post.NoradId = m_settings.NoradId;
    post.Source = entry.Frame.CallSign;
    post.ReceivedUtc = entry.Frame.ReceivedUtc;
    post.Beacon = entry.Frame.Beacon;
    post.Position = entry.Frame.Position;
    post.Version = QString::fromUtf8(ShareBuildSettings::ProgramVersion);
    const QByteArray body = SidsFormBody(post);

    QNetworkRequest request(m_settings.ServerUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QByteArrayLiteral("tarnel-decoder/") + QByteArray(ShareBuildSettings::ProgramVersion));
    // Nothing of the user's goes with a frame: no cookies kept or sent, no
    // redirect from https down to http.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // The body goes out as it is read, from a device that cannot rewind:
    // with a copy kept, Qt would post it again by itself on a closed
    // connection.
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    // One short form per connection: HTTP/1.1 is all a post needs, and the
    // one way of sending it that the tests run.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);

    auto *upload = new OneShotBody(body);
    m_reply = m_network->post(request, upload);
    upload->setParent(m_reply);
    // Qt holds no more of the answer than the poster reads.
    m_reply->setReadBufferSize(ReplyReadLimit);
    connect(m_reply, &QNetworkReply::readyRead, this, &SidsPoster::onReadable);
    connect(m_reply, &QNetworkReply::finished, this, [this] { conclude(false); });
    m_requestTimer.start(m_timeoutMs);
}

void SidsPoster::onReadable()
{
    if (!m_reply)
        return;
    m_replyBody += m_reply->read(ReplyReadLimit - m_replyBody.size());
    // Enough to say what went wrong: the rest is never read.
    if (m_replyBody.size() >= ReplyReadLimit)
        conclude(false);
}

void SidsPoster::onTimeout()
{
    conclude(true);
}

void SidsPoster::conclude(bool timedOut)
{
    m_requestTimer.stop();
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    if (!reply)
        return;
    reply->disconnect(this);

    // The status line counts once it came, even when the body is slow: a
    // server that said 201 has stored the frame.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const bool answered = status.isValid();
    if (!timedOut && reply->isOpen())
        m_replyBody += reply->read(ReplyReadLimit - m_replyBody.size());
    const QString text = ShownServerText(m_replyBody);
    const QString frame = QStringLiteral("frame of %1").arg(SidsTimestamp(m_current.Frame.ReceivedUtc));
    HistoryResult marked;
    if (IsStored(status)) {
        marked = m_outbox.markSent(m_current.Id, now());
        ++m_summary.Sent;
        m_lastCause.clear();
    } else if (answered && status.toInt() == HttpBadRequest) {
        marked = m_outbox.markRejected(m_current.Id, text, now());
        ++m_summary.Rejected;
        const QString message = QStringLiteral("The server rejected the %1 (HTTP 400): %2").arg(frame, text);
        if (m_background)
            qCWarning(lcShare).noquote() << message;
        emit postFailed(message);
    } else {
        QString cause;
        if (answered)
            cause = QStringLiteral("HTTP %1 from the server").arg(status.toInt());
        else if (timedOut)
            cause = QStringLiteral("no answer from the server within %1 s").arg(m_timeoutMs / 1000.0);
        else
            cause = CauseOfError(*reply);
        const QString reason = text.isEmpty() ? cause : cause + QStringLiteral(": ") + text;
        const qint64 retryAt = now() + RetryDelayMs(m_current.Attempts);
        marked = m_outbox.markFailed(m_current.Id, reason, retryAt);
        ++m_summary.Failed;
        m_summary.LastCause = cause;
        m_lastCause = cause;
        if (timedOut) {
            m_summary.StoppedAfterTimeout = true;
            m_quietUntilMs = retryAt;
        }
        const QString message = QStringLiteral("Could not share the %1 (attempt %2, next at %3 UTC): %4")
                                    .arg(frame)
                                    .arg(m_current.Attempts)
                                    .arg(QDateTime::fromMSecsSinceEpoch(retryAt, QTimeZone::utc())
                                             .toString(QStringLiteral("HH:mm:ss")),
                                         reason);
        if (m_background)
            qCWarning(lcShare).noquote() << message;
        emit postFailed(message);
    }
    if (timedOut && !answered && reply->isRunning()) {
        keepListening(reply, m_current.Id, now() + RetryDelayMs(m_current.Attempts));
    } else {
        if (reply->isRunning())
            reply->abort();
        reply->deleteLater();
    }
    emit statusChanged(statusText());
    if (!marked.Ok())
        return endRun(marked);
    sendNext();
}

void SidsPoster::keepListening(QNetworkReply *reply, qint64 id, qint64 untilMs)
{
    // The status line is enough: a 2xx means the frame is in the server's
    // database after all and must not be posted again; the body is never
    // read.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply, id] {
        if (!IsStored(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute)))
            return;
        reply->disconnect(this);
        reply->abort();
        // A waiting row only changes: a retry may have been answered first.
        if (m_outbox.markSent(id, now()).Ok()) {
            m_lastCause.clear();
            emit statusChanged(statusText());
        }
    });
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    // Given up for good when the frame's retry may start: the retry then
    // decides with an answer of its own.
    QTimer::singleShot(std::chrono::milliseconds(std::max<qint64>(untilMs - now(), 0)), reply,
                       [reply] { reply->abort(); });
}

void SidsPoster::endRun(const HistoryResult &status)
{
    m_running = false;
    m_summary.Status = status;
    if (!status.Ok())
        qCWarning(lcShare).noquote() << status.Message;
    const HistoryAnswer<OutboxCounts> counts = m_outbox.counts();
    m_summary.Waiting = counts.Status.Ok() ? counts.Value.Waiting : 0;
    if (m_background)
        scheduleWake();
    emit finished(m_summary);
}

void SidsPoster::scheduleWake()
{
    if (!m_settings.Ready())
        return;
    const HistoryAnswer<std::optional<qint64>> due = m_outbox.nextDueTime();
    // An outbox that could not be read is tried again like a failed post.
    if (due.Status.Ok() && !due.Value)
        return;
    const qint64 dueAt = due.Status.Ok() ? std::max(*due.Value, m_quietUntilMs) : now() + FirstRetryDelayMs;
    const qint64 wait = std::clamp(dueAt - now(), ShortestWakeMs, LongestRetryDelayMs);
    m_wakeTimer.start(std::chrono::milliseconds(wait));
}
