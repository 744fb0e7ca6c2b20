#include "cli/standard_streams.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

/// True when fd was closed and now holds /dev/null.
bool Claim(int fd, int mode)
{
#ifdef Q_OS_UNIX
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
        return false;
    // open() gives the lowest free number, which is fd when the ones below
    // it are taken; they are, as the descriptors are claimed in order.
    const int opened = ::open("/dev/null", mode | O_NOCTTY);
    if (opened >= 0 && opened != fd) {
        ::dup2(opened, fd);
        ::close(opened);
    }
    return true;
#else
    Q_UNUSED(fd);
    Q_UNUSED(mode);
    return false;
#endif
}

} // namespace

ClosedStandardStreams ClaimStandardStreams()
{
    ClosedStandardStreams closed;
#ifdef Q_OS_UNIX
    closed.Input = Claim(STDIN_FILENO, O_RDONLY);
    closed.Output = Claim(STDOUT_FILENO, O_WRONLY);
    closed.Error = Claim(STDERR_FILENO, O_WRONLY);
#endif
    return closed;
}
