#pragma once

#include "cli/standard_streams.h"

#include <QString>
#include <QStringList>

/// The whole of tarnel-decode once the application object exists: reads the
/// arguments (the program name first), prints the help, the version
/// (QCoreApplication::applicationVersion()) or a usage error, or else decodes
/// the beacons. closed tells which standard descriptors were closed at the
/// start: a run that needs one of them fails with a message saying so.
/// reportDirectory is where --save puts the report file; empty means the
/// program's folder, as the window saves (see AppendReport).
/// Returns the exit status: 0 on success, 1 when a save, reading or writing
/// failed, 2 on a usage error.
int RunTarnelDecode(const QStringList &arguments, const ClosedStandardStreams &closed = {},
                    const QString &reportDirectory = QString());
