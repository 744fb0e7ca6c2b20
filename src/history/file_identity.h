#pragma once

#include "records/append_whole.h"

#include <QString>

#include <optional>

class QFile;

/// The file that stands at path now, by device and inode; empty when there
/// is none.
std::optional<FileIdentity> IdentityAt(const QString &path);

/// The file open in file, by device and inode; empty when it is not open.
std::optional<FileIdentity> IdentityOf(const QFile &file);
