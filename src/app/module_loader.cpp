#include "app/module_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>

ModuleLoader::ModuleLoader(QString baseName)
    : m_baseName(std::move(baseName))
{
}

QStringList ModuleLoader::searchFolders()
{
    const QString programFolder = QCoreApplication::applicationDirPath();
    // Built: beside the executables. Installed: <prefix>/lib/tarnel-1 beside
    // <prefix>/bin (TARNEL_MODULE_SUBDIR is that path relative to bin).
    return {programFolder, QDir::cleanPath(programFolder + QStringLiteral("/" TARNEL_MODULE_SUBDIR))};
}

QObject *ModuleLoader::instance()
{
    if (m_instance)
        return m_instance;
#ifdef Q_OS_WIN
    const QString fileName = m_baseName + QStringLiteral(".dll");
#else
    const QString fileName = QStringLiteral("lib") + m_baseName + QStringLiteral(".so");
#endif
    QStringList tried;
    for (const QString &folder : searchFolders()) {
        const QString path = folder + u'/' + fileName;
        if (!QFileInfo::exists(path)) {
            tried << QDir::toNativeSeparators(folder);
            continue;
        }
        QPluginLoader loader(path);
        m_instance = loader.instance();
        if (m_instance) {
            m_error.clear();
            return m_instance;
        }
        m_error = QStringLiteral("The module \"%1\" could not be loaded: %2")
                      .arg(QDir::toNativeSeparators(loader.fileName()), loader.errorString());
        return nullptr;
    }
    m_error = QStringLiteral("The module \"%1\" was not found (looked in %2).")
                  .arg(fileName, tried.join(QStringLiteral(", ")));
    return nullptr;
}
