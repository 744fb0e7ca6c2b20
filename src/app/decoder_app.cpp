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
    connect(m_mainWindow.get(), &MainWindow::infoRequested, this, [] { InfoWindow::showInfo(); });
}

DecoderApp::~DecoderApp() = default;

void DecoderApp::show()
{
    MainWindow &window = *m_mainWindow;
    window.adjustSize();
    if (const QScreen *screen = window.screen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    window.show();
}
