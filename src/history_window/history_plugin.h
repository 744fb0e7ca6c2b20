#pragma once

#include "share/frame_keeper.h"
#include "share/share_settings.h"
#include "widgets/history_module.h"

#include <QObject>
#include <QPointer>

#include <optional>

class HistoryWindow;
class ShareSettingsWindow;

/// The history module's root object: the store, opened on its first use
/// and kept open, the one History window, and the sharing of frames: the
/// outbox in the store and a poster that sends it in the background while
/// sharing is on, and the one Settings window.
class HistoryPlugin : public QObject, public HistoryModule
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID HistoryModule_iid)
    Q_INTERFACES(HistoryModule)
    /// How long a write waits for another program's before it gives up
    /// (milliseconds); takes effect at the next opening of the store.
    Q_PROPERTY(int busyTimeoutMs READ busyTimeoutMs WRITE setBusyTimeoutMs)

public:
    HistoryPlugin();
    ~HistoryPlugin() override;

    void setStorePath(const QString &path) override;
    QString recordSavedReport(const SavedReport &report) override;
    QString recordHeardFrame(const QDateTime &receivedUtc, const QString &beacon, const QString &callSign,
                             const QList<int> &doubtfulPositions, std::optional<qint64> frequencyHz) override;
    QWidget *showWindow(std::function<void(const QString &beacon)> putBeacon, const WindowAnchor &anchor) override;
    QWidget *showShareSettings(const QString &callSign, const WindowAnchor &anchor) override;
    void closeWindows() override;

    /// Closes the window and the store; the module is unusable afterwards.
    void shutDown();

    int busyTimeoutMs() const { return m_keeper.busyTimeoutMs(); }
    void setBusyTimeoutMs(int milliseconds);

private:
    /// Opens the store unless it is open. Failure, or a damaged file set
    /// aside on the way, comes back as its message.
    HistoryResult ensureOpen();
    /// Stores frame; returns the line for the user (empty when all went
    /// well), which is also shown (see tell).
    QString record(const HistoryFrame &frame);
    /// Shows a line about the history in the History window's message line,
    /// or keeps it until the window opens: never in a box over the window
    /// whose save or frame it is about.
    void tell(const QString &text);
    /// The stored sharing settings, read on first use.
    const ShareSettings &shareSettings();
    /// With the store just opened: its poster sends in the background what
    /// waits, from an earlier run too.
    void startSharing();
    /// Closes the store, with the poster over it.
    void closeStore();
    void applyShareSettings(const ShareSettings &settings);
    void showShareStatus(const QString &status);

    /// The store, its outbox and its poster.
    FrameKeeper m_keeper;
    QPointer<HistoryWindow> m_window;
    QPointer<ShareSettingsWindow> m_settingsWindow;
    std::optional<ShareSettings> m_shareSettings;
    /// Why the sharing settings file could not be read; said on the status
    /// line while it holds.
    QString m_settingsProblem;
    /// What opening the store for sharing had to say (a damaged file set
    /// aside), told with the next frame recorded.
    QString m_openNote;
    /// What keeping a frame had to say while no History window was open,
    /// shown when one opens.
    QString m_untold;
};
