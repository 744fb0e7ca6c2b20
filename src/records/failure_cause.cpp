#include "records/failure_cause.h"

#include <QByteArray>

#include <cerrno>

namespace {

struct Cause
{
    int error;
    const char *words;
};

/// The causes a save meets in practice, each with what the user can do
/// something about.
constexpr Cause Causes[] = {
    {ENOSPC, "the disk is full"},
#ifdef EDQUOT
    {EDQUOT, "the disk quota is used up"},
#endif
    {EFBIG, "the file is too large"},
    {EACCES, "there is no permission to write there"},
    {EPERM, "there is no permission to write there"},
    {EROFS, "the disk is read-only"},
    {EISDIR, "a folder stands where the file goes"},
    {ENOTDIR, "a part of the folder's path is not a folder"},
    {ENOENT, "the folder does not exist"},
    {ENAMETOOLONG, "the name is too long"},
    {EIO, "the disk reported an error"},
    // Opening a FIFO that nobody reads, or a device that is not there.
    {ENXIO, "it is not a regular file"},
};

} // namespace

QString FailureCause(int error)
{
    const QString system = qt_error_string(error);
    for (const Cause &cause : Causes) {
        if (cause.error == error)
            return QStringLiteral("%1 (%2)").arg(QLatin1StringView(cause.words), system);
    }
    return system;
}
