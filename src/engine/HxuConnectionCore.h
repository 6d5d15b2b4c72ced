#pragma once

#include "engine/HxuConnection.h"
#include "platform/HxuIoWait.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class TChannel;
class TComPort;
class TConnectionLogger;
class TMailbox;

// What a TConnection is: the channel and the one thread that owns it, the send and command
// queues that other threads fill, and the subscribers' mailboxes.
//
// Locks: FLock guards the queues and requests, FMailLock the list of mailboxes; each mailbox has
// its own. None is held across I/O or while anything runs on another thread's loop.
class TConnectionCore : public std::enable_shared_from_this<TConnectionCore>
{
public:
    TConnectionCore(TConnection *Owner, std::unique_ptr<TChannel> Channel, TConnectionOptions Options);
    ~TConnectionCore();
    TConnectionCore(const TConnectionCore &) = delete;
    TConnectionCore &operator=(const TConnectionCore &) = delete;

    void Start();
    // Close, then waits for the thread.
    void Stop();
    void Wake() { FWait.Wake(); }

    std::shared_ptr<TSubscription> Subscribe(QObject *Context, std::function<void()> Ready,
                                             TSubscriptionOptions Options);
    quint64 Send(const QByteArray &Data, TSendReport Report);
    void Cancel(quint64 Id);
    qint64 QueuedBytes() const;
    void Post(std::function<void(TChannel &)> Command);
    void RequestLines();
    void Close();
    bool IsEnded() const { return FEnded.load(); }
    bool DeviceVanished() const { return FDeviceVanished.load(); }

private:
    struct TSendItem
    {
        quint64 Id = 0;
        QByteArray Data;
        qint64 Done = 0;
        TSendReport Report = TSendReport::All;
    };
    using TClock = std::chrono::steady_clock;

    // The I/O thread.
    void Run();
    void RunPosted();
    void ReadRound(bool Hangup);
    void WriteRound();
    void StartNextSend();
    void FinishSend(TSendResult Result, const QString &Error);
    void CheckProgress();
    void SetHeld(bool Held);
    void PublishLines(bool Always);
    void EndConnection(const QString &Error);
    void Shutdown();
    void Deliver(const TConnectionBatch::TData &Data);
    // Runs the Ready of the mailboxes that take on this thread, where something waits; true when
    // there is such a mailbox.
    bool RunDirectReady();
    void DeliverLog(QStringView Line, TLogType Type);
    // A mailbox at its bound holds reading (ForWrites false) or writing (ForWrites true).
    bool Holding(bool ForWrites = false);
    bool HasSubscribers();
    // With FMailLock held.
    void UpdateListened();
    bool AnyWantsSent();
    void PostProgress();
    void PostFinished(quint64 Id, TSendResult Result, const QString &Error);
    void PostToOwner(std::function<void(TConnection &)> Call);

    TConnection *const FOwner;
    const TConnectionOptions FOptions;
    TIoWait FWait;
    std::thread FThread;

    // Shared, under FLock.
    mutable std::mutex FLock;
    std::deque<TSendItem> FQueue;
    qint64 FQueuedBytes = 0; // queued and the running send's rest
    quint64 FNextId = 0;
    // A command runs once the sends queued before it are done (AfterSend: the id of the last one).
    struct TCommand
    {
        quint64 AfterSend = 0;
        std::function<void(TChannel &)> Run;
    };
    std::deque<TCommand> FCommands;
    std::vector<quint64> FCancelIds;
    bool FCancelAll = false;
    bool FCloseRequested = false;
    bool FLinesRequested = false;
    struct
    {
        quint64 Id = 0;
        qint64 Written = 0, Total = 0;
    } FProgress;
    bool FProgressPosted = false;
    std::atomic<bool> FEnded{false};
    std::atomic<bool> FDeviceVanished{false};

    // Under FMailLock.
    std::mutex FMailLock;
    std::vector<std::shared_ptr<TMailbox>> FMailboxes;
    std::optional<TConnectionLines> FLines;
    bool FEndDelivered = false;
    // Some mailbox takes log lines; set with FMailLock held, read by the logger.
    std::atomic<bool> FLogListened{false};
    // Some mailbox has its Ready run on this thread (TSubscriptionOptions::OnEngineThread).
    std::atomic<bool> FHasDirect{false};
    QString FEndError;

    // The I/O thread's own.
    std::unique_ptr<TChannel> FChannel;
    TComPort *FComPort = nullptr;
    TConnectionLogger *FLogger = nullptr;
    std::optional<TSendItem> FCurrent;
    std::vector<std::shared_ptr<TMailbox>> FDirect;
    bool FWaitWritable = false;
    bool FHeld = false;
    qint64 FTotalWritten = 0;
    qint64 FProgressWritten = 0, FProgressLeft = -1;
    TClock::time_point FLastProgress;
    int FEmptyHangups = 0;
    bool FEnding = false;
    QString FEndingError;
};
