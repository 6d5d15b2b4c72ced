#include "tester/HxuFileSender.h"
#include "tester/HxuFrameText.h"

#include <QTimer>

TFileSender::TFileSender(TSendProc Send, TRoomFunc Room, TLogProc Log, TFailProc Fail, QObject *Parent)
    : QObject(Parent), FSend(std::move(Send)), FRoom(std::move(Room)), FLog(std::move(Log)),
      FFail(std::move(Fail)), FTimer(new QTimer(this))
{
    FTimer->setSingleShot(true);
}

void TFileSender::Enqueue(const QStringList &FileNames)
{
    FQueue += FileNames;
    if (!FTimer->isActive())
        FTimer->start(0);
}

void TFileSender::Cancel(bool Report)
{
    FTimer->stop();
    FQueue.clear();
    if (!FFile.isOpen())
        return;
    if (Report)
        FLog(FrameText(QStringLiteral("Datei senden abgebrochen: %1, %2 von %3 Bytes gesendet in %4 s"))
                 .arg(FFile.fileName())
                 .arg(FSent)
                 .arg(FSize)
                 .arg(SecondsTaken()));
    Finish();
}

// With milliseconds and a point whatever the locale, as the log's times are written.
QString TFileSender::SecondsTaken() const
{
    return QString::number(double(FTaken.elapsed()) / 1000.0, 'f', 3);
}

bool TFileSender::OpenNext()
{
    while (!FQueue.isEmpty()) {
        FFile.setFileName(FQueue.takeFirst());
        if (!FFile.open(QIODevice::ReadOnly)) {
            FFail(FrameText(QStringLiteral("Die Datei %1 kann nicht gelesen werden: %2"))
                      .arg(FFile.fileName(), FFile.errorString()));
            continue;
        }
        FSize = FFile.size();
        FSent = 0;
        FTaken.start();
        FLog(FrameText(QStringLiteral("Datei senden: %1 (%2 Bytes)")).arg(FFile.fileName()).arg(FSize));
        emit Progress();
        return true;
    }
    return false;
}

void TFileSender::Finish()
{
    FFile.close();
    emit Progress();
}

void TFileSender::SendSome()
{
    QElapsedTimer Turn;
    Turn.start();
    while (Turn.elapsed() < TurnBudgetMs) {
        if (!FFile.isOpen() && !OpenNext())
            return;
        const qint64 Room = FRoom();
        if (Room <= 0) {
            FTimer->start(RetryMs);
            return;
        }
        const QByteArray Piece = FFile.read(Room);
        if (Piece.isEmpty()) {
            // The end, or a file that shrank while it was sent: what it held has gone.
            const bool Failed = FFile.error() != QFileDevice::NoError;
            const QString Error = FFile.errorString();
            const QString Name = FFile.fileName();
            if (!Failed)
                FLog(FrameText(QStringLiteral("Datei gesendet: %1, %2 Bytes in %3 s"))
                         .arg(Name)
                         .arg(FSent)
                         .arg(SecondsTaken()));
            Finish();
            if (Failed) {
                Cancel(false);
                FFail(QStringLiteral("Die Datei %1 kann nicht gelesen werden: %2").arg(Name, Error));
                return;
            }
            continue;
        }
        try {
            FSend(Piece);
        } catch (...) {
            // The channel has logged the failure; the rest of the file and the queue are dropped.
            Cancel(false);
            throw;
        }
        FSent += Piece.size();
        emit Progress();
    }
    FTimer->start(0);
}
