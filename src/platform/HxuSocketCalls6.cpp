#include "platform/HxuSocketCalls6.h"

#include <cerrno>
#include <climits>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace HxuSocketCalls {

namespace {

int Failed(int errnoValue)
{
    SockSetLastError(WsaCodeFromErrno(errnoValue));
    return SOCKET_ERROR;
}

int Succeeded(int result = 0)
{
    SockSetLastError(0);
    return result;
}

bool IsUsable(TSocketHandle s)
{
    if (s != INVALID_SOCKET_HANDLE && s <= static_cast<TSocketHandle>(INT_MAX))
        return true;
    SockSetLastError(WSAENOTSOCK);
    return false;
}

TSocketHandle Open(int type, int protocol)
{
    const int fd = ::socket(AF_INET6, type | SOCK_CLOEXEC, protocol);
    if (fd < 0) {
        Failed(errno);
        return INVALID_SOCKET_HANDLE;
    }
    Succeeded();
    return static_cast<TSocketHandle>(fd);
}

// Numeric text to an address record; the resolver also understands a zone ("%eth0").
bool MakeAddr(const QString &addr, quint16 port, sockaddr_in6 *sa)
{
    addrinfo hints{};
    hints.ai_family = AF_INET6;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo *found = nullptr;
    const int result = ::getaddrinfo(addr.toLatin1().constData(), nullptr, &hints, &found);
    if (result != 0) {
        SockSetLastError(WsaCodeFromResolver(result, errno));
        return false;
    }
    *sa = *reinterpret_cast<const sockaddr_in6 *>(found->ai_addr);
    ::freeaddrinfo(found);
    sa->sin6_port = htons(port);
    return true;
}

QString NumericText(const sockaddr_in6 &sa)
{
    char text[NI_MAXHOST] = {};
    if (::getnameinfo(reinterpret_cast<const sockaddr *>(&sa), sizeof sa, text, sizeof text, nullptr, 0,
                      NI_NUMERICHOST) != 0)
        return QString();
    return QString::fromLatin1(text);
}

// connect() interrupted by a signal goes on in the background; wait for its outcome.
int FinishInterruptedConnect(int fd)
{
    pollfd pfd{fd, POLLOUT, 0};
    int ready;
    do {
        ready = ::poll(&pfd, 1, -1);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0)
        return Failed(errno);
    int soError = 0;
    socklen_t len = sizeof soError;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) < 0)
        return Failed(errno);
    return soError != 0 ? Failed(soError) : Succeeded();
}

} // namespace

bool SockLookupHostAny(const QByteArray &name, QString *addr)
{
    const QByteArray lower = name.toLower();
    if (lower == "invalid" || lower.endsWith(".invalid") || lower.endsWith(".invalid.")) {
        SockSetLastError(WSAHOST_NOT_FOUND);
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const int result = ::getaddrinfo(name.constData(), nullptr, &hints, &found);
    if (result != 0) {
        SockSetLastError(WsaCodeFromResolver(result, errno));
        return false;
    }
    const addrinfo *chosen = nullptr;
    for (const addrinfo *entry = found; entry; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET) {
            chosen = entry;
            break;
        }
        if (entry->ai_family == AF_INET6 && !chosen)
            chosen = entry;
    }
    char text[NI_MAXHOST] = {};
    const bool ok = chosen && ::getnameinfo(chosen->ai_addr, chosen->ai_addrlen, text, sizeof text, nullptr,
                                            0, NI_NUMERICHOST) == 0;
    ::freeaddrinfo(found);
    if (!ok) {
        SockSetLastError(WSANO_DATA);
        return false;
    }
    *addr = QString::fromLatin1(text);
    Succeeded();
    return true;
}

TSocketHandle SockOpenStream6()
{
    return Open(SOCK_STREAM, IPPROTO_TCP);
}

TSocketHandle SockOpenDatagram6()
{
    return Open(SOCK_DGRAM, IPPROTO_UDP);
}

int SockConnect6(TSocketHandle s, const QString &addr, quint16 port)
{
    if (!IsUsable(s))
        return SOCKET_ERROR;
    sockaddr_in6 sa{};
    if (!MakeAddr(addr, port, &sa))
        return SOCKET_ERROR;
    // The same give-up time as an IPv4 connect (see SockConnect).
    const int synRetries = 3;
    ::setsockopt(int(s), IPPROTO_TCP, TCP_SYNCNT, &synRetries, sizeof synRetries);
    if (::connect(int(s), reinterpret_cast<const sockaddr *>(&sa), sizeof sa) == 0)
        return Succeeded();
    if (errno == EINTR)
        return FinishInterruptedConnect(int(s));
    return Failed(errno);
}

int SockSendTo6(TSocketHandle s, const char *data, int length, const QString &addr, quint16 port)
{
    if (!IsUsable(s))
        return SOCKET_ERROR;
    sockaddr_in6 sa{};
    if (!MakeAddr(addr, port, &sa))
        return SOCKET_ERROR;
    ssize_t sent;
    do {
        sent = ::sendto(int(s), data, static_cast<size_t>(length), MSG_NOSIGNAL,
                        reinterpret_cast<const sockaddr *>(&sa), sizeof sa);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0)
        return Failed(errno);
    return Succeeded(static_cast<int>(sent));
}

int SockRecvFrom6(TSocketHandle s, QByteArray *datagram, QString *addr, quint16 *port)
{
    if (!IsUsable(s))
        return SOCKET_ERROR;
    constexpr int MaxDatagram = 65536;
    datagram->resize(MaxDatagram);
    sockaddr_in6 sa{};
    socklen_t len = sizeof sa;
    ssize_t received;
    do {
        received =
            ::recvfrom(int(s), datagram->data(), MaxDatagram, 0, reinterpret_cast<sockaddr *>(&sa), &len);
    } while (received < 0 && errno == EINTR);
    if (received < 0) {
        datagram->clear();
        return Failed(errno);
    }
    datagram->resize(static_cast<int>(received));
    *addr = NumericText(sa);
    *port = ntohs(sa.sin6_port);
    return Succeeded(static_cast<int>(received));
}

} // namespace HxuSocketCalls
