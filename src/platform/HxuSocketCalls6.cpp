/*
 * Provides the IPv6 counterparts of the IPv4 calls. They share the handle check, the recording of
 * outcomes and the connect, send and receive calls of Internal, so their results and codes match.
 * Addresses travel as numeric text: MakeAddr parses it into a record before each connect or send,
 * and NumericText and PeerText turn records back into text. The file also reads the kernel's queue
 * of errors for sent datagrams: SockReportDatagramErrors must be called before
 * SockTakeDatagramError finds any. SockSetDualStack lets an IPv6 socket also take IPv4 peers.
 */
#include "platform/HxuSocketCalls6.h"
#include "platform/HxuSocketCallsInternal.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <linux/errqueue.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace HxuSocketCalls {

using namespace Internal;

namespace {

// Works as HandleFromFd does, but opens an IPv6 socket with close-on-exec.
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
    // AI_NUMERICHOST forbids any name lookup, so host names fail with a resolver code. The port is
    // set afterwards, because no service is given. On failure the code is recorded and sa is left
    // as it was.
    addrinfo hints{};
    hints.ai_family = AF_INET6;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo *found = nullptr;
    // The Latin-1 copy is a temporary that lives until the end of this statement, so constData
    // stays valid during the call.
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
    // NI_NUMERICHOST never asks a name server. An empty string means the record could not be
    // converted.
    char text[NI_MAXHOST] = {};
    if (::getnameinfo(reinterpret_cast<const sockaddr *>(&sa), sizeof sa, text, sizeof text, nullptr, 0,
                      NI_NUMERICHOST) != 0)
        return QString();
    return QString::fromLatin1(text);
}

// Numeric text of a peer of either family, an IPv4-mapped IPv6 address as its dotted IPv4 form.
QString PeerText(const sockaddr_storage &from, quint16 *port)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (from.ss_family == AF_INET) {
        const auto &sa = reinterpret_cast<const sockaddr_in &>(from);
        *port = ntohs(sa.sin_port);
        ::inet_ntop(AF_INET, &sa.sin_addr, text, sizeof text);
        return QString::fromLatin1(text);
    }
    const auto &sa = reinterpret_cast<const sockaddr_in6 &>(from);
    *port = ntohs(sa.sin6_port);
    if (IN6_IS_ADDR_V4MAPPED(&sa.sin6_addr)) {
        ::inet_ntop(AF_INET, &sa.sin6_addr.s6_addr[12], text, sizeof text);
        return QString::fromLatin1(text);
    }
    return NumericText(sa);
}

} // namespace

bool SockLookupHostAny(const QByteArray &name, QString *addr)
{
    if (IsInvalidName(name))
        return false;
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
    // chosen points into the list, so it is converted before freeaddrinfo. No entry of either
    // family, or a failed conversion, records WSANO_DATA.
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
    return ConnectTo(s, reinterpret_cast<const sockaddr *>(&sa), sizeof sa);
}

int SockSendTo6(TSocketHandle s, const char *data, int length, const QString &addr, quint16 port)
{
    if (!IsUsable(s))
        return SOCKET_ERROR;
    sockaddr_in6 sa{};
    if (!MakeAddr(addr, port, &sa))
        return SOCKET_ERROR;
    return SendTo(s, data, length, reinterpret_cast<const sockaddr *>(&sa), sizeof sa);
}

int SockRecvFrom6(TSocketHandle s, QByteArray *datagram, QString *addr, quint16 *port)
{
    if (!IsUsable(s))
        return SOCKET_ERROR;
    sockaddr_storage from;
    const int received = RecvFrom(s, datagram, &from);
    if (received == SOCKET_ERROR)
        return SOCKET_ERROR;
    // The sender record is read as IPv6, for both the address text and the port.
    const sockaddr_in6 &sa = reinterpret_cast<const sockaddr_in6 &>(from);
    *addr = NumericText(sa);
    *port = ntohs(sa.sin6_port);
    return received;
}

int SockReportDatagramErrors(TSocketHandle s)
{
    if (!IsUsable(s))
        return SOCKET_ERROR;
    const int fd = static_cast<int>(s);
    int family = 0;
    socklen_t len = sizeof family;
    // SO_DOMAIN tells the socket's family, which decides whether IP_RECVERR or IPV6_RECVERR
    // applies.
    if (::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &family, &len) < 0)
        return Failed(errno);
    const int on = 1;
    const int result = family == AF_INET6 ? ::setsockopt(fd, IPPROTO_IPV6, IPV6_RECVERR, &on, sizeof on)
                                          : ::setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
    return result < 0 ? Failed(errno) : Succeeded();
}

int SockTakeDatagramError(TSocketHandle s, int *wsaCode, QString *addr, quint16 *port)
{
    if (!IsUsable(s))
        return SOCKET_ERROR;
    char payload[64];
    iovec iov{payload, sizeof payload};
    sockaddr_storage to{};
    // recvmsg fills the control buffer with the extended error. msg_name receives the destination
    // of the datagram that failed.
    alignas(cmsghdr) char control[512];
    msghdr msg{};
    msg.msg_name = &to;
    msg.msg_namelen = sizeof to;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t taken;
    do {
        // MSG_ERRQUEUE reads the error queue instead of normal data. EAGAIN means the queue is
        // empty and gives 0.
        taken = ::recvmsg(static_cast<int>(s), &msg, MSG_ERRQUEUE | MSG_DONTWAIT);
    } while (taken < 0 && errno == EINTR);
    if (taken < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK ? Succeeded(0) : Failed(errno);
    int errnoValue = 0;
    // The errno of the last matching control record wins. If no record matches, errnoValue stays 0
    // and the code returned is 0.
    for (cmsghdr *c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        const bool v4 = c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_RECVERR;
        const bool v6 = c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_RECVERR;
        if (v4 || v6) {
            sock_extended_err err;
            std::memcpy(&err, CMSG_DATA(c), sizeof err);
            errnoValue = int(err.ee_errno);
        }
    }
    *wsaCode = WsaCodeFromErrno(errnoValue);
    char text[NI_MAXHOST] = {};
    char service[NI_MAXSERV] = {};
    // recvmsg sets msg_namelen to the length actually written. NI_NUMERICSERV makes the service
    // pure digits, so atoi recovers the port.
    if (msg.msg_namelen > 0 &&
        ::getnameinfo(reinterpret_cast<const sockaddr *>(&to), msg.msg_namelen, text, sizeof text, service,
                      sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
        *addr = QString::fromLatin1(text);
        *port = quint16(std::atoi(service));
    } else {
        addr->clear();
        *port = 0;
    }
    return Succeeded(1);
}

int SockSetDualStack(TSocketHandle s)
{
    if (!IsUsable(s))
        return SOCKET_ERROR;
    const int off = 0;
    // Linux refuses to change IPV6_V6ONLY on a socket already bound, so this must come before
    // SockBind6.
    if (::setsockopt(static_cast<int>(s), IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off) < 0)
        return Failed(errno);
    return Succeeded();
}

int SockBind6(TSocketHandle s, quint16 port)
{
    if (!IsUsable(s))
        return SOCKET_ERROR;
    // As SockBind: a port whose last connections still linger may be listened on at once.
    const int on = 1;
    ::setsockopt(static_cast<int>(s), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in6 sa{};
    sa.sin6_family = AF_INET6;
    // in6addr_any also covers the IPv4 addresses once SockSetDualStack has taken effect.
    sa.sin6_addr = in6addr_any;
    sa.sin6_port = htons(port);
    if (::bind(static_cast<int>(s), reinterpret_cast<const sockaddr *>(&sa), sizeof sa) < 0)
        return Failed(errno);
    return Succeeded();
}

TSocketHandle SockAcceptAny(TSocketHandle listener, QString *addr, quint16 *port)
{
    if (!IsUsable(listener))
        return INVALID_SOCKET_HANDLE;
    // sockaddr_storage is large enough for a peer of either family. PeerText sorts them out and
    // writes the port as well.
    sockaddr_storage from{};
    socklen_t len = sizeof from;
    int fd;
    do {
        fd = ::accept4(static_cast<int>(listener), reinterpret_cast<sockaddr *>(&from), &len, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        Failed(errno);
        return INVALID_SOCKET_HANDLE;
    }
    *addr = PeerText(from, port);
    Succeeded();
    return static_cast<TSocketHandle>(fd);
}

} // namespace HxuSocketCalls
