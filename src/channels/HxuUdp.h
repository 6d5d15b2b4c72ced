#pragma once

#include "channels/HxuSockets.h"
#include "channels/HxuWinsock11.h"

#include <QByteArray>
#include <QString>

class TLogger;

// Datagram exchange with one UDP peer. Connect only records the peer; every Send is one datagram
// to it, every Recv one datagram from whoever sent it. The system picks the local port with the
// first datagram sent; replies to that port can be received from then on.
class TUdpClient : public TWinSocket
{
public:
    using TChannel::Recv;
    using TChannel::Send;

    explicit TUdpClient(TLogger *Logger);
    ~TUdpClient() override;

    // "host,port"; only the comma separates, but a bracketed IPv6 literal carries its port
    // ("[::1]:7" as well as "[::1],7").
    void Connect(const QString &ConnectString) override;
    void Disconnect() override { FConnected = false; }
    // A host that does not resolve sends nothing and reports nothing; a datagram the system
    // refuses raises ESocketsError.
    void SendDatagram(const QString &Peer, qint32 Port, const QByteArray &Datagram);
    void SendBroadcast(qint32 Port, const QByteArray &Datagram);
    // One whole datagram (blocks until one arrives); empty when the receive fails.
    QByteArray RecvDatagram();
    // Bytes of the next datagram, or -1 when none is pending.
    qint32 DatagramWaiting();
    // The destination of the last datagram sent, or the sender of the last one received.
    QString LastPeer() const;

    void Send(const char *Buffer, qint32 Length) override;
    // A whole datagram, however the socket is: a datagram is never cut into pieces.
    qint64 SendNow(const char *Buffer, qint64 Length) override;
    void Recv(QByteArray &Buffer) override { Buffer = RecvDatagram(); }
    qint32 InQueue() override { return DatagramWaiting(); }
    qint32 OutQueue() override { return 0; }
    void FlushOutQueue() override {}

private:
    void SetSockAddr(quint32 Addr, qint32 Port);
    bool SendTo(const QByteArray &Datagram);
    // IPv6 needs a socket of its own family: the socket is replaced when the peer's family changes.
    bool UseFamily(bool Ipv6);
    bool SendTo6(const QString &Addr, qint32 Port, const QByteArray &Datagram);
    QByteArray RecvDatagram6();

    TSockAddr_In FSockAddr{};
    qint32 FSAL = sizeof(TSockAddr_In);
    QString FPeer;
    qint32 FPort = 0;
    bool FIpv6 = false;
    QString FSockAddr6; // the last datagram's IPv6 address, while the socket is an IPv6 one
};
