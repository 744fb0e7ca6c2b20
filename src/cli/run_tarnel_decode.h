#pragma once

#include <QString>
#include <QStringList>

/// The whole of tarnel-decode once the application object exists: reads the
/// arguments (the program name first), prints the help, the version
/// (QCoreApplication::applicationVersion()) or a usage error, or else decodes
/// the beacons. programDirectory is where --save puts the report file.
/// Returns the exit status: 0 on success, 1 when a save, reading or writing
/// failed, 2 on a usage error.
int RunTarnelDecode(const QStringList &arguments, const QString &programDirectory);
