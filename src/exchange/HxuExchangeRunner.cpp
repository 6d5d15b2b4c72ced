#include "exchange/HxuExchangeRunner.h"

#include "channels/HxuChannel.h"
#include "channels/HxuComPort.h"
#include "engine/HxuConnection.h"
#include "exchange/HxuExchangeAnswerer.h"
#include "support/HxuSendText.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QPointer>
#include <QRegularExpression>

TExchangeRunner::TExchangeRunner(const TExchangeFile &File, TConnection *Connection, QObject *Parent)
    : QObject(Parent), FFile(File), FConnection(Connection), FVars(File.Vars)
{
    FStepTimer.setSingleShot(true);
    FStepTimer.setTimerType(Qt::PreciseTimer);
    FForTimer.setSingleShot(true);
    connect(&FStepTimer, &QTimer::timeout, this, [this] {
        if (!FStep)
            return;
        if (FStep->Action == TExchangeStep::saExpect) {
            QString Message = QStringLiteral("timed out after %1 ms waiting for %2")
                                  .arg(FStep->TimeoutMs)
                                  .arg(FMatcher.Describe());
            if (FDropped > 0)
                Message += QStringLiteral(" (%1 older bytes dropped)").arg(FDropped);
            Fail(Message, FBuffer);
        } else {
            Pass();
        }
    });
    connect(&FForTimer, &QTimer::timeout, this, [this] { Finish(FStepsFailed ? rvFailed : rvPassed); });
}

TExchangeRunner::~TExchangeRunner()
{
    if (FAnswerer)
        FAnswerer->Stop();
    if (FSubscription)
        FSubscription->Cancel();
}

qint64 TExchangeRunner::AnswersSent() const
{
    return FAnswerer ? FAnswerer->AnswersSent() : 0;
}

void TExchangeRunner::Start()
{
    if (FStarted)
        return;
    FStarted = true;
    connect(FConnection, &TConnection::SendFinished, this,
            [this](quint64 Id, TSendResult Result, const QString &Error) {
                OnSendFinished(Id, int(Result), Error);
            });
    // The end of the connection, when no steps' subscription reports it first.
    connect(FConnection, &TConnection::Ended, this, [this](const QString &Error) {
        if (!FEnded && !FFinished)
            OnEnded(Error);
    });
    if (!FFile.Steps.empty()) {
        TSubscriptionOptions Options;
        Options.Received = true;
        QPointer<TExchangeRunner> Self(this);
        FSubscription = FConnection->Subscribe(
            this,
            [Self] {
                if (Self)
                    Self->OnReady();
            },
            Options);
    }
    if (!FFile.Answers.empty()) {
        const bool Report = isSignalConnected(QMetaMethod::fromSignal(&TExchangeRunner::AnswerSent));
        QPointer<TExchangeRunner> Self(this);
        FAnswerer = std::make_shared<TExchangeAnswerer>(
            FFile.Answers, FVars, FConnection, this,
            Report ? TExchangeAnswerer::TSentReport([Self](int Index, const QByteArray &Bytes) {
                if (Self && !Self->FFinished)
                    emit Self->AnswerSent(Index, Bytes);
            })
                   : TExchangeAnswerer::TSentReport());
        FAnswerer->Start();
    }
    FFrames.push_back({&FFile.Steps, 0, 0, 1, QString(), QString()});
    Advance();
}

void TExchangeRunner::Stop()
{
    if (FFinished)
        return;
    FStopping = true;
    if (FStep)
        Fail(QStringLiteral("stopped"));
    if (!FStepsOver) {
        ReportNotRun();
        FStepsFailed = true;
        FFrames.clear();
        FStepsOver = true;
        FBuffer.clear();
    }
    Finish(FStepsFailed ? rvFailed : FVerdict);
}

void TExchangeRunner::ReportNotRun()
{
    // In the order they would have run: the rest of the innermost round first, then that repeat's
    // remaining rounds (as one entry), then the enclosing steps.
    for (auto Frame = FFrames.rbegin(); Frame != FFrames.rend(); ++Frame) {
        std::vector<TStepReport> NotRun;
        for (size_t Index = Frame->Index; Index < Frame->Steps->size(); ++Index) {
            const TExchangeStep &Step = (*Frame->Steps)[Index];
            TStepReport Report;
            Report.Id = Frame->Prefix + QString::number(Index + 1) + Frame->Suffix;
            Report.Name = Step.Name.isEmpty() ? Step.Describe() : Step.Name;
            Report.Pos = Step.Pos;
            NotRun.push_back(Report);
        }
        if (Frame->Repeat && Frame->Round + 1 < Frame->Rounds) {
            TStepReport Report;
            Report.Id = Frame->Prefix.chopped(1);
            Report.Name =
                QStringLiteral("%1 more rounds of %2")
                    .arg(Frame->Rounds - Frame->Round - 1)
                    .arg(Frame->Repeat->Name.isEmpty() ? Frame->Repeat->Describe() : Frame->Repeat->Name);
            Report.Pos = Frame->Repeat->Pos;
            NotRun.push_back(Report);
        }
        for (TStepReport &Report : NotRun) {
            Report.Skipped = true;
            Report.Message = QStringLiteral("not run: the run was stopped");
            FReports.push_back(Report);
            emit StepFinished(Report);
        }
    }
}

void TExchangeRunner::OnReady()
{
    if (!FSubscription || FFinished)
        return;
    TConnectionBatch Batch = FSubscription->Take();
    for (const TConnectionBatch::TData &Data : Batch.Data) {
        if (!Data.Sent)
            Take(Data.Bytes);
    }
    if (Batch.Ended)
        OnEnded(Batch.EndError);
}

void TExchangeRunner::Take(const QByteArray &Bytes)
{
    if (FStepsOver)
        return;
    FBuffer.append(Bytes);
    if (FStep && FStep->Action == TExchangeStep::saExpect)
        TryExpect();
    if (FBuffer.size() > StepBufferBound) {
        FDropped += FBuffer.size() - StepBufferBound;
        FBuffer.remove(0, FBuffer.size() - StepBufferBound);
    }
}

void TExchangeRunner::OnSendFinished(quint64 Id, int Result, const QString &Error)
{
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
    if (FStep)
        Fail(QStringLiteral("%1 while the step ran").arg(Why), FBuffer);
    if (!FStepsOver && !FFinished) {
        // Steps that never ran fail too: the test did not get through.
        FStepsFailed = true;
        Finish(Error.isEmpty() ? rvFailed : rvConnectionFailed);
        return;
    }
    if (!Error.isEmpty() && !FFinished)
        Finish(rvConnectionFailed);
    else
        Finish(FStepsFailed ? rvFailed : rvPassed);
}

void TExchangeRunner::Next()
{
    while (!FFrames.empty() && !FFinished) {
        TFrame &Frame = FFrames.back();
        if (Frame.Index >= Frame.Steps->size()) {
            if (++Frame.Round < Frame.Rounds) {
                Frame.Index = 0;
                Frame.Suffix = QStringLiteral("#%1").arg(Frame.Round + 1);
                continue;
            }
            FFrames.pop_back();
            continue;
        }
        const TExchangeStep &Step = (*Frame.Steps)[Frame.Index++];
        const QString Id = Frame.Prefix + QString::number(Frame.Index) + Frame.Suffix;
        if (Step.Action == TExchangeStep::saRepeat) {
            if (Step.Count > 0)
                FFrames.push_back({&Step.Steps, 0, 0, Step.Count, Id + QLatin1Char('.'),
                                   Step.Count > 1 ? QStringLiteral("#1") : QString(), &Step});
            continue;
        }
        StartStep(Step, Id);
        return;
    }
    if (FFrames.empty())
        StepsDone();
}

void TExchangeRunner::StartStep(const TExchangeStep &Step, const QString &Id)
{
    FStep = &Step;
    FStepId = Id;
    FStepClock.start();
    emit StepStarted(Id, Step.Name.isEmpty() ? Step.Describe() : Step.Name);
    QString Error;
    switch (Step.Action) {
    case TExchangeStep::saSend: {
        const QByteArray Bytes = ExchangeSendBytes(Step.Send, FVars, Error);
        if (!Error.isEmpty()) {
            Fail(Error);
            return;
        }
        FSendId = FConnection->Send(Bytes);
        if (FSendId == 0)
            Fail(QStringLiteral("the connection takes no more sends"));
        return;
    }
    case TExchangeStep::saExpect:
        if (!ExchangeMatcherFor(Step.Expect, FVars, FMatcher, Error)) {
            Fail(Error);
            return;
        }
        FStepTimer.start(Step.TimeoutMs);
        TryExpect();
        return;
    case TExchangeStep::saWait:
        FStepTimer.start(Step.Ms);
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
        PostLineCommand(Step);
        return;
    case TExchangeStep::saRepeat:
        break;
    }
    Pass();
}

void TExchangeRunner::TryExpect()
{
    TExchangeMatcher::TMatch Match = FMatcher.Find(FBuffer);
    if (!Match.Found())
        return;
    if (FStep->Strict && Match.Begin > 0) {
        Fail(QStringLiteral("%1 bytes came before %2 (strict)").arg(Match.Begin).arg(FMatcher.Describe()),
             FBuffer.left(Match.End));
        FBuffer.remove(0, Match.End);
        return;
    }
    for (const auto &[Name, Value] : Match.Captures) {
        FVars[Name] = Value;
        if (FAnswerer)
            FAnswerer->SetVar(Name, Value);
    }
    FBuffer.remove(0, Match.End);
    FDropped = 0;
    Pass();
}

void TExchangeRunner::PostLineCommand(const TExchangeStep &Step)
{
    QPointer<TExchangeRunner> Self(this);
    const TExchangeStep *Current = &Step;
    FConnection->Post([Self, Current](TChannel &Channel) {
        QString Error;
        auto *Port = dynamic_cast<TComPort *>(&Channel);
        try {
            if (!Port) {
                Error = QStringLiteral("%1 needs a serial line").arg(Current->Describe());
            } else if (Current->Action == TExchangeStep::saSet) {
                if (Current->Dtr)
                    Port->SetDtrStatus(*Current->Dtr);
                if (Current->Rts)
                    Port->SetRtsStatus(*Current->Rts);
            } else if (Current->Action == TExchangeStep::saBreak) {
                Port->SendBreak(Current->Ms);
            } else if (StrToFlowControl(Current->Flow) != Port->FlowControl()) {
                Error =
                    QStringLiteral("flow control is set when the port opens (serial:DEVICE,BAUD,BITS,PARITY,"
                                   "STOP,FLOW); this port has %1")
                        .arg(FlowControlCode(Port->FlowControl()));
            }
        } catch (const EChannelError &Fault) {
            Error = Fault.Message();
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [Self, Current, Error] {
                if (!Self || Self->FStep != Current)
                    return;
                if (Error.isEmpty())
                    Self->Pass();
                else
                    Self->Fail(Error);
            },
            Qt::QueuedConnection);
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
    if (!FStep)
        return;
    FStepTimer.stop();
    TStepReport Report;
    Report.Id = FStepId;
    Report.Name = FStep->Name.isEmpty() ? FStep->Describe() : FStep->Name;
    Report.Pos = FStep->Pos;
    Report.Passed = Passed;
    const qint64 Ns = FStepClock.nsecsElapsed();
    Report.Ms = Ns / 1000000;
    Report.Us = Ns / 1000;
    Report.Message = Message;
    Report.Received = Received;
    const bool Continue = FStep->ContinueOnFail;
    FStep = nullptr;
    FSendId = 0;
    FReports.push_back(Report);
    emit StepFinished(Report);
    if (!Passed)
        FStepsFailed = true;
    if (FStopping)
        return;
    if (!Passed && !Continue) {
        FFrames.clear();
        StepsDone();
        return;
    }
    if (!FEnded)
        Advance();
}

void TExchangeRunner::Advance()
{
    // The next step starts at once, in the handler that finished this one: an answer waiting in
    // the buffer is matched without a round through the event loop. A step that finishes while
    // it starts (a check, a matched expectation) only asks the loop below for the next one, so
    // that a long file never deepens the stack.
    if (FAdvancing) {
        FAdvanceAgain = true;
        return;
    }
    FAdvancing = true;
    do {
        FAdvanceAgain = false;
        Next();
    } while (FAdvanceAgain && !FFinished);
    FAdvancing = false;
}

void TExchangeRunner::StepsDone()
{
    if (FStepsOver)
        return;
    FStepsOver = true;
    FBuffer.clear();
    // What comes from now on is the answers' alone; the end of the connection comes with Ended.
    if (FSubscription) {
        FSubscription->Cancel();
        FSubscription.reset();
    }
    if (FFinished)
        return;
    if (FStepsFailed && !FFile.Answers.empty() && FFile.ForMs) {
        Finish(rvFailed);
        return;
    }
    if (FFile.Answers.empty() || FEnded) {
        Finish(FStepsFailed ? rvFailed : rvPassed);
        return;
    }
    if (FFile.ForMs)
        FForTimer.start(*FFile.ForMs);
    else if (!FFile.Steps.empty())
        Finish(FStepsFailed ? rvFailed : rvPassed);
    // Otherwise the answers run until the connection ends or Stop.
}

void TExchangeRunner::Finish(TVerdict Verdict)
{
    if (FFinished)
        return;
    FFinished = true;
    FVerdict = Verdict;
    FStepTimer.stop();
    FForTimer.stop();
    if (FSubscription)
        FSubscription->Cancel();
    if (FAnswerer)
        FAnswerer->Stop();
    emit Finished(int(Verdict));
}

bool TExchangeRunner::EvaluateCheck(const TExchangeStep &Step, QString &Message) const
{
    QString Missing;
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
