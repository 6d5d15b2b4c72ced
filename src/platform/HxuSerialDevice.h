#pragma once

#include "platform/HxuSerialLine.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

// The serial device as the serial channel sees it: what the Windows communications functions
// offered (exclusive open, a device-control block, queue counts, read, write, purge, modem
// status), with the reason of the last failure kept as an errno code.

// Device-control block: line parameters and the output-line controls.
struct TSerialDcb
{
    qint32 BaudRate = 9600;
    int DataBits = 8;
    TLineParity Parity = TLineParity::None;
    TLineStopBits StopBits = TLineStopBits::One;
    bool Dtr = true; // DTR control enabled: the line is raised while the device is open
    bool Rts = true;
    TLineFlow Flow = TLineFlow::None;
};

// Input-line bits of GetModemStatus, with the values of the Windows modem status.
enum TSerialModemBit : quint32
{
    smCts = 0x10,
    smDsr = 0x20,
    smRing = 0x40,
    smDcd = 0x80,
};

enum class TSerialQueue
{
    Input,
    Output
};

// How the channel words a failed open.
enum class TSerialOpenFailure
{
    NotFound,
    Occupied,
    Other
};

class TSerialDevice
{
public:
    virtual ~TSerialDevice() = default;

    // Opens the device for reading and writing, exclusively. False with LastError on failure.
    virtual bool Open(const QString &path) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // The operating-system handle (file descriptor) while open, -1 while closed.
    virtual qintptr Handle() const = 0;

    // The block as last set; false while closed.
    virtual bool GetState(TSerialDcb &dcb) = 0;
    virtual bool SetState(const TSerialDcb &dcb) = 0;
    // Bytes waiting in the driver's input and output queues. Fails once the other end of the
    // line is gone, so that the owner notices instead of seeing an empty queue for ever.
    virtual bool GetQueues(qint32 &inQueue, qint32 &outQueue) = 0;
    // Bytes read (0 when nothing was there), -1 on failure. Never waits.
    virtual qint64 Read(char *data, qint64 maxLength) = 0;
    // Bytes the driver took: at least one unless the line stalled past the write time-out (then
    // 0, as a Windows write whose time-out expired, with the reason in LastError), -1 on failure.
    virtual qint64 Write(const char *data, qint64 length) = 0;
    // Never waits: the bytes the driver takes now (0 when its buffer is full or the line is held),
    // -1 on failure. For the connection engine, which waits for writability itself; a device
    // that cannot tell (a scripted one) writes as Write does.
    virtual qint64 WriteNow(const char *data, qint64 length) { return Write(data, length); }
    virtual bool Purge(TSerialQueue queue) = 0;
    // The TSerialModemBit bits of the input lines; false when they cannot be read.
    virtual bool GetModemStatus(quint32 &bits) = 0;
    // Holds the line in the break state for durationMs, then releases it; returns after that.
    virtual bool SendBreak(int durationMs) = 0;

    // errno of the last failing call, 0 when none has failed yet.
    virtual int LastError() const = 0;
};

using TSerialDeviceFactory = std::function<std::unique_ptr<TSerialDevice>()>;

// A new, closed device of the platform, or of the factory installed by SetSerialDeviceFactory.
std::unique_ptr<TSerialDevice> CreateSerialDevice();
// Replaces the platform's devices (tests script a fake one); an empty factory restores them.
void SetSerialDeviceFactory(TSerialDeviceFactory factory);

// The path a device name opens: an absolute path as is, COMn as /dev/ttyS(n-1) so that stored
// Windows names keep meaning something, any other name under /dev.
QString SerialDevicePath(const QString &name);

TSerialOpenFailure SerialOpenFailure(int errorCode);

// For a device the user may not open (EACCES): one line naming the group that owns it and what
// membership of it takes. Empty when the device's group cannot be found out.
QString SerialAccessHint(const QString &path);
