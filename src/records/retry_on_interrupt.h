#pragma once

#include <cerrno>

/// Calls call() again while it fails with EINTR and returns its last result.
/// A failure is a negative result with errno set, as system calls report it.
/// A signal arriving during a blocking call (a resize, a child ending) must
/// not turn into a failed save or a failed read.
template<typename Call>
auto RetryOnInterrupt(Call call) -> decltype(call())
{
    decltype(call()) result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}
