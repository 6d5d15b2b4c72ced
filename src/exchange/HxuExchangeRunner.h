#pragma once

#include "exchange/HxuExchangeFile.h"
#include "exchange/HxuExchangeMatcher.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

class TConnection;
class TExchangeAnswerer;
class TSubscription;
struct TConnectionBatch;

// Runs an exchange file's steps and answers on a connection, on the thread it lives on. It prints
// nothing: what happens is told through signals and kept in Reports(), so that the command line
// and a window can both show it.
//
// Received bytes go to two places: the steps' buffer, from which an expectation takes what it
// matched (and what came before it), and the answers (TExchangeAnswerer), which watch them
// independently of the steps and react on the connection's own thread.
class TExchangeRunner : public QObject
{
    Q_OBJECT
public:
    enum TVerdict
    {
        // Every step passed (or there were only answers).
        rvPassed = 0,
        // An expectation or a check failed.
        rvFailed = 1,
        // The connection failed or ended with an error.
        rvConnectionFailed = 3
    };

    struct TStepReport
    {
        // "3", or "5.2#1" for the second step of a repeat in its first round.
        QString Id;
        QString Name;
        TExchangePos Pos;
        bool Passed = false;
        // Not run: the run was stopped before it came to this step (Passed is false).
        bool Skipped = false;
        qint64 Ms = 0;
        qint64 Us = 0;
        // Why it failed.
        QString Message;
        // For a failed expectation: what had come and was not taken by an earlier step.
        QByteArray Received;
    };

    // Bytes the steps' buffer keeps while nothing takes them; older bytes are dropped (and the
    // report of the expectation that waited says how many).
    static constexpr qsizetype StepBufferBound = qsizetype(1) << 20;
    static constexpr int DeliverEveryMs = 5;

    // Connection is not owned and must outlive the run.
    TExchangeRunner(const TExchangeFile &File, TConnection *Connection, QObject *Parent = nullptr);
    ~TExchangeRunner() override;

    // The caller promises that nothing but this runner sends on the connection (a headless run).
    // A send step then passes when its bytes are seen written, without a report to this thread
    // for every send. Call it before Start.
    void SetSoleSender(bool Sole) { FSoleSender = Sole; }
    void Start();
    // Ends the run now: a running step fails as stopped, the steps that did not run yet are
    // reported as skipped (StepFinished), answers stop. The verdict is rvFailed when steps were
    // left; a run whose steps were over (answers alone, or answers `for:` a time) keeps its own.
    void Stop();

    // As told so far on this object's thread (through StepFinished and Finished).
    const std::vector<TStepReport> &Reports() const { return FReports; }
    TVerdict Verdict() const { return FVerdict; }
    bool IsFinished() const { return FFinished; }
    // The variables with the captures made; read it once the run has finished.
    const TExchangeVars &Vars() const { return FVars; }
    qint64 AnswersSent() const;

signals:
    void StepStarted(const QString &Id, const QString &Description);
    void StepFinished(const TExchangeRunner::TStepReport &Report);
    // An answer was sent (after its delay).
    void AnswerSent(int Index, const QByteArray &Bytes);
    void Finished(int Verdict);

private:
    // The runner as the connection's thread reaches it: null once the runner is gone. Its lock
    // guards the run's state (everything below "the run"), which both threads advance.
    struct TShared
    {
        std::mutex Lock;
        TExchangeRunner *Runner = nullptr;
    };

    struct TFrame
    {
        const std::vector<TExchangeStep> *Steps = nullptr;
        size_t Index = 0;
        int Round = 0;
        int Rounds = 1;
        QString Prefix;
        QString Suffix;
        // The repeat step whose rounds this frame runs (none for the file's own steps).
        const TExchangeStep *Repeat = nullptr;
    };

    // What the run tells its owner, in order; told on the runner's thread.
    struct TEvent
    {
        enum TKind
        {
            ekStarted,
            ekFinished,
            ekRunOver
        };
        TKind Kind = ekStarted;
        QString Id;
        QString Description;
        TStepReport Report;
        TVerdict Verdict = rvPassed;
    };

    // ---- on the runner's thread, without the lock
    // Tells what the run has done (signals), then sets the timers to the run's state.
    void Deliver();
    void OnStepTimer();
    void OnForTimer();

    // ---- with the lock held, on either thread
    void OnReady();
    void OnSendFinished(quint64 Id, int Result, const QString &Error);
    void OnEnded(const QString &Error);
    void TakeSent(const QByteArray &Bytes);
    void Take(const QByteArray &Bytes);
    void Advance();
    void Next();
    void StartStep(const TExchangeStep &Step, const QString &Id);
    void TryExpect();
    void Pass();
    void Fail(const QString &Message, const QByteArray &Received = QByteArray());
    void FinishStep(bool Passed, const QString &Message, const QByteArray &Received);
    void StepsDone();
    void ReportNotRun();
    void Finish(TVerdict Verdict);
    void PostLineCommand(const TExchangeStep &Step);
    bool EvaluateCheck(const TExchangeStep &Step, QString &Message) const;
    // From the connection's thread: asks the runner's thread to deliver, once until it has. A fast
    // run is told in batches, at most one every DeliverEveryMs: waking the runner's thread for
    // every step would take the processor from the connection's thread and the peer.
    void PostDeliver();
    const QString &NameOf(const TExchangeStep &Step);

    const TExchangeFile FFile;
    TConnection *FConnection;
    std::shared_ptr<TShared> FShared;
    std::shared_ptr<TExchangeAnswerer> FAnswerer;
    const std::thread::id FOwnerThread;

    // ---- the runner's thread only
    std::vector<TStepReport> FReports;
    TVerdict FVerdict = rvPassed;
    bool FFinished = false;
    bool FDelivering = false;
    bool FDeliverAgain = false;
    QTimer FStepTimer;
    quint64 FTimedStep = 0;
    QTimer FForTimer;
    bool FForArmed = false;
    QTimer FDeliverTimer;
    bool FSubscriptionCancelled = false;

    // ---- the run (FShared->Lock)
    std::shared_ptr<TSubscription> FSubscription;
    TExchangeVars FVars;
    std::vector<TEvent> FEvents;
    bool FDeliverPosted = false;
    // Since the last delivery began.
    QElapsedTimer FSinceDeliver;

    std::vector<TFrame> FFrames;
    const TExchangeStep *FStep = nullptr;
    // Counts the steps started, so that a late timer or command knows whether its step still runs.
    quint64 FStepSerial = 0;
    QString FStepId;
    QElapsedTimer FStepClock;
    // The end of an expectation's time or a wait; forever for the other steps.
    QDeadlineTimer FStepDeadline{QDeadlineTimer::Forever};
    quint64 FSendId = 0;
    TExchangeMatcher FMatcher;
    // Matchers and send bytes of steps without variables, made once for all rounds.
    std::unordered_map<const TExchangeStep *, TExchangeMatcher> FMatchers;
    std::unordered_map<const TExchangeStep *, QByteArray> FSendBytes;
    std::unordered_map<const TExchangeStep *, QString> FNames;
    QByteArray FBuffer;
    // How much of FBuffer the expectation has looked at: a text or hex pattern resumes there.
    qsizetype FScanned = 0;
    qint64 FDropped = 0;
    bool FStepsFailed = false;

    // A send step passes on the connection's thread when its bytes are seen written (the sent
    // blocks of the steps' subscription, in order): the next step starts without waiting for
    // SendFinished on the runner's thread. The steps' sends that were not seen written yet, one
    // after the other; a written block that is not their next bytes is someone else's send
    // (an answer, a hand send), and from then on SendFinished alone passes a send.
    bool FTrackSent = true;
    bool FSoleSender = false;
    QByteArray FUnseen;
    qsizetype FUnseenAt = 0;
    // Bytes of the steps' sends, in all: handed to the connection, and seen written.
    qint64 FQueuedTotal = 0;
    qint64 FSeenTotal = 0;
    // Where the running send step's bytes end in that count.
    qint64 FSendEnd = 0;

    QDeadlineTimer FForDeadline{QDeadlineTimer::Forever};
    bool FRunOver = false;
    bool FStarted = false;
    bool FStepsOver = false;
    bool FEnded = false;
    bool FStopping = false;
    bool FAdvancing = false;
    bool FAdvanceAgain = false;
};
