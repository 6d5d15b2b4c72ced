#include "channels/HxuSockets.h"

#include "channels/HxuHostAddr.h"
#include "channels/HxuWinsock11.h"
#include "logging/HxuLogger.h"
#include "platform/HxuSocketCalls6.h"
#include "support/HxuStrings.h"

#include <climits>

using namespace HxuSocketCalls;

namespace {

constexpr qint32 SendChunkSize = 2048;
constexpr qint32 RecvBufferSize = 16384;
constexpr int ListenBacklog = 5;
const QString CRLF = QStringLiteral("\r\n");

bool IsPortNumber(qint32 Port)
{
    return Port >= 0 && Port <= 0xFFFF;
}

// A port text that is no decimal number, or names no TCP port, reads as 0 ("No port specified")
// rather than reaching the system cut down to 16 bits, which would connect to a different port.
qint32 PortFromText(const QString &Text)
{
    const qint32 Port = StrToIntDef(Text, 0);
    return IsPortNumber(Port) ? Port : 0;
}

bool StartsWithIgnoringAsciiCase(const QByteArray &Data, const QByteArray &Beginning)
{
    if (Data.size() < Beginning.size())
        return false;
    for (qsizetype i = 0; i < Beginning.size(); ++i) {
        const auto Lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (Lower(Data[i]) != Lower(Beginning[i]))
            return false;
    }
    return true;
}

} // namespace

TTcpSocket::TTcpSocket(TLogger *Logger) : TWinSocket(Logger) {}

TTcpSocket::~TTcpSocket()
{
    if (!IsSocketValid())
        return;
    Log(QStringLiteral("Closing connection to ") + PeerText(), ltAction);
    FPendingAction = TWinSocket::paClose;
    FLastError = SockClose(FSocket) == 0 ? 0 : SockLastError();
    FSocket = INVALID_SOCKET_HANDLE;
}

void TTcpSocket::SetPeer(const QString &Value)
{
    FPeer = Value;
    FPeerAddr.clear();
}

QString TTcpSocket::PeerText() const
{
    return FPeer + QStringLiteral(" [") + FPeerAddr + QStringLiteral("]");
}

// A socket still held when a new one is made (after the peer closed, or a listener turned
// client) would otherwise stay open until the program ends.
void TTcpSocket::CloseSocket()
{
    if (IsSocketValid())
        SockClose(FSocket);
    FSocket = INVALID_SOCKET_HANDLE;
}

void TTcpSocket::Connect(const QString &ConnectString)
{
    // Checked before the connect string is taken apart, so that a refused second Connect leaves
    // the peer of the open connection as it is (its log lines name it).
    if (FConnected)
        RaiseError<ESocketsError>(QStringLiteral("Socket is already connected"));
    if (!ConnectString.isEmpty()) {
        QString Host, PortText;
        SplitHostPort(ConnectString, Host, PortText);
        SetPeer(Host);
        FPort = PortFromText(PortText);
    }
    if (FPeer.isEmpty())
        RaiseError<ESocketsError>(QStringLiteral("No peer specified"));
    if (FPort == 0 || !IsPortNumber(FPort))
        RaiseError<ESocketsError>(QStringLiteral("No port specified"));

    Log(QStringLiteral("Resolving network address for ") + FPeer, ltAction);
    FPeerAddr = ResolveHostAddrAny(FPeer);
    if (FPeerAddr.isEmpty()) {
        FPeerAddr = QStringLiteral("255.255.255.255");
        RaiseError<ESocketsError>(QStringLiteral("Can't connect to ") + FPeer + CRLF +
                                  QStringLiteral("Host not found"));
    }
    ConnectSocket();
}

void TTcpSocket::ConnectSocket()
{
    CloseSocket();
    const bool Ipv6 = IsIPv6Addr(FPeerAddr);
    FSocket = Ipv6 ? SockOpenStream6() : SockOpenStream();
    if (!IsSocketValid()) {
        FLastError = SockLastError();
        RaiseError<ESocketsError>(QStringLiteral("Can't connect to ") + PeerText() + CRLF +
                                  QStringLiteral("Unable to create Socket") + CRLF +
                                  WinsockErrorText(FLastError));
    }
    const QString PortText = QString::number(FPort);
    Log(QStringLiteral("Connecting to ") + PeerText() + QStringLiteral(" Port ") + PortText, ltAction);
    FPendingAction = TWinSocket::paConnect;
    const int Result = Ipv6 ? SockConnect6(FSocket, FPeerAddr, quint16(FPort))
                            : SockConnect(FSocket, SockDottedToAddr(FPeerAddr.toLatin1()), quint16(FPort));
    if (Result != 0) {
        FLastError = SockLastError();
        FPendingAction = TWinSocket::paNone;
        CloseSocket();
        RaiseError<ESocketsError>(QStringLiteral("Can't connect to ") + PeerText() + CRLF +
                                  WinsockErrorText(FLastError));
    }
    // A byte tool's sends are small and interactive: each goes out when it is written, not when
    // the peer has acknowledged the one before (a command split over two writes would otherwise
    // wait for the peer's delayed acknowledgement, up to 40 ms).
    SockSetNoDelay(FSocket, true);
    Log(QStringLiteral("Connected to ") + PeerText() + QStringLiteral(" Port ") + PortText, ltInfo);
    FPendingAction = TWinSocket::paNone;
    FLastError = 0;
    FConnected = true;
}

void TTcpSocket::Listen()
{
    if (FConnected)
        RaiseError<ESocketsError>(QStringLiteral("Socket is already connected"));
    FPendingAction = TWinSocket::paNone;
    FConnected = false;
    FPeer.clear();
    CloseSocket();
    // One socket for both families where the system allows it, so that clients of ::1 and of
    // 127.0.0.1 both reach the listener; an IPv4 socket where it does not (no IPv6, or the
    // families kept apart).
    FSocket = SockOpenStream6();
    const bool DualStack = IsSocketValid() && SockSetDualStack(FSocket) == 0;
    if (!DualStack) {
        CloseSocket();
        FSocket = SockOpenStream();
    }
    if (!IsSocketValid()) {
        FLastError = SockLastError();
        RaiseError<ESocketsError>(QStringLiteral("Can't create Socket"));
    }
    const bool Bound = IsPortNumber(FPort) && (DualStack ? SockBind6(FSocket, quint16(FPort))
                                                         : SockBind(FSocket, quint16(FPort))) == 0;
    if (!Bound) {
        FLastError = IsPortNumber(FPort) ? SockLastError() : qint32(WSAEINVAL);
        CloseSocket();
        RaiseError<ESocketsError>(QStringLiteral("Can't bind to port ") + QString::number(FPort) + CRLF +
                                  WinsockErrorText(FLastError));
    }
    quint16 Chosen = 0;
    if (FPort == 0 && SockLocalPort(FSocket, &Chosen) == 0)
        FPort = Chosen;
    if (SockListen(FSocket, ListenBacklog) != 0) {
        FLastError = SockLastError();
        CloseSocket();
        RaiseError<ESocketsError>(QStringLiteral("Can't listen"));
    }
    FPendingAction = TWinSocket::paListen;
    FLastError = 0;
    Log(QStringLiteral("Listening on port ") + QString::number(FPort), ltInfo);
}

void TTcpSocket::Accept(TTcpSocket *Listener)
{
    if (!Listener)
        return;
    if (Listener->PendingAction() != TWinSocket::paListen)
        RaiseError<ESocketsError>(QStringLiteral("Listener does not listen"));
    // Taking a client into a live connection would drop that connection without a word.
    if (FConnected)
        RaiseError<ESocketsError>(QStringLiteral("Socket is already connected"));
    CloseSocket();
    FPendingAction = TWinSocket::paAccept;
    Log(QStringLiteral("Accepting connection request"), ltAction);
    QString Addr;
    quint16 ClientPort = 0;
    const TSocketHandle Client = SockAcceptAny(Listener->Socket(), &Addr, &ClientPort);
    if (Client == INVALID_SOCKET_HANDLE) {
        FPendingAction = TWinSocket::paNone;
        SetError(SockLastError());
        return;
    }
    FSocket = Client;
    // as for a connection made here: small writes go out at once
    SockSetNoDelay(FSocket, true);
    FPeerAddr = Addr;
    FPeer = FPeerAddr;
    FPort = ClientPort;
    FPendingAction = TWinSocket::paNone;
    FConnected = true;
    FLastError = 0;
    Log(QStringLiteral("Accepted connection from ") + FPeer + QStringLiteral(", Port ") +
            QString::number(FPort),
        ltInfo);
}

void TTcpSocket::Disconnect()
{
    if (!IsSocketValid())
        return;
    const QString PortText = QString::number(FPort);
    Log(QStringLiteral("Closing connection to ") + FPeer + QStringLiteral(" [") +
            AddrWithPort(FPeerAddr, FPort) + QStringLiteral("]"),
        ltAction);
    FPendingAction = TWinSocket::paClose;
    CancelPendingAction();
    const bool CloseFailed = SockClose(FSocket) != 0;
    const qint32 Code = CloseFailed ? SockLastError() : 0;
    FSocket = INVALID_SOCKET_HANDLE;
    FConnected = false;
    FPendingAction = TWinSocket::paNone;
    Log(QStringLiteral("Socket closed (Peer=") + FPeer + QStringLiteral(" Port=") + PortText +
            QStringLiteral(")"),
        ltInfo);
    SetError(Code);
}

void TTcpSocket::Send(const char *Buffer, qint32 Length)
{
    if (!FConnected || Length <= 0)
        return;
    FPendingAction = TWinSocket::paSend;
    qint32 Done = 0;
    while (Done < Length) {
        const qint32 Sent = SockSend(FSocket, Buffer + Done, qMin(Length - Done, SendChunkSize));
        if (Sent == SOCKET_ERROR) {
            FPendingAction = TWinSocket::paNone;
            SetError(SockLastError());
            return;
        }
        if (FLogger)
            FLogger->LogData(Buffer + Done, Sent, ltSend);
        Done += Sent;
    }
    FPendingAction = TWinSocket::paNone;
}

qint64 TTcpSocket::SendNow(const char *Buffer, qint64 Length)
{
    if (!FConnected || Length <= 0)
        return 0;
    const qint32 Sent = SockSendNow(FSocket, Buffer, qint32(qMin<qint64>(Length, INT_MAX)));
    if (Sent == SOCKET_ERROR) {
        SetError(SockLastError());
        return 0;
    }
    if (FLogger && Sent > 0)
        FLogger->LogData(Buffer, Sent, ltSend);
    return Sent;
}

qint64 TTcpSocket::OutputPending()
{
    int Queued = 0;
    return SockOutQueue(FSocket, &Queued) == 0 ? Queued : -1;
}

void TTcpSocket::Recv(QByteArray &Buffer)
{
    Buffer.clear();
    FRecvDrained = false;
    if (!FConnected)
        return;
    FPendingAction = TWinSocket::paRecv;
    // Everything that waits comes in one block (and one logged block). A receive of the usual
    // size takes a short answer in one call; only when it comes back full is the rest asked for.
    Buffer.resize(RecvBufferSize);
    qint32 Received = SockRecv(FSocket, Buffer.data(), RecvBufferSize);
    if (Received == SOCKET_ERROR) {
        FPendingAction = TWinSocket::paNone;
        Buffer.clear();
        SetError(SockLastError());
        return;
    }
    FRecvDrained = Received < RecvBufferSize;
    int Pending = 0;
    if (!FRecvDrained && SockBytesPending(FSocket, &Pending) == 0 && Pending > 0) {
        Buffer.resize(Received + Pending);
        // What the count says waits is there: this receive does not block. A failure here shows
        // again at the next receive.
        const qint32 More = SockRecv(FSocket, Buffer.data() + Received, Pending);
        if (More > 0)
            Received += More;
        FRecvDrained = More < Pending;
    }
    FPendingAction = TWinSocket::paNone;
    Buffer.resize(Received);
    if (Received == 0) {
        FConnected = false;
        return;
    }
    if (FLogger)
        FLogger->LogData(Buffer.constData(), Received, ltReceive);
}

void TTcpSocket::RecvReply(QByteArray &Buffer, const QByteArray &TerminationToWaitFor,
                           const QByteArray &ExpectedBeginning)
{
    Recv(Buffer, TerminationToWaitFor);
    if (!StartsWithIgnoringAsciiCase(Buffer, ExpectedBeginning))
        throw EUnexpectedReply(QStringLiteral("\"") + QString::fromLocal8Bit(ExpectedBeginning) +
                               QStringLiteral("\" expected"));
}
