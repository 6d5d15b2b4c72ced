/*
 * A mailbox is one subscriber's queue. The I/O thread puts data, log lines, line state and the end
 * into it under FLock, and Options.Bound limits the bytes waiting there. At the bound the mailbox
 * stops, drops its oldest entries or holds the I/O thread, as the options say. A put posts Ready
 * once until the next Take, either queued to the context's thread or marked due for the I/O
 * thread's RunDirectReady. Take empties the mailbox and wakes a held core. Cancel ends all further
 * Ready calls.
 */
#include "engine/HxuMailbox.h"

#include "engine/HxuConnectionCore.h"

#include <QObject>

namespace {

qint64 LogSize(QStringView Text)
{
    // Log text counts by its UTF-16 size, so a 10-character line weighs 20 bytes against the
    // bound.
    return qint64(Text.size()) * qint64(sizeof(QChar));
}

} // namespace

TMailbox::TMailbox(std::weak_ptr<TConnectionCore> Core, QObject *Context, std::function<void()> Ready,
                   TSubscriptionOptions Options)
    : FCore(std::move(Core)), FOptions(Options), FContext(Context), FReady(std::move(Ready))
{}

TMailbox::~TMailbox()
{
    QObject::disconnect(FContextWatch);
}

void TMailbox::WatchContext()
{
    // With no context there is nothing whose destruction could cancel the mailbox.
    if (!FContext)
        return;
    // Runs on the context's thread while it is being destroyed; Cancel's lock makes a post of the
    // I/O thread that is under way finish first, and none follows.
    std::weak_ptr<TMailbox> Self = weak_from_this();
    FContextWatch = QObject::connect(FContext, &QObject::destroyed, [Self] {
        if (auto Box = Self.lock())
            Box->Cancel();
    });
}

TConnectionBatch TMailbox::Take()
{
    TConnectionBatch Batch;
    bool WasHolding = false;
    {
        const std::lock_guard Lock(FLock);
        // FRest carries the log lines, line state, drop counts and end flags; it is moved out and
        // reset so the next batch counts from zero.
        Batch = std::move(FRest);
        FRest = TConnectionBatch();
        Batch.Data.assign(std::make_move_iterator(FData.begin()), std::make_move_iterator(FData.end()));
        FData.clear();
        // Clearing FPosted lets the next put post Ready again, and a zero FWaiting frees the whole
        // bound.
        FWaiting = 0;
        FPosted = false;
        WasHolding = FHolding.exchange(false);
    }
    // Room has just been made, so a core held at the bound is woken, outside FLock.
    if (WasHolding) {
        if (auto Core = FCore.lock())
            Core->Wake();
    }
    return Batch;
}

qint64 TMailbox::Waiting() const
{
    const std::lock_guard Lock(FLock);
    return FWaiting;
}

void TMailbox::Cancel()
{
    bool WasHolding = false;
    {
        const std::lock_guard Lock(FLock);
        if (FCancelled)
            return;
        FCancelled = true;
        FClosed = true;
        FContext = nullptr;
        WasHolding = FHolding.exchange(false);
    }
    QObject::disconnect(FContextWatch);
    // A Ready running on the I/O thread ends before Cancel returns; from within it, it ends later.
    if (FOptions.OnEngineThread && FDirectThread.load() != std::this_thread::get_id()) {
        // Taking and releasing FDirectLock waits out a RunDirectReady in progress, which holds
        // that lock across FReady.
        FDirectLock.lock();
        FDirectLock.unlock();
    }
    if (WasHolding) {
        if (auto Core = FCore.lock())
            Core->Wake();
    }
}

bool TMailbox::Admit(qint64 Size)
{
    if (FCancelled || FStopped || FRest.Ended)
        return false;
    // For example, with Bound 100, 90 bytes waiting and a 20-byte piece, 110 passes the bound. The
    // mailbox stops for good, marks the batch Stopped, posts Ready so the subscriber sees this,
    // and drops the piece.
    if (FOptions.AtBound == TAtBound::Stop && FWaiting + Size > FOptions.Bound) {
        FStopped = true;
        FClosed = true;
        FRest.Stopped = true;
        PostReady();
        return false;
    }
    return true;
}

void TMailbox::DropOldest()
{
    // Received bytes go first (the view drops its oldest text as well), then log lines.
    while (FWaiting > FOptions.Bound && !FData.empty()) {
        TConnectionBatch::TData &Oldest = FData.front();
        const qint64 Excess = FWaiting - FOptions.Bound;
        // For example, with Bound 100, 130 bytes waiting and an oldest piece of 50 bytes, the
        // first 30 bytes of that piece go and 100 remain.
        if (Excess < Oldest.Bytes.size()) {
            Oldest.Bytes = Oldest.Bytes.mid(Excess);
            FRest.Dropped += Excess;
            FWaiting -= Excess;
            return;
        }
        FRest.Dropped += Oldest.Bytes.size();
        FWaiting -= Oldest.Bytes.size();
        FData.pop_front();
    }
    // Log lines are dropped whole and counted in DroppedLog, so the total can end below the bound.
    while (FWaiting > FOptions.Bound && !FRest.Log.IsEmpty()) {
        FWaiting -= LogSize(FRest.Log.Front().Text);
        ++FRest.DroppedLog;
        FRest.Log.PopFront();
    }
}

void TMailbox::UpdateHolding()
{
    // Backpressure only sets the flag here; Take, Cancel or PutEnded clear it.
    if (FOptions.AtBound == TAtBound::Backpressure && FWaiting >= FOptions.Bound)
        FHolding.store(true, std::memory_order_release);
    else if (FOptions.AtBound == TAtBound::DropOldest)
        DropOldest();
}

void TMailbox::PutData(const TConnectionBatch::TData &Data)
{
    if (Data.Sent ? !FOptions.Sent : !FOptions.Received)
        return;
    const std::lock_guard Lock(FLock);
    if (!Admit(Data.Bytes.size()))
        return;
    FData.push_back(Data);
    FWaiting += Data.Bytes.size();
    UpdateHolding();
    PostReady();
}

void TMailbox::PutLog(QStringView Text, TLogType Type)
{
    if (!FOptions.Log)
        return;
    const std::lock_guard Lock(FLock);
    if (!Admit(LogSize(Text)))
        return;
    FRest.Log.Append(Text, Type);
    FWaiting += LogSize(Text);
    UpdateHolding();
    PostReady();
}

void TMailbox::PutLines(const TConnectionLines &Lines)
{
    if (!FOptions.Lines)
        return;
    const std::lock_guard Lock(FLock);
    // Line state replaces the previous one instead of queueing, and it does not count against the
    // bound.
    if (FCancelled || FStopped || FRest.Ended)
        return;
    FRest.Lines = Lines;
    PostReady();
}

void TMailbox::PutEnded(const QString &Error)
{
    const std::lock_guard Lock(FLock);
    // A stopped mailbox still takes the end, so its subscriber learns that the connection ended;
    // only a cancel or an earlier end skips it.
    if (FCancelled || FRest.Ended)
        return;
    FRest.Ended = true;
    FRest.EndError = Error;
    FClosed = true;
    // nothing is read any more: a full mailbox holds nothing back now
    FHolding = false;
    PostReady();
}

void TMailbox::PostReady()
{
    // With FLock held, so that Cancel (and with it the context's destruction) waits for the post.
    if (FPosted || FCancelled || !FReady)
        return;
    // On the engine thread only the due flag is set; the I/O thread runs FReady later through
    // RunDirectReady.
    if (FOptions.OnEngineThread) {
        FPosted = true;
        FDirectDue = true;
        return;
    }
    // Without a context nothing is posted and FPosted stays clear.
    if (!FContext)
        return;
    FPosted = true;
    std::weak_ptr<TMailbox> Self = weak_from_this();
    // The queued call runs on FContext's thread and holds the mailbox only weakly, so a mailbox
    // released before the call runs is skipped.
    QMetaObject::invokeMethod(
        FContext,
        [Self] {
            if (auto Box = Self.lock())
                Box->RunReady();
        },
        Qt::QueuedConnection);
}

void TMailbox::RunDirectReady()
{
    // FDirectLock is held across FReady so that a Cancel from another thread can wait for it to
    // end. FLock is released before FReady so the subscriber can Take.
    const std::lock_guard Running(FDirectLock);
    {
        const std::lock_guard Lock(FLock);
        if (!FDirectDue || FCancelled)
            return;
        FDirectDue = false;
    }
    // FDirectThread lets a Cancel made from within FReady skip waiting on the lock this thread
    // already holds.
    FDirectThread = std::this_thread::get_id();
    FReady();
    FDirectThread = std::thread::id();
}

void TMailbox::RunReady()
{
    {
        const std::lock_guard Lock(FLock);
        if (FCancelled)
            return;
    }
    // Outside the lock: the subscriber takes, and may cancel or end the connection.
    FReady();
}
