#pragma once

#include "history/history_frame.h"
#include "history/history_store.h"
#include "share/share_settings.h"

#include <QString>

#include <memory>
#include <optional>

class SharingOutbox;
class SidsPoster;

/// Takes the frames of a run into the history and, when sharing is on, the
/// outbox. Neither ever touches a report: a failure is told once on
/// standard error and ends that part for the rest of the run (a busy file
/// would otherwise hold every frame for the whole busy timeout), and the
/// run's exit status stays what the reports make it.
class FrameKeeper
{
public:
    FrameKeeper(const std::optional<QString> &historyPath, const ShareSettings &sharing);
    ~FrameKeeper();
    FrameKeeper(const FrameKeeper &) = delete;
    FrameKeeper &operator=(const FrameKeeper &) = delete;

    bool sharing() const { return m_sharing.Ready(); }

    /// Stores frame in the history when toHistory, and queues it for sharing
    /// when toOutbox, sharing is on and the frame may be shared
    /// (MayBeShared: complete, no doubtful character, a known time). The store is opened on first use,
    /// so a run that keeps nothing never opens it.
    void keep(const HistoryFrame &frame, bool toHistory, bool toOutbox);

private:
    /// forHistory: which part a failure to open is told as.
    bool open(bool forHistory);
    void failHistory(const QString &why);
    void failOutbox(const QString &why);

    std::optional<QString> m_path;
    ShareSettings m_sharing;
    HistoryStore m_store;
    std::unique_ptr<SharingOutbox> m_outbox;
    std::unique_ptr<SidsPoster> m_poster;
    bool m_historyOff = false;
    bool m_outboxOff = false;
};
