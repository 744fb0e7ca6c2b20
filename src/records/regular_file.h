#pragma once

#include <QByteArray>
#include <QString>

class QFile;

/// Why what was opened is not taken as a file: "it is a pipe (FIFO), not a
/// regular file", "it is a device, not a regular file", "it is a folder, not
/// a regular file" or "it is not a regular file", from its mode (st_mode).
/// Every file the programs open is checked against it, written or read.
QString NotRegularFile(unsigned mode);

/// Opens path (the file system's bytes) for reading, and only a regular
/// file: a FIFO without a writer, a device that never ends or a link to
/// either is refused at once, without waiting on it. Returns the open
/// descriptor (close-on-exec, in blocking mode), or -1 with why set to the
/// cause in words.
int OpenRegularFile(const QByteArray &path, QString &why);

/// The same, opened into file for reading; returns why it was refused, or
/// an empty text when file is open.
QString OpenRegularFile(QFile &file, const QString &path);

/// Whether nothing stands at path: no file, and no link to one (a link that
/// leads nowhere is something: writing through it would land elsewhere).
bool NothingAt(const QString &path);
