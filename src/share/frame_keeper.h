#pragma once

#include "history/history_frame.h"
#include "history/history_result.h"
#include "history/history_store.h"
#include "share/share_settings.h"

#include <QString>

#include <memory>

class SharingOutbox;
class SidsPoster;

/// What keeping one frame came to. Each failure is its cause only, empty
/// when that part went well or was not asked for; how it is told is the
/// caller's (a window speaks of the frame, a run of the frames after it),
/// in the words below.
struct KeepOutcome
{
    /// The store could not be opened: nothing was kept.
    QString OpenFailure;
    /// A damaged file was set aside when the store opened for this frame:
    /// news, although the frame was kept.
    QString OpenNote;
    QString HistoryFailure;
    QString OutboxFailure;
    /// The frame went into the history now (false when it was there
    /// already or was not to be stored).
    bool Added = false;
};

/// Keeps the frames a station takes in: each into the history, and, while
/// sharing is on, what may be shared (MayBeShared) into the outbox of the
/// same file, for the poster to send. The window and tarnel-decode keep
/// frames through this alone, so both keep them alike.
class FrameKeeper
{
public:
    FrameKeeper();
    ~FrameKeeper();
    FrameKeeper(const FrameKeeper &) = delete;
    FrameKeeper &operator=(const FrameKeeper &) = delete;

    /// The history file (empty: the default one) and how long a write waits
    /// for another program's; both take effect at the next opening, so the
    /// store is closed.
    void setStore(const QString &path, int busyTimeoutMs = HistoryStore::DefaultBusyTimeoutMs);
    const QString &path() const { return m_path; }
    int busyTimeoutMs() const { return m_busyTimeoutMs; }

    /// Takes effect at once, also for a poster sending in the background.
    void setSharing(const ShareSettings &settings);
    bool sharing() const { return m_sharing.Ready(); }

    /// Opens the store unless it is open, with the outbox and a poster over
    /// it (which sends nothing until it is asked or started). Failure, or a
    /// damaged file set aside on the way, comes back as its message.
    HistoryResult open();
    /// The poster first, then the store under it.
    void close();
    bool isOpen() const { return m_store.isOpen(); }
    HistoryStore &store() { return m_store; }
    /// While the store is open; null otherwise.
    SidsPoster *poster() const { return m_poster.get(); }

    /// Stores frame in the history when toHistory, and queues it for sharing
    /// when toOutbox, sharing is on and the frame may be shared. A frame that
    /// was to be stored is queued only once it is: a frame shared is one the
    /// user can find, and a busy file is not waited for twice. The store is
    /// opened only when there is something to keep, so a run that keeps
    /// nothing never opens it.
    KeepOutcome keep(const HistoryFrame &frame, bool toHistory, bool toOutbox);

private:
    QString m_path;
    int m_busyTimeoutMs = HistoryStore::DefaultBusyTimeoutMs;
    ShareSettings m_sharing;
    HistoryStore m_store;
    std::unique_ptr<SharingOutbox> m_outbox;
    std::unique_ptr<SidsPoster> m_poster;
};

/// The words for keeping frames, the same in the window and on the command
/// line.
QString HistoryNotUpdated(const QString &why);
/// One frame (a window's) that did not go into the outbox.
QString FrameNotQueued(const QString &why);
/// A run's frames from this one on: tarnel-decode stops queueing after the
/// first failure.
QString FramesNotQueued(const QString &why);
/// Date and time texts of a report that do not read as a time of reception,
/// so its frame cannot be kept.
QString NotATimeOfReception(const QString &date, const QString &time);
