#include "tester/HxuRecvPump.h"

#include "channels/HxuChannel.h"
#include "platform/HxuDescriptorWait.h"

#include <QMutexLocker>

#include <chrono>
#include <mutex>

namespace {

// How long a wait for data lasts before the thread looks whether it must stop.
constexpr int WaitMs = 20;
// Receives in one hold of the channel lock: a send from the UI thread waits at most this many.
constexpr int RecvsPerRound = 64;
// A round hands over once it holds this much: under a flood data waits after every receive, and
// the UI thread would otherwise see nothing until the round's last receive, with all of it held
// here outside the view's cap.
constexpr qsizetype BytesPerRound = 1024 * 1024;

} // namespace

void TChannelLock::LockForIntake()
{
    while (Wanted())
        std::this_thread::yield();
    FMutex.lock();
}

TRecvPump::TRecvPump(TChannel *Channel, qintptr Descriptor, TChannelLock &ChannelLock, qint64 MaxPending,
                     TEndNotice OnEnd)
    : FChannel(Channel), FDescriptor(Descriptor), FChannelLock(ChannelLock), FMaxPending(MaxPending),
      FOnEnd(std::move(OnEnd)), FThread([this] { Run(); })
{}

TRecvPump::~TRecvPump()
{
    Stop();
}

void TRecvPump::Stop()
{
    FStop = true;
    if (FThread.joinable())
        FThread.join();
}

void TRecvPump::Run()
{
    QByteArray Batch;
    while (!FStop) {
        if (!WaitDescriptorReadable(FDescriptor, WaitMs))
            continue;
        bool Ended = false;
        bool Failed = false;
        const bool GoOn = ReceiveWaiting(Batch, Ended, Failed);
        const bool Idle = Batch.isEmpty();
        Hand(Batch, Ended, Failed);
        if (!GoOn) {
            FFinished = true;
            if (FOnEnd)
                FOnEnd();
            return;
        }
        // Readable with nothing to take (an empty datagram): do not spin on it.
        if (Idle)
            std::this_thread::sleep_for(std::chrono::milliseconds(WaitMs / 2));
    }
    FFinished = true;
}

bool TRecvPump::ReceiveWaiting(QByteArray &Batch, bool &Ended, bool &Failed)
{
    // A round's block is taken whole from the system and given back whole once the view has
    // taken it; grown receive by receive it came from the heap and left it in pieces.
    if (Batch.capacity() < BytesPerRound)
        Batch.reserve(BytesPerRound);
    FChannelLock.LockForIntake();
    const std::unique_lock Lock(FChannelLock, std::adopt_lock);
    try {
        for (int Round = 0;
             Round < RecvsPerRound && Batch.size() < BytesPerRound && !FStop && !FChannelLock.Wanted();
             ++Round) {
            if (!FChannel->DataWaiting())
                break;
            QByteArray Data;
            FChannel->Recv(Data);
            Batch.append(Data);
            if (!FChannel->Connected()) {
                Ended = true;
                return false;
            }
            if (Data.isEmpty())
                break;
        }
    } catch (const std::exception &) {
        Failed = true;
        return false;
    }
    return true;
}

void TRecvPump::Hand(QByteArray &Batch, bool Ended, bool Failed)
{
    QMutexLocker Lock(&FQueueLock);
    FPending.Ended = FPending.Ended || Ended;
    FPending.Failed = FPending.Failed || Failed;
    if (Batch.isEmpty())
        return;
    if (FPending.Data.isEmpty())
        FPending.Data.swap(Batch);
    else
        FPending.Data.append(Batch);
    Batch.truncate(0);
    const qint64 Excess = FPending.Data.size() - FMaxPending;
    if (Excess > 0 && !FKeepAll) {
        FPending.Data.remove(0, Excess);
        FPending.Skipped += Excess;
    }
}

TRecvPump::TIntake TRecvPump::Take()
{
    QMutexLocker Lock(&FQueueLock);
    TIntake Result = std::move(FPending);
    FPending = TIntake();
    return Result;
}
