#include "engine/HxuConnectionCore.h"

#include "channels/HxuChannel.h"
#include "channels/HxuComPort.h"
#include "engine/HxuConnectionLogger.h"
#include "engine/HxuMailbox.h"

#include <QLoggingCategory>
#include <QMetaObject>

#include <limits>

Q_LOGGING_CATEGORY(lcConnection, "sertavo.engine")

namespace {

// Bytes read in one round before the thread looks at its sends and posted work again.
constexpr qint64 ReadRoundBytes = 1024 * 1024;
// Bytes written in one round before the thread looks whether data waits to be read.
constexpr qint64 WriteRoundBytes = 1024 * 1024;
// While a send waits for the descriptor, how often the output queue is looked at: it drains
// without the descriptor saying so (a socket or tty is writable again only well below full).
constexpr int ProgressCheckMs = 100;
// Commands and sends that may wait at once, beyond the send queue's byte bound.
constexpr size_t MaxCommands = 4096;
constexpr size_t MaxSends = 65536;
// A descriptor that reports a hang-up this many times in a row with nothing to read has gone.
constexpr int MaxEmptyHangups = 3;

} // namespace

TConnectionCore::TConnectionCore(TConnection *Owner, std::unique_ptr<TChannel> Channel,
                                 TConnectionOptions Options)
    : FOwner(Owner), FOptions(Options), FChannel(std::move(Channel))
{
    FComPort = dynamic_cast<TComPort *>(FChannel.get());
    // The channel's lines go to the subscribers; its own logger only lends its settings.
    auto Logger = std::make_unique<TConnectionLogger>(
        FChannel->Logger(), [this](QStringView Line, TLogType Type) { DeliverLog(Line, Type); },
        &FLogListened);
    FLogger = Logger.get();
    FChannel->SetLogger(Logger.release());
}

TConnectionCore::~TConnectionCore()
{
    Stop();
}

void TConnectionCore::Start()
{
    FThread = std::thread([this] { Run(); });
}

void TConnectionCore::Stop()
{
    Close();
    if (FThread.joinable())
        FThread.join();
}

std::shared_ptr<TSubscription> TConnectionCore::Subscribe(QObject *Context, std::function<void()> Ready,
                                                          TSubscriptionOptions Options)
{
    auto Box = std::make_shared<TMailbox>(weak_from_this(), Context, std::move(Ready), Options);
    Box->WatchContext();
    const std::lock_guard Lock(FMailLock);
    if (FEndDelivered) {
        Box->PutEnded(FEndError);
        return Box;
    }
    if (FLines)
        Box->PutLines(*FLines);
    FMailboxes.push_back(Box);
    if (Options.OnEngineThread)
        FHasDirect = true;
    UpdateListened();
    // the first subscriber lets the thread read
    Wake();
    return Box;
}

quint64 TConnectionCore::Send(const QByteArray &Data, TSendReport Report)
{
    quint64 Id = 0;
    {
        const std::lock_guard Lock(FLock);
        if (FEnded || FCloseRequested || FQueue.size() >= MaxSends ||
            FQueuedBytes + Data.size() > FOptions.SendBound)
            return 0;
        Id = ++FNextId;
        FQueue.push_back({Id, Data, 0, Report});
        FQueuedBytes += Data.size();
    }
    // A send from the I/O thread itself (an answer from a subscriber there) is seen in this round.
    if (std::this_thread::get_id() != FThread.get_id())
        Wake();
    return Id;
}

void TConnectionCore::Cancel(quint64 Id)
{
    std::vector<quint64> Removed;
    bool Found = false;
    {
        const std::lock_guard Lock(FLock);
        for (auto It = FQueue.begin(); It != FQueue.end();) {
            if (Id == 0 || It->Id == Id) {
                FQueuedBytes -= It->Data.size();
                Found = true;
                if (It->Report != TSendReport::None)
                    Removed.push_back(It->Id);
                It = FQueue.erase(It);
            } else {
                ++It;
            }
        }
        if (Id == 0)
            FCancelAll = true;
        else if (!Found)
            FCancelIds.push_back(Id);
    }
    for (const quint64 R : Removed)
        PostFinished(R, TSendResult::srCancelled, QString());
    Wake();
}

qint64 TConnectionCore::QueuedBytes() const
{
    const std::lock_guard Lock(FLock);
    return FQueuedBytes;
}

void TConnectionCore::Post(std::function<void(TChannel &)> Command)
{
    bool Refused = false;
    {
        const std::lock_guard Lock(FLock);
        if (FEnded || FCloseRequested)
            return;
        Refused = FCommands.size() >= MaxCommands;
        if (!Refused)
            FCommands.push_back({FNextId, std::move(Command)});
    }
    if (Refused) {
        PostToOwner(
            [](TConnection &C) { emit C.CommandFailed(QStringLiteral("Too many commands waiting")); });
        return;
    }
    Wake();
}

void TConnectionCore::RequestLines()
{
    {
        const std::lock_guard Lock(FLock);
        FLinesRequested = true;
    }
    Wake();
}

void TConnectionCore::Close()
{
    {
        const std::lock_guard Lock(FLock);
        FCloseRequested = true;
    }
    Wake();
}

void TConnectionCore::PostToOwner(std::function<void(TConnection &)> Call)
{
    // Posted events of an owner that is destroyed are dropped with it; the owner waits for this
    // thread in its destructor, so it is alive while one is posted.
    TConnection *Owner = FOwner;
    QMetaObject::invokeMethod(
        Owner, [Owner, Call = std::move(Call)] { Call(*Owner); }, Qt::QueuedConnection);
}

void TConnectionCore::PostFinished(quint64 Id, TSendResult Result, const QString &Error)
{
    PostToOwner([Id, Result, Error](TConnection &C) { emit C.SendFinished(Id, Result, Error); });
}

void TConnectionCore::PostProgress()
{
    {
        const std::lock_guard Lock(FLock);
        FProgress = {FCurrent->Id, FCurrent->Done, FCurrent->Data.size()};
        if (FProgressPosted)
            return;
        FProgressPosted = true;
    }
    // One report waits at a time and tells the latest figures when it runs.
    std::weak_ptr<TConnectionCore> Self = weak_from_this();
    PostToOwner([Self](TConnection &C) {
        auto Core = Self.lock();
        if (!Core)
            return;
        quint64 Id;
        qint64 Written, Total;
        {
            const std::lock_guard Lock(Core->FLock);
            Core->FProgressPosted = false;
            Id = Core->FProgress.Id;
            Written = Core->FProgress.Written;
            Total = Core->FProgress.Total;
        }
        if (Id != 0)
            emit C.SendProgress(Id, Written, Total);
    });
}

// ---- the I/O thread -------------------------------------------------------------------------

void TConnectionCore::Run()
{
    if (!FWait.IsValid())
        EndConnection(QStringLiteral("No wake-up descriptor for the connection"));
    else if (!FChannel->Connected())
        EndConnection(QStringLiteral("The channel is not connected"));
    while (!FEnding) {
        RunPosted();
        if (FEnding)
            break;
        RunDirectReady();
        if (!FCurrent)
            StartNextSend();
        const bool Hold = Holding();
        const bool HoldWrites = Hold && Holding(true);
        const qintptr Fd = FChannel->Descriptor();
        if (Fd < 0) {
            EndConnection(QStringLiteral("The connection has no descriptor any more"));
            break;
        }
        // Nothing is read before the first subscriber is there: it would be lost.
        const bool CanRead = !Hold && HasSubscribers();
        const bool CanWrite = FCurrent && !HoldWrites;
        int Timeout = -1;
        if (CanWrite)
            Timeout = FWaitWritable ? ProgressCheckMs : 0;
        const TIoWait::TReady Ready = FWait.Wait(Fd, CanRead, CanWrite && FWaitWritable, Timeout);
        if (Ready.Invalid && FChannel->Descriptor() == Fd) {
            EndConnection(QStringLiteral("The connection's descriptor was closed"));
            break;
        }
        // What was posted before the peer's data came applies to it (the log's format, a line).
        if (Ready.Woken && (Ready.Readable || Ready.Hangup)) {
            RunPosted();
            if (FEnding)
                break;
        }
        if ((Ready.Readable || Ready.Hangup) && CanRead)
            ReadRound(Ready.Hangup);
        if (FEnding)
            break;
        // What a subscriber on this thread sends in reply is written in this same round.
        if (RunDirectReady() && !FCurrent)
            StartNextSend();
        // Also after a quiet check of the progress: not every descriptor says when it takes
        // again (a pty's writer is woken only once its reader has drained a good part).
        const bool Quiet = !Ready.Woken && !Ready.Readable && !Ready.Writable && !Ready.Hangup;
        if (Ready.Writable || Ready.Hangup || Quiet)
            FWaitWritable = false;
        if (FCurrent && !FWaitWritable && !Holding(true))
            WriteRound();
        if (FCurrent)
            CheckProgress();
    }
    Shutdown();
}

void TConnectionCore::RunPosted()
{
    std::vector<std::function<void(TChannel &)>> Commands;
    std::vector<quint64> CancelIds;
    bool CancelAll, Close, Lines;
    {
        const std::lock_guard Lock(FLock);
        CancelIds.swap(FCancelIds);
        CancelAll = std::exchange(FCancelAll, false);
        Close = FCloseRequested;
        Lines = std::exchange(FLinesRequested, false);
    }
    if (FCurrent &&
        (CancelAll || std::find(CancelIds.begin(), CancelIds.end(), FCurrent->Id) != CancelIds.end()))
        FinishSend(TSendResult::srCancelled, QString());
    if (Close) {
        EndConnection(QString());
        return;
    }
    {
        // In order with the sends: a command waits for those queued before it.
        const std::lock_guard Lock(FLock);
        const quint64 FirstPending = FCurrent         ? FCurrent->Id
                                     : FQueue.empty() ? std::numeric_limits<quint64>::max()
                                                      : FQueue.front().Id;
        while (!FCommands.empty() && FCommands.front().AfterSend < FirstPending) {
            Commands.push_back(std::move(FCommands.front().Run));
            FCommands.pop_front();
        }
    }
    for (auto &Command : Commands) {
        try {
            Command(*FChannel);
        } catch (const EChannelError &E) {
            const QString Message = E.Message();
            PostToOwner([Message](TConnection &C) { emit C.CommandFailed(Message); });
        } catch (const std::exception &E) {
            const QString Message = QString::fromLocal8Bit(E.what());
            PostToOwner([Message](TConnection &C) { emit C.CommandFailed(Message); });
        }
    }
    if (!Commands.empty() || Lines)
        PublishLines(false);
}

void TConnectionCore::ReadRound(bool Hangup)
{
    qint64 Round = 0;
    for (;;) {
        QByteArray Buffer;
        try {
            FChannel->Recv(Buffer);
        } catch (const EChannelError &E) {
            EndConnection(E.Message());
            return;
        }
        if (!Buffer.isEmpty()) {
            // a socket's receive leaves its whole buffer behind a short block
            if (Buffer.capacity() > 2 * Buffer.size() + 4096)
                Buffer.squeeze();
            Round += Buffer.size();
            Deliver({FLogger->Now(), false, Buffer});
        }
        if (!FChannel->Connected()) {
            EndConnection(QString());
            return;
        }
        if (Buffer.isEmpty() || Round >= ReadRoundBytes || Holding() || FChannel->RecvDrained() ||
            !FChannel->DataWaiting())
            break;
    }
    if (Round == 0 && Hangup) {
        if (++FEmptyHangups >= MaxEmptyHangups) {
            FChannel->Log(QStringLiteral("Connection lost"), ltError);
            EndConnection(QStringLiteral("Connection lost"));
            return;
        }
    } else {
        FEmptyHangups = 0;
    }
    PublishLines(false);
}

void TConnectionCore::StartNextSend()
{
    {
        const std::lock_guard Lock(FLock);
        if (FQueue.empty())
            return;
        // a command queued before this send runs first
        if (!FCommands.empty() && FCommands.front().AfterSend < FQueue.front().Id)
            return;
        FCurrent = std::move(FQueue.front());
        FQueue.pop_front();
    }
    FLogger->BeginSend();
    FWaitWritable = false;
    FLastProgress = TClock::now();
    FProgressWritten = FTotalWritten;
    FProgressLeft = -1;
    if (FCurrent->Data.isEmpty())
        FinishSend(TSendResult::srDone, QString());
}

void TConnectionCore::WriteRound()
{
    qint64 Budget = WriteRoundBytes;
    const bool WantsSent = AnyWantsSent();
    while (FCurrent && Budget > 0 && !Holding(true)) {
        TSendItem &Item = *FCurrent;
        const qint64 Left = Item.Data.size() - Item.Done;
        qint64 Written = 0;
        try {
            Written = FChannel->SendNow(Item.Data.constData() + Item.Done, Left);
        } catch (const EChannelError &E) {
            const QString Message = E.Message();
            FinishSend(TSendResult::srFailed, Message);
            if (!FChannel->Connected())
                EndConnection(Message);
            return;
        }
        if (Written > 0) {
            if (WantsSent)
                Deliver({FLogger->Now(), true,
                         Written == Item.Data.size() ? Item.Data : Item.Data.mid(Item.Done, Written)});
            Item.Done += Written;
            FTotalWritten += Written;
            Budget -= Written;
            {
                const std::lock_guard Lock(FLock);
                FQueuedBytes -= Written;
            }
            // the last piece is reported with SendFinished, in the same event
            if (Item.Report == TSendReport::All && Item.Done < Item.Data.size())
                PostProgress();
        }
        if (Item.Done >= Item.Data.size()) {
            FinishSend(TSendResult::srDone, QString());
            StartNextSend();
            continue;
        }
        if (Written < Left) {
            FWaitWritable = true;
            return;
        }
    }
}

void TConnectionCore::FinishSend(TSendResult Result, const QString &Error)
{
    if (!FCurrent)
        return;
    FLogger->EndSend();
    const TSendItem Item = std::move(*FCurrent);
    FCurrent.reset();
    FWaitWritable = false;
    {
        const std::lock_guard Lock(FLock);
        FQueuedBytes -= Item.Data.size() - Item.Done;
        if (FProgress.Id == Item.Id)
            FProgress.Id = 0;
    }
    const quint64 Id = Item.Id;
    const qint64 Written = Item.Done;
    const qint64 Total = Item.Data.size();
    if (Item.Report == TSendReport::All ||
        (Item.Report == TSendReport::Failures && Result != TSendResult::srDone)) {
        PostToOwner([=](TConnection &C) {
            emit C.SendProgress(Id, Written, Total);
            emit C.SendFinished(Id, Result, Error);
        });
    }
    SetHeld(false);
}

void TConnectionCore::CheckProgress()
{
    const TClock::time_point Now = TClock::now();
    bool Progress = FTotalWritten != FProgressWritten;
    FProgressWritten = FTotalWritten;
    if (!Progress) {
        // Bytes that have left the output queue; a peer that takes data slowly is never timed out.
        const qint64 Pending = FChannel->OutputPending();
        if (Pending >= 0) {
            const qint64 Left = FTotalWritten - Pending;
            Progress = FProgressLeft >= 0 && Left > FProgressLeft;
            FProgressLeft = Left;
        }
    }
    // While a subscriber holds the engine, the send waits for us, not for the peer.
    if (Progress || Holding(true)) {
        FLastProgress = Now;
        SetHeld(false);
        return;
    }
    if (Now - FLastProgress < std::chrono::milliseconds(FOptions.StallMs))
        return;
    if (FChannel->FlowControlled()) {
        // the peer holds the line (XOFF, or CTS low): it asked us to wait, for as long as it likes
        SetHeld(true);
        return;
    }
    const QString Message =
        QStringLiteral("Unable to send data: the peer took nothing for %1 ms").arg(FOptions.StallMs);
    FChannel->Log(Message, ltError);
    FinishSend(TSendResult::srFailed, Message);
}

void TConnectionCore::SetHeld(bool Held)
{
    if (FHeld == Held)
        return;
    FHeld = Held;
    PostToOwner([Held](TConnection &C) { emit C.SendHeld(Held); });
}

void TConnectionCore::PublishLines(bool Always)
{
    if (!FComPort)
        return;
    TConnectionLines Lines;
    Lines.Cts = FComPort->GetCtsStatus();
    Lines.Dsr = FComPort->GetDsrStatus();
    Lines.Dcd = FComPort->GetDcdStatus();
    Lines.Ri = FComPort->GetRingStatus();
    Lines.Rts = FComPort->GetRtsStatus();
    Lines.Dtr = FComPort->GetDtrStatus();
    const std::lock_guard Lock(FMailLock);
    if (!Always && FLines && *FLines == Lines)
        return;
    FLines = Lines;
    for (const auto &Box : FMailboxes)
        Box->PutLines(Lines);
}

void TConnectionCore::EndConnection(const QString &Error)
{
    if (FEnding)
        return;
    FEnding = true;
    FEndingError = Error;
}

void TConnectionCore::Shutdown()
{
    if (FComPort)
        FDeviceVanished = FComPort->DeviceVanished();
    {
        const std::lock_guard Lock(FLock);
        FEnded = true;
        FCommands.clear();
    }
    const bool WasSending = FCurrent.has_value();
    const bool WasHeld = FHeld;
    FinishSend(TSendResult::srCancelled, QString());
    Cancel(0);
    try {
        // A cancelled send's rest (or a held line's) would keep a closing port waiting.
        if (FComPort && (WasSending || WasHeld))
            FComPort->FlushOutQueue();
    } catch (const EChannelError &) {
        // the port is closing anyway; the channel has logged it
    }
    try {
        FChannel->Disconnect();
    } catch (const EChannelError &) {
        // a failure while disconnecting changes nothing: the channel is gone either way
    }
    FComPort = nullptr;
    FLogger = nullptr;
    FChannel.reset();
    {
        const std::lock_guard Lock(FMailLock);
        FEndDelivered = true;
        FEndError = FEndingError;
        for (const auto &Box : FMailboxes) {
            Box->PutEnded(FEndingError);
            if (Box->Options().OnEngineThread)
                FDirect.push_back(Box);
        }
        FMailboxes.clear();
    }
    for (const auto &Box : FDirect)
        Box->RunDirectReady();
    FDirect.clear();
    const QString Error = FEndingError;
    PostToOwner([Error](TConnection &C) { emit C.Ended(Error); });
}

void TConnectionCore::Deliver(const TConnectionBatch::TData &Data)
{
    const std::lock_guard Lock(FMailLock);
    for (const auto &Box : FMailboxes)
        Box->PutData(Data);
}

bool TConnectionCore::RunDirectReady()
{
    if (!FHasDirect.load(std::memory_order_relaxed))
        return false;
    {
        const std::lock_guard Lock(FMailLock);
        for (const auto &Box : FMailboxes) {
            if (Box->Options().OnEngineThread)
                FDirect.push_back(Box);
        }
    }
    // Without the engine's locks: Ready takes, and sends or posts.
    for (const auto &Box : FDirect)
        Box->RunDirectReady();
    const bool Ran = !FDirect.empty();
    FDirect.clear();
    return Ran;
}

void TConnectionCore::DeliverLog(QStringView Line, TLogType Type)
{
    const std::lock_guard Lock(FMailLock);
    for (const auto &Box : FMailboxes)
        Box->PutLog(Line, Type);
}

bool TConnectionCore::Holding(bool ForWrites)
{
    const std::lock_guard Lock(FMailLock);
    // Mailboxes that take nothing more are let go here, on the only thread that walks the list.
    if (std::erase_if(FMailboxes, [](const std::shared_ptr<TMailbox> &Box) { return Box->Closed(); }) > 0)
        UpdateListened();
    for (const auto &Box : FMailboxes) {
        if (ForWrites ? Box->HoldsWrites() : Box->Holding())
            return true;
    }
    return false;
}

void TConnectionCore::UpdateListened()
{
    bool Listened = false;
    for (const auto &Box : FMailboxes)
        Listened = Listened || Box->Options().Log;
    FLogListened = Listened;
}

bool TConnectionCore::HasSubscribers()
{
    const std::lock_guard Lock(FMailLock);
    return !FMailboxes.empty();
}

bool TConnectionCore::AnyWantsSent()
{
    const std::lock_guard Lock(FMailLock);
    for (const auto &Box : FMailboxes) {
        if (Box->Options().Sent)
            return true;
    }
    return false;
}
