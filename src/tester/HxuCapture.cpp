#include "tester/HxuCapture.h"
#include "tester/HxuFrameText.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>

Q_LOGGING_CATEGORY(lcCapture, "sertavo.capture")

TCaptureFile::TCaptureFile(TFailProc Fail, QObject *Parent)
    : QObject(Parent), FFail(std::move(Fail)), FTimer(new QTimer(this))
{
    FTimer->setInterval(FlushIntervalMs);
    connect(FTimer, &QTimer::timeout, this, &TCaptureFile::Flush);
}

TCaptureFile::~TCaptureFile()
{
    // Nobody is left to tell about a failure now.
    FFail = nullptr;
    Close();
}

bool TCaptureFile::Open(const QString &FileName, bool Append)
{
    Close();
    FFile.setFileName(FileName);
    // Unbuffered: the buffer here decides when the file is written, and a failed write shows at once.
    QIODevice::OpenMode Mode = QIODevice::WriteOnly | QIODevice::Unbuffered;
    // A device (a terminal, a fifo) can neither be appended to nor emptied.
    const QFileInfo Info(FileName);
    if (!Info.exists() || Info.isFile())
        Mode |= Append ? QIODevice::Append : QIODevice::Truncate;
    if (!FFile.open(Mode))
        return false;
    FOpen = true;
    FBuffer.clear();
    FTimer->start();
    qCDebug(lcCapture) << "capture to" << FileName << (Append ? "appended" : "from empty");
    return true;
}

void TCaptureFile::Write(QByteArrayView Bytes)
{
    if (!FFile.isOpen())
        return;
    FBuffer.append(Bytes);
    if (FBuffer.size() >= BufferLimit)
        Flush();
}

void TCaptureFile::WriteLine(const QString &Line)
{
    if (!FFile.isOpen())
        return;
    QString Shown = Line;
    Shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    Shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    FBuffer.append(Shown.toUtf8());
    FBuffer.append('\n');
    if (FBuffer.size() >= BufferLimit)
        Flush();
}

void TCaptureFile::Close()
{
    if (!FFile.isOpen())
        return;
    Flush();
    FTimer->stop();
    FOpen = false;
    FFile.close();
}

void TCaptureFile::Flush()
{
    if (!FFile.isOpen())
        return;
    // A short write leaves no error behind; the next one says why the file takes no more.
    for (qsizetype Done = 0; Done < FBuffer.size();) {
        const qint64 Written = FFile.write(FBuffer.constData() + Done, FBuffer.size() - Done);
        if (Written <= 0)
            return Fail(FFile.errorString());
        Done += Written;
    }
    FBuffer.clear();
    const QFileInfo Info(FFile.fileName());
    if (!Info.exists()) {
        const QDir Folder = Info.absoluteDir();
        Fail(Folder.exists() ? FrameText(QStringLiteral("Die Datei ist nicht mehr vorhanden."))
                             : FrameText(QStringLiteral("Der Ordner %1 ist nicht mehr vorhanden."))
                                   .arg(QDir::toNativeSeparators(Folder.path())));
    }
}

void TCaptureFile::Fail(const QString &Reason)
{
    const QString Name = FFile.fileName();
    qCWarning(lcCapture) << "capture to" << Name << "ends:" << Reason;
    FTimer->stop();
    FBuffer.clear();
    FOpen = false;
    FFile.close();
    if (FFail)
        FFail(FrameText(QStringLiteral("Die Aufzeichnung in die Datei %1 wurde beendet: %2"))
                  .arg(Name, Reason));
}

void TCaptureMemo::AppendLine(const QString &Line)
{
    QMutexLocker Lock(&FLock);
    FMemo->AppendLine(Line);
    if (!FCapture->IsOpen())
        return;
    FPending.append(Line);
    if (QThread::currentThread() != FCapture->thread())
        return;
    // The file is written without the lock: a failing write reports itself, which logs a line.
    Lock.unlock();
    DrainCapture();
}

void TCaptureMemo::DrainCapture()
{
    QList<QString> Lines;
    {
        const QMutexLocker Lock(&FLock);
        Lines.swap(FPending);
    }
    for (const QString &Line : std::as_const(Lines))
        FCapture->WriteLine(Line);
}
