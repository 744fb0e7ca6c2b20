#pragma once

#include "records/save_result.h"

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

/// One write system call: writes up to size bytes and returns the count
/// written, or -1 with errno set, like ::write. The append uses ::write
/// unless it is given another one, which lets tests make a write stop half
/// way. Used on Unix only.
using WriteCall = qint64 (*)(int fd, const char *data, qint64 size);

/// Appends bytes to the file at path, creating it (0666 less the umask) when
/// missing, all or nothing:
/// - the file is opened for appending without buffering and held under an
///   exclusive lock, so two programs appending at once never mix their lines;
/// - the bytes go out in one write; a write cut short or failing (disk full)
///   cuts a regular file back to the length it had before, so bytes that were
///   there before are never changed and no partial text stays behind;
/// - a failing close is a failure too.
/// Opening does not block on a FIFO without a reader (it fails instead).
/// Devices are written like files but never cut back.
/// The result's Path is path; its Error is the system's reason in plain words.
SaveResult AppendWhole(const QString &path, QByteArrayView bytes, WriteCall write = nullptr);
