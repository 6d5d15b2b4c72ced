#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The socket calls the channels rely on, in the shape of the Windows Sockets 1.1 functions they
// were written against: blocking IPv4 sockets, a handle that is all bits set when invalid, results
// of 0 or SOCKET_ERROR, and the reason of the last failure as a Windows Sockets code
// (`SockLastError`). This is the only place that sees BSD socket headers and errno; every errno and
// resolver failure is translated once, by `WsaCodeFromErrno` and `WsaCodeFromResolver`.
//
// Addresses are IPv4 addresses in network byte order (as in `in_addr.s_addr`); ports are in host
// byte order.
namespace HxuSocketCalls {

using TSocketHandle = quint32;

constexpr TSocketHandle INVALID_SOCKET_HANDLE = 0xFFFFFFFFu;
constexpr int SOCKET_ERROR = -1;
// What the dotted-text conversion answers for text that is no address (and for 255.255.255.255).
constexpr quint32 ADDR_NONE = 0xFFFFFFFFu;
constexpr quint32 ADDR_BROADCAST = 0xFFFFFFFFu;
// A wait time-out that means "no time-out".
constexpr quint32 WAIT_INFINITE = 0xFFFFFFFFu;

// The Windows Sockets codes, all of the socket base's error table (HxuWsaCodes.inc); this layer
// produces a subset of them.
enum TWsaCode : int
{
#define HXU_WSA_CODE(Name, Number, Text) Name = Number,
#include "platform/HxuWsaCodes.inc"
};

// The translation table: errno values and getaddrinfo results to Windows Sockets codes.
int WsaCodeFromErrno(int errnoValue);
int WsaCodeFromResolver(int gaiResult, int errnoValue);

// Code of the last failing call on this thread (0 after a call that succeeded).
int SockLastError();
// For the calls of the other address family (HxuSocketCalls6): record their outcome.
void SockSetLastError(int wsaCode);

// The start-up of the library: there is nothing to start here, so it always succeeds (0).
int SockStartup();

TSocketHandle SockOpenStream();
TSocketHandle SockOpenDatagram();
int SockClose(TSocketHandle s);

// Blocks until the peer accepts or refuses.
int SockConnect(TSocketHandle s, quint32 addr, quint16 port);
// Binds to all local addresses.
int SockBind(TSocketHandle s, quint16 port);
int SockListen(TSocketHandle s, int backlog);
int SockLocalPort(TSocketHandle s, quint16 *port);
TSocketHandle SockAccept(TSocketHandle listener, quint32 *addr, quint16 *port);

// How long a send waits for a peer that takes no data before it fails with WSAETIMEDOUT.
constexpr int SendStallMs = 2000;
// Number of bytes taken (at least one), or SOCKET_ERROR. A peer that has gone never raises SIGPIPE.
int SockSend(TSocketHandle s, const char *data, int length);
// Never waits: the number of bytes the socket takes now (0 when its buffer is full), or
// SOCKET_ERROR. For the connection engine, which waits for writability itself.
int SockSendNow(TSocketHandle s, const char *data, int length);
// Bytes written but not yet taken by the peer (unsent or unacknowledged): how a send progresses.
int SockOutQueue(TSocketHandle s, int *count);
// Number of bytes received, 0 when the peer has closed, or SOCKET_ERROR.
int SockRecv(TSocketHandle s, char *buffer, int size);
int SockSendTo(TSocketHandle s, const char *data, int length, quint32 addr, quint16 port);
// Receives one whole datagram, however long, and the sender's address; SOCKET_ERROR on failure.
int SockRecvFrom(TSocketHandle s, QByteArray *datagram, quint32 *addr, quint16 *port);
int SockSetBroadcast(TSocketHandle s, bool enabled);
// Nagle's algorithm off (TCP_NODELAY): a small write goes out at once instead of waiting for the
// acknowledgement of the previous one. Either address family.
int SockSetNoDelay(TSocketHandle s, bool enabled);
// Bytes pending on the socket (for a datagram socket: the size of the next datagram).
int SockBytesPending(TSocketHandle s, int *count);

// 1 when the socket is readable (a closed peer counts), 0 when the time-out passed, SOCKET_ERROR
// when the wait failed. WAIT_INFINITE waits without time-out.
int SockWaitReadable(TSocketHandle s, quint32 timeoutMsec);

// Dotted text (and the other forms inet_addr knows) to an address; ADDR_NONE when it is none.
quint32 SockDottedToAddr(const QByteArray &text);
QString SockAddrToDotted(quint32 addr);
// The first IPv4 address of a host name; false (and the code in SockLastError) when there is none.
bool SockLookupHost(const QByteArray &name, quint32 *addr);

} // namespace HxuSocketCalls
