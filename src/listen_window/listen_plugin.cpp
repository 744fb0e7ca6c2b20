#include "listen_window/listen_plugin.h"

#include "listen_window/listen_window.h"

#include <QApplication>
#include <QScreen>

ListenPlugin::~ListenPlugin()
{
    // Qt deletes a plugin's root object when the process exits, after the
    // application object: the window can only be deleted while that stands.
    if (QCoreApplication::instance())
        delete m_window.data();
}

QWidget *ListenPlugin::showWindow(const ListenHooks &hooks)
{
    if (m_window) {
        m_window->setHooks(hooks);
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
        return m_window;
    }
    // Beside the window the user works in, like Info, so the box stays in view.
    QWidget *beside = QApplication::activeWindow();
    // Opened from the command line the main window may not be active yet.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!beside && top->isVisible() && top->isWindow())
            beside = top;
    }
    m_window = new ListenWindow(hooks);
    m_window->setAttribute(Qt::WA_DeleteOnClose);
    m_window->adjustSize();
    if (beside) {
        QPoint at = beside->frameGeometry().topRight() + QPoint(8, 0);
        if (QScreen *screen = beside->screen()) {
            const QRect available = screen->availableGeometry();
            at.setX(std::min(at.x(), available.right() - m_window->width()));
            at.setY(std::clamp(at.y(), available.top(), std::max(available.top(), available.bottom() - m_window->height())));
        }
        m_window->move(at);
    }
    m_window->show();
    return m_window;
}

void ListenPlugin::openRecording(const ListenHooks &hooks, const QString &path)
{
    showWindow(hooks);
    m_window->openRecording(path);
}
