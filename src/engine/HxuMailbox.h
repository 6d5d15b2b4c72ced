#pragma once

#include "engine/HxuConnection.h"

#include <QMetaObject>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

class TConnectionCore;

// One subscriber's mailbox: the engine puts into it on the I/O thread, the subscriber takes on
// its own. What waits is held to the subscription's bound as its TAtBound says. Ready is posted
// to the context's thread at most once until the next Take.
class TMailbox : public TSubscription, public std::enable_shared_from_this<TMailbox>
{
public:
    TMailbox(std::weak_ptr<TConnectionCore> Core, QObject *Context, std::function<void()> Ready,
             TSubscriptionOptions Options);
    ~TMailbox() override;

    TConnectionBatch Take() override;
    qint64 Waiting() const override;
    void Cancel() override;

    // Called once, right after construction: the subscription ends with its context.
    void WatchContext();

    // The engine's side (I/O thread).
    const TSubscriptionOptions &Options() const { return FOptions; }
    void PutData(const TConnectionBatch::TData &Data);
    void PutLog(QStringView Text, TLogType Type);
    void PutLines(const TConnectionLines &Lines);
    void PutEnded(const QString &Error);
    // With OnEngineThread: runs Ready when something was put since the last Take. The engine calls
    // it with none of its locks held.
    void RunDirectReady();
    // A Backpressure mailbox at its bound: the engine reads nothing until it is taken.
    bool Holding() const { return FHolding.load(std::memory_order_acquire); }
    // Holding, and writing would put into it too (sent blocks, or the log's lines of them): the
    // engine writes nothing either. A mailbox of received bytes alone lets the sends go on, so
    // that a consumer that takes only once the other direction has moved cannot lock both.
    bool HoldsWrites() const { return Holding() && (FOptions.Sent || FOptions.Log); }
    bool Closed() const { return FClosed.load(std::memory_order_acquire); }

private:
    // With FLock held: what is to be put would take this many bytes; false when it must not go in.
    bool Admit(qint64 Size);
    void DropOldest();
    void UpdateHolding();
    void PostReady();
    void RunReady();

    std::weak_ptr<TConnectionCore> FCore;
    const TSubscriptionOptions FOptions;
    mutable std::mutex FLock;
    QObject *FContext;
    std::function<void()> FReady;
    QMetaObject::Connection FContextWatch;
    std::deque<TConnectionBatch::TData> FData;
    TConnectionBatch FRest; // the batch's log lines and other fields, all but its data
    qint64 FWaiting = 0;
    bool FPosted = false;
    // OnEngineThread: Ready is due (set by PostReady, cleared when RunDirectReady runs it).
    bool FDirectDue = false;
    // Held while Ready runs on the I/O thread, so that Cancel can wait for it.
    std::mutex FDirectLock;
    std::atomic<std::thread::id> FDirectThread{};
    bool FCancelled = false;
    bool FStopped = false;
    std::atomic<bool> FHolding{false};
    // Cancelled, stopped or ended: nothing more goes in.
    std::atomic<bool> FClosed{false};
};
