#pragma once

#include "widgets/listen_module.h"

#include <QObject>
#include <QPointer>

class ListenWindow;

/// The listening module's root object: the one Listen window.
class ListenPlugin : public QObject, public ListenModule
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ListenModule_iid)
    Q_INTERFACES(ListenModule)

public:
    ListenPlugin() = default;
    ~ListenPlugin() override;

    QWidget *showWindow(const ListenHooks &hooks) override;
    void openRecording(const ListenHooks &hooks, const QString &path) override;
    void closeWindow() override;

private:
    QPointer<ListenWindow> m_window;
};
