#include "listen_window/listen_plugin.h"

#include "listen_window/listen_window.h"

#include "widgets/window_placement.h"

#include <QCoreApplication>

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
        WindowPlacement::Raise(m_window);
        return m_window;
    }
    m_window = new ListenWindow(hooks);
    m_window->setAttribute(Qt::WA_DeleteOnClose);
    WindowPlacement::ShowNew(m_window, hooks.anchor);
    return m_window;
}

void ListenPlugin::openRecording(const ListenHooks &hooks, const QString &path)
{
    showWindow(hooks);
    m_window->openRecording(path);
}

void ListenPlugin::closeWindow()
{
    if (m_window)
        m_window->close();
}
