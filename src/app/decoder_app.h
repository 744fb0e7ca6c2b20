#pragma once

#include "app/module_loader.h"
#include "widgets/history_module.h"
#include "widgets/listen_module.h"

#include <QObject>

#include <memory>

class MainWindow;

/// The running program: the main window and the windows it asks for. The
/// windows know nothing of each other; requests from the main window's menu
/// are answered here. The history is a module loaded on its first use.
class DecoderApp : public QObject
{
    Q_OBJECT

public:
    DecoderApp();
    ~DecoderApp() override;

    MainWindow &mainWindow() const { return *m_mainWindow; }

    /// The history store's file (--history); empty for the user's data folder.
    void setHistoryPath(const QString &path);

    /// Shows the main window centred on its screen.
    void show();

    /// The history module, loaded on the first call; nullptr (with a note in
    /// the main window) when it cannot be loaded.
    HistoryModule *history();
    /// The same for the listening module.
    ListenModule *listen();

    /// Opens the Listen window on a recording (--audio FILE).
    void openRecording(const QString &path);

private:
    void recordSavedReport(const SavedReport &report);
    /// Closes the windows that belong to the main window.
    void closeOtherWindows();
    /// The main window, for new windows to open beside.
    WindowAnchor anchor() const;
    /// What the Listen window may do with the main window and the history.
    ListenHooks listenHooks();

    std::unique_ptr<MainWindow> m_mainWindow;
    ModuleLoader m_historyLoader{QStringLiteral("tarnel_history_module")};
    ModuleLoader m_listenLoader{QStringLiteral("tarnel_listen_module")};
    QString m_historyPath;
};
