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
    FBuffer.reserve(BufferLimit);
    FTimer->start();
    qCDebug(lcCapture) << "capture to" << FileName << (Append ? "appended" : "from empty");
    return true;
}

void TCaptureFile::Write(QByteArrayView Bytes)
{
    if (!FFile.isOpen())
        return;
    if (FBuffer.size() + Bytes.size() < BufferLimit) {
        FBuffer.append(Bytes);
        return;
    }
    // A block that fills the buffer goes out at once, after what waited, and is not copied: under
    // a flood a tick brings megabytes, and a buffer grown for each left the heap in pieces.
    FlushWith(Bytes);
}

void TCaptureFile::WriteLine(const QString &Line)
{
    if (!FFile.isOpen())
        return;
    AppendLineBytes(FBuffer, Line);
    if (FBuffer.size() >= BufferLimit)
        Flush();
}

void TCaptureFile::AppendLineBytes(QByteArray &To, const QString &Line)
{
    if (Line.contains(QLatin1Char('\r'))) {
        QString Shown = Line;
        Shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        Shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        To.append(Shown.toUtf8());
    } else {
        To.append(Line.toUtf8());
    }
    To.append('\n');
}

void TCaptureFile::Close()
{
    if (!FFile.isOpen())
        return;
    Flush();
    FTimer->stop();
    FOpen = false;
    FBuffer.clear();
    FFile.close();
}

void TCaptureFile::Flush()
{
    FlushWith({});
}

bool TCaptureFile::WriteAll(QByteArrayView Bytes)
{
    // A short write leaves no error behind; the next one says why the file takes no more.
    for (qsizetype Done = 0; Done < Bytes.size();) {
        const qint64 Written = FFile.write(Bytes.data() + Done, Bytes.size() - Done);
        if (Written <= 0) {
            Fail(FFile.errorString());
            return false;
        }
        Done += Written;
    }
    return true;
}

void TCaptureFile::FlushWith(QByteArrayView Extra)
{
    if (!FFile.isOpen())
        return;
    if (!WriteAll(FBuffer) || !WriteAll(Extra))
        return;
    FBuffer.truncate(0); // keeps its block for the next writes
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
    const bool OtherThread = QThread::currentThread() != FCapture->thread();
    // Lines from the receiving thread get a block of their own, given back whole once drained:
    // under a flood megabytes of them wait here for the window.
    if (OtherThread && FPending.capacity() == 0)
        FPending.reserve(TCaptureFile::BufferLimit);
    TCaptureFile::AppendLineBytes(FPending, Line);
    if (OtherThread)
        return;
    // The file is written without the lock: a failing write reports itself, which logs a line.
    Lock.unlock();
    DrainCapture();
}

void TCaptureMemo::DrainCapture()
{
    QByteArray Bytes;
    {
        const QMutexLocker Lock(&FLock);
        Bytes.swap(FPending);
    }
    FCapture->Write(Bytes);
}
