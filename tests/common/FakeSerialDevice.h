#pragma once

#include "platform/HxuSerialDevice.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

// A scripted serial device. The test keeps the script and changes it while the channel owns the
// device: what the line delivers, which call fails with which errno, the modem lines; the script
// also records what the channel did.
struct FakeSerialScript
{
    // failure codes: 0 lets the call succeed
    int OpenError = 0;
    int SetStateError = 0;
    int QueueError = 0;
    int ReadError = 0;
    int WriteError = 0;
    int InPurgeError = 0;
    int OutPurgeError = 0;
    int ModemError = 0;
    int BreakError = 0;

    QByteArray Incoming;    // bytes queued for reading
    qint64 WriteChunk = -1; // most bytes one write takes; -1 all, 0 none (a stalled line)
    int StallError = 0;     // LastError after a write that took nothing
    qint32 OutQueue = 0;
    quint32 ModemBits = 0;

    // what happened
    QString OpenedPath;
    bool IsOpen = false;
    int SetStateCalls = 0;
    TSerialDcb State;
    // How often each output line went from low (or closed) to raised, the opening included.
    int DtrRaises = 0;
    int RtsRaises = 0;
    QByteArray Written;
    int WriteCalls = 0;
    int ReadCalls = 0;
    int InPurges = 0;
    int OutPurges = 0;
    QList<int> Breaks; // the duration of each break sent, in milliseconds
};

class FakeSerialDevice : public TSerialDevice
{
public:
    explicit FakeSerialDevice(std::shared_ptr<FakeSerialScript> script);
    ~FakeSerialDevice() override;

    using TSerialDevice::Open;
    bool Open(const QString &path, const TSerialOutputLines &lines) override;
    void Close() override;
    bool IsOpen() const override { return FScript->IsOpen; }
    // A real descriptor that never becomes ready, so that whoever waits on the device sleeps.
    qintptr Handle() const override { return FScript->IsOpen ? FIdle : -1; }
    bool GetState(TSerialDcb &dcb) override;
    bool SetState(const TSerialDcb &dcb) override;
    bool GetQueues(qint32 &inQueue, qint32 &outQueue) override;
    qint64 Read(char *data, qint64 maxLength) override;
    qint64 Write(const char *data, qint64 length) override;
    bool Purge(TSerialQueue queue) override;
    bool GetModemStatus(quint32 &bits) override;
    bool SendBreak(int durationMs) override;
    int LastError() const override { return FLastError; }

private:
    bool Fail(int code);

    std::shared_ptr<FakeSerialScript> FScript;
    int FLastError = 0;
    int FIdle = -1;
};

// While it lives, every device the program creates is a fake device on `script`.
class FakeSerialDeviceInstaller
{
public:
    explicit FakeSerialDeviceInstaller(std::shared_ptr<FakeSerialScript> script);
    ~FakeSerialDeviceInstaller();
    FakeSerialDeviceInstaller(const FakeSerialDeviceInstaller &) = delete;
    FakeSerialDeviceInstaller &operator=(const FakeSerialDeviceInstaller &) = delete;
};
