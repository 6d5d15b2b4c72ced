/*
 * Provides the IPv4 socket calls over Linux BSD sockets, with results and error codes shaped like
 * those of Windows Sockets. Each public call checks its handle with IsUsable, makes the system
 * call and records the outcome through Succeeded or Failed. Several calls retry when a signal
 * interrupts them. Succeeded and Failed write the thread-local LastWsaCode that SockLastError
 * reads back, and Failed turns errno into a code through the ErrnoCodes table. ConnectTo, SendTo
 * and RecvFrom take an address record of any family, so the IPv6 calls share them. A handle is the
 * descriptor widened to quint32, and Fd narrows it back.
 */
#include "platform/HxuSocketCalls.h"
#include "platform/HxuSocketCallsInternal.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <climits>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace HxuSocketCalls {

using namespace Internal;

namespace {

// Thread-local, so one thread's failure never shows in another thread's SockLastError. Succeeded,
// Failed and a few direct failure paths write it.
thread_local int LastWsaCode = 0;

// One row of the translation table: an errno value and the code it becomes.
struct TErrnoCode
{
    int errnoValue;
    int wsaCode;
};

// errno to the Windows Sockets code that means the same to the program. EPIPE only occurs
// after the peer reset the connection (we never shut a socket down ourselves), which Windows
// reports as a reset; EBADF can only mean a handle that is no socket.
constexpr TErrnoCode ErrnoCodes[] = {
    {EINTR, WSAEINTR},
    {EBADF, WSAENOTSOCK},
    {EACCES, WSAEACCES},
    {EPERM, WSAEACCES},
    {EFAULT, WSAEFAULT},
    {EINVAL, WSAEINVAL},
    {EMFILE, WSAEMFILE},
    {ENFILE, WSAEMFILE},
    {EAGAIN, WSAEWOULDBLOCK},
    {EINPROGRESS, WSAEINPROGRESS},
    {EALREADY, WSAEALREADY},
    {ENOTSOCK, WSAENOTSOCK},
    {EDESTADDRREQ, WSAEDESTADDRREQ},
    {EMSGSIZE, WSAEMSGSIZE},
    {EPROTOTYPE, WSAEPROTOTYPE},
    {ENOPROTOOPT, WSAENOPROTOOPT},
    {EPROTONOSUPPORT, WSAEPROTONOSUPPORT},
    {ESOCKTNOSUPPORT, WSAESOCKTNOSUPPORT},
    {EOPNOTSUPP, WSAEOPNOTSUPP},
    {EPFNOSUPPORT, WSAEPFNOSUPPORT},
    {EAFNOSUPPORT, WSAEAFNOSUPPORT},
    {EADDRINUSE, WSAEADDRINUSE},
    {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
    {ENETDOWN, WSAENETDOWN},
    {ENETUNREACH, WSAENETUNREACH},
    {ENETRESET, WSAENETRESET},
    {ECONNABORTED, WSAECONNABORTED},
    {ECONNRESET, WSAECONNRESET},
    {EPIPE, WSAECONNRESET},
    {ENOBUFS, WSAENOBUFS},
    {ENOMEM, WSAENOBUFS},
    {EISCONN, WSAEISCONN},
    {ENOTCONN, WSAENOTCONN},
    {ESHUTDOWN, WSAESHUTDOWN},
    {ETOOMANYREFS, WSAETOOMANYREFS},
    {ETIMEDOUT, WSAETIMEDOUT},
    {ECONNREFUSED, WSAECONNREFUSED},
    {ELOOP, WSAELOOP},
    {ENAMETOOLONG, WSAENAMETOOLONG},
    {EHOSTDOWN, WSAEHOSTDOWN},
    {EHOSTUNREACH, WSAEHOSTUNREACH},
    {ENOTEMPTY, WSAENOTEMPTY},
    {EUSERS, WSAEUSERS},
    {EDQUOT, WSAEDQUOT},
    {ESTALE, WSAESTALE},
    {EREMOTE, WSAEREMOTE},
};

// Must run right after the failing system call, before anything else can overwrite errno. Returns
// SOCKET_ERROR.
int FailedWithErrno()
{
    return Failed(errno);
}

// Takes the result of socket() or accept4(). A negative value records errno and yields
// INVALID_SOCKET_HANDLE. Otherwise the descriptor is widened unchanged: descriptor 7 becomes
// handle 7.
TSocketHandle HandleFromFd(int fd)
{
    if (fd < 0) {
        FailedWithErrno();
        return INVALID_SOCKET_HANDLE;
    }
    Succeeded();
    return static_cast<TSocketHandle>(fd);
}

// IsUsable has already rejected handles above INT_MAX, so this narrowing never yields a negative
// descriptor.
int Fd(TSocketHandle s)
{
    return static_cast<int>(s);
}

// addr is already in network byte order and is stored as it is. Only the host-order port is
// converted: port 80 is stored as the bytes 0x00 0x50.
sockaddr_in MakeAddr(quint32 addr, quint16 port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = addr;
    return sa;
}

// connect() interrupted by a signal goes on in the background; wait for its outcome.
int FinishInterruptedConnect(int fd)
{
    // When connect() is interrupted, the attempt goes on. The socket becomes writable once it has
    // ended, whether it succeeded or not. A wait of -1 means no time limit, and EINTR only
    // restarts the wait.
    pollfd pfd{fd, POLLOUT, 0};
    int ready;
    do {
        ready = ::poll(&pfd, 1, -1);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0)
        return FailedWithErrno();
    // SO_ERROR holds the result of the finished attempt: 0 on success, else an errno value.
    // ECONNREFUSED, for example, becomes WSAECONNREFUSED.
    int soError = 0;
    socklen_t len = sizeof soError;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) < 0)
        return FailedWithErrno();
    return soError != 0 ? Failed(soError) : Succeeded();
}

} // namespace

namespace Internal {

// The invalid handle would reach the system as descriptor -1; answer for it as Windows does.
bool IsUsable(TSocketHandle s)
{
    // A handle above INT_MAX would turn negative as a descriptor. Handle 0x80000000, for example,
    // is refused here with WSAENOTSOCK.
    if (s != INVALID_SOCKET_HANDLE && s <= static_cast<TSocketHandle>(INT_MAX))
        return true;
    LastWsaCode = WSAENOTSOCK;
    return false;
}

// Always returns SOCKET_ERROR, so callers can write `return Failed(errno)`. An errno missing from
// the table records WSASYSCALLFAILURE.
int Failed(int errnoValue)
{
    LastWsaCode = WsaCodeFromErrno(errnoValue);
    return SOCKET_ERROR;
}

// The default result 0 suits calls that report only success. Send and receive calls pass their
// byte count through.
int Succeeded(int result)
{
    LastWsaCode = 0;
    return result;
}

// The match ignores case and needs the leading dot. "invalid", "Host.INVALID" and "host.invalid."
// match; "myinvalid" does not.
bool IsInvalidName(const QByteArray &name)
{
    const QByteArray lower = name.toLower();
    if (lower == "invalid" || lower.endsWith(".invalid") || lower.endsWith(".invalid.")) {
        LastWsaCode = WSAHOST_NOT_FOUND;
        return true;
    }
    return false;
}

int ConnectTo(TSocketHandle s, const sockaddr *sa, socklen_t len)
{
    // Windows gives up on a silent host after about 21 s; Linux would retry its SYN for over two
    // minutes while the window waits. Three retries give up after about 15 s.
    const int synRetries = 3;
    ::setsockopt(Fd(s), IPPROTO_TCP, TCP_SYNCNT, &synRetries, sizeof synRetries);
    // The result of setsockopt above is not checked. If it fails, the connect simply runs with the
    // system's default retry count.
    if (::connect(Fd(s), sa, len) == 0)
        return Succeeded();
    // Calling connect() again after EINTR would not restart the attempt. The attempt continues in
    // the background, so its result is awaited instead.
    if (errno == EINTR)
        return FinishInterruptedConnect(Fd(s));
    return FailedWithErrno();
}

// MSG_NOSIGNAL turns a send to a closed peer into EPIPE instead of SIGPIPE, and EPIPE maps to
// WSAECONNRESET. A send interrupted by a signal is simply repeated.
int SendTo(TSocketHandle s, const char *data, int length, const sockaddr *sa, socklen_t len)
{
    ssize_t sent;
    do {
        sent = ::sendto(Fd(s), data, static_cast<size_t>(length), MSG_NOSIGNAL, sa, len);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0)
        return FailedWithErrno();
    return Succeeded(static_cast<int>(sent));
}

// The buffer is grown to 65536 before each receive and then cut to the real size, so a 12-byte
// datagram leaves 12 bytes. On failure the buffer is left empty. The sender record is zeroed
// first, so its unused bytes are 0.
int RecvFrom(TSocketHandle s, QByteArray *datagram, sockaddr_storage *from)
{
    // Room for the largest datagram, so that none is ever cut short.
    constexpr int MaxDatagram = 65536;
    datagram->resize(MaxDatagram);
    *from = sockaddr_storage{};
    // In and out: recvfrom shrinks len to the size of the record it actually wrote.
    socklen_t len = sizeof *from;
    ssize_t received;
    do {
        received =
            ::recvfrom(Fd(s), datagram->data(), MaxDatagram, 0, reinterpret_cast<sockaddr *>(from), &len);
    } while (received < 0 && errno == EINTR);
    if (received < 0) {
        datagram->clear();
        return FailedWithErrno();
    }
    datagram->resize(static_cast<int>(received));
    return Succeeded(static_cast<int>(received));
}

} // namespace Internal

// Searches the table in order. 0 means success and stays 0. On Linux EWOULDBLOCK equals EAGAIN, so
// the EAGAIN row covers both. An errno absent from the table, such as ENOSPC, becomes
// WSASYSCALLFAILURE.
int WsaCodeFromErrno(int errnoValue)
{
    if (errnoValue == 0)
        return 0;
    for (const TErrnoCode &entry : ErrnoCodes) {
        if (entry.errnoValue == errnoValue)
            return entry.wsaCode;
    }
    return WSASYSCALLFAILURE;
}

// EAI_SYSTEM means the real cause is in errno, so callers must capture errno right after
// getaddrinfo and pass it in. Any unlisted result, EAI_FAIL for example, becomes WSANO_RECOVERY.
int WsaCodeFromResolver(int gaiResult, int errnoValue)
{
    switch (gaiResult) {
    case 0:
        return 0;
    case EAI_NONAME:
        return WSAHOST_NOT_FOUND;
    case EAI_AGAIN:
        return WSATRY_AGAIN;
    case EAI_NODATA:
    case EAI_ADDRFAMILY:
        return WSANO_DATA;
    case EAI_MEMORY:
        return WSAENOBUFS;
    case EAI_SYSTEM:
        return WsaCodeFromErrno(errnoValue);
    default:
        return WSANO_RECOVERY;
    }
}

int SockLastError()
{
    return LastWsaCode;
}

void SockSetLastError(int wsaCode)
{
    LastWsaCode = wsaCode;
}

int SockStartup()
{
    return 0;
}

// SOCK_CLOEXEC keeps the descriptor from being inherited by programs started with exec.
TSocketHandle SockOpenStream()
{
    return HandleFromFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP));
}

TSocketHandle SockOpenDatagram()
{
    return HandleFromFd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
}

int SockClose(TSocketHandle s)
{
    if (!IsUsable(s))
        return SOCKET_ERROR;
    // Linux closes the descriptor even when close() reports EINTR; never retry it.
    if (::close(Fd(s)) < 0 && errno != EINTR)
        return FailedWithErrno();
    return Succeeded();
}

int SockConnect(TSocketHandle s, quint32 addr, quint16 port)
{
    if (!IsUsable(s))
        return SOCKET_ERROR;
    const sockaddr_in sa = MakeAddr(addr, port);
    return ConnectTo(s, reinterpret_cast<const sockaddr *>(&sa), sizeof sa);
}

int SockBind(TSocketHandle s, quint16 port)
{
    if (!IsUsable(s))
        return SOCKET_ERROR;
    // Windows binds a port whose old connections still linger in TIME_WAIT; Linux only with
    // SO_REUSEADDR, which here (unlike on Windows) never lets two sockets listen on one port.
    const int on = 1;
    ::setsockopt(Fd(s), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // INADDR_ANY is 0, so htonl leaves it unchanged. It only keeps the network-order convention of
    // MakeAddr.
    const sockaddr_in sa = MakeAddr(htonl(INADDR_ANY), port);
    if (::bind(Fd(s), reinterpret_cast<const sockaddr *>(&sa), sizeof sa) < 0)
        return FailedWithErrno();
    return Succeeded();
}

int SockListen(TSocketHandle s, int backlog)
{
    if (!IsUsable(s))
        return SOCKET_ERROR;
    if (::listen(Fd(s), backlog) < 0)
        return FailedWithErrno();
    return Succeeded();
}

int SockLocalPort(TSocketHandle s, quint16 *port)
{
    if (!IsUsable(s))
        return SOCKET_ERROR;
    // A listener may be of either family; the port sits at the same place in both records.
    sockaddr_storage sa{};
    socklen_t len = sizeof sa;
    if (::getsockname(Fd(s), reinterpret_cast<sockaddr *>(&sa), &len) < 0)
        return FailedWithErrno();
    *port = sa.ss_family == AF_INET6 ? ntohs(reinterpret_cast<const sockaddr_in6 &>(sa).sin6_port)
                                     : ntohs(reinterpret_cast<const sockaddr_in &>(sa).sin_port);
    return Succeeded();
}

// The peer's address and port are written only when a connection was taken; on failure they keep
// their values. The record is sized for IPv4, matching a listener from SockOpenStream.
TSocketHandle SockAccept(TSocketHandle listener, quint32 *addr, quint16 *port)
{
    if (!IsUsable(listener))
        return INVALID_SOCKET_HANDLE;
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    int fd;
    do {
        fd = ::accept4(Fd(listener), reinterpret_cast<sockaddr *>(&sa), &len, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
        *addr = sa.sin_addr.s_addr;
        *port = ntohs(sa.sin_port);
    }
    return HandleFromFd(fd);
}

int SockSend(TSocketHandle s, const char *data, int length)
{
    if (!IsUsable(s))
        return SOCKET_ERROR;
    // Each pass tries a send that never blocks. Bytes taken are returned at once, even when that
    // is fewer than length. A full buffer waits for writability for at most SendStallMs and then
    // tries again.
    for (;;) {
        // MSG_DONTWAIT makes this one send non-blocking on a blocking socket. It leaves the
        // waiting to the poll below, which has a time limit.
        const ssize_t sent = ::send(Fd(s), data, static_cast<size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0)
            return Succeeded(static_cast<int>(sent));
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return FailedWithErrno();
        // A peer that takes nothing for this long has stalled, as a serial line that takes
        // nothing: give up rather than hold the window for ever.
        pollfd pfd{Fd(s), POLLOUT, 0};
        int ready;
        do {
            ready = ::poll(&pfd, 1, SendStallMs);
        } while (ready < 0 && errno == EINTR);
        if (ready < 0)
            return FailedWithErrno();
        // No room appeared within SendStallMs (2000 ms), so the call fails with WSAETIMEDOUT.
        if (ready == 0) {
            LastWsaCode = WSAETIMEDOUT;
            return SOCKET_ERROR;
        }
    }
}

// A full buffer is success with 0 bytes, and LastWsaCode is 0. Callers must tell "try later" by
// the 0 result, not by an error code.
int SockSendNow(TSocketHandle s, const char *data, int length)
{
    if (!IsUsable(s))
        return SOCKET_ERROR;
    for (;;) {
        const ssize_t sent = ::send(Fd(s), data, static_cast<size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0)
            return Succeeded(static_cast<int>(sent));
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return Succeeded(0);
        return FailedWithErrno();
    }
}

int SockOutQueue(TSocketHandle s, int *count)
{
    if (!IsUsable(s))
        return SOCKET_ERROR;
    int queued = 0;
    // SIOCOUTQ counts bytes queued for sending that the peer has not yet acknowledged.
    if (::ioctl(Fd(s), SIOCOUTQ, &queued) != 0)
        return FailedWithErrno();
    *count = queued;
    return Succeeded(0);
}

// On a blocking socket this waits for data. A result of 0 means the peer closed its end, not that
// nothing arrived.
int SockRecv(TSocketHandle s, char *buffer, int size)
{
    if (!IsUsable(s))
        return SOCKET_ERROR;
    ssize_t received;
    do {
        received = ::recv(Fd(s), buffer, static_cast<size_t>(size), 0);
    } while (received < 0 && errno == EINTR);
    if (received < 0)
        return FailedWithErrno();
    return Succeeded(static_cast<int>(received));
}

int SockSendTo(TSocketHandle s, const char *data, int length, quint32 addr, quint16 port)
{
    if (!IsUsable(s))
        return SOCKET_ERROR;
    const sockaddr_in sa = MakeAddr(addr, port);
    return SendTo(s, data, length, reinterpret_cast<const sockaddr *>(&sa), sizeof sa);
}

int SockRecvFrom(TSocketHandle s, QByteArray *datagram, quint32 *addr, quint16 *port)
{
    if (!IsUsable(s))
        return SOCKET_ERROR;
    sockaddr_storage from;
    const int received = RecvFrom(s, datagram, &from);
    if (received == SOCKET_ERROR)
        return SOCKET_ERROR;
    // The sender record is read as IPv4, as it always is for a socket opened by SockOpenDatagram.
    const sockaddr_in &sa = reinterpret_cast<const sockaddr_in &>(from);
    *addr = sa.sin_addr.s_addr;
    *port = ntohs(sa.sin_port);
    return received;
}

int SockSetBroadcast(TSocketHandle s, bool enabled)
{
    if (!IsUsable(s))
        return SOCKET_ERROR;
    // Linux refuses a send to ADDR_BROADCAST with EACCES (code WSAEACCES) unless this option is
    // on.
    const int value = enabled ? 1 : 0;
    if (::setsockopt(Fd(s), SOL_SOCKET, SO_BROADCAST, &value, sizeof value) < 0)
        return FailedWithErrno();
    return Succeeded();
}

int SockSetNoDelay(TSocketHandle s, bool enabled)
{
    if (!IsUsable(s))
        return SOCKET_ERROR;
    const int value = enabled ? 1 : 0;
    if (::setsockopt(Fd(s), IPPROTO_TCP, TCP_NODELAY, &value, sizeof value) < 0)
        return FailedWithErrno();
    return Succeeded();
}

int SockBytesPending(TSocketHandle s, int *count)
{
    if (!IsUsable(s))
        return SOCKET_ERROR;
    int pending = 0;
    if (::ioctl(Fd(s), FIONREAD, &pending) < 0)
        return FailedWithErrno();
    *count = pending;
    return Succeeded();
}

int SockWaitReadable(TSocketHandle s, quint32 timeoutMsec)
{
    if (!IsUsable(s))
        return SOCKET_ERROR;
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once on the steady clock, so interruptions never lengthen the total
    // wait. With WAIT_INFINITE the deadline is computed but never read.
    const bool infinite = timeoutMsec == WAIT_INFINITE;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMsec);
    pollfd pfd{Fd(s), POLLIN, 0};
    for (;;) {
        int waitMs = -1;
        if (!infinite) {
            // Rounding up keeps the wait from becoming 0 too early: 0.4 ms left waits 1 ms instead
            // of spinning. The clamp is needed because a time-out of 3,000,000,000 ms exceeds
            // INT_MAX (2,147,483,647) and is waited out in pieces.
            const qint64 left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            waitMs = static_cast<int>(std::clamp<qint64>(left, 0, INT_MAX));
        }
        const int ready = ::poll(&pfd, 1, waitMs);
        // POLLHUP and POLLERR also make poll report the socket as ready, so a closed peer counts
        // as readable. POLLNVAL means the descriptor is not open.
        if (ready > 0) {
            if (pfd.revents & POLLNVAL) {
                LastWsaCode = WSAENOTSOCK;
                return SOCKET_ERROR;
            }
            return Succeeded(1);
        }
        if (ready < 0 && errno != EINTR)
            return FailedWithErrno();
        // Time-outs beyond what one poll() can wait, and signals, come back here.
        if (ready == 0 && !infinite && Clock::now() >= deadline)
            return Succeeded(0);
    }
}

quint32 SockDottedToAddr(const QByteArray &text)
{
    return ::inet_addr(text.constData());
}

QString SockAddrToDotted(quint32 addr)
{
    char text[INET_ADDRSTRLEN] = {};
    in_addr in{};
    in.s_addr = addr;
    if (::inet_ntop(AF_INET, &in, text, sizeof text) == nullptr)
        return QString();
    return QString::fromLatin1(text);
}

bool SockLookupHost(const QByteArray &name, quint32 *addr)
{
    if (IsInvalidName(name))
        return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type lists each address once instead of once per type. The first entry is
    // then taken.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    // If the name is under .invalid, IsInvalidName has already recorded WSAHOST_NOT_FOUND and
    // getaddrinfo is never called.
    const int result = ::getaddrinfo(name.constData(), nullptr, &hints, &found);
    if (result != 0) {
        LastWsaCode = WsaCodeFromResolver(result, errno);
        return false;
    }
    *addr = reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(found);
    Succeeded();
    return true;
}

} // namespace HxuSocketCalls
