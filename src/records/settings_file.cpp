#include "records/settings_file.h"

#include "records/regular_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// QSettings() composes <folder>/<organisation>/<application>.conf from these:
// the names are the file's.
constexpr char Organization[] = "tarnel-1";
constexpr char Application[] = "tarnel-decoder";
/// The organisation Qt files settings under when none is set, where the
/// window's remembered input and window places went before.
constexpr char QtFallbackOrganization[] = "Unknown Organization";

QString ConfigFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString FileIn(const QString &folder, const char *organization)
{
    return folder + u'/' + QLatin1StringView(organization) + u'/' + QLatin1StringView(Application)
        + QStringLiteral(".conf");
}

/// Copies what the old file holds and the program's file lacks, then
/// removes the old file, so it is carried over once. The old file stays
/// where the copy could not be written: the user's choices are not lost.
void CarryOverFallbackFile(const QString &folder)
{
    const QString old = FileIn(folder, QtFallbackOrganization);
    if (NothingAt(old) || !SettingsFileRefusal(old).isEmpty())
        return;
    QSettings from(old, QSettings::NativeFormat);
    QSettings to;
    const QStringList keys = from.allKeys();
    for (const QString &key : keys) {
        if (!to.contains(key))
            to.setValue(key, from.value(key));
    }
    to.sync();
    if (from.status() != QSettings::NoError || to.status() != QSettings::NoError)
        return;
    QFile::remove(old);
    QDir(folder).rmdir(QLatin1StringView(QtFallbackOrganization));
}

} // namespace

QString SettingsFilePath()
{
    return FileIn(ConfigFolder(), Organization);
}

QString SettingsFileRefusal(const QString &path)
{
    if (NothingAt(path))
        return {};
    QString why;
    const int fd = OpenRegularFile(QFile::encodeName(path), why);
    if (fd < 0)
        return why;
#ifdef Q_OS_UNIX
    ::close(fd);
#endif
    return {};
}

QString UseSettingsFile()
{
    QCoreApplication::setOrganizationName(QLatin1StringView(Organization));
    QCoreApplication::setApplicationName(QLatin1StringView(Application));
    const QString folder = ConfigFolder();
    const QString path = SettingsFilePath();
    const QString refusal = SettingsFileRefusal(path);
    if (refusal.isEmpty()) {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
        CarryOverFallbackFile(folder);
        return {};
    }
    // Without a folder of its own the run keeps its settings below
    // /dev/null, where no file can ever be made: nothing is read or saved.
    static const QTemporaryDir runOwn;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       runOwn.isValid() ? runOwn.path() : QStringLiteral("/dev/null"));
    return QStringLiteral("The settings file %1 cannot be used: %2. The program runs with its defaults and saves "
                          "no settings this time.")
        .arg(QDir::toNativeSeparators(path), refusal);
}
