#pragma once

#include "channels/HxuChannel.h"
#include "platform/HxuSerialDevice.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class TSerialDevice;

// The serial port channel. Opens a port by name, sets its line parameters, reads what the driver
// has queued without waiting, writes everything, drives DTR and RTS and reports the input lines.
class TComPort : public TChannel
{
public:
    // Ordinals are those of the line parameters at the device (TLineParity, TLineStopBits).
    enum TParity
    {
        paNone,
        paOdd,
        paEven,
        paMark,
        paSpace,
    };

    enum TStopBits
    {
        sb1,
        sb15,
        sb2,
    };

    // Ordinals are those of the device's flow control (TLineFlow).
    enum TFlowControl
    {
        fcNone,
        fcRtsCts,
        fcXonXoff,
    };

    explicit TComPort(TLogger *Logger);
    // With a device of the caller's (tests script a fake one).
    TComPort(TLogger *Logger, std::unique_ptr<TSerialDevice> Device);
    ~TComPort() override;

    using TChannel::Recv;
    using TChannel::Send;

    // "COM3,19200,7,e,2": device, baud rate, data bits, parity letter, stop bits; an optional
    // sixth field is the flow control ("COM3,9600,8,N,1,RTS/CTS").
    void Connect(const QString &ConnectString) override;
    void Connect(const QString &Device, qint32 BaudRate, qint32 DataBits, TParity Parity, TStopBits StopBits,
                 TFlowControl Flow = fcNone);
    void Disconnect() override;
    void Send(const char *Buffer, qint32 Length) override;
    void Recv(QByteArray &Buffer) override;
    QByteArray RecvWait(quint32 TimeoutMs) override;
    qint32 InQueue() override;
    qint32 OutQueue() override;
    void FlushInQueue() override;
    void FlushOutQueue() override;
    // Also true when the queue cannot be read any more (the line is gone), so that the poller's
    // Recv reports the failure instead of the port looking idle for ever.
    bool DataWaiting() override;

    qint64 SendNow(const char *Buffer, qint64 Length) override;
    qintptr Descriptor() const override { return Handle(); }
    bool FlowControlled() const override { return FFlow != fcNone; }

    // The device's file descriptor while open, -1 while closed.
    qintptr Handle() const;
    QString ComPort() const { return FComPort; }
    TFlowControl FlowControl() const { return FFlow; }

    // True when the last failure means that the device itself has gone (an adapter unplugged, the
    // other end of a pty closed), as opposed to a fault of a device that is still there.
    bool DeviceVanished() const;
    // After the device vanished: lets go of what is left of it and opens the same name again with
    // the same line settings and output lines. False (quietly) while it has not returned.
    bool Reopen();

    // Changes the line parameters of the open port, keeping its output lines and flow control;
    // logged as Connect logs them.
    void SetLineParameters(qint32 BaudRate, qint32 DataBits, TParity Parity, TStopBits StopBits);
    // Changes the flow control of the open port, keeping its line parameters and output lines;
    // logged as "Set flow control RTS/CTS".
    void SetFlowControl(TFlowControl Flow);

    // Holds the line in the break state for DurationMs (the window waits that long), logged as
    // "Send break <n> ms".
    void SendBreak(qint32 DurationMs);

    // The states DTR and RTS take as the port opens (both raised unless set otherwise), so that a
    // board that resets on DTR is not reset by the open.
    void SetOpenLines(bool Dtr, bool Rts);

    // Output lines as last set; false while closed.
    bool GetDtrStatus();
    void SetDtrStatus(bool Value);
    bool GetRtsStatus();
    void SetRtsStatus(bool Value);
    // Input lines; false when the modem status cannot be read.
    bool GetCtsStatus();
    bool GetDsrStatus();
    bool GetDcdStatus();
    bool GetRingStatus();

private:
    bool IsOpen() const;
    [[noreturn]] void RaiseSystemError(const QString &Message);
    void ReadQueued(qint32 Count, QByteArray &Buffer);
    bool ModemBit(quint32 Bit);

    std::unique_ptr<TSerialDevice> FDevice;
    QString FComPort;
    TFlowControl FFlow = fcNone;
    TSerialOutputLines FOpenLines;
    TSerialDcb FSavedDcb; // the settings of a device that vanished, for Reopen
};

// The connect-string and log forms: N O E M S, and "1", "1.5", "2".
QString ParityLetter(TComPort::TParity Parity);
QString StopBitsCode(TComPort::TStopBits StopBits);
// No match gives paNone and sb1.
TComPort::TParity StrToParity(const QString &S);
TComPort::TStopBits StrToStopBits(const QString &S);
// "None", "RTS/CTS", "XON/XOFF"; the connect string and the log line carry the flow setting only
// when it is not none, so that they read as they always have without it.
QString FlowControlCode(TComPort::TFlowControl Flow);
// The codes (case and blanks ignored) and their first letters R and X; anything else is fcNone.
TComPort::TFlowControl StrToFlowControl(const QString &S);

// A list item with its value, as the frame's choice lists hold them.
struct TStringItem
{
    QString Text;
    int Value = 0;
};
using TStringItems = QList<TStringItem>;

// The serial ports the system knows: COM names by number first, then the others alphabetically;
// COM1 to COM16 when the system's list cannot be read. TtyClassDir: the kernel's tty class.
void GetComPortList(QStringList &List, const QString &TtyClassDir = QStringLiteral("/sys/class/tty"));
// "None" .. "Space" with their TParity values.
void GetParityList(TStringItems &List);
// "1", "1½", "2" with their TStopBits values.
void GetStopBitsList(TStringItems &List);
// The fourteen standard rates, 110 to 921600.
void GetBaudRateList(QStringList &List);
// A port as the port list offers it: the name to open and what is known of the device behind it.
struct TComPortItem
{
    QString Name;
    QString Description;
};
// GetComPortList's ports with their descriptions, and besides each the stable names under ByIdDir
// that lead to it, as items of their own (they survive re-plugging in another order).
QList<TComPortItem> GetComPortItems(const QString &TtyClassDir = QStringLiteral("/sys/class/tty"),
                                    const QString &ByIdDir = QStringLiteral("/dev/serial/by-id"));
// GetComPortList's ordering of a list of device names.
QStringList SortComPortNames(const QStringList &Names);
