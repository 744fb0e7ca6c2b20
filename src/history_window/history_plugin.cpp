#include "history_window/history_plugin.h"

#include "history_window/history_window.h"
#include "history_window/share_settings_window.h"

#include "history/reception_time.h"
#include "share/share_settings_file.h"
#include "share/sids_poster.h"

#include "widgets/window_placement.h"

#include <QCoreApplication>

namespace {

HistoryPlugin *LivePlugin = nullptr;

/// Qt deletes a plugin's root object only when the process exits, after
/// Qt SQL has torn down its own state: the store is closed while the
/// application object still stands.
void CloseLivePlugin()
{
    if (LivePlugin)
        LivePlugin->shutDown();
}

} // namespace

HistoryPlugin::HistoryPlugin()
{
    LivePlugin = this;
    qAddPostRoutine(CloseLivePlugin);
}

HistoryPlugin::~HistoryPlugin()
{
    if (QCoreApplication::instance())
        shutDown();
    LivePlugin = nullptr;
}

void HistoryPlugin::shutDown()
{
    // The windows and the poster read the store: they go first.
    delete m_window.data();
    delete m_settingsWindow.data();
    closeStore();
}

void HistoryPlugin::setStorePath(const QString &path)
{
    if (path == m_keeper.path() && m_keeper.isOpen())
        return;
    closeStore();
    m_keeper.setStore(path, m_keeper.busyTimeoutMs());
    // Frames left waiting by an earlier run are sent from the module's
    // start, not only once a frame comes in: with sharing on the store
    // opens now.
    if (!m_window && !shareSettings().Ready())
        return;
    const HistoryResult opened = ensureOpen();
    if (!m_window) {
        m_openNote = opened.Message;
        return;
    }
    m_window->reload();
    if (!opened.Message.isEmpty())
        m_window->showMessage(opened.Message);
}

void HistoryPlugin::setBusyTimeoutMs(int milliseconds)
{
    closeStore();
    m_keeper.setStore(m_keeper.path(), milliseconds);
}

HistoryResult HistoryPlugin::ensureOpen()
{
    if (m_keeper.isOpen())
        return {};
    m_keeper.setSharing(shareSettings());
    const HistoryResult opened = m_keeper.open();
    if (opened.Ok())
        startSharing();
    return opened;
}

const ShareSettings &HistoryPlugin::shareSettings()
{
    if (!m_shareSettings) {
        // A settings file that is no regular file (a FIFO would hold the
        // window for ever) leaves sharing off, and so do entries edited by
        // hand into something refused; the status line says why.
        ShareSettingsFile file = OpenShareSettingsFile();
        m_settingsProblem = file.Problem;
        const ShareSettingsParse loaded = file.Settings ? LoadShareSettings(*file.Settings) : ShareSettingsParse();
        if (loaded.Settings.Enabled && !loaded.Ok())
            m_settingsProblem = loaded.Problems.first().Message;
        m_shareSettings = loaded.Settings;
    }
    return *m_shareSettings;
}

void HistoryPlugin::startSharing()
{
    SidsPoster *poster = m_keeper.poster();
    connect(poster, &SidsPoster::statusChanged, this, &HistoryPlugin::showShareStatus);
    poster->start();
    showShareStatus(poster->statusText());
}

void HistoryPlugin::closeStore()
{
    m_keeper.close();
    // Read again with the next store: another program (tarnel-decode, a
    // second window) may have changed them meanwhile.
    m_shareSettings.reset();
}

void HistoryPlugin::applyShareSettings(const ShareSettings &settings)
{
    // Stored, so the file is readable again.
    m_settingsProblem.clear();
    m_shareSettings = settings;
    if (m_keeper.isOpen()) {
        m_keeper.setSharing(settings);
    } else if (settings.Ready()) {
        m_openNote = ensureOpen().Message;
    }
}

void HistoryPlugin::showShareStatus(const QString &status)
{
    if (!m_window)
        return;
    m_window->setShareStatus(m_settingsProblem.isEmpty() ? status : status + QStringLiteral(". ") + m_settingsProblem);
}

void HistoryPlugin::tell(const QString &text)
{
    if (text.isEmpty())
        return;
    if (m_window)
        m_window->showMessage(text);
    else
        m_untold = text;
}

QString HistoryPlugin::record(const HistoryFrame &frame)
{
    // Opened here rather than by the keeper, so that the poster starts
    // sending in the background.
    const HistoryResult opened = ensureOpen();
    const KeepOutcome kept = opened.Ok() ? m_keeper.keep(frame, true, true) : KeepOutcome();
    const QString failure = opened.Ok() ? kept.HistoryFailure : opened.Message;
    if (!failure.isEmpty()) {
        tell(HistoryNotUpdated(failure));
        return HistoryNotUpdated(failure);
    }
    if (m_window && kept.Added)
        m_window->reload();
    // A damaged file set aside on the way is news even though the frame
    // is stored.
    QStringList notes{opened.Message.isEmpty() ? std::exchange(m_openNote, QString()) : opened.Message,
                      kept.OutboxFailure.isEmpty() ? QString() : FrameNotQueued(kept.OutboxFailure)};
    notes.removeAll(QString());
    const QString note = notes.join(u' ');
    tell(note);
    return note;
}

QString HistoryPlugin::recordSavedReport(const SavedReport &report)
{
    // A report of the empty box is no frame.
    if (report.Beacon.isEmpty())
        return {};
    HistoryFrame frame;
    frame.ReceivedUtc = ReceptionTime(report.Date, report.Time);
    if (!frame.ReceivedUtc.isValid()) {
        const QString problem = HistoryNotUpdated(NotATimeOfReception(report.Date, report.Time));
        tell(problem);
        return problem;
    }
    frame.Beacon = report.Beacon;
    frame.CallSign = report.CallSign;
    frame.Source = FrameSource::Saved;
    frame.ReportFile = report.ReportPath;
    return record(frame);
}

QString HistoryPlugin::recordHeardFrame(const QDateTime &receivedUtc, const QString &beacon,
                                        const QString &callSign, const QList<int> &doubtfulPositions,
                                        std::optional<qint64> frequencyHz)
{
    return record({
        .ReceivedUtc = receivedUtc,
        .Beacon = beacon,
        .CallSign = callSign,
        .Source = FrameSource::Heard,
        .DoubtfulPositions = doubtfulPositions,
        .ReportFile = {},
        .FrequencyHz = frequencyHz,
    });
}

QWidget *HistoryPlugin::showWindow(std::function<void(const QString &beacon)> putBeacon, const WindowAnchor &anchor)
{
    if (m_window) {
        m_window->setPutBeacon(std::move(putBeacon));
        WindowPlacement::Raise(m_window);
        return m_window;
    }
    const HistoryResult opened = ensureOpen();
    m_window = new HistoryWindow(m_keeper.store(), std::move(putBeacon));
    QStringList notes{opened.Message.isEmpty() ? std::exchange(m_openNote, QString()) : opened.Message,
                      std::exchange(m_untold, QString())};
    notes.removeAll(QString());
    if (!notes.isEmpty())
        m_window->showMessage(notes.join(u' '));
    if (m_keeper.poster())
        showShareStatus(m_keeper.poster()->statusText());
    WindowPlacement::ShowNew(m_window, anchor);
    return m_window;
}

QWidget *HistoryPlugin::showShareSettings(const QString &callSign, const WindowAnchor &anchor)
{
    if (m_settingsWindow) {
        WindowPlacement::Raise(m_settingsWindow);
        return m_settingsWindow;
    }
    m_settingsWindow = new ShareSettingsWindow(callSign);
    connect(m_settingsWindow, &ShareSettingsWindow::saved, this, &HistoryPlugin::applyShareSettings);
    WindowPlacement::ShowNew(m_settingsWindow, anchor);
    return m_settingsWindow;
}

void HistoryPlugin::closeWindows()
{
    if (m_window)
        m_window->close();
    if (m_settingsWindow)
        m_settingsWindow->close();
}
