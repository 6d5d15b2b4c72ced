#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// The raw bytes of one direction, written to a file of their own as they are forwarded.
class TBridgeCapture
{
public:
    // Creates or truncates Path. An empty result means it is open; otherwise a message for the user.
    QString Open(const QString &Path);
    bool IsOpen() const { return FFile.isOpen(); }
    // False once a write has failed (a full disk); the error is kept for the log.
    bool Write(const QByteArray &Bytes);
    QString Error() const { return FError; }
    // Flushes and closes; what was written is complete on the disk's side after this.
    void Close();
    qint64 Written() const { return FWritten; }

private:
    QFile FFile;
    QString FError;
    qint64 FWritten = 0;
};
