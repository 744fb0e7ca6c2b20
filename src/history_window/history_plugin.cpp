#include "history_window/history_plugin.h"

#include "history_window/history_window.h"

#include "history/reception_time.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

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
    // The window reads the store: it goes first.
    delete m_window.data();
    m_store.close();
}

void HistoryPlugin::setStorePath(const QString &path)
{
    if (path == m_path && m_store.isOpen())
        return;
    m_path = path;
    m_store.close();
    if (m_window) {
        const HistoryResult opened = ensureOpen();
        m_window->reload();
        if (!opened.Message.isEmpty())
            m_window->showMessage(opened.Message);
    }
}

void HistoryPlugin::setBusyTimeoutMs(int milliseconds)
{
    m_busyTimeoutMs = milliseconds;
    m_store.close();
}

HistoryResult HistoryPlugin::ensureOpen()
{
    if (m_store.isOpen())
        return {};
    return m_store.open(m_path, m_busyTimeoutMs);
}

QString HistoryPlugin::record(const HistoryFrame &frame)
{
    const HistoryResult opened = ensureOpen();
    if (!opened.Ok())
        return NotUpdated(opened.Message);
    const InsertResult inserted = m_store.insert(frame);
    if (!inserted.Status.Ok())
        return NotUpdated(inserted.Status.Message);
    if (m_window && inserted.Added)
        m_window->reload();
    // A damaged file set aside on the way is news even though the frame
    // is stored.
    return opened.Message;
}

QString HistoryPlugin::recordSavedReport(const SavedReport &report)
{
    HistoryFrame frame;
    frame.ReceivedUtc = ReceptionTime(report.Date, report.Time);
    if (!frame.ReceivedUtc.isValid()) {
        return NotUpdated(QStringLiteral("The report's date and time \"%1 %2\" are not a time of reception.")
                              .arg(report.Date, report.Time));
    }
    frame.Beacon = report.Beacon;
    frame.CallSign = report.CallSign;
    frame.Source = FrameSource::Saved;
    frame.ReportFile = report.ReportPath;
    return record(frame);
}

QString HistoryPlugin::recordHeardFrame(const QDateTime &receivedUtc, const QString &beacon,
                                        const QString &callSign, const QList<int> &doubtfulPositions)
{
    HistoryFrame frame;
    frame.ReceivedUtc = receivedUtc;
    frame.Beacon = beacon;
    frame.CallSign = callSign;
    frame.Source = FrameSource::Heard;
    frame.DoubtfulPositions = doubtfulPositions;
    return record(frame);
}

QWidget *HistoryPlugin::showWindow(std::function<void(const QString &beacon)> putBeacon)
{
    if (m_window) {
        m_window->setPutBeacon(std::move(putBeacon));
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
        return m_window;
    }
    const HistoryResult opened = ensureOpen();
    m_window = new HistoryWindow(m_store, std::move(putBeacon));
    if (!opened.Message.isEmpty())
        m_window->showMessage(opened.Message);
    // Centred on the screen the user works on, like the other windows.
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        QRect placed(QPoint(0, 0), m_window->size());
        placed.moveCenter(screen->availableGeometry().center());
        m_window->move(placed.topLeft());
    }
    m_window->show();
    m_window->activateWindow();
    return m_window;
}
