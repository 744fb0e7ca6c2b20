#pragma once

#include <QObject>

#include <memory>

class MainWindow;

/// The running program: the main window and the windows it asks for. The
/// windows know nothing of each other; requests from the main window's menu
/// are answered here.
class DecoderApp : public QObject
{
    Q_OBJECT

public:
    DecoderApp();
    ~DecoderApp() override;

    MainWindow &mainWindow() const { return *m_mainWindow; }

    /// Shows the main window centred on its screen.
    void show();

private:
    std::unique_ptr<MainWindow> m_mainWindow;
};
