#pragma once

#include "platform/HxuSerialDevice.h"

#include <QByteArray>
#include <QString>

#include <functional>

// The monitor side of a bridge: a pseudo-terminal whose slave device is linked at a path of the
// user's choice, so that an application opens that path as if it were the serial port. To the
// serial channel it is a serial device (the master end), so the channel and everything above it
// treat it like any port.
//
// The master runs in packet mode. With EXTPROC set on the slave the kernel reports every change
// of the slave's settings (TIOCPKT_IOCTL); the device then reads the application's baud rate and
// stop bits and hands them to the line-settings handler. The application's DTR, RTS and Break
// cannot be seen: a pty has no modem lines and ignores a break.
class TPtyDevice : public TSerialDevice
{
public:
    // Called on the thread that reads the device, with the slave's new line parameters. Only
    // BaudRate and StopBits carry the application's choice: the kernel keeps a pty at 8 data
    // bits without parity whatever the application asks.
    using TLineSettingsHandler = std::function<void(const TSerialDcb &dcb)>;

    explicit TPtyDevice(TLineSettingsHandler onLineSettings = {});
    ~TPtyDevice() override;
    TPtyDevice(const TPtyDevice &) = delete;
    TPtyDevice &operator=(const TPtyDevice &) = delete;

    // Creates the pty and links its slave at path. An existing symbolic link there is replaced
    // (a link left by a run that was killed); any other file is not (EEXIST). A pty has no modem
    // lines: the output lines asked for are only kept in the block.
    using TSerialDevice::Open;
    bool Open(const QString &path, const TSerialOutputLines &lines) override;
    // Closes the pty and removes the link, if it still leads to this pty.
    void Close() override;
    bool IsOpen() const override { return FMaster >= 0; }
    qintptr Handle() const override { return FMaster; }

    // SetState sets the slave's line parameters, the ones an application finds when it opens the
    // path; what the application sets later is reported, not overridden.
    bool GetState(TSerialDcb &dcb) override;
    bool SetState(const TSerialDcb &dcb) override;
    bool GetQueues(qint32 &inQueue, qint32 &outQueue) override;
    qint64 Read(char *data, qint64 maxLength) override;
    qint64 Write(const char *data, qint64 length) override;
    qint64 WriteNow(const char *data, qint64 length) override;
    bool Purge(TSerialQueue queue) override;
    // No modem lines on a pty (ENOTTY).
    bool GetModemStatus(quint32 &bits) override;
    bool SendBreak(int durationMs) override;
    int LastError() const override { return FLastError; }

    QString SlavePath() const { return FSlavePath; }
    QString LinkPath() const { return FLinkPath; }

private:
    bool Fail();
    bool Fail(int code);
    // Reads what the master offers into FPending, handling packet-mode status bytes on the way.
    bool Fill();
    void CheckLineSettings();
    bool ReadLineSettings(TSerialDcb &dcb);

    TLineSettingsHandler FOnLineSettings;
    int FMaster = -1;
    // Held open so that the master never sees a hang-up while no application has the path open.
    int FSlave = -1;
    QString FSlavePath;
    QString FLinkPath;
    TSerialDcb FDcb;
    TSerialDcb FLastSeen;
    bool FConfigured = false;
    QByteArray FPending;
    qsizetype FPendingStart = 0;
    int FLastError = 0;
};
