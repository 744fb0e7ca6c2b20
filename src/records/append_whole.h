#pragma once

#include "records/save_result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

/// One write system call: writes up to size bytes and returns the count
/// written, or -1 with errno set, like ::write. The append uses ::write
/// unless it is given another one, which lets tests make a write stop half
/// way or fail. Used on Unix only.
using WriteCall = qint64 (*)(int fd, const char *data, qint64 size);

/// A file by device and inode: the same file by whatever name it is reached.
struct FileIdentity
{
    quint64 Device = 0;
    quint64 Inode = 0;
    friend bool operator==(const FileIdentity &, const FileIdentity &) = default;
};

/// The file open on fd, when it is a regular file.
std::optional<FileIdentity> RegularFileOn(int fd);

/// How long an append tries to take the report file's lock before it gives
/// up: long enough for another program's save to finish, short enough that
/// the window does not look hung.
inline constexpr int LockWaitMs = 2000;

/// Seams and guards of one append.
struct AppendOptions
{
    /// Replaces the write system call (tests only).
    WriteCall Write = nullptr;
    /// A file the caller reads its input from. Appending to it is refused:
    /// the reader would meet its own reports again and never come to an end.
    std::optional<FileIdentity> Input;
};

/// Appends bytes to the file at path (the file system's bytes), creating it
/// (0666 less the umask) when missing, all or nothing:
/// - only a regular file is written: a FIFO, a device or a link to one is
///   refused once opened, before any write, so a reader that does not read
///   cannot hang the save and one that goes away cannot end the program;
///   opening does not block on a FIFO without a reader (it fails instead);
/// - the file is held under an exclusive lock, so two programs appending at
///   once never mix their lines; the lock is tried for LockWaitMs, then the
///   append fails with "the report file is in use by another program";
/// - the bytes go out under the lock, in more writes only when one falls
///   short; when they cannot all be written (disk full, a file size limit,
///   which fails with EFBIG instead of raising SIGXFSZ) the file is cut back
///   to the length it had, so bytes that were there before are never changed
///   and no partial text stays behind, and a file this append created is
///   removed again;
/// - a failing close is a failure too.
/// The result's Path is path decoded for showing; its Error is the cause in
/// plain words (FailureCause) and its SystemError the errno behind it.
SaveResult AppendWhole(const QByteArray &path, QByteArrayView bytes, const AppendOptions &options = {});
