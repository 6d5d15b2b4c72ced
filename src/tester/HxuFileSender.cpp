/*
 * Sends queued files piece by piece, each piece no larger than the room FRoom reports. SendSome
 * opens the next readable file, reads pieces, hands each to FSend and keeps its id and size in
 * FPieces until PieceFinished answers. A file counts as sent once it is read to its end and no
 * piece is outstanding. A failed piece, a read error or Cancel drops that file and the whole
 * queue.
 */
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
    // A timer that is already waiting, even for RetryMs, is left alone.
    if (!FTimer->isActive())
        FTimer->start(0);
}

void TFileSender::Cancel(bool Report)
{
    FTimer->stop();
    FQueue.clear();
    if (!FFile.isOpen())
        return;
    // False where the failure was already reported elsewhere.
    if (Report)
        FLog(FrameText(QStringLiteral("Datei senden abgebrochen: %1, %2 von %3 Bytes gesendet in %4 s"))
                 .arg(FFile.fileName())
                 .arg(Sent())
                 .arg(FSize)
                 .arg(SecondsTaken()));
    Finish();
}

// With milliseconds and a point whatever the locale, as the log's times are written.
QString TFileSender::SecondsTaken() const
{
    // 1234 ms gives "1.234".
    return QString::number(double(FTaken.elapsed()) / 1000.0, 'f', 3);
}

bool TFileSender::OpenNext()
{
    while (!FQueue.isEmpty()) {
        FFile.setFileName(FQueue.takeFirst());
        // A file that cannot be opened is reported and skipped, and the loop goes on with the
        // next.
        if (!FFile.open(QIODevice::ReadOnly)) {
            FFail(FrameText(QStringLiteral("Die Datei %1 kann nicht gelesen werden: %2"))
                      .arg(FFile.fileName(), FFile.errorString()));
            continue;
        }
        FSize = FFile.size();
        FDone = FPieceWritten = 0;
        FAllRead = false;
        FTaken.start();
        FLog(FrameText(QStringLiteral("Datei senden: %1 (%2 Bytes)")).arg(FFile.fileName()).arg(FSize));
        emit Progress();
        return true;
    }
    return false;
}

void TFileSender::Finish()
{
    // Pieces still on the connection are forgotten, so their later PieceFinished calls match
    // nothing and are ignored.
    FPieces.clear();
    FAllRead = false;
    FFile.close();
    emit Progress();
}

void TFileSender::FileSent()
{
    FLog(FrameText(QStringLiteral("Datei gesendet: %1, %2 Bytes in %3 s"))
             .arg(FFile.fileName())
             .arg(FDone)
             .arg(SecondsTaken()));
    Finish();
    if (!FQueue.isEmpty())
        FTimer->start(0);
}

void TFileSender::PieceProgress(quint64 Id, qint64 Written)
{
    // Only the oldest outstanding piece reports progress, and FPieceWritten holds its written
    // bytes.
    if (FPieces.empty() || FPieces.front().Id != Id)
        return;
    FPieceWritten = Written;
    emit Progress();
}

void TFileSender::PieceFinished(quint64 Id, TSendResult Result)
{
    const auto It =
        std::find_if(FPieces.begin(), FPieces.end(), [Id](const TPiece &P) { return P.Id == Id; });
    if (It == FPieces.end())
        return;
    if (Result != TSendResult::srDone) {
        // A failure was logged by the connection, a cancel by whoever cancelled.
        Cancel(false);
        return;
    }
    // FDone counts finished pieces only: two finished 4096-byte pieces give 8192.
    FDone += It->Size;
    FPieceWritten = 0;
    FPieces.erase(It);
    if (FAllRead && FPieces.empty()) {
        FileSent();
        return;
    }
    emit Progress();
    // Room for the next piece.
    if (!FTimer->isActive())
        FTimer->start(0);
}

void TFileSender::SendSome()
{
    QElapsedTimer Turn;
    Turn.start();
    // Each call works for at most TurnBudgetMs, then restarts the timer with no delay.
    while (Turn.elapsed() < TurnBudgetMs) {
        if (!FFile.isOpen() && !OpenNext())
            return;
        // The rest of the file is on the connection: its last piece ends it.
        if (FAllRead)
            return;
        const qint64 Room = FRoom();
        // No room on the connection, so try again after RetryMs.
        if (Room <= 0) {
            FTimer->start(RetryMs);
            return;
        }
        const QByteArray Piece = FFile.read(Room);
        if (Piece.isEmpty()) {
            // The end, or a file that shrank while it was sent: what it held has gone.
            if (FFile.error() != QFileDevice::NoError) {
                // Taken before Cancel closes the file.
                const QString Error = FFile.errorString();
                const QString Name = FFile.fileName();
                Cancel(false);
                FFail(
                    FrameText(QStringLiteral("Die Datei %1 kann nicht gelesen werden: %2")).arg(Name, Error));
                return;
            }
            FAllRead = true;
            // With pieces still outstanding, the last PieceFinished ends the file instead.
            if (FPieces.empty())
                FileSent();
            return;
        }
        const quint64 Id = FSend(Piece);
        // Id 0 means the piece was not taken, so the file and the queue are dropped without a
        // report.
        if (Id == 0) {
            Cancel(false);
            return;
        }
        FPieces.push_back({Id, Piece.size()});
        emit Progress();
    }
    FTimer->start(0);
}
