#pragma once

#include "channels/HxuComPort.h"
#include "channels/HxuSockets.h"
#include "channels/HxuTelnet.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <limits>
#include <optional>
#include <vector>

// The line parameters of a serial port reached over the network.
struct TRfc2217Line
{
    qint32 BaudRate = 9600;
    qint32 DataBits = 8;
    TComPort::TParity Parity = TComPort::paNone;
    TComPort::TStopBits StopBits = TComPort::sb1;
    TComPort::TFlowControl Flow = TComPort::fcNone;
};

// A serial port behind a terminal server that speaks telnet with the COM-PORT-OPTION (RFC 2217).
// The TCP connection is TTcpSocket's (its names, addresses, log lines and errors); on top of it the
// channel negotiates BINARY both ways and COM-PORT-OPTION, escapes 0xFF in what it sends and takes
// the telnet layer out of what it receives, so that Send, Recv and the log see the user's bytes
// only. Line parameters, flow control, DTR, RTS and Break are requests to the server, each checked
// against the server's answer; CTS, DSR, DCD and RI are what the server last notified.
//
// For an owner that polls the descriptor (Handle) and must never block:
// - SendSome writes what the socket takes now and returns how many of the caller's bytes that
//   was. One byte of an escaped 0xFF may stay behind (HeldOutput); SendSome(nullptr, 0) when
//   the descriptor is writable pushes it out.
// - Recv returns the data waiting; it may return nothing while Connected stays true (the server
//   sent only telnet commands, for example a modem-state notification). Line states change only
//   in Recv and in the requests below, so they are read after them.
// - Requests (SetBaudRate ... Purge) wait for the server's answer, at most ReplyTimeoutMs; data
//   that arrives meanwhile is kept for the next Recv, so after a request DataWaiting can be true
//   while the descriptor is no longer readable.
class TRfc2217Port : public TTcpSocket
{
public:
    using TChannel::Recv;
    using TChannel::Send;

    // Time for the negotiation at connect and for each answer of the server.
    static constexpr int ReplyTimeoutMs = 2000;
    // The SET-MODEMSTATE-MASK sent at connect: every input line and its change.
    static constexpr quint8 ModemStateMask = 0xFF;
    // Modem-state bits of the server's notifications.
    enum TModemBits : quint8
    {
        msCts = 0x10,
        msDsr = 0x20,
        msRi = 0x40,
        msDcd = 0x80
    };

    explicit TRfc2217Port(TLogger *Logger);

    // "host:port" with optional line parameters: "host:port,baud,bits,parity,stop[,flow]" (an
    // IPv6 literal in brackets). Without line parameters the server's settings stay as they are.
    void Connect(const QString &ConnectString) override;
    void Connect(const QString &Host, qint32 Port, const std::optional<TRfc2217Line> &Line);
    // Writes all bytes (waiting as TTcpSocket does), logged as sent.
    void Send(const char *Buffer, qint32 Length) override;
    // The data waiting (on the socket and kept from a request), without the telnet layer. Blocks
    // when nothing waits at all, as TTcpSocket's does; empty with Connected false when the server
    // closed.
    void Recv(QByteArray &Buffer) override;
    bool DataWaiting() override;
    // Clear the server's buffers (PURGE-DATA) and the data kept here.
    void FlushInQueue() override;
    void FlushOutQueue() override;

    qintptr Handle() const { return IsSocketValid() ? qintptr(FSocket) : -1; }
    qint32 SendSome(const char *Buffer, qint32 Length);
    // The second half of an escaped 0xFF that the socket did not take yet.
    bool HeldOutput() const { return !FHeldWire.isEmpty(); }

    // The connection engine writes through SendSome; what waits counts the held half as well.
    qint64 SendNow(const char *Buffer, qint64 Length) override
    {
        return SendSome(Buffer, qint32(qMin<qint64>(Length, std::numeric_limits<qint32>::max())));
    }
    qint64 OutputPending() override;
    bool FlowControlled() const override { return FlowControl() != TComPort::fcNone; }

    // Sets all four, logged as "Setting <peer> Parameters: 9600,8,N,1", then the flow control.
    void SetLine(const TRfc2217Line &Line);
    void SetBaudRate(qint32 BaudRate);
    void SetDataBits(qint32 DataBits);
    void SetParity(TComPort::TParity Parity);
    void SetStopBits(TComPort::TStopBits StopBits);
    void SetFlowControl(TComPort::TFlowControl Flow);
    const TRfc2217Line &Line() const { return FLine; }
    TComPort::TFlowControl FlowControl() const { return FLine.Flow; }
    // PURGE-DATA: the server's receive buffer, its transmit buffer, or both.
    void Purge(bool Receive, bool Transmit);

    // Holds the line in the break state for DurationMs (BREAK on, wait, BREAK off).
    void SendBreak(qint32 DurationMs);
    void SetBreak(bool Value);
    // Output lines as the server last confirmed them.
    bool GetDtrStatus() const { return FDtr; }
    void SetDtrStatus(bool Value);
    bool GetRtsStatus() const { return FRts; }
    void SetRtsStatus(bool Value);
    // Input lines as the server last notified them.
    bool GetCtsStatus() const { return FModemState & msCts; }
    bool GetDsrStatus() const { return FModemState & msDsr; }
    bool GetDcdStatus() const { return FModemState & msDcd; }
    bool GetRingStatus() const { return FModemState & msRi; }
    quint8 ModemState() const { return FModemState; }
    quint8 LineState() const { return FLineState; }
    // The server asked us to stop sending (FLOWCONTROL-SUSPEND) and has not resumed yet.
    bool OutputSuspended() const { return FSuspended; }

private:
    void Negotiate();
    void SendWire(const QByteArray &Wire);
    void FlushHeldWire();
    // Reads once from the socket (waiting at most TimeoutMs) and takes in what came. False when
    // nothing came within the time-out or the server closed (Connected then false).
    bool ReadWire(int TimeoutMs);
    void HandleEvent(const HxuTelnet::TTelnetEvent &Event);
    void HandleNegotiation(quint8 Command, quint8 Option);
    void HandleComPort(const QByteArray &Payload);
    // Sends a COM-PORT request and returns the payload of its answer (the command byte taken off);
    // nothing when no answer came within the time.
    std::optional<QByteArray> Request(quint8 Command, const QByteArray &Value);
    void SetControl(quint8 Value, const QString &What, const std::vector<QByteArray> &AlsoAccepted = {});
    // "<prefix>: <Action>: <Detail>", the serial channel's wording of a refused request.
    [[noreturn]] void RaiseRefused(const QString &Action, const QString &Detail);
    // Checks the answer to a request for What (how Value reads in the log); Show says how an
    // answer reads. Accepted answers besides Value may be given.
    void Confirm(const std::optional<QByteArray> &Answer, const QByteArray &Value, const QString &Action,
                 const QString &What, QString (*Show)(const QByteArray &),
                 const std::vector<QByteArray> &AlsoAccepted = {});
    void LogReceived(const QByteArray &Data);
    QString Prefix() const;

    HxuTelnet::TTelnetDecoder FDecoder;
    QByteArray FKept;     // user data read while waiting for an answer, for the next Recv
    QByteArray FHeldWire; // the second byte of an escaped 0xFF the socket has not taken yet
    std::vector<std::optional<QByteArray>> FReplies; // by command: the server's last answer
    TRfc2217Line FLine;
    // Telnet options: what we do (local) and what the server does (remote).
    enum TOptionState : quint8
    {
        osOff,
        osRequested,
        osOn,
        osRefused
    };
    std::array<TOptionState, 256> FLocal{};
    std::array<TOptionState, 256> FRemote{};
    bool FDtr = false, FRts = false, FSuspended = false;
    quint8 FModemState = 0;
    quint8 FLineState = 0;
};
