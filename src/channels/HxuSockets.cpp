/*
 * Starts and ends the sockets library and gives both socket channels their shared error handling
 * and readiness test: SetError records the code and clears Connected on connection-loss codes
 * before raising, DataAvailable waits for readability, and RecvWait combines that wait with the
 * channel's own Recv.
 */
#include "channels/HxuSockets.h"

#include "channels/HxuWinsock11.h"

using namespace HxuSocketCalls;

void WinsockStartup()
{
    LoadWinsock();
    if (SockStartup() != 0)
        throw ESocketsError(QStringLiteral("WsaStartup not successful"));
}

void WinsockCleanup()
{
    UnloadWinsock();
}

TWinSocket::TWinSocket(TLogger *Logger) : TChannel(Logger) {}

void TWinSocket::CancelPendingAction() {}

void TWinSocket::SetError(qint32 ErrorCode)
{
    FLastError = ErrorCode;
    switch (ErrorCode) {
    case WSAENETDOWN:
    case WSAENOTCONN:
    case WSAENOTSOCK:
    case WSAESHUTDOWN:
    case WSAECONNABORTED:
    case WSAECONNRESET:
    case WSAENETRESET:
        FConnected = false;
        break;
    default:
        break;
    }
    // Connected has already been updated above, so an interrupted wait (WSAEINTR) or a zero code
    // returns quietly.
    if (ErrorCode == 0 || ErrorCode == WSAEINTR)
        return;
    RaiseError<ESocketsError>(WinsockErrorName(ErrorCode) + QStringLiteral(": ") +
                              WinsockErrorText(ErrorCode));
}

bool TWinSocket::DataAvailable(quint32 TimeoutMsec)
{
    if (!IsSocketValid())
        return false;
    const int Ready = SockWaitReadable(FSocket, TimeoutMsec);
    if (Ready == SOCKET_ERROR) {
        // SetError raises for most codes, so false is returned only for 0 or WSAEINTR.
        SetError(SockLastError());
        return false;
    }
    return Ready > 0;
}

QByteArray TWinSocket::RecvWait(quint32 TimeoutMillisec)
{
    QByteArray Buffer;
    // Nothing readable within the time-out leaves Buffer empty.
    if (DataAvailable(TimeoutMillisec))
        Recv(Buffer);
    return Buffer;
}
