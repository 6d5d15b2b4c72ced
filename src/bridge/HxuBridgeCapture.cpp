/*
 * Writes one direction's raw bytes to a file and counts them; the first failure keeps its message,
 * and only a later Open clears it and the count.
 */
#include "bridge/HxuBridgeCapture.h"

QString TBridgeCapture::Open(const QString &Path)
{
    FFile.setFileName(Path);
    if (!FFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("Unable to create capture file %1: %2").arg(Path, FFile.errorString());
    FError.clear();
    FWritten = 0;
    return QString();
}

bool TBridgeCapture::Write(const QByteArray &Bytes)
{
    if (!FFile.isOpen() || !FError.isEmpty())
        return false;
    if (FFile.write(Bytes) != Bytes.size()) {
        FError = QStringLiteral("Capture file %1: %2").arg(FFile.fileName(), FFile.errorString());
        return false;
    }
    FWritten += Bytes.size();
    return true;
}

void TBridgeCapture::Close()
{
    if (!FFile.isOpen())
        return;
    // A failed flush is recorded only when no write failed before, so the first error is the one
    // kept.
    if (!FFile.flush() && FError.isEmpty())
        FError = QStringLiteral("Capture file %1: %2").arg(FFile.fileName(), FFile.errorString());
    FFile.close();
}
