#include "platform/HxuIoWait.h"

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

TIoWait::TIoWait() : FWake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

TIoWait::~TIoWait()
{
    if (FWake >= 0)
        ::close(FWake);
}

void TIoWait::Wake()
{
    const eventfd_t one = 1;
    // a full counter (it never is) would still leave the descriptor readable
    while (::write(FWake, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

TIoWait::TReady TIoWait::Wait(qintptr Fd, bool Read, bool Write, int TimeoutMs)
{
    pollfd fds[2] = {{FWake, POLLIN, 0}, {int(Fd), 0, 0}};
    if (Read)
        fds[1].events |= POLLIN;
    if (Write)
        fds[1].events |= POLLOUT;
    // Hang-ups and errors are reported even for no events; a descriptor waited on for nothing
    // must not wake the thread for them over and over, so it is left out then.
    const nfds_t count = (Fd >= 0 && fds[1].events != 0) ? 2 : 1;
    TReady ready;
    const int n = ::poll(fds, count, TimeoutMs);
    if (n <= 0)
        return ready; // time-out, or EINTR: the caller looks again
    if (fds[0].revents & POLLIN) {
        eventfd_t value;
        while (::read(FWake, &value, sizeof value) < 0 && errno == EINTR) {
        }
        ready.Woken = true;
    }
    if (count == 2) {
        const short r = fds[1].revents;
        ready.Readable = (r & POLLIN) != 0;
        ready.Writable = (r & POLLOUT) != 0;
        ready.Hangup = (r & (POLLHUP | POLLERR)) != 0;
        ready.Invalid = (r & POLLNVAL) != 0;
    }
    return ready;
}
