#pragma once

#include "platform/HxuSerialDevice.h"
#include "platform/HxuSerialLineLinux.h"

// A tty device through termios. The descriptor stays non-blocking: reads only take what is
// queued, and a write that cannot make progress waits for the line with a time-out instead of
// blocking the program for ever.
class TLinuxSerialDevice : public TSerialDevice
{
public:
    TLinuxSerialDevice() = default;
    ~TLinuxSerialDevice() override;
    TLinuxSerialDevice(const TLinuxSerialDevice &) = delete;
    TLinuxSerialDevice &operator=(const TLinuxSerialDevice &) = delete;

    bool Open(const QString &path) override;
    void Close() override;
    bool IsOpen() const override { return FFd >= 0; }
    qintptr Handle() const override { return FFd; }

    bool GetState(TSerialDcb &dcb) override;
    bool SetState(const TSerialDcb &dcb) override;
    bool GetQueues(qint32 &inQueue, qint32 &outQueue) override;
    qint64 Read(char *data, qint64 maxLength) override;
    qint64 Write(const char *data, qint64 length) override;
    qint64 WriteNow(const char *data, qint64 length) override;
    bool Purge(TSerialQueue queue) override;
    bool GetModemStatus(quint32 &bits) override;
    bool SendBreak(int durationMs) override;

    int LastError() const override { return FLastError; }

private:
    bool Fail();
    bool Fail(int code);
    bool ApplyLineParameters(const TSerialDcb &dcb);
    void DriveOutputLines(const TSerialDcb &dcb);
    bool WaitWritable();

    int FFd = -1;
    int FLastError = 0;
    TSerialDcb FDcb;
    TSavedSerialLine FSavedLine;
};
