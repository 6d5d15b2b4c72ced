/*
 * Polls one descriptor for input, treating a failed poll other than an interruption as ready.
 */
#include "platform/HxuDescriptorWait.h"

#include <cerrno>
#include <poll.h>

bool WaitDescriptorReadable(qintptr Fd, int TimeoutMs)
{
    if (Fd < 0)
        return false;
    pollfd Poll{int(Fd), POLLIN, 0};
    const int Ready = ::poll(&Poll, 1, TimeoutMs);
    return Ready > 0 || (Ready < 0 && errno != EINTR);
}
