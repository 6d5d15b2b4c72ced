/*
 * Drives a serial line on a remote RFC 2217 server over a telnet-framed TCP socket. Connect checks
 * the line settings, resets the per-connection state, opens the socket, agrees COM port control
 * and binary mode, subscribes to modem-state notices, reads DTR and RTS, then applies any line
 * settings. Each setting goes through Request, which sends one COM port subnegotiation and reads
 * until the server's reply to that command is stored in FReplies, and Confirm, which raises
 * EComPortError unless the echoed value matches. ReadWire feeds received bytes to the telnet
 * decoder, whose data Recv hands out from FKept and whose events update option and line state.
 */
#include "channels/HxuRfc2217.h"

#include "channels/HxuHostAddr.h"
#include "channels/HxuWinsock11.h"
#include "logging/HxuLogger.h"
#include "support/HxuStrings.h"

#include <QDeadlineTimer>
#include <QThread>

using namespace HxuSocketCalls;
using namespace HxuTelnet;

namespace {

// Send escapes and logs the caller's data in pieces of this many bytes; RecvBufferSize is both the
// smallest read buffer and the most data SendSome takes in one call.
constexpr qint32 SendChunkSize = 2048;
constexpr qint32 RecvBufferSize = 16384;
const QString CRLF = QStringLiteral("\r\n");
const QString SetParameters = QStringLiteral("Unable to set device parameters");

// SET-CONTROL values.
enum TControl : quint8
{
    ctFlowNone = 1,
    ctFlowXonXoff = 2,
    ctFlowHardware = 3,
    ctBreakOn = 5,
    ctBreakOff = 6,
    ctDtrRequest = 7,
    ctDtrOn = 8,
    ctDtrOff = 9,
    ctRtsRequest = 10,
    ctRtsOn = 11,
    ctRtsOff = 12
};

// PURGE-DATA values.
constexpr quint8 PurgeReceive = 1, PurgeTransmit = 2, PurgeBoth = 3;

QByteArray OneByte(int Value)
{
    return QByteArray(1, char(quint8(Value)));
}

// Most significant byte first: 115200 is 0x0001C200, sent as 00 01 C2 00, and the server must echo
// the same four bytes.
QByteArray BaudBytes(qint32 BaudRate)
{
    const quint32 Value = quint32(BaudRate);
    QByteArray Bytes;
    for (const int Shift : {24, 16, 8, 0})
        Bytes.append(char(quint8(Value >> Shift)));
    return Bytes;
}

// Reverses BaudBytes for messages; an answer of any other length is shown only as its byte count.
QString ShowBaud(const QByteArray &Answer)
{
    if (Answer.size() != 4)
        return QStringLiteral("%1 bytes").arg(Answer.size());
    quint32 Value = 0;
    for (const char C : Answer)
        Value = (Value << 8) | quint8(C);
    return QString::number(Value);
}

QString ShowNumber(const QByteArray &Answer)
{
    return Answer.size() == 1 ? QString::number(quint8(Answer[0]))
                              : QStringLiteral("%1 bytes").arg(Answer.size());
}

// The parity ordinals are TComPort's; on the wire they count from 1 (0 asks for the setting).
quint8 ParityCode(TComPort::TParity Parity)
{
    return quint8(int(Parity) + 1);
}

QString ShowParity(const QByteArray &Answer)
{
    const int Code = Answer.size() == 1 ? quint8(Answer[0]) : 0;
    // Codes 1 to 5 undo ParityCode's offset; a code of 0, or an answer that is not one byte, is
    // shown through ShowNumber.
    return Code >= 1 && Code <= 5 ? ParityLetter(TComPort::TParity(Code - 1)) : ShowNumber(Answer);
}

quint8 StopCode(TComPort::TStopBits StopBits)
{
    // Wire codes 1, 2 and 3 stand for one, two and one and a half stop bits; ShowStop maps them
    // back.
    switch (StopBits) {
    case TComPort::sb15:
        return 3;
    case TComPort::sb2:
        return 2;
    case TComPort::sb1:
        break;
    }
    return 1;
}

QString ShowStop(const QByteArray &Answer)
{
    const int Code = Answer.size() == 1 ? quint8(Answer[0]) : 0;
    if (Code == 1)
        return StopBitsCode(TComPort::sb1);
    if (Code == 2)
        return StopBitsCode(TComPort::sb2);
    if (Code == 3)
        return StopBitsCode(TComPort::sb15);
    return ShowNumber(Answer);
}

quint8 FlowCode(TComPort::TFlowControl Flow)
{
    switch (Flow) {
    case TComPort::fcXonXoff:
        return ctFlowXonXoff;
    case TComPort::fcRtsCts:
        return ctFlowHardware;
    case TComPort::fcNone:
        break;
    }
    return ctFlowNone;
}

QString ShowControl(const QByteArray &Answer)
{
    const int Code = Answer.size() == 1 ? quint8(Answer[0]) : 0;
    switch (Code) {
    case ctFlowNone:
        return FlowControlCode(TComPort::fcNone);
    case ctFlowXonXoff:
        return FlowControlCode(TComPort::fcXonXoff);
    case ctFlowHardware:
        return FlowControlCode(TComPort::fcRtsCts);
    case ctBreakOn:
        return QStringLiteral("BREAK ON");
    case ctBreakOff:
        return QStringLiteral("BREAK OFF");
    case ctDtrOn:
        return QStringLiteral("DTR ON");
    case ctDtrOff:
        return QStringLiteral("DTR OFF");
    case ctRtsOn:
        return QStringLiteral("RTS ON");
    case ctRtsOff:
        return QStringLiteral("RTS OFF");
    default:
        return ShowNumber(Answer);
    }
}

QString OnOff(bool Value)
{
    return Value ? QStringLiteral("ON") : QStringLiteral("OFF");
}

// Local is true for an option the server asks us to perform (DO or DONT). Binary and
// suppress-go-ahead are taken in both directions, COM port control only on our side.
bool OptionWanted(quint8 Option, bool Local)
{
    // We send binary data and COM port requests; the server sends binary data. We want no echo
    // (the server's data would arrive doubled) and nothing else.
    if (Option == optBinary || Option == optSuppressGoAhead)
        return true;
    return Local && Option == optComPort;
}

} // namespace

// FReplies has one slot per command code up to PURGE-DATA; HandleComPort drops replies outside
// that range, so every index used here exists.
TRfc2217Port::TRfc2217Port(TLogger *Logger) : TTcpSocket(Logger), FReplies(cpPurgeData + 1) {}

QString TRfc2217Port::Prefix() const
{
    return QStringLiteral("RFC2217 ") + AddrWithPort(Peer(), Port());
}

void TRfc2217Port::Connect(const QString &ConnectString)
{
    // Field 0 holds the host and port, fields 1 to 5 the line. "host:7,115200,7,E,1" gives Host
    // "host", port 7, 115200 baud and 7 bits; a bare "host:7" leaves Line empty and the server's
    // own settings untouched.
    const QStringList Fields = ConnectString.split(QLatin1Char(','));
    QString Host, PortText;
    SplitHostPort(Fields[0].trimmed(), Host, PortText);
    const qint32 PortNumber = StrToIntDef(PortText, 0);
    std::optional<TRfc2217Line> Line;
    if (Fields.size() > 1) {
        const auto Field = [&Fields](int Index) {
            return Index < Fields.size() ? Fields[Index].trimmed() : QString();
        };
        Line.emplace();
        const qint32 Baud = StrToIntDef(Field(1), 0);
        // A baud of 0, a negative one or an unreadable field becomes 9600; a port outside 0..65535
        // is passed on as 0.
        Line->BaudRate = Baud > 0 ? Baud : 9600;
        const qint32 Bits = StrToIntDef(Field(2), 0);
        // Only 0 becomes 8; other values outside 5..8 reach the check in the other Connect and are
        // refused there.
        Line->DataBits = Bits != 0 ? Bits : 8;
        Line->Parity = StrToParity(Field(3));
        Line->StopBits = StrToStopBits(Field(4));
        Line->Flow = StrToFlowControl(Field(5));
    }
    Connect(Host, PortNumber < 0 || PortNumber > 0xFFFF ? 0 : PortNumber, Line);
}

void TRfc2217Port::Connect(const QString &Host, qint32 PortNumber, const std::optional<TRfc2217Line> &Line)
{
    if (Connected())
        RaiseError<ESocketsError>(QStringLiteral("Socket is already connected"));
    SetPeer(Host);
    SetPort(PortNumber);
    if (Line) {
        // Checked before connecting, in the serial channel's words.
        if (Line->DataBits < 5 || Line->DataBits > 8)
            RaiseError<EComPortError>(Prefix() + QStringLiteral(": DataBits parameter (") +
                                      QString::number(Line->DataBits) +
                                      QStringLiteral(") invalid. Must be 5..8"));
        // Five data bits refuse two stop bits, every other size refuses one and a half: 8 bits
        // with sb15 raises before any connection is made.
        if ((Line->DataBits == 5) ? Line->StopBits == TComPort::sb2 : Line->StopBits == TComPort::sb15)
            RaiseError<EComPortError>(Prefix() + QStringLiteral(": Invalid parameter combination: ") +
                                      QString::number(Line->DataBits) + QStringLiteral(" databits and ") +
                                      StopBitsCode(Line->StopBits) + QStringLiteral(" stopbits"));
    }
    // Every per-connection field starts fresh, so a reconnect keeps no decoder state, data, held
    // bytes, replies, option states or line flags from the previous session.
    FDecoder = TTelnetDecoder();
    FKept.clear();
    FHeldWire.clear();
    for (auto &Reply : FReplies)
        Reply.reset();
    FLocal.fill(osOff);
    FRemote.fill(osOff);
    FDtr = FRts = FSuspended = false;
    FModemState = FLineState = 0;

    // Negotiate raises and disconnects when the options are not agreed, so the requests below only
    // run on an agreed session.
    TTcpSocket::Connect(QString());
    Negotiate();
    // The server reports the input lines from now on, their state at once.
    SendWire(ComPortRequest(cpSetModemStateMask, OneByte(ModemStateMask)));
    // The output lines as the server has them; a server that does not answer leaves them OFF.
    if (const auto Dtr = Request(cpSetControl, OneByte(ctDtrRequest)))
        FDtr = *Dtr == OneByte(ctDtrOn);
    // As for DTR, only an exact RTS ON answer sets FRts; any other answer, or none, leaves it
    // false.
    if (const auto Rts = Request(cpSetControl, OneByte(ctRtsRequest)))
        FRts = *Rts == OneByte(ctRtsOn);
    // Line settings go last; the first one the server does not confirm raises, and the ones before
    // it stay applied on the server.
    if (Line)
        SetLine(*Line);
}

void TRfc2217Port::Negotiate()
{
    Log(QStringLiteral("Negotiating COM port control (RFC 2217) with ") + Peer(), ltAction);
    // Marked as requested so that the server's agreeing answers are taken as replies and not
    // answered back by HandleNegotiation.
    FLocal[optComPort] = FLocal[optBinary] = FRemote[optBinary] = osRequested;
    SendWire(Negotiation(WILL, optComPort) + Negotiation(WILL, optBinary) + Negotiation(DO, optBinary));
    const QDeadlineTimer Deadline(ReplyTimeoutMs);
    QString Failure;
    // Refusals are checked before success, and success before a closed connection or the deadline,
    // so an answer that arrives together with the close still counts.
    for (;;) {
        if (FLocal[optComPort] == osRefused)
            Failure = QStringLiteral("The server does not offer COM port control (RFC 2217)");
        else if (FLocal[optBinary] == osRefused || FRemote[optBinary] == osRefused)
            Failure = QStringLiteral("The server refuses binary transmission");
        else if (FLocal[optComPort] == osOn && FLocal[optBinary] == osOn && FRemote[optBinary] == osOn)
            break;
        else if (!Connected())
            Failure = QStringLiteral("Connection closed by the server");
        else if (Deadline.hasExpired())
            Failure = QStringLiteral("No answer to the telnet negotiation");
        if (!Failure.isEmpty())
            break;
        // Once the deadline has passed, remainingTime is 0 and the read only polls; the next pass
        // then reports the timeout.
        ReadWire(int(Deadline.remainingTime()));
    }
    if (Failure.isEmpty()) {
        Log(QStringLiteral("COM port control agreed with ") + Peer(), ltInfo);
        return;
    }
    const QString Message = QStringLiteral("Can't connect to ") + Peer() + QStringLiteral(" [") + PeerAddr() +
                            QStringLiteral("]") + CRLF + Failure;
    // A failed Connect leaves no socket behind.
    try {
        Disconnect();
    } catch (const EChannelError &) {
    }
    RaiseError<ESocketsError>(Message);
}

void TRfc2217Port::SendWire(const QByteArray &Wire)
{
    // Bytes held back by SendSome go out first so the wire stays in order; a held IAC sent after
    // new bytes would pair with the wrong byte.
    FlushHeldWire();
    qsizetype Done = 0;
    // SockSend may take part of the buffer, so the loop resends the rest; on an error it stops
    // after SetError and the remainder is not sent.
    while (Done < Wire.size()) {
        const int Sent = SockSend(FSocket, Wire.constData() + Done, int(Wire.size() - Done));
        if (Sent == SOCKET_ERROR) {
            SetError(SockLastError());
            return;
        }
        Done += Sent;
    }
}

void TRfc2217Port::FlushHeldWire()
{
    while (!FHeldWire.isEmpty()) {
        const int Sent = SockSend(FSocket, FHeldWire.constData(), int(FHeldWire.size()));
        if (Sent == SOCKET_ERROR) {
            FHeldWire.clear();
            SetError(SockLastError());
            return;
        }
        FHeldWire.remove(0, Sent);
    }
}

bool TRfc2217Port::ReadWire(int TimeoutMs)
{
    if (!Connected())
        return false;
    // A negative timeout skips the wait, so the receive blocks like a plain socket read; 0 only
    // polls.
    if (TimeoutMs >= 0) {
        const int Ready = SockWaitReadable(FSocket, quint32(TimeoutMs));
        if (Ready == SOCKET_ERROR) {
            SetError(SockLastError());
            return false;
        }
        if (Ready == 0)
            return false;
    }
    int Pending = 0;
    if (SockBytesPending(FSocket, &Pending) != 0)
        Pending = 0;
    // The buffer is at least RecvBufferSize and large enough for everything pending, so one call
    // takes all that is queued.
    QByteArray Wire(qMax(RecvBufferSize, Pending), Qt::Uninitialized);
    FPendingAction = paRecv;
    const int Received = SockRecv(FSocket, Wire.data(), int(Wire.size()));
    FPendingAction = paNone;
    if (Received == SOCKET_ERROR) {
        SetError(SockLastError());
        return false;
    }
    // Zero bytes means the server closed; clearing FConnected ends the loops in Negotiate and
    // Request.
    if (Received == 0) {
        FConnected = false;
        return false;
    }
    std::vector<TTelnetEvent> Events;
    // Decoded data is appended to FKept; events are handled only after the whole chunk is decoded.
    FDecoder.Feed(Wire.constData(), Received, FKept, Events);
    for (const TTelnetEvent &Event : Events)
        HandleEvent(Event);
    return true;
}

void TRfc2217Port::HandleEvent(const TTelnetEvent &Event)
{
    if (Event.Kind == TTelnetEvent::tkNegotiation)
        HandleNegotiation(Event.Command, Event.Option);
    else if (Event.Kind == TTelnetEvent::tkSubnegotiation && Event.Option == optComPort)
        HandleComPort(Event.Payload);
}

// Answers only what changes an option's state, so that two sides never answer each other for ever.
void TRfc2217Port::HandleNegotiation(quint8 Command, quint8 Option)
{
    // DO and DONT concern our side (FLocal) and are answered with WILL or WONT; WILL and WONT
    // concern the server's side (FRemote) and are answered with DO or DONT.
    const bool Local = Command == DO || Command == DONT;
    TOptionState &State = Local ? FLocal[Option] : FRemote[Option];
    const bool Enable = Command == DO || Command == WILL;
    const quint8 Yes = Local ? WILL : DO;
    const quint8 No = Local ? WONT : DONT;
    if (Enable) {
        if (State == osOn)
            return;
        if (!OptionWanted(Option, Local)) {
            State = osOff;
            SendWire(Negotiation(No, Option));
            return;
        }
        // When we made the request, the server's agreement is its answer; replying again would
        // start another round.
        if (State != osRequested)
            SendWire(Negotiation(Yes, Option));
        State = osOn;
    } else {
        // A refusal of our request is recorded without reply, an option that was on is turned off
        // and acknowledged, and an option already off gets no answer.
        if (State == osRequested) {
            State = osRefused;
        } else if (State == osOn) {
            State = osOff;
            SendWire(Negotiation(No, Option));
        }
        // Binary in either direction and our COM port control are required; marking them refused
        // makes Negotiate fail on its next pass.
        if (Option == optBinary || (Local && Option == optComPort))
            State = osRefused;
    }
}

void TRfc2217Port::HandleComPort(const QByteArray &Payload)
{
    if (Payload.isEmpty())
        return;
    const int Code = quint8(Payload[0]);
    // Server replies carry the command code plus ServerReplyOffset; codes past PURGE-DATA, and
    // client commands, are ignored.
    if (Code < ServerReplyOffset || Code > ServerReplyOffset + cpPurgeData)
        return;
    const int Command = Code - ServerReplyOffset;
    const QByteArray Value = Payload.mid(1);
    // Every reply is stored, notifications included, so that Request can see the answer to its own
    // command.
    FReplies[size_t(Command)] = Value;
    switch (Command) {
    case cpNotifyModemState:
        if (!Value.isEmpty())
            FModemState = quint8(Value[0]);
        break;
    case cpNotifyLineState:
        if (!Value.isEmpty())
            FLineState = quint8(Value[0]);
        break;
    case cpFlowControlSuspend:
        FSuspended = true;
        break;
    case cpFlowControlResume:
        FSuspended = false;
        break;
    default:
        break;
    }
}

std::optional<QByteArray> TRfc2217Port::Request(quint8 Command, const QByteArray &Value)
{
    // The old reply is cleared first so an earlier answer cannot confirm this request. The result
    // is empty when the server closes or the deadline passes without an answer.
    FReplies[Command].reset();
    SendWire(ComPortRequest(Command, Value));
    const QDeadlineTimer Deadline(ReplyTimeoutMs);
    while (!FReplies[Command] && Connected() && !Deadline.hasExpired())
        ReadWire(int(Deadline.remainingTime()));
    return FReplies[Command];
}

void TRfc2217Port::RaiseRefused(const QString &Action, const QString &Detail)
{
    RaiseError<EComPortError>(Prefix() + QStringLiteral(": ") + Action + QStringLiteral(": ") + Detail);
}

void TRfc2217Port::Confirm(const std::optional<QByteArray> &Answer, const QByteArray &Value,
                           const QString &Action, const QString &What, QString (*Show)(const QByteArray &),
                           const std::vector<QByteArray> &AlsoAccepted)
{
    // A closed connection is reported before a missing answer, since closing also leaves the
    // answer empty.
    if (!Connected())
        RaiseRefused(Action, What + QStringLiteral(" not confirmed (the server closed the connection)"));
    if (!Answer)
        RaiseRefused(Action, What + QStringLiteral(" not confirmed (no answer from the server)"));
    if (*Answer == Value)
        return;
    // Alternative answers are accepted only where the caller lists them, as SetBreak does.
    for (const QByteArray &Also : AlsoAccepted) {
        if (*Answer == Also)
            return;
    }
    RaiseRefused(Action, What + QStringLiteral(" not confirmed (the server answered ") + Show(*Answer) +
                             QStringLiteral(")"));
}

void TRfc2217Port::SetLine(const TRfc2217Line &Line)
{
    const QString Comma = QStringLiteral(",");
    Log(QStringLiteral("Setting ") + AddrWithPort(Peer(), Port()) + QStringLiteral(" Parameters: ") +
            QString::number(Line.BaudRate) + Comma + QString::number(Line.DataBits) + Comma +
            ParityLetter(Line.Parity) + Comma + StopBitsCode(Line.StopBits) +
            (Line.Flow != TComPort::fcNone ? Comma + FlowControlCode(Line.Flow) : QString()),
        ltAction);
    // Each step is confirmed before the next is sent; a refusal raises and the steps after it are
    // not sent, so FLine holds only confirmed values.
    SetBaudRate(Line.BaudRate);
    SetDataBits(Line.DataBits);
    SetParity(Line.Parity);
    SetStopBits(Line.StopBits);
    SetFlowControl(Line.Flow);
}

void TRfc2217Port::SetBaudRate(qint32 BaudRate)
{
    if (!Connected())
        RaiseRefused(SetParameters, QStringLiteral("Port is not connected."));
    const QByteArray Value = BaudBytes(BaudRate);
    Confirm(Request(cpSetBaudRate, Value), Value, SetParameters,
            QStringLiteral("baud rate ") + QString::number(BaudRate), ShowBaud);
    FLine.BaudRate = BaudRate;
}

void TRfc2217Port::SetDataBits(qint32 DataBits)
{
    if (!Connected())
        RaiseRefused(SetParameters, QStringLiteral("Port is not connected."));
    const QByteArray Value = OneByte(DataBits);
    Confirm(Request(cpSetDataSize, Value), Value, SetParameters,
            QStringLiteral("data bits ") + QString::number(DataBits), ShowNumber);
    FLine.DataBits = DataBits;
}

void TRfc2217Port::SetParity(TComPort::TParity Parity)
{
    if (!Connected())
        RaiseRefused(SetParameters, QStringLiteral("Port is not connected."));
    // The value carries ParityCode's offset, and ShowParity removes it again in the error message.
    const QByteArray Value = OneByte(ParityCode(Parity));
    Confirm(Request(cpSetParity, Value), Value, SetParameters,
            QStringLiteral("parity ") + ParityLetter(Parity), ShowParity);
    FLine.Parity = Parity;
}

void TRfc2217Port::SetStopBits(TComPort::TStopBits StopBits)
{
    if (!Connected())
        RaiseRefused(SetParameters, QStringLiteral("Port is not connected."));
    const QByteArray Value = OneByte(StopCode(StopBits));
    Confirm(Request(cpSetStopSize, Value), Value, SetParameters,
            QStringLiteral("stop bits ") + StopBitsCode(StopBits), ShowStop);
    FLine.StopBits = StopBits;
}

void TRfc2217Port::SetControl(quint8 Value, const QString &What, const std::vector<QByteArray> &AlsoAccepted)
{
    if (!Connected())
        RaiseRefused(SetParameters, QStringLiteral("Port is not connected."));
    // The server must echo the same one-byte control code; ShowControl names a different answer
    // ("DTR ON", a flow mode or a number) in the message.
    Confirm(Request(cpSetControl, OneByte(Value)), OneByte(Value), SetParameters, What, ShowControl,
            AlsoAccepted);
}

void TRfc2217Port::SetFlowControl(TComPort::TFlowControl Flow)
{
    SetControl(FlowCode(Flow), QStringLiteral("flow control ") + FlowControlCode(Flow));
    // Reached only when SetControl did not raise, so FLine follows the server's confirmed state.
    FLine.Flow = Flow;
}

void TRfc2217Port::SetBreak(bool Value)
{
    // ser2net 4.3 confirms BREAK OFF with the code of BREAK ON; either answer confirms a change.
    SetControl(Value ? ctBreakOn : ctBreakOff, QStringLiteral("BREAK ") + OnOff(Value),
               {OneByte(Value ? ctBreakOff : ctBreakOn)});
}

void TRfc2217Port::SendBreak(qint32 DurationMs)
{
    if (!Connected())
        RaiseRefused(QStringLiteral("Unable to send break"), QStringLiteral("Port is not connected."));
    Log(QStringLiteral("Send break ") + QString::number(DurationMs) + QStringLiteral(" ms"), ltAction);
    SetBreak(true);
    // The break lasts DurationMs on this thread, blocking it; a negative duration gives no wait
    // between the two requests.
    QThread::msleep(ulong(qMax(DurationMs, 0)));
    SetBreak(false);
}

void TRfc2217Port::SetDtrStatus(bool Value)
{
    Log(QStringLiteral("Set DTR line ") + OnOff(Value), ltInfo);
    SetControl(Value ? ctDtrOn : ctDtrOff, QStringLiteral("DTR ") + OnOff(Value));
    FDtr = Value;
}

void TRfc2217Port::SetRtsStatus(bool Value)
{
    Log(QStringLiteral("Set RTS line ") + OnOff(Value), ltInfo);
    SetControl(Value ? ctRtsOn : ctRtsOff, QStringLiteral("RTS ") + OnOff(Value));
    FRts = Value;
}

void TRfc2217Port::Purge(bool Receive, bool Transmit)
{
    // Nothing is asked of the server when neither queue is named; when both are, the message
    // speaks of the input queue.
    if (!Receive && !Transmit)
        return;
    const QString Action = Receive ? QStringLiteral("Unable to clear input queue")
                                   : QStringLiteral("Unable to clear output queue");
    if (!Connected())
        RaiseRefused(Action, QStringLiteral("Port is not connected."));
    // Code 1 clears receive, 2 transmit, 3 both.
    const quint8 Code = Receive && Transmit ? PurgeBoth : (Receive ? PurgeReceive : PurgeTransmit);
    Confirm(Request(cpPurgeData, OneByte(Code)), OneByte(Code), Action, QStringLiteral("purge"), ShowNumber);
}

void TRfc2217Port::FlushInQueue()
{
    // Local data goes first, the base queue then the bytes kept in FKept, before the server is
    // asked to clear its side.
    TChannel::FlushInQueue();
    FKept.clear();
    Purge(true, false);
}

void TRfc2217Port::FlushOutQueue()
{
    Purge(false, true);
}

void TRfc2217Port::LogReceived(const QByteArray &Data)
{
    if (FLogger && !Data.isEmpty())
        FLogger->LogData(Data.constData(), qint32(Data.size()), ltReceive);
}

void TRfc2217Port::Send(const char *Buffer, qint32 Length)
{
    if (!Connected() || Length <= 0)
        return;
    FPendingAction = paSend;
    for (qint32 Done = 0; Done < Length;) {
        const qint32 Chunk = qMin(Length - Done, SendChunkSize);
        // Each chunk is escaped for the wire but logged as the caller's bytes, and only after it
        // has been sent.
        SendWire(Escape(Buffer + Done, Chunk));
        if (FLogger)
            FLogger->LogData(Buffer + Done, Chunk, ltSend);
        Done += Chunk;
    }
    FPendingAction = paNone;
}

qint32 TRfc2217Port::SendSome(const char *Buffer, qint32 Length)
{
    if (!Connected())
        return 0;
    // Bytes held from an earlier call go first without blocking; while any remain, nothing new is
    // taken and 0 is returned.
    if (!FHeldWire.isEmpty()) {
        const int Sent = SockSendNow(FSocket, FHeldWire.constData(), int(FHeldWire.size()));
        if (Sent == SOCKET_ERROR) {
            FHeldWire.clear();
            SetError(SockLastError());
            return 0;
        }
        FHeldWire.remove(0, Sent);
    }
    if (!FHeldWire.isEmpty() || !Buffer || Length <= 0)
        return 0;
    // At most RecvBufferSize data bytes are taken; escaping IAC bytes can make the wire text
    // longer than Chunk.
    const qint32 Chunk = qMin(Length, RecvBufferSize);
    const QByteArray Wire = Escape(Buffer, Chunk);
    const int Sent = SockSendNow(FSocket, Wire.constData(), int(Wire.size()));
    if (Sent == SOCKET_ERROR) {
        SetError(SockLastError());
        return 0;
    }
    bool SecondHalfHeld = false;
    // The count of sent wire bytes is turned back into data bytes. When the send stopped between
    // the two bytes of a doubled IAC, the second IAC is kept in FHeldWire and goes out before any
    // later data.
    const qint32 Taken = DataBytesCarried(Buffer, Chunk, Sent, SecondHalfHeld);
    if (SecondHalfHeld)
        FHeldWire = QByteArray(1, char(IAC));
    if (FLogger && Taken > 0)
        FLogger->LogData(Buffer, Taken, ltSend);
    return Taken;
}

void TRfc2217Port::Recv(QByteArray &Buffer)
{
    Buffer.clear();
    if (!Connected() && FKept.isEmpty())
        return;
    // With data kept from a request only what is there now is added; otherwise one read, which
    // waits as TTcpSocket's does.
    ReadWire(FKept.isEmpty() ? -1 : 0);
    // Buffer was cleared above, so the swap hands over all kept data and leaves FKept empty for
    // the next read.
    Buffer.swap(FKept);
    LogReceived(Buffer);
}

bool TRfc2217Port::DataWaiting()
{
    // Data already kept counts as waiting even when the socket itself has nothing to read.
    return !FKept.isEmpty() || DataAvailable(0);
}

qint64 TRfc2217Port::OutputPending()
{
    const qint64 Queued = TTcpSocket::OutputPending();
    // Bytes held in FHeldWire are added to the socket's count, with a negative count taken as zero
    // first.
    return HeldOutput() ? qMax<qint64>(Queued, 0) + FHeldWire.size() : Queued;
}
