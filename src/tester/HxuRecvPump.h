#pragma once

#include <QByteArray>
#include <QMutex>

#include <atomic>
#include <functional>
#include <thread>

class TChannel;

// The lock every use of a channel holds. The intake thread takes it only for a round of receives
// and gives way as soon as the UI thread asks for it: under a flood it would otherwise take it back
// at once, time after time, and the window would wait for ever.
class TChannelLock
{
public:
    // For the UI thread (std::lock_guard).
    void lock()
    {
        ++FWanted;
        FMutex.lock();
        --FWanted;
    }
    bool try_lock() { return FMutex.tryLock(); }
    void unlock() { FMutex.unlock(); }
    // For the intake thread.
    void LockForIntake();
    bool Wanted() const { return FWanted.load() > 0; }

private:
    QMutex FMutex;
    std::atomic<int> FWanted{0};
};

// The intake of one connection: a thread that takes bytes from the channel as soon as its
// descriptor is readable, everything that waits, through the channel's Recv (so that each block is
// logged as the channel logs it, in order), and hands them to the UI thread, which takes them once
// a tick. A busy or blocked UI thread therefore never stops the intake.
//
// The channel is shared with the UI thread: every use of it, on either thread, holds ChannelLock.
// The thread holds it only while data is waiting, so a Recv never blocks with it held, and lets go
// after each receive when the UI thread wants it.
class TRecvPump
{
public:
    // Everything that came since the last Take.
    struct TIntake
    {
        QByteArray Data;
        // Bytes that came before Data but were dropped because the UI thread took nothing for
        // longer than MaxPending bytes took to arrive: they would have dropped off the view anyway.
        qint64 Skipped = 0;
        // The channel reported a closed connection (Connected false); the thread has ended.
        bool Ended = false;
        // A Recv raised (the channel has logged it); the thread has ended.
        bool Failed = false;
    };

    // Called on the intake thread when it ends by itself (closed connection or failure), so that the
    // owner need not wait for its next tick to learn it; it must only post to the UI thread.
    using TEndNotice = std::function<void()>;

    TRecvPump(TChannel *Channel, qintptr Descriptor, TChannelLock &ChannelLock, qint64 MaxPending,
              TEndNotice OnEnd = {});
    // Stops the thread and waits for it.
    ~TRecvPump();
    TRecvPump(const TRecvPump &) = delete;
    TRecvPump &operator=(const TRecvPump &) = delete;

    TIntake Take();
    // While a capture takes every received byte, nothing may be dropped however long the UI thread
    // takes nothing.
    void SetKeepAll(bool KeepAll) { FKeepAll = KeepAll; }
    // Stops the thread and waits for it; what it took in last stays for Take.
    void Stop();
    // True once the thread has ended by itself (closed connection or failure).
    bool Finished() const { return FFinished.load(); }

private:
    void Run();
    // One round under the channel lock: false when the thread must end.
    bool ReceiveWaiting(QByteArray &Batch, bool &Ended, bool &Failed);
    void Hand(QByteArray &Batch, bool Ended, bool Failed);

    TChannel *FChannel;
    qintptr FDescriptor;
    TChannelLock &FChannelLock;
    qint64 FMaxPending;
    TEndNotice FOnEnd;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FFinished{false};
    std::atomic<bool> FKeepAll{false};
    QMutex FQueueLock;
    TIntake FPending;
    std::thread FThread;
};
