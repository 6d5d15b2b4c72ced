/*
 * Answers incoming bytes automatically. Received blocks from an engine-thread subscription are
 * added to a rolling buffer, and each time the earliest match among the usable answers is cut out
 * of it and that answer's send is built and written. Start begins this and Stop ends it. FLock
 * guards the subscription, buffer, states and variables that the I/O thread and the owner's thread
 * share. Delayed sends and reports are posted to the owner's thread and check FStopped before they
 * act.
 */
#include "exchange/HxuExchangeAnswerer.h"

#include "engine/HxuConnection.h"

#include <QMetaObject>
#include <QObject>
#include <QTimer>

TExchangeAnswerer::TExchangeAnswerer(const std::vector<TExchangeAnswer> &Answers, const TExchangeVars &Vars,
                                     TConnection *Connection, QObject *Owner, TSentReport Sent)
    : FAnswers(Answers), FConnection(Connection), FOwner(Owner), FSentReport(std::move(Sent)), FVars(Vars)
{
    // An answer whose pattern fails to build, or names a variable that has no value yet, is kept
    // but marked unusable. Keeping it means indexes into FStates still line up with FAnswers.
    for (const TExchangeAnswer &Answer : FAnswers) {
        TState State;
        State.Left = Answer.Times;
        QString Error;
        State.Usable = ExchangeMatcherFor(Answer.When, FVars, State.Matcher, Error);
        FStates.push_back(State);
    }
}

void TExchangeAnswerer::Start()
{
    TSubscriptionOptions Options;
    Options.Received = true;
    Options.OnEngineThread = true;
    // The callback holds only a weak pointer, so a Ready that fires after the answerer is gone
    // does nothing.
    std::weak_ptr<TExchangeAnswerer> Self = weak_from_this();
    auto Subscription = FConnection->Subscribe(
        FOwner,
        [Self] {
            if (auto Answerer = Self.lock())
                Answerer->OnReady();
        },
        Options);
    {
        const std::lock_guard Lock(FLock);
        FSubscription = Subscription;
    }
    // What came before the subscription was set waits for this Take.
    OnReady();
}

void TExchangeAnswerer::Stop()
{
    // This is set first, so an OnReady already waiting on the lock, or a delayed answer, sees it
    // and stops.
    FStopped = true;
    std::shared_ptr<TSubscription> Subscription;
    {
        const std::lock_guard Lock(FLock);
        Subscription = std::move(FSubscription);
    }
    // Outside the lock: Cancel waits for a Ready running on the I/O thread, which takes the lock.
    if (Subscription)
        Subscription->Cancel();
}

void TExchangeAnswerer::SetVar(const QString &Name, const QString &Value)
{
    const std::lock_guard Lock(FLock);
    FVars[Name] = Value;
}

void TExchangeAnswerer::OnReady()
{
    const std::lock_guard Lock(FLock);
    if (!FSubscription || FStopped)
        return;
    const TConnectionBatch Batch = FSubscription->Take();
    for (const TConnectionBatch::TData &Data : Batch.Data) {
        // Blocks marked as sent are skipped, so the answerer never matches its own writes.
        if (Data.Sent)
            continue;
        FBuffer.append(Data.Bytes);
        RunAnswers();
        // Trimming runs after matching, so the newest block is matched together with what came
        // before it. Afterwards only the last BufferBound bytes stay: a 70 KiB buffer keeps its
        // final 64 KiB.
        if (FBuffer.size() > BufferBound)
            FBuffer.remove(0, FBuffer.size() - BufferBound);
    }
}

void TExchangeAnswerer::RunAnswers()
{
    // The earliest match among the answers still active fires first; its bytes are used up, so
    // one request gets one answer.
    for (;;) {
        qsizetype BestBegin = -1;
        size_t Best = 0;
        TExchangeMatcher::TMatch BestMatch;
        for (size_t Index = 0; Index < FStates.size(); ++Index) {
            const TState &State = FStates[Index];
            // When Times is 0 the answer has no limit; otherwise an answer with no uses left is
            // passed over.
            if (!State.Usable || (FAnswers[Index].Times > 0 && State.Left <= 0))
                continue;
            TExchangeMatcher::TMatch Match = State.Matcher.Find(FBuffer);
            // A pattern that may match nothing (`x*`) is taken only where it matches bytes: an
            // empty match would answer without end, since it uses nothing up.
            if (Match.Found() && Match.End > Match.Begin && (BestBegin < 0 || Match.Begin < BestBegin)) {
                BestBegin = Match.Begin;
                Best = Index;
                BestMatch = std::move(Match);
            }
        }
        if (BestBegin < 0)
            return;
        // Everything up to the end of the match is removed, including unmatched bytes before it.
        // With "xxPING" and a match at 2..6, all six bytes go.
        FBuffer.remove(0, BestMatch.End);
        --FStates[Best].Left;
        const TExchangeAnswer &Answer = FAnswers[Best];
        QString Error;
        QByteArray Bytes;
        // Captures override variables of the same name for this answer only; FVars stays as it
        // was.
        if (BestMatch.Captures.empty()) {
            Bytes = ExchangeSendBytes(Answer.Send, FVars, Error);
        } else {
            TExchangeVars Vars = FVars;
            for (const auto &[Name, Value] : BestMatch.Captures)
                Vars[Name] = Value;
            Bytes = ExchangeSendBytes(Answer.Send, Vars, Error);
        }
        const int Index = int(Best);
        if (Answer.DelayMs <= 0) {
            SendAnswer(Index, Bytes);
            continue;
        }
        // The delay runs on the owner's thread, which has the timers.
        std::weak_ptr<TExchangeAnswerer> Self = weak_from_this();
        const int DelayMs = Answer.DelayMs;
        QObject *Owner = FOwner;
        // The bytes are fixed here, using the variables as they stand at the match, not as they
        // are when the timer fires.
        QMetaObject::invokeMethod(
            Owner,
            [Self, Owner, DelayMs, Index, Bytes] {
                QTimer::singleShot(DelayMs, Qt::PreciseTimer, Owner, [Self, Index, Bytes] {
                    if (auto Answerer = Self.lock(); Answerer && !Answerer->FStopped)
                        Answerer->SendAnswer(Index, Bytes);
                });
            },
            Qt::QueuedConnection);
    }
}

void TExchangeAnswerer::SendAnswer(int Index, const QByteArray &Bytes)
{
    // Immediate answers reach this from RunAnswers with FLock held; delayed ones come from the
    // owner's timer without the lock.
    FConnection->Send(Bytes, TSendReport::None);
    ++FSent;
    if (!FSentReport)
        return;
    std::weak_ptr<TExchangeAnswerer> Self = weak_from_this();
    // The report is queued to the owner's thread. It is dropped if the answerer has been stopped
    // or freed by then.
    QMetaObject::invokeMethod(
        FOwner,
        [Self, Index, Bytes] {
            if (auto Answerer = Self.lock(); Answerer && !Answerer->FStopped)
                Answerer->FSentReport(Index, Bytes);
        },
        Qt::QueuedConnection);
}
