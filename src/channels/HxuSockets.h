#pragma once

#include "channels/HxuChannel.h"
#include "platform/HxuSocketCalls.h"

#include <QByteArray>
#include <QString>

class TLogger;

// Unit start and end of the sockets library: the start-up must succeed before any socket channel
// is created (raises ESocketsError "WsaStartup not successful" otherwise).
void WinsockStartup();
void WinsockCleanup();

// What the two socket channels share: the socket handle, what it is doing, the socket form of
// SetError and the readiness test. All sockets block; waiting with a time-out is DataAvailable's.
class TWinSocket : public TChannel
{
public:
    using TSocketHandle = HxuSocketCalls::TSocketHandle;

    // What the socket is doing, or has been set up for (paListen).
    enum TPendingAction
    {
        paNone,
        paConnect,
        paListen,
        paAccept,
        paClose,
        paSend,
        paRecv
    };

    explicit TWinSocket(TLogger *Logger);

    TSocketHandle Socket() const { return FSocket; }
    TPendingAction PendingAction() const { return FPendingAction; }
    void SetPendingAction(TPendingAction Value) { FPendingAction = Value; }

    bool IsSocketValid() const { return FSocket != HxuSocketCalls::INVALID_SOCKET_HANDLE; }
    // Linux cannot cancel a blocking call from the thread that is blocked in it: nothing to do.
    void CancelPendingAction();
    // True when data can be read now or becomes readable within the time-out; 4294967295 waits
    // without time-out. A peer that has closed counts as readable.
    bool DataAvailable(quint32 TimeoutMsec);
    QByteArray RecvWait(quint32 TimeoutMillisec) override;
    qintptr Descriptor() const override { return IsSocketValid() ? qintptr(FSocket) : -1; }

protected:
    // Stores the Windows Sockets code; the connection-loss codes clear Connected; every code but 0
    // and 10004 raises "<name>: <description>".
    void SetError(qint32 ErrorCode) override;

    TSocketHandle FSocket = HxuSocketCalls::INVALID_SOCKET_HANDLE;
    TPendingAction FPendingAction = paNone;
};

// One TCP connection: a client by Connect, or a listener that Accepts into other channels.
class TTcpSocket : public TWinSocket
{
public:
    using TChannel::Recv;
    using TChannel::Send;

    explicit TTcpSocket(TLogger *Logger);
    ~TTcpSocket() override;

    const QString &PeerAddr() const { return FPeerAddr; }
    void SetPeerAddr(const QString &Value) { FPeerAddr = Value; }
    const QString &Peer() const { return FPeer; }
    void SetPeer(const QString &Value);
    qint32 Port() const { return FPort; }
    void SetPort(qint32 Value) { FPort = Value; }

    // "host:port" or "host,port"; an empty string keeps Peer and Port set beforehand.
    void Connect(const QString &ConnectString) override;
    // Listens on Port on all local addresses of both families (IPv4 alone where the system has no
    // dual-stack socket); Port 0 lets the system choose and stores its choice.
    void Listen();
    // Waits for one client of Listener and makes this channel that connection.
    void Accept(TTcpSocket *Listener);
    void Disconnect() override;
    // Writes all bytes, in chunks of at most 2048, each logged as sent.
    void Send(const char *Buffer, qint32 Length) override;
    qint64 SendNow(const char *Buffer, qint64 Length) override;
    // What the peer has not acknowledged yet.
    qint64 OutputPending() override;
    // One blocking receive of everything waiting (at least up to 16384 bytes); empty with Connected
    // false when the peer closed.
    void Recv(QByteArray &Buffer) override;
    // Receives until TerminationToWaitFor, then raises EUnexpectedReply unless the reply begins
    // with ExpectedBeginning (letters compared without case).
    void RecvReply(QByteArray &Buffer, const QByteArray &TerminationToWaitFor,
                   const QByteArray &ExpectedBeginning);

    qint32 InQueue() override { return -1; }
    qint32 OutQueue() override { return -1; }
    void FlushOutQueue() override {}
    bool DataWaiting() override { return DataAvailable(0); }
    bool RecvDrained() const override { return FRecvDrained; }

private:
    QString PeerText() const;
    void CloseSocket();
    void ConnectSocket();

    QString FPeerAddr;
    QString FPeer;
    qint32 FPort = 0;
    bool FRecvDrained = false;
};
