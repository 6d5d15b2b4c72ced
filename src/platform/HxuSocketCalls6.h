#pragma once

#include "platform/HxuSocketCalls.h"

#include <QByteArray>
#include <QString>

// The IPv6 calls beside the IPv4 ones of HxuSocketCalls, with the same results and the same
// codes in SockLastError. An IPv6 address travels as its numeric text ("::1", "fe80::1%eth0"),
// so that the channels never see an address record; ports are in host byte order.
namespace HxuSocketCalls {

// The address of a name or literal of either family, as numeric text: the first IPv4 address
// when there is one (so that such names resolve as they always have), else the first IPv6
// address. Asked once for both families, since a lookup for IPv4 alone turns a ::1 entry of the
// hosts file into 127.0.0.1. False (and the code in SockLastError) when there is none.
bool SockLookupHostAny(const QByteArray &name, QString *addr);

TSocketHandle SockOpenStream6();
TSocketHandle SockOpenDatagram6();
// Blocks until the peer accepts or refuses, like SockConnect.
int SockConnect6(TSocketHandle s, const QString &addr, quint16 port);
int SockSendTo6(TSocketHandle s, const char *data, int length, const QString &addr, quint16 port);
// One whole datagram and its sender's numeric address; SOCKET_ERROR on failure.
int SockRecvFrom6(TSocketHandle s, QByteArray *datagram, QString *addr, quint16 *port);

// A datagram socket not connected to one peer hears nothing of what became of the datagrams it
// sent (the peer's "port unreachable", say) unless asked: this asks the system to keep such
// errors for SockTakeDatagramError. For a socket of either family.
int SockReportDatagramErrors(TSocketHandle s);
// Takes the oldest kept error of a datagram sent, without waiting: its code and the datagram's
// destination as numeric text and port. 1 when one was taken, 0 when none waits, SOCKET_ERROR when
// the call failed. Once the last is taken the socket is no longer readable because of them.
int SockTakeDatagramError(TSocketHandle s, int *wsaCode, QString *addr, quint16 *port);

// Lets an IPv6 socket take IPv4 peers as well (IPV6_V6ONLY off). Fails where the system keeps
// the families apart; the caller then listens with an IPv4 socket.
int SockSetDualStack(TSocketHandle s);
// Binds an IPv6 socket to all local addresses, as SockBind does for IPv4.
int SockBind6(TSocketHandle s, quint16 port);
// Accepts on a listener of either family. The client's address comes as numeric text; an IPv4
// client of a dual-stack listener shows as its dotted address, not as ::ffff:a.b.c.d.
TSocketHandle SockAcceptAny(TSocketHandle listener, QString *addr, quint16 *port);

} // namespace HxuSocketCalls
