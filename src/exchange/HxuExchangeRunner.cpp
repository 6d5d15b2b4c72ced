/*
 * Runs an exchange file's steps over a connection, alongside an answerer that replies to the peer
 * on its own. Start subscribes to the connection. Batches of received and written bytes then reach
 * OnReady on the connection's thread, under the lock in the shared TShared, and feed Take and
 * TakeSent, which end expect and send steps. Each finished step queues an event and Advance starts
 * the next one from the frame stack, so repeats nest. Deliver runs on the owner thread: it drains
 * the queued events into signals and arms the step and for timers. Callbacks from other threads
 * reach the runner only through TShared::Runner, which the destructor sets to null.
 */
#include "exchange/HxuExchangeRunner.h"

#include "channels/HxuChannel.h"
#include "channels/HxuComPort.h"
#include "engine/HxuConnection.h"
#include "engine/HxuConnectionHold.h"
#include "exchange/HxuExchangeAnswerer.h"

#include <QMetaMethod>
#include <QMetaObject>
#include <QPointer>

#include <chrono>
#include <cstring>
#include <optional>

namespace {

// Steps whose text has no "${" build the same bytes or matcher every time, so only those are
// cached per step.
bool HasVars(const QString &Text)
{
    return Text.contains(QLatin1String("${"));
}

// Any other name, the empty one included, gives no flow control.
TComPort::TFlowControl StepFlow(const QString &Flow)
{
    if (Flow == QLatin1String("rts-cts"))
        return TComPort::fcRtsCts;
    if (Flow == QLatin1String("xon-xoff"))
        return TComPort::fcXonXoff;
    return TComPort::fcNone;
}

} // namespace

// FVars starts as the file's variables and gains each expectation's captures. FOwnerThread is the
// thread PostDeliver compares against to tell whether it was called from the connection's thread.
TExchangeRunner::TExchangeRunner(const TExchangeFile &File, TConnection *Connection, QObject *Parent)
    : QObject(Parent), FFile(File), FConnection(Connection), FShared(std::make_shared<TShared>()),
      FOwnerThread(std::this_thread::get_id()), FVars(File.Vars)
{
    // Callbacks from the connection's thread read this pointer under FShared->Lock. It is how they
    // find out whether the runner still exists.
    FShared->Runner = this;
    FStepTimer.setSingleShot(true);
    FStepTimer.setTimerType(Qt::PreciseTimer);
    FForTimer.setSingleShot(true);
    FForTimer.setTimerType(Qt::PreciseTimer);
    connect(&FStepTimer, &QTimer::timeout, this, &TExchangeRunner::OnStepTimer);
    connect(&FForTimer, &QTimer::timeout, this, &TExchangeRunner::OnForTimer);
    FDeliverTimer.setSingleShot(true);
    FDeliverTimer.setTimerType(Qt::PreciseTimer);
    // PostDeliver starts this timer to hold back a Deliver that would come too soon after the last
    // one.
    connect(&FDeliverTimer, &QTimer::timeout, this, &TExchangeRunner::Deliver);
}

// Setting Runner to null under the lock makes any later subscription or line-command callback
// return without touching the runner.
TExchangeRunner::~TExchangeRunner()
{
    std::shared_ptr<TSubscription> Subscription;
    {
        const std::lock_guard Lock(FShared->Lock);
        FShared->Runner = nullptr;
        Subscription = std::move(FSubscription);
    }
    // Outside the lock: Cancel waits for a Ready running on the connection's thread.
    if (FAnswerer)
        FAnswerer->Stop();
    if (Subscription)
        Subscription->Cancel();
}

// Zero when the file has no answers, because no answerer is made then.
qint64 TExchangeRunner::AnswersSent() const
{
    return FAnswerer ? FAnswerer->AnswersSent() : 0;
}

void TExchangeRunner::Start()
{
    {
        // Checked under the lock, so a second Start returns without subscribing again.
        const std::lock_guard Lock(FShared->Lock);
        if (FStarted)
            return;
        FStarted = true;
    }
    // The handler updates step state under the lock. It calls Deliver only after the block ends,
    // because Deliver takes the same lock itself.
    connect(FConnection, &TConnection::SendFinished, this,
            [this](quint64 Id, TSendResult Result, const QString &Error) {
                {
                    const std::lock_guard Lock(FShared->Lock);
                    OnSendFinished(Id, int(Result), Error);
                }
                Deliver();
            });
    // The end of the connection, when no steps' subscription reports it first.
    connect(FConnection, &TConnection::Ended, this, [this](const QString &Error) {
        {
            const std::lock_guard Lock(FShared->Lock);
            // This path reports the end only when no batch from the subscription has done so and
            // the run is not already over.
            if (!FEnded && !FRunOver)
                OnEnded(Error);
        }
        Deliver();
    });
    // Steps and answers both see what the peer sends first (a greeting it sends on connecting):
    // nothing is read between their two subscriptions.
    std::optional<TConnectionHold> Hold;
    if (!FFile.Steps.empty() && !FFile.Answers.empty())
        Hold.emplace(*FConnection);
    std::shared_ptr<TSubscription> Subscription;
    if (!FFile.Steps.empty()) {
        // The steps see what is received, and what is written (to pass a send), on the
        // connection's thread: an expectation met there starts the next send at once.
        TSubscriptionOptions Options;
        Options.Received = true;
        Options.Sent = true;
        Options.OnEngineThread = true;
        // The callback holds only a weak pointer. Once TShared is gone, or Runner is null, a late
        // Ready does nothing.
        std::weak_ptr<TShared> Weak = FShared;
        Subscription = FConnection->Subscribe(
            this,
            [Weak] {
                const auto Shared = Weak.lock();
                if (!Shared)
                    return;
                const std::lock_guard Lock(Shared->Lock);
                if (Shared->Runner) {
                    // OnReady consumes the batch. PostDeliver then schedules the owner thread to
                    // emit whatever events that produced.
                    Shared->Runner->OnReady();
                    Shared->Runner->PostDeliver();
                }
            },
            Options);
    }
    if (!FFile.Answers.empty()) {
        // Whether to report is decided once, here. A slot connected to AnswerSent after Start gets
        // no reports. Self guards against a destroyed runner, and FFinished stops reports once
        // Finished has been emitted.
        const bool Report = isSignalConnected(QMetaMethod::fromSignal(&TExchangeRunner::AnswerSent));
        QPointer<TExchangeRunner> Self(this);
        FAnswerer = std::make_shared<TExchangeAnswerer>(
            FFile.Answers, FFile.Vars, FConnection, this,
            Report ? TExchangeAnswerer::TSentReport([Self](int Index, const QByteArray &Bytes) {
                if (Self && !Self->FFinished)
                    emit Self->AnswerSent(Index, Bytes);
            })
                   : TExchangeAnswerer::TSentReport());
        FAnswerer->Start();
    }
    // Released only after both subscriptions exist, so each of them gets the same first bytes.
    Hold.reset();
    {
        const std::lock_guard Lock(FShared->Lock);
        // Stored under the lock before OnReady, which returns early while FSubscription is empty.
        FSubscription = Subscription;
        // What came before the subscription was kept waits for this Take.
        OnReady();
        // The root frame runs the top-level steps once, with no prefix, suffix or repeat. Its
        // steps get the ids "1", "2" and so on.
        FFrames.push_back({&FFile.Steps, 0, 0, 1, QString(), QString()});
        Advance();
    }
    // Emits the StepStarted (and possibly further) events that Advance queued above.
    Deliver();
}

void TExchangeRunner::Stop()
{
    {
        const std::lock_guard Lock(FShared->Lock);
        // A run that is already over keeps its verdict. Stop does nothing then.
        if (FRunOver)
            return;
        // Set before Fail, so FinishStep reports the running step but does not start the next one.
        FStopping = true;
        if (FStep)
            Fail(QStringLiteral("stopped"));
        if (!FStepsOver) {
            // Next already moved Index past the running step, so that step is reported once, by
            // Fail, and not again as not run.
            ReportNotRun();
            FStepsFailed = true;
            FFrames.clear();
            FStepsOver = true;
            FBuffer.clear();
        }
        // Stopping before the steps end always gives rvFailed. Stopping during the answers-only
        // phase keeps the steps' verdict.
        Finish(FStepsFailed ? rvFailed : rvPassed);
    }
    Deliver();
}

void TExchangeRunner::Deliver()
{
    // A receiver may call Stop while it is told: what that adds is told after, in order.
    if (FDelivering) {
        FDeliverAgain = true;
        return;
    }
    // FDelivering and FDeliverAgain are touched only on the owner thread, so they need no lock.
    FDelivering = true;
    do {
        FDeliverAgain = false;
        // The events are swapped out under the lock and emitted without it. A slot may then call
        // Stop, which takes the lock, without deadlocking.
        std::vector<TEvent> Events;
        std::shared_ptr<TSubscription> Over;
        quint64 Serial = 0;
        QDeadlineTimer StepDeadline, ForDeadline;
        bool RunOver = false;
        {
            const std::lock_guard Lock(FShared->Lock);
            Events.swap(FEvents);
            FDeliverPosted = false;
            FSinceDeliver.start();
            // Zero stands for no running step, and it stops the step timer below.
            Serial = FStep ? FStepSerial : 0;
            StepDeadline = FStepDeadline;
            ForDeadline = FForDeadline;
            RunOver = FRunOver;
            // What comes once the steps are over is the answers' alone.
            if (FStepsOver || FRunOver)
                Over = std::move(FSubscription);
        }
        // Outside the lock: Cancel waits for a Ready running on the connection's thread.
        if (Over)
            Over->Cancel();
        if (RunOver) {
            if (FAnswerer)
                FAnswerer->Stop();
            FStepTimer.stop();
            FForTimer.stop();
        } else {
            if (Serial != 0 && !StepDeadline.isForever()) {
                // The timer is armed once per step serial with the time left. For example, a 500
                // ms expectation seen here 120 ms after it began gets about 380 ms. Later Delivers
                // for the same step leave the timer alone.
                if (FTimedStep != Serial || !FStepTimer.isActive()) {
                    FTimedStep = Serial;
                    FStepTimer.start(int(qMax<qint64>(0, StepDeadline.remainingTime())));
                }
            } else {
                FTimedStep = 0;
                FStepTimer.stop();
            }
            // FForArmed keeps the for-timer from being armed again on later Delivers.
            if (!ForDeadline.isForever() && !FForArmed) {
                FForArmed = true;
                FForTimer.start(int(qMax<qint64>(0, ForDeadline.remainingTime())));
            }
        }
        for (TEvent &Event : Events) {
            switch (Event.Kind) {
            case TEvent::ekStarted:
                emit StepStarted(Event.Id, Event.Description);
                break;
            case TEvent::ekFinished:
                // The report is kept in FReports before the signal, so a slot can already read it
                // there.
                FReports.push_back(Event.Report);
                emit StepFinished(Event.Report);
                break;
            case TEvent::ekRunOver:
                // FFinished is set before Finished is emitted, which also silences the AnswerSent
                // callback from then on.
                FFinished = true;
                FVerdict = Event.Verdict;
                emit Finished(int(Event.Verdict));
                break;
            }
        }
    } while (FDeliverAgain);
    FDelivering = false;
}

void TExchangeRunner::OnStepTimer()
{
    {
        const std::lock_guard Lock(FShared->Lock);
        // A timeout queued for an earlier step can still fire after that step ended. The serial
        // check ignores it then.
        if (FStep && FStepSerial == FTimedStep) {
            if (FStep->Action == TExchangeStep::saExpect) {
                QString Message = QStringLiteral("timed out after %1 ms waiting for %2")
                                      .arg(FStep->TimeoutMs)
                                      .arg(FMatcher.Describe());
                // FDropped counts bytes cut from the front of the buffer since the last match,
                // when the buffer grew past its bound.
                if (FDropped > 0)
                    Message += QStringLiteral(" (%1 older bytes dropped)").arg(FDropped);
                Fail(Message, FBuffer);
            } else {
                // Only expect and wait steps set a deadline. Here it is a wait step, which passes
                // when its time is up.
                Pass();
            }
        }
    }
    Deliver();
}

void TExchangeRunner::OnForTimer()
{
    {
        const std::lock_guard Lock(FShared->Lock);
        // The for period of the answers phase is over. The verdict is the steps' own.
        Finish(FStepsFailed ? rvFailed : rvPassed);
    }
    Deliver();
}

void TExchangeRunner::PostDeliver()
{
    // It is called with the lock held. On the owner thread it returns, because the caller there
    // runs Deliver itself. FDeliverPosted stays set until Deliver runs, so events added in between
    // post nothing more.
    if (FEvents.empty() || FDeliverPosted || std::this_thread::get_id() == FOwnerThread)
        return;
    FDeliverPosted = true;
    // With the lock held: the runner cannot be destroyed before the call is posted, and its
    // destruction drops the call.
    const qint64 Since = FSinceDeliver.isValid() ? FSinceDeliver.elapsed() : DeliverEveryMs;
    // Deliveries are spaced at least DeliverEveryMs apart. For example, with a 10 ms period and 4
    // ms since the last one, the timer waits 6 ms.
    if (Since >= DeliverEveryMs) {
        QMetaObject::invokeMethod(this, &TExchangeRunner::Deliver, Qt::QueuedConnection);
        return;
    }
    const int Wait = int(DeliverEveryMs - Since);
    // The timer is started by a queued call so that it starts on the owner thread, not on the
    // connection's thread.
    QMetaObject::invokeMethod(
        this, [this, Wait] { FDeliverTimer.start(Wait); }, Qt::QueuedConnection);
}

const QString &TExchangeRunner::NameOf(const TExchangeStep &Step)
{
    // The cache is keyed by the step's address inside FFile, so each step's name or description is
    // built once.
    auto Found = FNames.find(&Step);
    if (Found == FNames.end())
        Found = FNames.emplace(&Step, Step.Name.isEmpty() ? Step.Describe() : Step.Name).first;
    return Found->second;
}

// ---- the run, with the lock held ------------------------------------------------------------

void TExchangeRunner::ReportNotRun()
{
    // In the order they would have run: the rest of the innermost round first, then that repeat's
    // remaining rounds (as one entry), then the enclosing steps.
    for (auto Frame = FFrames.rbegin(); Frame != FFrames.rend(); ++Frame) {
        // Frames are walked from the innermost outward. Index already points past the step that
        // ran last.
        std::vector<TStepReport> NotRun;
        for (size_t Index = Frame->Index; Index < Frame->Steps->size(); ++Index) {
            const TExchangeStep &Step = (*Frame->Steps)[Index];
            TStepReport Report;
            // For example, prefix "3.", index 1 and suffix "#2" give "3.2#2": the second step of
            // round 2 of step 3.
            Report.Id = Frame->Prefix + QString::number(Index + 1) + Frame->Suffix;
            Report.Name = NameOf(Step);
            Report.Pos = Step.Pos;
            NotRun.push_back(Report);
        }
        // With Round 0 of Rounds 3 the entry reads "2 more rounds of" the repeat. The root frame
        // has no Repeat and adds no such entry.
        if (Frame->Repeat && Frame->Round + 1 < Frame->Rounds) {
            TStepReport Report;
            // Drops the trailing '.' of the prefix, leaving the repeat's own id.
            Report.Id = Frame->Prefix.chopped(1);
            Report.Name = QStringLiteral("%1 more rounds of %2")
                              .arg(Frame->Rounds - Frame->Round - 1)
                              .arg(NameOf(*Frame->Repeat));
            Report.Pos = Frame->Repeat->Pos;
            NotRun.push_back(Report);
        }
        for (TStepReport &Report : NotRun) {
            Report.Skipped = true;
            Report.Message = QStringLiteral("not run: the run was stopped");
            TEvent Event;
            Event.Kind = TEvent::ekFinished;
            Event.Report = std::move(Report);
            FEvents.push_back(std::move(Event));
        }
    }
}

void TExchangeRunner::OnReady()
{
    if (!FSubscription)
        return;
    // Taken also once the run is over, so that the mailbox never holds the connection back
    // before the runner's thread cancels it.
    TConnectionBatch Batch = FSubscription->Take();
    // The batch is taken before this check, so even a finished run keeps draining the mailbox.
    if (FRunOver)
        return;
    for (const TConnectionBatch::TData &Data : Batch.Data) {
        if (Data.Sent)
            TakeSent(Data.Bytes);
        else
            Take(Data.Bytes);
    }
    // FEnded makes sure the end is reported once, whichever path sees it first.
    if (Batch.Ended && !FEnded)
        OnEnded(Batch.EndError);
}

void TExchangeRunner::TakeSent(const QByteArray &Bytes)
{
    // FUnseen holds this runner's queued send bytes that have not yet been seen written, in send
    // order.
    if (!FTrackSent || FStepsOver)
        return;
    const qsizetype Left = FUnseen.size() - FUnseenAt;
    // Written bytes that do not continue FUnseen exactly turn tracking off. In the code shown it
    // is never turned back on.
    if (Bytes.size() > Left ||
        std::memcmp(FUnseen.constData() + FUnseenAt, Bytes.constData(), Bytes.size()) != 0) {
        // Someone else's send: from now on SendFinished tells when a step's send is done.
        FTrackSent = false;
        FUnseen.clear();
        FUnseenAt = 0;
        return;
    }
    FUnseenAt += Bytes.size();
    FSeenTotal += Bytes.size();
    if (FUnseenAt == FUnseen.size()) {
        FUnseen.clear();
        FUnseenAt = 0;
    }
    // FSendEnd is the running byte count at which the current send is fully written. For example,
    // after 10 bytes already sent, a 5-byte send passes once FSeenTotal reaches 15.
    if (FStep && FStep->Action == TExchangeStep::saSend && FSendId != 0 && FSeenTotal >= FSendEnd)
        Pass();
}

void TExchangeRunner::Take(const QByteArray &Bytes)
{
    if (FStepsOver)
        return;
    // Bytes are kept even while no expect step runs, so a later expectation can match what arrived
    // before it started.
    FBuffer.append(Bytes);
    if (FStep && FStep->Action == TExchangeStep::saExpect)
        TryExpect();
    // Trimming comes after TryExpect, so a match in the newly added bytes is found before old
    // bytes are cut. FScanned shifts by the same amount: with a 10-byte excess, 50 becomes 40.
    if (FBuffer.size() > StepBufferBound) {
        const qsizetype Excess = FBuffer.size() - StepBufferBound;
        FDropped += Excess;
        FBuffer.remove(0, Excess);
        FScanned = qMax<qsizetype>(0, FScanned - Excess);
    }
}

void TExchangeRunner::OnSendFinished(quint64 Id, int Result, const QString &Error)
{
    // A send that did not get through leaves bytes that will never be seen written.
    if (Result != int(TSendResult::srDone)) {
        FTrackSent = false;
        FUnseen.clear();
        FUnseenAt = 0;
    }
    // Only the report for the running send step's own id ends that step. A send already passed by
    // TakeSent has FSendId 0 and is ignored here.
    if (!FStep || FStep->Action != TExchangeStep::saSend || Id != FSendId)
        return;
    if (Result == int(TSendResult::srDone))
        Pass();
    else
        Fail(Error.isEmpty() ? QStringLiteral("send cancelled")
                             : QStringLiteral("send failed: %1").arg(Error));
}

void TExchangeRunner::OnEnded(const QString &Error)
{
    FEnded = true;
    const QString Why = Error.isEmpty() ? QStringLiteral("the connection was closed") : Error;
    // The bytes received so far go into the failing step's report.
    if (FStep)
        Fail(QStringLiteral("%1 while the step ran").arg(Why), FBuffer);
    if (!FStepsOver && !FRunOver) {
        // Steps that never ran fail too: the test did not get through.
        FStepsFailed = true;
        // An end without an error counts as a failed test. An end with one counts as a failed
        // connection.
        Finish(Error.isEmpty() ? rvFailed : rvConnectionFailed);
        return;
    }
    // Once the steps are over, a clean end keeps the steps' verdict, and an error marks the
    // connection as failed. Finish ignores both when the run is already over.
    if (!Error.isEmpty() && !FRunOver)
        Finish(rvConnectionFailed);
    else
        Finish(FStepsFailed ? rvFailed : rvPassed);
}

void TExchangeRunner::Next()
{
    while (!FFrames.empty() && !FRunOver) {
        TFrame &Frame = FFrames.back();
        if (Frame.Index >= Frame.Steps->size()) {
            // A finished round restarts the frame. Round 1 gets the suffix "#2", so ids stay apart
            // across rounds.
            if (++Frame.Round < Frame.Rounds) {
                Frame.Index = 0;
                Frame.Suffix = QStringLiteral("#%1").arg(Frame.Round + 1);
                continue;
            }
            FFrames.pop_back();
            continue;
        }
        // Index is incremented first, so the id below is one-based.
        const TExchangeStep &Step = (*Frame.Steps)[Frame.Index++];
        const QString Id = Frame.Prefix + QString::number(Frame.Index) + Frame.Suffix;
        if (Step.Action == TExchangeStep::saRepeat) {
            // A repeat with Count 0 is skipped. With Count 1 it has no "#" suffix, and with more
            // its first round is "#1".
            if (Step.Count > 0)
                FFrames.push_back({&Step.Steps, 0, 0, Step.Count, Id + QLatin1Char('.'),
                                   Step.Count > 1 ? QStringLiteral("#1") : QString(), &Step});
            continue;
        }
        StartStep(Step, Id);
        return;
    }
    // The loop also stops when the run is over. Only an empty stack means the steps ran to their
    // end.
    if (FFrames.empty())
        StepsDone();
}

void TExchangeRunner::StartStep(const TExchangeStep &Step, const QString &Id)
{
    FStep = &Step;
    // The serial tells a running step apart from an earlier one at the same address, as happens in
    // repeat rounds.
    ++FStepSerial;
    FStepId = Id;
    FStepDeadline = QDeadlineTimer(QDeadlineTimer::Forever);
    FStepClock.start();
    TEvent Started;
    Started.Kind = TEvent::ekStarted;
    Started.Id = Id;
    Started.Description = NameOf(Step);
    FEvents.push_back(std::move(Started));
    QString Error;
    switch (Step.Action) {
    case TExchangeStep::saSend: {
        // The bytes of a send without variables are the same in every round.
        QByteArray Bytes;
        if (const auto Made = FSendBytes.find(&Step); Made != FSendBytes.end()) {
            Bytes = Made->second;
        } else {
            Bytes = ExchangeSendBytes(Step.Send, FVars, Error);
            if (!Error.isEmpty()) {
                Fail(Error);
                return;
            }
            // Bytes from a file, or from text without variables, are cached. Other sends are built
            // again with the current FVars each time.
            if (Step.Send.Source == TExchangeSend::ssFile || !HasVars(Step.Send.Text))
                FSendBytes.emplace(&Step, Bytes);
        }
        // With no other sender (answers included) the bytes seen written tell when it is done,
        // and only a send that does not get through needs telling.
        const bool SeenWritten = FSoleSender && !FAnswerer && FTrackSent && !Bytes.isEmpty();
        FSendId = FConnection->Send(Bytes, SeenWritten ? TSendReport::Failures : TSendReport::All);
        // A send id of 0 means the connection took no send, so nothing will ever end this step.
        if (FSendId == 0) {
            Fail(QStringLiteral("the connection takes no more sends"));
            return;
        }
        if (FTrackSent && !Bytes.isEmpty()) {
            FUnseen.append(Bytes);
            FQueuedTotal += Bytes.size();
        }
        // This is set even when tracking is off. TakeSent then returns early and SendFinished ends
        // the step instead.
        FSendEnd = FQueuedTotal;
        return;
    }
    case TExchangeStep::saExpect:
        if (const auto Made = FMatchers.find(&Step); Made != FMatchers.end()) {
            FMatcher = Made->second;
        } else {
            if (!ExchangeMatcherFor(Step.Expect, FVars, FMatcher, Error)) {
                Fail(Error);
                return;
            }
            if (!HasVars(Step.Expect.Text))
                FMatchers.emplace(&Step, FMatcher);
        }
        // Scanning starts from the buffer's start, so bytes that arrived before this step can
        // match at once.
        FScanned = 0;
        FStepDeadline = QDeadlineTimer(Step.TimeoutMs, Qt::PreciseTimer);
        TryExpect();
        return;
    case TExchangeStep::saWait:
        FStepDeadline = QDeadlineTimer(Step.Ms, Qt::PreciseTimer);
        return;
    case TExchangeStep::saCheck: {
        QString Message;
        if (EvaluateCheck(Step, Message))
            Pass();
        else
            Fail(Message);
        return;
    }
    case TExchangeStep::saSet:
    case TExchangeStep::saBreak:
    case TExchangeStep::saFlow:
        // These steps end later, on the connection's thread, when the posted command has run.
        PostLineCommand(Step);
        return;
    case TExchangeStep::saRepeat:
        break;
    }
    // Only reached for a repeat, which Next handles itself and never passes here.
    Pass();
}

void TExchangeRunner::TryExpect()
{
    // A text or hex pattern that was not in the bytes looked at can only end in the new ones.
    const qsizetype Span = FMatcher.Span();
    // For example, with Span 4 and FScanned 100, the search starts at 97, the first place a 4-byte
    // pattern can end in a new byte. With Span 0 the whole buffer is searched again.
    const qsizetype From = Span > 0 ? qMax<qsizetype>(0, FScanned - Span + 1) : 0;
    TExchangeMatcher::TMatch Match = FMatcher.Find(FBuffer, From);
    if (!Match.Found()) {
        FScanned = FBuffer.size();
        return;
    }
    FScanned = 0;
    // In a strict step, any bytes before the match fail it. The report carries them through the
    // match, and all of them are consumed.
    if (FStep->Strict && Match.Begin > 0) {
        Fail(QStringLiteral("%1 bytes came before %2 (strict)").arg(Match.Begin).arg(FMatcher.Describe()),
             FBuffer.left(Match.End));
        FBuffer.remove(0, Match.End);
        return;
    }
    // Captures update both the steps' variables and the answerer's, so later answers can use
    // values the peer sent.
    for (const auto &[Name, Value] : Match.Captures) {
        FVars[Name] = Value;
        if (FAnswerer)
            FAnswerer->SetVar(Name, Value);
    }
    // Everything up to the match's end is consumed. Bytes after it stay for the next expectation.
    FBuffer.remove(0, Match.End);
    FDropped = 0;
    Pass();
}

void TExchangeRunner::PostLineCommand(const TExchangeStep &Step)
{
    // The command may run after the runner (and with it the step) is gone: it takes what it needs
    // by value, and the step's address only to compare it.
    struct TCommand
    {
        TExchangeStep::TAction Action;
        std::optional<bool> Dtr, Rts;
        int Ms;
        TComPort::TFlowControl Flow;
        QString Describe;
    };
    // Copied by value here, on the runner's thread, while the step is sure to exist.
    const TCommand Command{Step.Action, Step.Dtr, Step.Rts, Step.Ms, StepFlow(Step.Flow), Step.Describe()};
    std::weak_ptr<TShared> Weak = FShared;
    const quint64 Serial = FStepSerial;
    const TExchangeStep *Current = &Step;
    // Whether the step still runs: a run that was stopped or destroyed changes no line after.
    const auto Runs = [Weak, Serial, Current]() -> std::shared_ptr<TShared> {
        auto Shared = Weak.lock();
        if (!Shared)
            return nullptr;
        const std::lock_guard Lock(Shared->Lock);
        const TExchangeRunner *Runner = Shared->Runner;
        // A new step serial means the step was stopped, or finished through a timeout or the
        // connection's end, before the command ran.
        if (!Runner || Runner->FStep != Current || Runner->FStepSerial != Serial)
            return nullptr;
        return Shared;
    };
    FConnection->Post([Weak, Runs, Serial, Current, Command](TChannel &Channel) {
        // The first check is made before the line is touched. The lock is not held while the port
        // works.
        if (!Runs())
            return;
        QString Error;
        // A channel that is not a serial port fails the step rather than being changed.
        auto *Port = dynamic_cast<TComPort *>(&Channel);
        try {
            if (!Port) {
                Error = QStringLiteral("%1 needs a serial line").arg(Command.Describe);
            } else if (Command.Action == TExchangeStep::saSet) {
                if (Command.Dtr)
                    Port->SetDtrStatus(*Command.Dtr);
                if (Command.Rts)
                    Port->SetRtsStatus(*Command.Rts);
            } else if (Command.Action == TExchangeStep::saBreak) {
                Port->SendBreak(Command.Ms);
            } else {
                Port->SetFlowControl(Command.Flow);
            }
        } catch (const EChannelError &Fault) {
            Error = Fault.Message();
        }
        // The step ends here, on the connection's thread, like an expectation.
        const auto Shared = Weak.lock();
        if (!Shared)
            return;
        const std::lock_guard Lock(Shared->Lock);
        TExchangeRunner *Runner = Shared->Runner;
        // Checked again: the run may have been stopped or destroyed while the port call ran.
        if (!Runner || Runner->FStep != Current || Runner->FStepSerial != Serial)
            return;
        if (Error.isEmpty())
            Runner->Pass();
        else
            Runner->Fail(Error);
        // Called from the connection's thread, so the owner thread has to be asked to deliver the
        // step's report.
        Runner->PostDeliver();
    });
}

void TExchangeRunner::Pass()
{
    FinishStep(true, QString(), QByteArray());
}

void TExchangeRunner::Fail(const QString &Message, const QByteArray &Received)
{
    FinishStep(false, Message, Received);
}

void TExchangeRunner::FinishStep(bool Passed, const QString &Message, const QByteArray &Received)
{
    // A late timer, send report or line command finds no running step and changes nothing.
    if (!FStep)
        return;
    const qint64 Ns = FStepClock.nsecsElapsed();
    TEvent Event;
    Event.Kind = TEvent::ekFinished;
    TStepReport &Report = Event.Report;
    Report.Id = FStepId;
    Report.Name = NameOf(*FStep);
    Report.Pos = FStep->Pos;
    Report.Passed = Passed;
    // Both come from one reading: 1,234,567 ns gives Ms 1 and Us 1234.
    Report.Ms = Ns / 1000000;
    Report.Us = Ns / 1000;
    Report.Message = Message;
    Report.Received = Received;
    const bool Continue = FStep->ContinueOnFail;
    FStep = nullptr;
    FSendId = 0;
    FStepDeadline = QDeadlineTimer(QDeadlineTimer::Forever);
    FEvents.push_back(std::move(Event));
    if (!Passed)
        FStepsFailed = true;
    // Stop reports the remaining steps itself, so nothing advances here.
    if (FStopping)
        return;
    // A failure without ContinueOnFail drops every frame and ends the steps at once.
    if (!Passed && !Continue) {
        FFrames.clear();
        StepsDone();
        return;
    }
    // After the connection ended, OnEnded finishes the run, so no further step is started.
    if (!FEnded)
        Advance();
}

void TExchangeRunner::Advance()
{
    // The next step starts at once, in the handler that finished this one: an answer waiting in
    // the buffer is matched without a round through an event loop. A step that finishes while
    // it starts (a check, a matched expectation) only asks the loop below for the next one, so
    // that a long file never deepens the stack.
    if (FAdvancing) {
        // For example, Next may call StartStep, which runs a check that passes and calls back into
        // Advance. That call only sets the flag, and the loop below calls Next again.
        FAdvanceAgain = true;
        return;
    }
    FAdvancing = true;
    do {
        FAdvanceAgain = false;
        Next();
    } while (FAdvanceAgain && !FRunOver);
    FAdvancing = false;
}

void TExchangeRunner::StepsDone()
{
    if (FStepsOver)
        return;
    FStepsOver = true;
    // From here on the received bytes belong to the answerer alone.
    FBuffer.clear();
    if (FRunOver)
        return;
    // With answers and a for period, failed steps end the run at once instead of waiting out the
    // period.
    if (FStepsFailed && !FFile.Answers.empty() && FFile.ForMs) {
        Finish(rvFailed);
        return;
    }
    if (FFile.Answers.empty() || FEnded) {
        Finish(FStepsFailed ? rvFailed : rvPassed);
        return;
    }
    if (FFile.ForMs)
        FForDeadline = QDeadlineTimer(*FFile.ForMs, Qt::PreciseTimer);
    else if (!FFile.Steps.empty())
        Finish(FStepsFailed ? rvFailed : rvPassed);
    // Otherwise the answers run until the connection ends or Stop.
}

void TExchangeRunner::Finish(TVerdict Verdict)
{
    // Only the first verdict counts. Later calls, such as an end after a stop, do nothing.
    if (FRunOver)
        return;
    FRunOver = true;
    FStepDeadline = QDeadlineTimer(QDeadlineTimer::Forever);
    FForDeadline = QDeadlineTimer(QDeadlineTimer::Forever);
    TEvent Event;
    Event.Kind = TEvent::ekRunOver;
    Event.Verdict = Verdict;
    FEvents.push_back(std::move(Event));
}

bool TExchangeRunner::EvaluateCheck(const TExchangeStep &Step, QString &Message) const
{
    QString Missing;
    // Missing is filled with the name of a variable that had no value, and that makes the check
    // fail.
    const QString Left = SubstituteVars(Step.Left, FVars, &Missing);
    const QString Right = SubstituteVars(Step.Right, FVars, &Missing);
    if (!Missing.isEmpty()) {
        Message = QStringLiteral("variable '%1' has no value yet").arg(Missing);
        return false;
    }
    bool LeftNumber = false, RightNumber = false;
    const double LeftValue = Left.toDouble(&LeftNumber);
    const double RightValue = Right.toDouble(&RightNumber);
    // Two numbers compare as numbers ("10" > "9"), anything else as text.
    const int Order = LeftNumber && RightNumber ? (LeftValue < RightValue   ? -1
                                                   : LeftValue > RightValue ? 1
                                                                            : 0)
                                                : Left.compare(Right);
    const QString &Op = Step.Op;
    // Any Op that is none of the first five is treated as ">=".
    const bool Holds = Op == QLatin1String("==")   ? Order == 0
                       : Op == QLatin1String("!=") ? Order != 0
                       : Op == QLatin1String("<")  ? Order < 0
                       : Op == QLatin1String("<=") ? Order <= 0
                       : Op == QLatin1String(">")  ? Order > 0
                                                   : Order >= 0;
    if (!Holds)
        Message = QStringLiteral("check failed: '%1' %2 '%3'").arg(Left, Op, Right);
    return Holds;
}
