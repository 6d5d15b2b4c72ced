#pragma once

#include "engine/HxuConnection.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>

class QTimer;

// Sends files over the open connection: it reads a file piece by piece from the event loop and
// queues each piece on the connection while little waits there, so that the window stays
// responsive and other sends are not stuck behind a whole file. It counts what the connection has
// written for a progress display, can be cancelled at any time, and logs a file as sent once its
// last byte has been written. Files queued while one is on its way follow it in order.
class TFileSender : public QObject
{
    Q_OBJECT
public:
    // Queues one piece on the connection: its id, 0 when the connection refused it (the caller has
    // told the user).
    using TSendProc = std::function<quint64(const QByteArray &Piece)>;
    // How many bytes may join the connection's queue now; 0 to look again later.
    using TRoomFunc = std::function<qint64()>;
    // A line for the traffic log.
    using TLogProc = std::function<void(const QString &Line)>;
    // The sender's own failure (a file that cannot be read), for the user.
    using TFailProc = std::function<void(const QString &Message)>;

    TFileSender(TSendProc Send, TRoomFunc Room, TLogProc Log, TFailProc Fail, QObject *Parent = nullptr);

    void Enqueue(const QStringList &FileNames);
    // Stops at once and forgets the queue; with Report a log line says how far the file came. The
    // pieces the connection still holds are the caller's to cancel.
    void Cancel(bool Report);
    bool Busy() const { return FFile.isOpen() || !FQueue.isEmpty(); }

    QString FileName() const { return FFile.fileName(); }
    qint64 Size() const { return FSize; }
    // Bytes of the file the connection has written.
    qint64 Sent() const { return FDone + FPieceWritten; }
    // Its timeout drives SendSome; the owner connects the two, guarded as it needs.
    QTimer *Timer() const { return FTimer; }

    // What the connection reports of its sends; ids that are not this sender's pieces are ignored.
    void PieceProgress(quint64 Id, qint64 Written);
    void PieceFinished(quint64 Id, TSendResult Result);

    // Time a turn of the event loop may spend reading before the window gets its turn.
    static constexpr int TurnBudgetMs = 20;
    // Wait before looking again at a connection that has no room.
    static constexpr int RetryMs = 10;

signals:
    // After every piece and when a file begins or ends (then Busy() may be false).
    void Progress();

public:
    // One turn: queues pieces for up to TurnBudgetMs, then schedules the next turn.
    void SendSome();

private:
    struct TPiece
    {
        quint64 Id;
        qint64 Size;
    };

    bool OpenNext();
    // The last piece of a fully read file has been written.
    void FileSent();
    void Finish();
    QString SecondsTaken() const;

    TSendProc FSend;
    TRoomFunc FRoom;
    TLogProc FLog;
    TFailProc FFail;
    QStringList FQueue;
    QFile FFile;
    qint64 FSize = 0;
    // Bytes of finished pieces, and of the piece being written.
    qint64 FDone = 0;
    qint64 FPieceWritten = 0;
    // The whole file has been read and queued.
    bool FAllRead = false;
    // The file's pieces on the connection, oldest first.
    std::deque<TPiece> FPieces;
    // Since the file was opened, for the line that ends it.
    QElapsedTimer FTaken;
    QTimer *FTimer;
};
