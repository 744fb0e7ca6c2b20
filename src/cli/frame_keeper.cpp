#include "cli/frame_keeper.h"

#include "cli/cli_messages.h"
#include "cli/run_store.h"
#include "share/share_rule.h"
#include "share/sharing_outbox.h"
#include "share/sids_poster.h"

FrameKeeper::FrameKeeper(const std::optional<QString> &historyPath, const ShareSettings &sharing)
    : m_path(historyPath)
    , m_sharing(sharing)
{
    m_outboxOff = !m_sharing.Ready();
}

FrameKeeper::~FrameKeeper() = default;

void FrameKeeper::keep(const HistoryFrame &frame, bool toHistory, bool toOutbox)
{
    toHistory = toHistory && !m_historyOff;
    // The one rule of what may be shared; the poster asks it too, this
    // only spares opening the store for a frame that would not be queued.
    toOutbox = toOutbox && !m_outboxOff && MayBeShared(frame);
    if ((!toHistory && !toOutbox) || !open(toHistory))
        return;
    if (toHistory) {
        const InsertResult inserted = m_store.insert(frame);
        if (!inserted.Status.Ok())
            failHistory(inserted.Status.Message);
    }
    if (toOutbox) {
        const InsertResult queued = m_poster->share(frame);
        if (!queued.Status.Ok())
            failOutbox(queued.Status.Message);
    }
}

bool FrameKeeper::open(bool forHistory)
{
    if (m_store.isOpen())
        return true;
    const HistoryResult opened = OpenRunStore(m_store, m_path);
    if (!opened.Ok()) {
        // One line for one cause; nothing is tried again in this run.
        if (forHistory)
            failHistory(opened.Message);
        else
            failOutbox(opened.Message);
        m_historyOff = m_outboxOff = true;
        return false;
    }
    // A damaged file set aside on the way is news although the frame goes in.
    if (!opened.Message.isEmpty())
        PrintWarning(opened.Message);
    if (m_sharing.Ready()) {
        m_outbox = std::make_unique<SharingOutbox>(m_store);
        m_poster = std::make_unique<SidsPoster>(*m_outbox, m_sharing);
    }
    return true;
}

void FrameKeeper::failHistory(const QString &why)
{
    if (!m_historyOff)
        PrintWarning(HistoryNotUpdated(why));
    m_historyOff = true;
}

void FrameKeeper::failOutbox(const QString &why)
{
    if (!m_outboxOff)
        PrintWarning(QStringLiteral("Frames were not queued for sharing. %1").arg(why));
    m_outboxOff = true;
}
