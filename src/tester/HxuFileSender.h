#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QTimer;

// Sends files over the open channel piece by piece from the event loop, so that the window stays
// responsive, keeps count for a progress display and can be cancelled between two pieces. Files
// queued while one is on its way follow it in order.
class TFileSender : public QObject
{
    Q_OBJECT
public:
    // Hands one piece to the channel; may raise, which ends the sending.
    using TSendProc = std::function<void(const QByteArray &Piece)>;
    // How many bytes the line takes now without making the sender wait; 0 to look again later.
    using TRoomFunc = std::function<qint64()>;
    // A line for the traffic log.
    using TLogProc = std::function<void(const QString &Line)>;
    // The sender's own failure (a file that cannot be read), for the user.
    using TFailProc = std::function<void(const QString &Message)>;

    TFileSender(TSendProc Send, TRoomFunc Room, TLogProc Log, TFailProc Fail, QObject *Parent = nullptr);

    void Enqueue(const QStringList &FileNames);
    // Stops at once and forgets the queue; with Report a log line says how far the file came.
    void Cancel(bool Report);
    bool Busy() const { return FFile.isOpen() || !FQueue.isEmpty(); }

    QString FileName() const { return FFile.fileName(); }
    qint64 Size() const { return FSize; }
    qint64 Sent() const { return FSent; }
    // Its timeout drives SendSome; the owner connects the two, guarded as it needs.
    QTimer *Timer() const { return FTimer; }

    // Time a turn of the event loop may spend sending before the window gets its turn.
    static constexpr int TurnBudgetMs = 20;
    // Wait before looking again at a line that has no room.
    static constexpr int RetryMs = 10;

signals:
    // After every piece and when a file begins or ends (then Busy() may be false).
    void Progress();

public:
    // One turn: sends pieces for up to TurnBudgetMs, then schedules the next turn.
    void SendSome();

private:
    bool OpenNext();
    void Finish();
    QString SecondsTaken() const;

    TSendProc FSend;
    TRoomFunc FRoom;
    TLogProc FLog;
    TFailProc FFail;
    QStringList FQueue;
    QFile FFile;
    qint64 FSize = 0;
    qint64 FSent = 0;
    // Since the file was opened, for the line that ends it.
    QElapsedTimer FTaken;
    QTimer *FTimer;
};
