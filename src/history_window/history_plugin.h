#pragma once

#include "history/history_store.h"
#include "widgets/history_module.h"

#include <QObject>
#include <QPointer>

class HistoryWindow;

/// The history module's root object: the store, opened on its first use
/// and kept open, and the one History window.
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
                             const QList<int> &doubtfulPositions) override;
    QWidget *showWindow(std::function<void(const QString &beacon)> putBeacon) override;

    /// Closes the window and the store; the module is unusable afterwards.
    void shutDown();

    int busyTimeoutMs() const { return m_busyTimeoutMs; }
    void setBusyTimeoutMs(int milliseconds);

private:
    /// Opens the store unless it is open. Failure, or a damaged file set
    /// aside on the way, comes back as its message.
    HistoryResult ensureOpen();
    /// Stores frame; returns the line for the user (empty when all went well).
    QString record(const HistoryFrame &frame);

    HistoryStore m_store;
    QString m_path;
    int m_busyTimeoutMs = HistoryStore::DefaultBusyTimeoutMs;
    QPointer<HistoryWindow> m_window;
};
