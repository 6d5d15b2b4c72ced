/*
 * Implements the serial-port channel on top of a TSerialDevice, which does the platform I/O, and
 * adds the text forms of the line settings used in connect strings and log lines. Connect checks
 * the settings and opens the device with the chosen DTR/RTS states, and only then applies baud
 * rate, framing and flow control. Send writes until every byte has gone, while Recv and RecvWait
 * read only what the driver reports as queued. FLastError records the device error behind each
 * failure; DeviceVanished reads it, and Reopen then restores the port from the settings saved in
 * FSavedDcb.
 */
#include "channels/HxuComPort.h"

#include "platform/HxuSerialDevice.h"
#include "settings/HxuWin32.h"

#include <QDeadlineTimer>
#include <QThread>

#include <cerrno>

namespace {

// Read rounds of RecvWait end when the line has been quiet this long.
constexpr unsigned long QuietLineMs = 5;

// Indexed by TParity ordinal, so paNone..paSpace map to N, O, E, M, S in that order; StrToParity
// searches the same string backwards.
const QString ParityLetters = QStringLiteral("NOEMS");

// A Linux user refused a serial device is usually not in its group; the next line says which.
QString AccessHintLine(int Code, const QString &Device)
{
    // Only a permission refusal gets the extra line, and an empty hint adds nothing, so the
    // message stays unchanged on other platforms or errors.
    if (Code != EACCES)
        return QString();
    const QString Hint = SerialAccessHint(SerialDevicePath(Device));
    return Hint.isEmpty() ? QString() : QStringLiteral("\r\n") + Hint;
}

} // namespace

QString ParityLetter(TComPort::TParity Parity)
{
    // One character at the enum's ordinal, e.g. paEven (2) gives "E".
    return ParityLetters.mid(int(Parity), 1);
}

QString StopBitsCode(TComPort::TStopBits StopBits)
{
    switch (StopBits) {
    case TComPort::sb15:
        return QStringLiteral("1.5");
    case TComPort::sb2:
        return QStringLiteral("2");
    default:
        return QStringLiteral("1");
    }
}

TComPort::TParity StrToParity(const QString &S)
{
    // Case and surrounding blanks are ignored, so " e " gives paEven; anything longer than one
    // letter, such as "Even", matches nothing and gives paNone.
    const QString letter = S.toUpper().trimmed();
    for (int i = 0; i < ParityLetters.size(); ++i) {
        if (letter == ParityLetters.at(i))
            return TComPort::TParity(i);
    }
    return TComPort::paNone;
}

TComPort::TStopBits StrToStopBits(const QString &S)
{
    const QString code = S.trimmed();
    // Only the exact codes "1.5" and "2" are recognised; "1", an empty field or anything else
    // gives sb1.
    if (code == QLatin1String("1.5"))
        return TComPort::sb15;
    if (code == QLatin1String("2"))
        return TComPort::sb2;
    return TComPort::sb1;
}

QString FlowControlCode(TComPort::TFlowControl Flow)
{
    switch (Flow) {
    case TComPort::fcRtsCts:
        return QStringLiteral("RTS/CTS");
    case TComPort::fcXonXoff:
        return QStringLiteral("XON/XOFF");
    default:
        return QStringLiteral("None");
    }
}

TComPort::TFlowControl StrToFlowControl(const QString &S)
{
    // Both the full codes written by FlowControlCode and the single letters R and X are accepted,
    // e.g. "rts/cts" becomes fcRtsCts.
    const QString code = S.trimmed().toUpper();
    if (code == QLatin1String("RTS/CTS") || code == QLatin1String("R"))
        return TComPort::fcRtsCts;
    if (code == QLatin1String("XON/XOFF") || code == QLatin1String("X"))
        return TComPort::fcXonXoff;
    return TComPort::fcNone;
}

TComPort::TComPort(TLogger *Logger) : TComPort(Logger, CreateSerialDevice()) {}

TComPort::TComPort(TLogger *Logger, std::unique_ptr<TSerialDevice> Device)
    : TChannel(Logger), FDevice(std::move(Device))
{}

TComPort::~TComPort()
{
    if (IsOpen())
        TComPort::Disconnect();
}

bool TComPort::IsOpen() const
{
    return FDevice->IsOpen();
}

qintptr TComPort::Handle() const
{
    return FDevice->Handle();
}

void TComPort::RaiseSystemError(const QString &Message)
{
    FLastError = FDevice->LastError();
    RaiseError<EComPortError>(Message + SysErrorText(FLastError));
}

void TComPort::Connect(const QString &ConnectString)
{
    const QString sep = QStringLiteral(",");
    // Fields are counted from 1 here: for "COM3,19200,7,e,2" this reads 19200, 7, paEven and sb2
    // with no flow control, and a 0 from a missing or empty field falls back to 9600 baud and 8
    // data bits.
    qint32 baudRate = GetFieldInt(ConnectString, sep, 2, 9600);
    if (baudRate == 0)
        baudRate = 9600;
    qint32 dataBits = GetFieldInt(ConnectString, sep, 3, 8);
    if (dataBits == 0)
        dataBits = 8;
    Connect(GetField(ConnectString, sep, 1), baudRate, dataBits, StrToParity(GetField(ConnectString, sep, 4)),
            StrToStopBits(GetField(ConnectString, sep, 5)),
            StrToFlowControl(GetField(ConnectString, sep, 6)));
}

void TComPort::Connect(const QString &Device, qint32 BaudRate, qint32 DataBits, TComPort::TParity Parity,
                       TComPort::TStopBits StopBits, TComPort::TFlowControl Flow)
{
    const QString device = TrimSet(Device, TCharset{':'}, false, true);
    // Every check below raises before the device is touched, so a rejected call leaves the port
    // closed and FComPort unchanged.
    if (FConnected)
        RaiseError<EComPortError>(QStringLiteral("ComPort: Port is already connected"));
    if (device.isEmpty())
        RaiseError<EComPortError>(QStringLiteral("ComPort: No device name specified"));
    if (DataBits < 5 || DataBits > 8)
        RaiseError<EComPortError>(
            QStringLiteral("ComPort: DataBits parameter (%1) invalid. Must be 5..8").arg(DataBits));
    // 1.5 stop bits are allowed only with 5 data bits and 2 stop bits only with more than 5; for
    // example 8 bits with sb15 is refused with "8 databits and 1.5 stopbits".
    if ((DataBits == 5 && StopBits == TComPort::sb2) || (DataBits > 5 && StopBits == TComPort::sb15))
        RaiseError<EComPortError>(
            QStringLiteral("ComPort: Invalid parameter combination: %1 databits and %2 stopbits")
                .arg(DataBits)
                .arg(StopBitsCode(StopBits)));

    Log(QStringLiteral("Opening Device ") + device, ltAction);
    // FOpenLines sets DTR and RTS as the device opens, before any line parameter is applied.
    if (!FDevice->Open(SerialDevicePath(device), FOpenLines)) {
        FLastError = FDevice->LastError();
        // A missing device and an occupied one get their own messages; the Other case falls
        // through to the generic message with the system's error text.
        switch (SerialOpenFailure(FLastError)) {
        case TSerialOpenFailure::NotFound:
            RaiseError<EComPortError>(QStringLiteral("Unknown device ") + device);
        case TSerialOpenFailure::Occupied:
            RaiseError<EComPortError>(QStringLiteral("Access denied, device ") + device +
                                      QStringLiteral(" is occupied") + AccessHintLine(FLastError, device));
        case TSerialOpenFailure::Other:
            break;
        }
        RaiseError<EComPortError>(QStringLiteral("Unable to open device ") + device + QStringLiteral(": ") +
                                  SysErrorText(FLastError));
    }
    // The port counts as connected before SetState runs, so if setting the parameters fails,
    // Disconnect and the destructor still close the open device.
    FConnected = true;
    FComPort = device;

    TSerialDcb dcb;
    dcb.BaudRate = BaudRate;
    dcb.DataBits = DataBits;
    // The casts below reuse the enum ordinals directly, so this assertion stops the build if the
    // two enum sets ever drift apart.
    static_assert(int(TLineParity::Space) == TComPort::paSpace && int(TLineStopBits::Two) == TComPort::sb2 &&
                  int(TLineFlow::XonXoff) == TComPort::fcXonXoff);
    dcb.Parity = TLineParity(Parity);
    dcb.StopBits = TLineStopBits(StopBits);
    dcb.Dtr = FOpenLines.Dtr;
    dcb.Rts = FOpenLines.Rts;
    dcb.Flow = TLineFlow(Flow);
    FFlow = Flow;
    // concatenated, not arg(): a device name may carry a % sign
    const QString comma = QStringLiteral(",");
    Log(QStringLiteral("Setting ") + device + QStringLiteral(" Parameters: ") + QString::number(BaudRate) +
            comma + QString::number(DataBits) + comma + ParityLetter(Parity) + comma +
            StopBitsCode(StopBits) + (Flow != TComPort::fcNone ? comma + FlowControlCode(Flow) : QString()),
        ltAction);
    // A failure here leaves the device open and FConnected set, and the exception carries the
    // device's error text.
    if (!FDevice->SetState(dcb))
        RaiseSystemError(QStringLiteral("ComPort: Unable to set device parameters: "));
    // The driver's queue sizes are its own here; there is nothing to request.
}

void TComPort::Disconnect()
{
    // A port whose device vanished is still connected while it waits for Reopen.
    if (!IsOpen() && !FConnected)
        return;
    Log(QStringLiteral("Closing Device ") + FComPort, ltAction);
    FDevice->Close();
    FConnected = false;
    FComPort.clear();
}

void TComPort::Send(const char *Buffer, qint32 Length)
{
    if (!IsOpen())
        RaiseError<EComPortError>(QStringLiteral("ComPort: Unable to send: Port is not connected."));
    const QString failure = QStringLiteral("ComPort ") + FComPort + QStringLiteral(": Unable to send data: ");
    qint32 done = 0;
    // A device may take a buffer in parts: with Length 100, a write of 64 then one of 36 ends the
    // loop; each part is logged as it goes.
    while (done < Length) {
        const qint64 written = FDevice->Write(Buffer + done, Length - done);
        if (written < 0)
            RaiseSystemError(failure);
        if (written == 0) {
            // The line took nothing within the device's write time-out: trying again would loop
            // for as long as it stays stalled.
            FLastError = FDevice->LastError() != 0 ? FDevice->LastError() : ETIMEDOUT;
            RaiseError<EComPortError>(failure + SysErrorText(FLastError));
        }
        if (FLogger)
            FLogger->LogData(Buffer + done, written, ltSend);
        done += qint32(written);
    }
}

qint64 TComPort::SendNow(const char *Buffer, qint64 Length)
{
    if (!IsOpen())
        RaiseError<EComPortError>(QStringLiteral("ComPort: Unable to send: Port is not connected."));
    // One attempt only, returning how many bytes the device took at once, which may be fewer than
    // Length; a Length of zero or less writes nothing and returns 0.
    const qint64 written = Length > 0 ? FDevice->WriteNow(Buffer, Length) : 0;
    if (written < 0)
        RaiseSystemError(QStringLiteral("ComPort ") + FComPort + QStringLiteral(": Unable to send data: "));
    if (FLogger && written > 0)
        FLogger->LogData(Buffer, written, ltSend);
    return written;
}

void TComPort::ReadQueued(qint32 Count, QByteArray &Buffer)
{
    // The buffer is sized for Count and then cut to what was actually read, e.g. Count 10 and 7
    // bytes read leave 7.
    Buffer.resize(Count);
    const qint64 read = FDevice->Read(Buffer.data(), Count);
    if (read < 0) {
        // Cleared before raising so that the caller never sees stale or unread bytes in the buffer
        // after a failed read.
        Buffer.clear();
        RaiseSystemError(QStringLiteral("ComPort: Unable to read data: "));
    }
    Buffer.truncate(read);
    if (FLogger && read > 0)
        FLogger->LogData(Buffer.constData(), read, ltReceive);
}

void TComPort::Recv(QByteArray &Buffer)
{
    // Cleared first, so every return and every raised error leaves the caller's buffer empty
    // rather than holding earlier data.
    Buffer.clear();
    if (!IsOpen())
        RaiseError<EComPortError>(QStringLiteral("ComPort: Unable to receive: Port is not connected."));
    const qint32 queued = InQueue();
    if (queued < 0)
        RaiseSystemError(QStringLiteral("ComPort: Unable to read input queue: "));
    if (queued == 0)
        return;
    ReadQueued(queued, Buffer);
}

QByteArray TComPort::RecvWait(quint32 TimeoutMs)
{
    QByteArray result;
    if (!IsOpen())
        RaiseError<EComPortError>(QStringLiteral("ComPort: Unable to receive: Port is not connected."));
    // The first phase polls the queue every TimeoutMs/10 ms, e.g. every 50 ms for 500 ms, and
    // returns an empty result once the deadline passes with nothing queued.
    const QDeadlineTimer deadline{qint64(TimeoutMs)};
    qint32 queued = 0;
    for (;;) {
        queued = InQueue();
        if (queued < 0)
            RaiseSystemError(QStringLiteral("ComPort: Unable to read input queue: "));
        if (queued > 0)
            break;
        QThread::msleep(TimeoutMs / 10);
        if (deadline.hasExpired())
            return result;
    }
    // The second phase is not bounded by the deadline: it keeps reading while bytes arrive within
    // QuietLineMs of the previous round, so a message that comes in pieces is returned whole.
    QByteArray scratch;
    while (queued > 0) {
        ReadQueued(queued, scratch);
        if (scratch.isEmpty())
            break;
        result.append(scratch);
        QThread::msleep(QuietLineMs);
        queued = InQueue();
    }
    return result;
}

qint32 TComPort::InQueue()
{
    qint32 in = 0;
    qint32 out = 0;
    // -1 signals that the driver's queue counts could not be read; Recv, RecvWait and DataWaiting
    // depend on that value.
    return FDevice->GetQueues(in, out) ? in : -1;
}

qint32 TComPort::OutQueue()
{
    qint32 in = 0;
    qint32 out = 0;
    return FDevice->GetQueues(in, out) ? out : -1;
}

void TComPort::FlushInQueue()
{
    // The base class's flush runs first, then the driver's input queue is purged.
    TChannel::FlushInQueue();
    if (!FDevice->Purge(TSerialQueue::Input))
        RaiseSystemError(QStringLiteral("ComPort: Unable to clear input queue: "));
}

void TComPort::FlushOutQueue()
{
    if (!FDevice->Purge(TSerialQueue::Output))
        RaiseSystemError(QStringLiteral("ComPort: Unable to clear output queue: "));
}

bool TComPort::DataWaiting()
{
    // Compares with zero rather than testing > 0, so the -1 of an unreadable queue also counts as
    // waiting.
    return InQueue() != 0;
}

void TComPort::SetOpenLines(bool Dtr, bool Rts)
{
    // Takes effect only at the next Connect; Reopen uses the lines saved in FSavedDcb instead.
    FOpenLines = TSerialOutputLines{Dtr, Rts};
}

bool TComPort::GetDtrStatus()
{
    TSerialDcb dcb;
    // False both when DTR is low and when the state cannot be read, as on a closed port.
    return FDevice->GetState(dcb) && dcb.Dtr;
}

void TComPort::SetDtrStatus(bool Value)
{
    Log(QStringLiteral("Set DTR line ") + (Value ? QStringLiteral("ON") : QStringLiteral("OFF")), ltInfo);
    TSerialDcb dcb;
    // The change is logged even when the state cannot be read, and the call then returns without
    // raising.
    if (!FDevice->GetState(dcb))
        return;
    dcb.Dtr = Value;
    FDevice->SetState(dcb);
}

bool TComPort::GetRtsStatus()
{
    TSerialDcb dcb;
    return FDevice->GetState(dcb) && dcb.Rts;
}

void TComPort::SetRtsStatus(bool Value)
{
    Log(QStringLiteral("Set RTS line ") + (Value ? QStringLiteral("ON") : QStringLiteral("OFF")), ltInfo);
    TSerialDcb dcb;
    if (!FDevice->GetState(dcb))
        return;
    dcb.Rts = Value;
    FDevice->SetState(dcb);
}

bool TComPort::DeviceVanished() const
{
    // FLastError is set by failed opens, system errors and stalled writes, so this reflects only
    // the most recent of those failures.
    return FLastError == EIO || FLastError == ENODEV || FLastError == ENXIO;
}

bool TComPort::Reopen()
{
    // An empty FComPort means the port was never connected or was disconnected, so there is no
    // name to reopen.
    if (FComPort.isEmpty())
        return false;
    // While the old handle is still open, its current settings are saved before closing; if it is
    // already closed, the settings saved by an earlier call are used.
    if (FDevice->IsOpen()) {
        FDevice->GetState(FSavedDcb);
        FDevice->Close();
    }
    // DTR and RTS come up as they were before the loss instead of following FOpenLines.
    if (!FDevice->Open(SerialDevicePath(FComPort), TSerialOutputLines{FSavedDcb.Dtr, FSavedDcb.Rts}))
        return false;
    // The device is closed again if its settings cannot be restored, so a false result never
    // leaves a half-configured port open.
    if (!FDevice->SetState(FSavedDcb)) {
        FDevice->Close();
        return false;
    }
    return true;
}

void TComPort::SetLineParameters(qint32 BaudRate, qint32 DataBits, TParity Parity, TStopBits StopBits)
{
    if (!IsOpen())
        RaiseError<EComPortError>(
            QStringLiteral("ComPort: Unable to set device parameters: Port is not connected."));
    TSerialDcb dcb;
    // Starting from the current state keeps DTR, RTS and flow control as they are; only the four
    // line parameters are replaced.
    FDevice->GetState(dcb);
    dcb.BaudRate = BaudRate;
    dcb.DataBits = DataBits;
    dcb.Parity = TLineParity(Parity);
    dcb.StopBits = TLineStopBits(StopBits);
    const QString comma = QStringLiteral(",");
    Log(QStringLiteral("Setting ") + FComPort + QStringLiteral(" Parameters: ") + QString::number(BaudRate) +
            comma + QString::number(DataBits) + comma + ParityLetter(Parity) + comma + StopBitsCode(StopBits),
        ltAction);
    if (!FDevice->SetState(dcb))
        RaiseSystemError(QStringLiteral("ComPort: Unable to set device parameters: "));
}

void TComPort::SetFlowControl(TFlowControl Flow)
{
    if (!IsOpen())
        RaiseError<EComPortError>(
            QStringLiteral("ComPort: Unable to set flow control: Port is not connected."));
    Log(QStringLiteral("Set flow control ") + FlowControlCode(Flow), ltInfo);
    TSerialDcb dcb;
    if (!FDevice->GetState(dcb))
        RaiseSystemError(QStringLiteral("ComPort: Unable to set flow control: "));
    dcb.Flow = TLineFlow(Flow);
    if (!FDevice->SetState(dcb))
        RaiseSystemError(QStringLiteral("ComPort: Unable to set flow control: "));
    // FFlow changes only after the device accepted the setting, so FlowControlled matches what the
    // device does.
    FFlow = Flow;
}

void TComPort::SendBreak(qint32 DurationMs)
{
    if (!IsOpen())
        RaiseError<EComPortError>(QStringLiteral("ComPort: Unable to send break: Port is not connected."));
    Log(QStringLiteral("Send break ") + QString::number(DurationMs) + QStringLiteral(" ms"), ltAction);
    if (!FDevice->SendBreak(DurationMs))
        RaiseSystemError(QStringLiteral("ComPort: Unable to send break: "));
}

bool TComPort::ModemBit(quint32 Bit)
{
    quint32 bits = 0;
    // False both when the bit is clear and when the modem status cannot be read.
    return FDevice->GetModemStatus(bits) && (bits & Bit) != 0;
}

bool TComPort::GetCtsStatus()
{
    return ModemBit(smCts);
}

bool TComPort::GetDsrStatus()
{
    return ModemBit(smDsr);
}

bool TComPort::GetDcdStatus()
{
    return ModemBit(smDcd);
}

bool TComPort::GetRingStatus()
{
    return ModemBit(smRing);
}
