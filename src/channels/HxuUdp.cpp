/*
 * Sends and receives single UDP datagrams over one socket, which is replaced whenever the peer's
 * resolved address needs the other IP family. Connect only records peer and port. Send goes
 * through SendDatagram, which resolves the host, checks the port, picks the family with UseFamily
 * and sends with SendTo or SendTo6. Receives use the current family. The last destination or
 * sender is kept in FSockAddr or FSockAddr6 for LastPeer. Send and socket errors go through
 * SetError, and successful transfers are logged when a logger is set.
 */
#include "channels/HxuUdp.h"

#include "channels/HxuHostAddr.h"
#include "logging/HxuLogger.h"
#include "platform/HxuSocketCalls6.h"
#include "support/HxuStrings.h"

#include <QtEndian>

#include <algorithm>
#include <climits>

using namespace HxuSocketCalls;

TUdpClient::TUdpClient(TLogger *Logger) : TWinSocket(Logger)
{
    // The first socket is IPv4, matching FIpv6's default of false.
    FSocket = SockOpenDatagram();
    // Kept for Connect to report: a channel without a socket must not look usable.
    if (!IsSocketValid())
        FLastError = SockLastError();
}

TUdpClient::~TUdpClient()
{
    if (IsSocketValid())
        SockClose(FSocket);
    FSocket = INVALID_SOCKET_HANDLE;
}

void TUdpClient::Connect(const QString &ConnectString)
{
    if (!IsSocketValid())
        RaiseError<ESocketsError>(QStringLiteral("Unable to create Socket\r\n") +
                                  WinsockErrorText(FLastError));
    // "[::1]:7" is split by SplitHostPort; otherwise comma fields are used. A missing or
    // non-numeric port becomes 0 in both forms.
    if (ConnectString.startsWith(QLatin1Char('['))) {
        QString PortText;
        SplitHostPort(ConnectString, FPeer, PortText);
        FPort = StrToIntDef(PortText, 0);
    } else {
        FPeer = GetField(ConnectString, u",", 1);
        FPort = GetFieldInt(ConnectString, u",", 2, 0);
    }
    // Nothing touches the network here; the peer is only used on the first Send.
    FConnected = true;
}

void TUdpClient::SetSockAddr(quint32 Addr, qint32 Port)
{
    // Zeroing the whole struct clears sin_zero; the port is stored big-endian, so port 7 becomes
    // the bytes 00 07.
    FSockAddr = TSockAddr_In{};
    FSockAddr.sin_family = AF_INET_FAMILY;
    FSockAddr.sin_port = qToBigEndian(quint16(Port));
    FSockAddr.sin_addr.S_addr = Addr;
    FSAL = sizeof(TSockAddr_In);
}

// The datagram goes out without the do-not-route flag: Windows ignores that flag, Linux obeys it
// and would refuse every datagram to a host behind a gateway. A datagram the system refuses (too
// long, no route, broadcast not allowed) is raised, never logged as sent.
bool TUdpClient::SendTo(const QByteArray &Datagram)
{
    // SockSendTo takes the port in host order, so the stored big-endian port is converted back.
    const int Sent = SockSendTo(FSocket, Datagram.constData(), int(Datagram.size()),
                                FSockAddr.sin_addr.S_addr, qFromBigEndian(FSockAddr.sin_port));
    if (Sent == SOCKET_ERROR) {
        SetError(SockLastError());
        return false;
    }
    return true;
}

bool TUdpClient::UseFamily(bool Ipv6)
{
    // Keeping the socket when the family is unchanged keeps the local port the system chose, so
    // replies still arrive.
    if (Ipv6 == FIpv6 && IsSocketValid())
        return true;
    if (IsSocketValid())
        SockClose(FSocket);
    FSocket = Ipv6 ? SockOpenDatagram6() : SockOpenDatagram();
    FIpv6 = Ipv6;
    // The old IPv6 peer belonged to the closed socket; after clearing, LastPeer reports "::" until
    // a new one is seen.
    FSockAddr6.clear();
    if (IsSocketValid())
        return true;
    // FIpv6 is already switched even when opening failed, so the next call with the same family
    // tries to open again.
    SetError(SockLastError());
    return false;
}

bool TUdpClient::SendTo6(const QString &Addr, qint32 Port, const QByteArray &Datagram)
{
    FSockAddr6 = Addr;
    if (SockSendTo6(FSocket, Datagram.constData(), int(Datagram.size()), Addr, quint16(Port)) ==
        SOCKET_ERROR) {
        SetError(SockLastError());
        return false;
    }
    return true;
}

void TUdpClient::SendDatagram(const QString &Peer, qint32 Port, const QByteArray &Datagram)
{
    // An unresolvable host returns without setting an error.
    const QString Addr = ResolveHostAddrAny(Peer);
    if (Addr.isEmpty())
        return;
    // Cut down to 16 bits, such a port would send the datagram to some other port.
    if (Port < 0 || Port > 0xFFFF) {
        SetError(WSAEINVAL);
        return;
    }
    const bool Ipv6 = IsIPv6Addr(Addr);
    if (!UseFamily(Ipv6))
        return;
    if (Ipv6) {
        if (!SendTo6(Addr, Port, Datagram))
            return;
    } else {
        // The resolved text is already an IPv4 literal here, so only parsing is needed.
        SetSockAddr(SockDottedToAddr(Addr.toLatin1()), Port);
        if (!SendTo(Datagram))
            return;
    }
    // Logging happens only after a successful send; every failure path returns above.
    if (FLogger) {
        Log(QStringLiteral("Send Datagram to ") + AddrWithPort(Addr, Port), ltAction);
        FLogger->LogData(Datagram.constData(), Datagram.size(), ltSend);
    }
}

void TUdpClient::SendBroadcast(qint32 Port, const QByteArray &Datagram)
{
    if (Port < 0 || Port > 0xFFFF) {
        SetError(WSAEINVAL);
        return;
    }
    // The broadcast address is IPv4, so an IPv6 socket left from an earlier peer is replaced
    // first.
    if (!UseFamily(false))
        return;
    SetSockAddr(ADDR_BROADCAST, Port);
    // Should this fail, the send below is refused and says why.
    SockSetBroadcast(FSocket, true);
    if (!SendTo(Datagram))
        return;
    if (FLogger) {
        Log(QStringLiteral("UDP Broadcast"), ltAction);
        FLogger->LogData(Datagram.constData(), Datagram.size(), ltSend);
    }
}

QByteArray TUdpClient::RecvDatagram6()
{
    QByteArray Datagram;
    QString Addr;
    quint16 SenderPort = 0;
    const int Received = SockRecvFrom6(FSocket, &Datagram, &Addr, &SenderPort);
    if (Received == SOCKET_ERROR)
        return QByteArray();
    // The sender is recorded before the empty check, so LastPeer names even a zero-length
    // datagram's sender.
    FSockAddr6 = Addr;
    // A zero-length datagram returns empty, just like a failed receive.
    if (Received == 0)
        return QByteArray();
    if (FLogger) {
        Log(QStringLiteral("Received data from ") + AddrWithPort(Addr, SenderPort), ltInfo);
        FLogger->LogData(Datagram.constData(), Datagram.size(), ltReceive);
    }
    return Datagram;
}

QByteArray TUdpClient::RecvDatagram()
{
    if (FIpv6)
        return RecvDatagram6();
    // FSAL is reset because SetSockAddr below rewrites the whole address.
    FSAL = sizeof(TSockAddr_In);
    QByteArray Datagram;
    quint32 Addr = 0;
    quint16 SenderPort = 0;
    const int Received = SockRecvFrom(FSocket, &Datagram, &Addr, &SenderPort);
    if (Received == SOCKET_ERROR)
        return QByteArray();
    SetSockAddr(Addr, SenderPort);
    if (Received == 0)
        return QByteArray();
    if (FLogger) {
        Log(QStringLiteral("Received data from ") + InAddrToStr(Addr) + QStringLiteral(":") +
                QString::number(SenderPort),
            ltInfo);
        FLogger->LogData(Datagram.constData(), Datagram.size(), ltReceive);
    }
    return Datagram;
}

qint32 TUdpClient::DatagramWaiting()
{
    for (;;) {
        // DataAvailable(0) only polls; with nothing readable this returns -1 without blocking.
        if (!DataAvailable(0))
            return -1;
        int Pending = 0;
        if (SockBytesPending(FSocket, &Pending) != 0)
            return -1;
        if (Pending > 0)
            return Pending;
        // Linux counts only the next datagram: an empty one would hide those behind it for good.
        // It carries nothing to show, so it is taken off here.
        QByteArray Empty;
        quint32 Addr = 0;
        quint16 SenderPort = 0;
        if (SockRecvFrom(FSocket, &Empty, &Addr, &SenderPort) == SOCKET_ERROR)
            return -1;
    }
}

QString TUdpClient::LastPeer() const
{
    // "::" stands for no IPv6 address recorded since the socket last changed.
    if (FIpv6)
        return FSockAddr6.isEmpty() ? QStringLiteral("::") : FSockAddr6;
    return InAddrToStr(FSockAddr.sin_addr.S_addr);
}

void TUdpClient::Send(const char *Buffer, qint32 Length)
{
    // A negative Length sends an empty datagram.
    SendDatagram(FPeer, FPort, QByteArray(Buffer, qMax(Length, 0)));
}

qint64 TUdpClient::SendNow(const char *Buffer, qint64 Length)
{
    // A length above INT_MAX is cut to INT_MAX and a negative one to 0; the return is that clamped
    // value even when SendDatagram reported an error.
    const qint32 length = qint32(std::clamp<qint64>(Length, 0, INT_MAX));
    Send(Buffer, length);
    return length;
}
