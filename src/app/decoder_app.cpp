#include "app/decoder_app.h"

#include "info_window/info_window.h"
#include "main_window/main_window.h"
#include "widgets/fixed_palette.h"
#include "widgets/window_placement.h"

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
            module->showWindow([window](const QString &beacon) { window->putBeacon(beacon); }, anchor());
    });
    connect(window, &MainWindow::settingsRequested, this, [this, window] {
        if (HistoryModule *module = history())
            module->showShareSettings(window->CallSign(), anchor());
    });
    connect(window, &MainWindow::listenRequested, this, [this] {
        if (ListenModule *module = listen())
            module->showWindow(listenHooks());
    });
    connect(window, &MainWindow::reportSaved, this, &DecoderApp::recordSavedReport);
    connect(window, &MainWindow::closing, this, &DecoderApp::closeOtherWindows);
}

void DecoderApp::closeOtherWindows()
{
    // Listen, History and Settings belong to the main window and close with
    // it; a module never used is not loaded for this. The Info window stays,
    // and the program ends when it is closed as well.
    if (m_listenLoader.isLoaded()) {
        if (auto *module = qobject_cast<ListenModule *>(m_listenLoader.instance()))
            module->closeWindow();
    }
    if (m_historyLoader.isLoaded()) {
        if (auto *module = qobject_cast<HistoryModule *>(m_historyLoader.instance()))
            module->closeWindows();
    }
}

WindowAnchor DecoderApp::anchor() const
{
    WindowAnchor anchor;
    anchor.window = m_mainWindow.get();
    for (QWidget *control : m_mainWindow->keptInView())
        anchor.keepVisible << control;
    return anchor;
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
    // Nothing to open beside yet: centred, on the screen Qt gave it.
    WindowPlacement::ShowCentred(&window, window.screen());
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

ListenModule *DecoderApp::listen()
{
    auto *module = qobject_cast<ListenModule *>(m_listenLoader.instance());
    if (!module)
        m_mainWindow->showNote(m_listenLoader.errorString());
    return module;
}

void DecoderApp::openRecording(const QString &path)
{
    if (ListenModule *module = listen())
        module->openRecording(listenHooks(), path);
}

ListenHooks DecoderApp::listenHooks()
{
    MainWindow *window = m_mainWindow.get();
    ListenHooks hooks;
    hooks.putBeacon = [window](const HeardBeacon &frame) {
        if (window->isTyping())
            return false;
        window->putHeardFrame(frame.Beacon, frame.ReceivedUtc);
        return true;
    };
    // The history module says itself, in the History window, what it could
    // not keep: nothing opens over the main window.
    hooks.frameHeard = [this, window](const HeardBeacon &frame) {
        if (HistoryModule *module = history()) {
            module->recordHeardFrame(frame.ReceivedUtc, frame.Beacon, window->CallSign(), frame.DoubtfulPositions,
                                     frame.FrequencyHz);
        }
    };
    hooks.saveFrame = [window](const HeardBeacon &frame) { window->saveAt(frame.ReceivedUtc, frame.Beacon); };
    hooks.anchor = anchor();
    return hooks;
}

void DecoderApp::recordSavedReport(const SavedReport &report)
{
    // A save whose frame the history cannot keep changes nothing the main
    // window shows: the module says why in the History window.
    if (HistoryModule *module = history())
        module->recordSavedReport(report);
}
