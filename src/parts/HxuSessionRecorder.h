#pragma once

#include "exchange/HxuExchangeRecorder.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class TConnection;
class TSubscription;

// Keeps what one connection's session sent and received, in order, so that it can be written as
// an exchange file that replays it (RecordExchange). A new connection starts a new session; the
// last one stays available after its connection has closed.
//
// The recording is bounded: once it holds Bound bytes it stops, and what came after is not in it
// (Stopped tells, and the file then replays the session up to there). Its mailbox stops at the same
// bound rather than holding the connection back or dropping bytes from the middle of the session.
class TSessionRecorder : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 DefaultBound = qint64(16) << 20;

    explicit TSessionRecorder(QObject *Parent = nullptr);
    ~TSessionRecorder() override;

    // Starts a new session on Connection (Address is its KIND:ADDRESS), or, with null, ends the
    // session's recording and keeps what it holds. Connection must outlive the next call.
    void SetConnection(TConnection *Connection, const QString &Address);
    void SetBound(qint64 Bound) { FBound = Bound; }

    const std::vector<TRecordedBlock> &Blocks() const { return FBlocks; }
    qint64 Bytes() const { return FBytes; }
    QString Address() const { return FAddress; }
    bool Stopped() const { return FStopped; }
    // The exchange file's text that replays the session.
    QString ExchangeText() const;

signals:
    // Something was added, or the recording stopped at its bound.
    void Changed();

private:
    void Take();

    std::shared_ptr<TSubscription> FSubscription;
    std::vector<TRecordedBlock> FBlocks;
    qint64 FBytes = 0;
    qint64 FBound = DefaultBound;
    QString FAddress;
    bool FStopped = false;
};
