#include "share/sids_poster.h"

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
/// The most of a reply kept in the outbox and the log: a server's error
/// page can be long, its first lines say what went wrong.
constexpr qsizetype ReplyTextLimit = 2000;
/// The shortest wait of a background poster, so a clock that stands still
/// (or a row another program holds) cannot make it spin.
constexpr qint64 ShortestWakeMs = 1000;

constexpr int HttpOk = 200;
constexpr int HttpBadRequest = 400;

QString ReplyText(QNetworkReply &reply)
{
    // An aborted reply is closed and has nothing to read.
    if (!reply.isOpen())
        return {};
    QString text = QString::fromUtf8(reply.read(ReplyTextLimit * 4)).trimmed();
    if (text.size() > ReplyTextLimit)
        text = text.left(ReplyTextLimit) + QStringLiteral("...");
    return text;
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
    connect(&m_requestTimer, &QTimer::timeout, this, [this] {
        m_timedOut = true;
        if (m_reply)
            m_reply->abort();
    });
    m_wakeTimer.setSingleShot(true);
    connect(&m_wakeTimer, &QTimer::timeout, this, &SidsPoster::sendAllDue);
}

SidsPoster::~SidsPoster()
{
    // The frame in flight stays claimed and falls due again after its
    // claim: whoever sends next decides with the server's answer.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

void SidsPoster::setSettings(const ShareSettings &settings)
{
    m_settings = settings;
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
    if (!m_settings.Ready() || frame.Source == FrameSource::Imported)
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
    if (m_running)
        return;
    m_running = true;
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
    return ShareStatusText(counts.Value);
}

void SidsPoster::sendNext()
{
    while (m_settings.Ready()) {
        const HistoryAnswer<std::optional<OutboxEntry>> due = m_outbox.nextDue(now());
        if (!due.Status.Ok())
            return endRun(due.Status);
        if (!due.Value)
            break;
        const HistoryAnswer<bool> claimed = m_outbox.claim(*due.Value, now() + m_timeoutMs + ClaimMarginMs);
        if (!claimed.Status.Ok())
            return endRun(claimed.Status);
        if (claimed.Value)
            return post(*due.Value);
    }
    endRun({});
}

void SidsPoster::post(const OutboxEntry &entry)
{
    m_current = entry;
    m_current.Attempts += 1;
    m_timedOut = false;

    SidsPost post;
    post.NoradId = m_settings.NoradId;
    post.Source = entry.Frame.CallSign;
    post.ReceivedUtc = entry.Frame.ReceivedUtc;
    post.Beacon = entry.Frame.Beacon;
    post.Position = entry.Frame.Position;
    post.Version = QString::fromUtf8(ShareBuildSettings::ProgramVersion);

    QNetworkRequest request(m_settings.ServerUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QByteArrayLiteral("tarnel-decoder/") + QByteArray(ShareBuildSettings::ProgramVersion));
    // Nothing of the user's goes with a frame: no cookies kept or sent, no
    // redirect from https down to http.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);

    m_reply = m_network->post(request, SidsFormBody(post));
    connect(m_reply, &QNetworkReply::finished, this, &SidsPoster::onReply);
    m_requestTimer.start(m_timeoutMs);
}

void SidsPoster::onReply()
{
    m_requestTimer.stop();
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    reply->deleteLater();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QString text = ReplyText(*reply);
    const QString frame = QStringLiteral("frame of %1").arg(SidsTimestamp(m_current.Frame.ReceivedUtc));
    HistoryResult marked;
    if (status.toInt() == HttpOk) {
        marked = m_outbox.markSent(m_current.Id, now());
        ++m_summary.Sent;
    } else if (status.toInt() == HttpBadRequest) {
        marked = m_outbox.markRejected(m_current.Id, text, now());
        ++m_summary.Rejected;
        const QString message = QStringLiteral("The server rejected the %1 (HTTP 400): %2").arg(frame, text);
        qCWarning(lcShare).noquote() << message;
        emit postFailed(message);
    } else {
        QString reason;
        if (m_timedOut)
            reason = QStringLiteral("no answer within %1 s").arg(m_timeoutMs / 1000.0);
        else if (status.isValid())
            reason = QStringLiteral("HTTP %1: %2").arg(status.toInt()).arg(text);
        else
            reason = reply->errorString();
        const qint64 retryAt = now() + RetryDelayMs(m_current.Attempts);
        marked = m_outbox.markFailed(m_current.Id, reason, retryAt);
        ++m_summary.Failed;
        const QString message = QStringLiteral("Could not share the %1 (attempt %2, next at %3 UTC): %4")
                                    .arg(frame)
                                    .arg(m_current.Attempts)
                                    .arg(QDateTime::fromMSecsSinceEpoch(retryAt, QTimeZone::utc())
                                             .toString(QStringLiteral("HH:mm:ss")),
                                         reason);
        qCWarning(lcShare).noquote() << message;
        emit postFailed(message);
    }
    emit statusChanged(statusText());
    if (!marked.Ok())
        return endRun(marked);
    sendNext();
}

void SidsPoster::endRun(const HistoryResult &status)
{
    m_running = false;
    m_summary.Status = status;
    if (!status.Ok())
        qCWarning(lcShare).noquote() << status.Message;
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
    const qint64 wanted = due.Status.Ok() ? *due.Value - now() : FirstRetryDelayMs;
    const qint64 wait = std::clamp(wanted, ShortestWakeMs, LongestRetryDelayMs);
    m_wakeTimer.start(std::chrono::milliseconds(wait));
}
