#include "share/frame_keeper.h"

#include "share/share_rule.h"
#include "share/sharing_outbox.h"
#include "share/sids_poster.h"

FrameKeeper::FrameKeeper() = default;

FrameKeeper::~FrameKeeper()
{
    close();
}

void FrameKeeper::setStore(const QString &path, int busyTimeoutMs)
{
    close();
    m_path = path;
    m_busyTimeoutMs = busyTimeoutMs;
}

void FrameKeeper::setSharing(const ShareSettings &settings)
{
    m_sharing = settings;
    if (m_poster)
        m_poster->setSettings(settings);
}

HistoryResult FrameKeeper::open()
{
    if (m_store.isOpen())
        return {};
    const HistoryResult opened = m_store.open(m_path, m_busyTimeoutMs);
    if (opened.Ok()) {
        m_outbox = std::make_unique<SharingOutbox>(m_store);
        m_poster = std::make_unique<SidsPoster>(*m_outbox, m_sharing);
    }
    return opened;
}

void FrameKeeper::close()
{
    m_poster.reset();
    m_outbox.reset();
    m_store.close();
}

KeepOutcome FrameKeeper::keep(const HistoryFrame &frame, bool toHistory, bool toOutbox)
{
    KeepOutcome outcome;
    // The poster asks the sharing rule too; asking it here spares opening
    // the store for a frame that would not be queued.
    toOutbox = toOutbox && m_sharing.Ready() && MayBeShared(frame);
    if (!toHistory && !toOutbox)
        return outcome;
    const HistoryResult opened = open();
    if (!opened.Ok()) {
        outcome.OpenFailure = opened.Message;
        return outcome;
    }
    outcome.OpenNote = opened.Message;
    if (toHistory) {
        const InsertResult inserted = m_store.insert(frame);
        if (!inserted.Status.Ok()) {
            outcome.HistoryFailure = inserted.Status.Message;
            return outcome;
        }
        outcome.Added = inserted.Added;
    }
    if (toOutbox) {
        const InsertResult queued = m_poster->share(frame);
        if (!queued.Status.Ok())
            outcome.OutboxFailure = queued.Status.Message;
    }
    return outcome;
}

QString HistoryNotUpdated(const QString &why)
{
    return QStringLiteral("The history was not updated. %1").arg(why);
}

QString FrameNotQueued(const QString &why)
{
    return QStringLiteral("The frame was not queued for sharing. %1").arg(why);
}

QString FramesNotQueued(const QString &why)
{
    return QStringLiteral("Frames were not queued for sharing. %1").arg(why);
}

QString NotATimeOfReception(const QString &date, const QString &time)
{
    return QStringLiteral("The report's date and time \"%1 %2\" are not a time of reception.").arg(date, time);
}
