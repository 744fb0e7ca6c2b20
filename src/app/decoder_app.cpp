#include "app/decoder_app.h"

#include "info_window/info_window.h"
#include "main_window/main_window.h"
#include "widgets/fixed_palette.h"

#include <QScreen>
#include <QToolTip>

DecoderApp::DecoderApp()
{
    // Tool tips are windows of their own and take the application's palette,
    // not the window's: they get the fixed one too.
    QToolTip::setPalette(FixedPalette());
    m_mainWindow = std::make_unique<MainWindow>();
    MainWindow *window = m_mainWindow.get();
    connect(window, &MainWindow::infoRequested, this, [] { InfoWindow::showInfo(); });
    connect(window, &MainWindow::historyRequested, this, [this, window] {
        if (HistoryModule *module = history())
            module->showWindow([window](const QString &beacon) { window->putBeacon(beacon); });
    });
    connect(window, &MainWindow::reportSaved, this, &DecoderApp::recordSavedReport);
}

DecoderApp::~DecoderApp() = default;

void DecoderApp::setHistoryPath(const QString &path)
{
    m_historyPath = path;
    if (m_historyLoader.isLoaded())
        history()->setStorePath(path);
}

void DecoderApp::show()
{
    MainWindow &window = *m_mainWindow;
    window.adjustSize();
    if (const QScreen *screen = window.screen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    window.show();
}

HistoryModule *DecoderApp::history()
{
    const bool first = !m_historyLoader.isLoaded();
    auto *module = qobject_cast<HistoryModule *>(m_historyLoader.instance());
    if (!module) {
        m_mainWindow->showNote(m_historyLoader.errorString());
        return nullptr;
    }
    if (first)
        module->setStorePath(m_historyPath);
    return module;
}

void DecoderApp::recordSavedReport(const SavedReport &report)
{
    HistoryModule *module = history();
    if (!module)
        return;
    if (const QString problem = module->recordSavedReport(report); !problem.isEmpty())
        m_mainWindow->showNote(problem);
}
