#pragma once

#include "exchange/HxuExchangeFile.h"
#include "exchange/HxuExchangeMatcher.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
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

    // Connection is not owned and must outlive the run.
    TExchangeRunner(const TExchangeFile &File, TConnection *Connection, QObject *Parent = nullptr);
    ~TExchangeRunner() override;

    void Start();
    // Ends the run now: a running step fails as stopped, the steps that did not run yet are
    // reported as skipped (StepFinished), answers stop. The verdict is rvFailed when steps were
    // left; a run whose steps were over (answers alone, or answers `for:` a time) keeps its own.
    void Stop();

    const std::vector<TStepReport> &Reports() const { return FReports; }
    TVerdict Verdict() const { return FVerdict; }
    bool IsFinished() const { return FFinished; }
    const TExchangeVars &Vars() const { return FVars; }
    qint64 AnswersSent() const;

signals:
    void StepStarted(const QString &Id, const QString &Description);
    void StepFinished(const TExchangeRunner::TStepReport &Report);
    // An answer was sent (after its delay).
    void AnswerSent(int Index, const QByteArray &Bytes);
    void Finished(int Verdict);

private:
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

    void OnReady();
    void OnSendFinished(quint64 Id, int Result, const QString &Error);
    void OnEnded(const QString &Error);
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

    const TExchangeFile FFile;
    TConnection *FConnection;
    std::shared_ptr<TSubscription> FSubscription;
    TExchangeVars FVars;

    std::vector<TFrame> FFrames;
    const TExchangeStep *FStep = nullptr;
    QString FStepId;
    QElapsedTimer FStepClock;
    QTimer FStepTimer;
    quint64 FSendId = 0;
    TExchangeMatcher FMatcher;
    QByteArray FBuffer;
    qint64 FDropped = 0;
    bool FStepsFailed = false;

    std::shared_ptr<TExchangeAnswerer> FAnswerer;
    QTimer FForTimer;

    std::vector<TStepReport> FReports;
    TVerdict FVerdict = rvPassed;
    bool FStarted = false;
    bool FStepsOver = false;
    bool FFinished = false;
    bool FEnded = false;
    bool FStopping = false;
    bool FAdvancing = false;
    bool FAdvanceAgain = false;
};
