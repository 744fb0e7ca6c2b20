#pragma once

#include <QObject>
#include <QString>

/// Loads a module of the program (a Qt plugin beside the executable, or in
/// the installed library folder) the first time it is asked for, and keeps
/// it loaded. Modules hold the parts whose Qt libraries should not load at
/// start: the history's Qt SQL and Charts, the listener's Qt Multimedia.
class ModuleLoader
{
public:
    /// baseName is the module's file name without prefix and suffix
    /// ("tarnel_history_module").
    explicit ModuleLoader(QString baseName);

    /// The module's root object, or nullptr when it cannot be loaded;
    /// errorString() then says why.
    QObject *instance();
    bool isLoaded() const { return m_instance != nullptr; }
    QString errorString() const { return m_error; }

    /// The folders searched, in order.
    static QStringList searchFolders();

private:
    QString m_baseName;
    QObject *m_instance = nullptr;
    QString m_error;
};
