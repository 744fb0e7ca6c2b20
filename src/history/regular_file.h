#pragma once

#include "records/append_whole.h"

#include <QString>

#include <optional>

class QFile;

/// Opens the file at path for reading without ever blocking: a FIFO would
/// otherwise hold the open until a writer comes, and a device such as
/// /dev/zero never ends. What was opened is checked, not the name (which
/// could be swapped in between), and only a regular file is kept open in
/// file. Returns why the file was refused ("it is a pipe (FIFO), not a
/// regular file", or the system's text when it could not be opened); empty
/// when file is open.
QString OpenRegularFile(QFile &file, const QString &path);

/// Whether nothing stands at path: no file, and no link to one.
bool NothingAt(const QString &path);

/// The file that stands at path now, by device and inode; empty when there
/// is none.
std::optional<FileIdentity> IdentityAt(const QString &path);

/// The file open in file, by device and inode; empty when it is not open.
std::optional<FileIdentity> IdentityOf(const QFile &file);
