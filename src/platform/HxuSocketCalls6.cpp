#include "platform/HxuSocketCalls6.h"
#include "platform/HxuSocketCallsInternal.h"

#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace HxuSocketCalls {

using namespace Internal;

namespace {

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
    const sockaddr_in6 &sa = reinterpret_cast<const sockaddr_in6 &>(from);
    *addr = NumericText(sa);
    *port = ntohs(sa.sin6_port);
    return received;
}

} // namespace HxuSocketCalls
