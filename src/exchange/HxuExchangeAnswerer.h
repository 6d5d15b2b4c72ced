#pragma once

#include "exchange/HxuExchangeFile.h"
#include "exchange/HxuExchangeMatcher.h"

#include <QByteArray>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QObject;
class TConnection;
class TSubscription;

// The automatic answers of an exchange file. They are matched on the connection's I/O thread as
// soon as a read is put into their mailbox, and the answer is queued there, so that a request is
// answered without waiting for another thread. Everything else (delayed answers, the report of an
// answer sent) runs on the owner's thread.
class TExchangeAnswerer : public std::enable_shared_from_this<TExchangeAnswerer>
{
public:
    // A pattern longer than this is never seen whole.
    static constexpr qsizetype BufferBound = qsizetype(64) << 10;
    using TSentReport = std::function<void(int Index, const QByteArray &Bytes)>;

    // Answers, Connection and Owner must outlive the answerer's Stop. Sent, when set, runs on
    // Owner's thread for every answer sent.
    TExchangeAnswerer(const std::vector<TExchangeAnswer> &Answers, const TExchangeVars &Vars,
                      TConnection *Connection, QObject *Owner, TSentReport Sent);

    // From the owner's thread.
    void Start();
    // Nothing is matched or sent after it returns, delayed answers included.
    void Stop();
    // A variable the steps captured: answers sent from now on use it.
    void SetVar(const QString &Name, const QString &Value);
    qint64 AnswersSent() const { return FSent.load(); }

private:
    struct TState
    {
        TExchangeMatcher Matcher;
        int Left = 0;
        bool Usable = true;
    };

    void OnReady();
    // With FLock held.
    void RunAnswers();
    void SendAnswer(int Index, const QByteArray &Bytes);

    const std::vector<TExchangeAnswer> &FAnswers;
    TConnection *const FConnection;
    QObject *const FOwner;
    TSentReport FSentReport;
    std::atomic<qint64> FSent{0};
    std::atomic<bool> FStopped{false};

    // The I/O thread and the owner's thread both take (the owner once, right after subscribing).
    std::mutex FLock;
    std::shared_ptr<TSubscription> FSubscription;
    std::vector<TState> FStates;
    TExchangeVars FVars;
    QByteArray FBuffer;
};
