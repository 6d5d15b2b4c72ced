#include "channels/HxuUdp.h"

#include "logging/HxuLogger.h"
#include "support/HxuStrings.h"

#include <QtEndian>

using namespace HxuSocketCalls;

TUdpClient::TUdpClient(TLogger *Logger) : TWinSocket(Logger)
{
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
    FPeer = GetField(ConnectString, u",", 1);
    FPort = GetFieldInt(ConnectString, u",", 2, 0);
    FConnected = true;
}

void TUdpClient::SetSockAddr(quint32 Addr, qint32 Port)
{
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
    const int Sent = SockSendTo(FSocket, Datagram.constData(), int(Datagram.size()),
                                FSockAddr.sin_addr.S_addr, qFromBigEndian(FSockAddr.sin_port));
    if (Sent == SOCKET_ERROR) {
        SetError(SockLastError());
        return false;
    }
    return true;
}

void TUdpClient::SendDatagram(const QString &Peer, qint32 Port, const QByteArray &Datagram)
{
    const QString Addr = ResolveHostAddr(Peer);
    if (Addr.isEmpty())
        return;
    // Cut down to 16 bits, such a port would send the datagram to some other port.
    if (Port < 0 || Port > 0xFFFF) {
        SetError(WSAEINVAL);
        return;
    }
    SetSockAddr(SockDottedToAddr(Addr.toLatin1()), Port);
    if (!SendTo(Datagram))
        return;
    if (FLogger) {
        Log(QStringLiteral("Send Datagram to ") + Addr + QStringLiteral(":") + QString::number(Port),
            ltAction);
        FLogger->LogData(Datagram.constData(), Datagram.size(), ltSend);
    }
}

void TUdpClient::SendBroadcast(qint32 Port, const QByteArray &Datagram)
{
    if (Port < 0 || Port > 0xFFFF) {
        SetError(WSAEINVAL);
        return;
    }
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

QByteArray TUdpClient::RecvDatagram()
{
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
    return InAddrToStr(FSockAddr.sin_addr.S_addr);
}

void TUdpClient::Send(const char *Buffer, qint32 Length)
{
    SendDatagram(FPeer, FPort, QByteArray(Buffer, qMax(Length, 0)));
}
