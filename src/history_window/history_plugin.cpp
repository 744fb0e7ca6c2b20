#include "history_window/history_plugin.h"

#include "history_window/history_window.h"
#include "history_window/share_settings_window.h"

#include "history/reception_time.h"
#include "share/share_settings_file.h"
#include "share/sharing_outbox.h"
#include "share/sids_poster.h"

#include "widgets/window_placement.h"

#include <QCoreApplication>

namespace {

QString NotUpdated(const QString &why)
{
    return QStringLiteral("The history was not updated. %1").arg(why);
}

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
    stopSharing();
    m_store.close();
}

void HistoryPlugin::setStorePath(const QString &path)
{
    if (path == m_path && m_store.isOpen())
        return;
    m_path = path;
    stopSharing();
    m_store.close();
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
    m_busyTimeoutMs = milliseconds;
    stopSharing();
    m_store.close();
}

HistoryResult HistoryPlugin::ensureOpen()
{
    if (m_store.isOpen())
        return {};
    const HistoryResult opened = m_store.open(m_path, m_busyTimeoutMs);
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
    if (m_poster)
        return;
    m_outbox = std::make_unique<SharingOutbox>(m_store);
    m_poster = std::make_unique<SidsPoster>(*m_outbox, shareSettings());
    connect(m_poster.get(), &SidsPoster::statusChanged, this, &HistoryPlugin::showShareStatus);
    m_poster->start();
    showShareStatus(m_poster->statusText());
}

void HistoryPlugin::stopSharing()
{
    m_poster.reset();
    m_outbox.reset();
    // Read again with the next store: another program (tarnel-decode, a
    // second window) may have changed them meanwhile.
    m_shareSettings.reset();
}

void HistoryPlugin::applyShareSettings(const ShareSettings &settings)
{
    // Stored, so the file is readable again.
    m_settingsProblem.clear();
    m_shareSettings = settings;
    if (m_poster) {
        m_poster->setSettings(settings);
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
    const HistoryResult opened = ensureOpen();
    if (!opened.Ok()) {
        tell(NotUpdated(opened.Message));
        return NotUpdated(opened.Message);
    }
    const InsertResult inserted = m_store.insert(frame);
    if (!inserted.Status.Ok()) {
        tell(NotUpdated(inserted.Status.Message));
        return NotUpdated(inserted.Status.Message);
    }
    if (m_window && inserted.Added)
        m_window->reload();
    // Into the outbox only once it is in the history, so a frame shared is
    // always one the user can find. What may be shared is the poster's
    // rule to say, and it does nothing while sharing is off.
    QString shareProblem;
    if (m_poster) {
        const InsertResult queued = m_poster->share(frame);
        if (!queued.Status.Ok())
            shareProblem = QStringLiteral("The frame was not queued for sharing. %1").arg(queued.Status.Message);
    }
    // A damaged file set aside on the way is news even though the frame
    // is stored.
    QStringList notes{opened.Message.isEmpty() ? std::exchange(m_openNote, QString()) : opened.Message,
                      shareProblem};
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
        const QString problem =
            NotUpdated(QStringLiteral("The report's date and time \"%1 %2\" are not a time of reception.")
                           .arg(report.Date, report.Time));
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
    HistoryFrame frame;
    frame.ReceivedUtc = receivedUtc;
    frame.Beacon = beacon;
    frame.CallSign = callSign;
    frame.Source = FrameSource::Heard;
    frame.DoubtfulPositions = doubtfulPositions;
    frame.FrequencyHz = frequencyHz;
    return record(frame);
}

QWidget *HistoryPlugin::showWindow(std::function<void(const QString &beacon)> putBeacon, const WindowAnchor &anchor)
{
    if (m_window) {
        m_window->setPutBeacon(std::move(putBeacon));
        WindowPlacement::Raise(m_window);
        return m_window;
    }
    const HistoryResult opened = ensureOpen();
    m_window = new HistoryWindow(m_store, std::move(putBeacon));
    QStringList notes{opened.Message.isEmpty() ? std::exchange(m_openNote, QString()) : opened.Message,
                      std::exchange(m_untold, QString())};
    notes.removeAll(QString());
    if (!notes.isEmpty())
        m_window->showMessage(notes.join(u' '));
    if (m_poster)
        showShareStatus(m_poster->statusText());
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
