#pragma once

#include "bridge/HxuBridgeLog.h"
#include "bridge/HxuBridgeRules.h"
#include "channels/HxuConnectAddress.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <array>
#include <memory>

struct TBridgeOptions
{
    TConnectAddress A;
    TConnectAddress B;
    TLogDataFormat DataFormat = lfText;
    // Raw bytes as read from A (going A→B) and from B (going B→A), before the rules.
    QString CaptureA;
    QString CaptureB;
    // DTR/RTS across where both sides are serial ports.
    bool MirrorLines = true;
    // A side that ends waits for it to return instead of ending the bridge.
    bool Reconnect = false;
    QList<TBridgeRule> Rules;
    // Bytes of one direction that may wait on their way to the other side (in its send queue or
    // held by a delay rule). Beyond it the bridge stops taking from the reading side, whose engine
    // then stops reading: the peer's flow control holds the rest.
    qint64 Bound = qint64(1) << 20;
};

// Two connections, A and B, and the bytes forwarded between them both ways, with one log of
// blocks with direction and events. Everything runs on the thread the bridge lives on; each
// connection's own I/O thread reads and writes. The signals let a window show the bridge.
class TBridge : public QObject
{
    Q_OBJECT
public:
    explicit TBridge(TBridgeOptions Options, QObject *Parent = nullptr);
    ~TBridge() override;

    // Opens both sides (a TCP server side listens). Empty when the bridge runs; otherwise the
    // reason, which is also logged, and nothing stays open.
    QString Start();
    // Ends the bridge on request: what waits is captured, the connections close, Finished follows.
    void Stop();
    bool IsRunning() const { return FRunning; }

    qint64 Forwarded(TBridgeDirection Direction) const { return FCount[size_t(Direction)]; }
    qint64 ElapsedMs() const { return FClock.isValid() ? FClock.elapsed() : 0; }
    // "A→B 123 bytes, B→A 456 bytes, 1.234 s".
    QString Summary() const;
    TBridgeLog &Log() { return *FLog; }

signals:
    // Every finished log line.
    void LogLine(const QString &Line);
    // A block forwarded (after the rules), with its read time.
    void BlockForwarded(TBridgeDirection Direction, qint64 Time, const QByteArray &Bytes);
    void EventLogged(qint64 Time, const QString &Text);
    void CountersChanged(qint64 AtoB, qint64 BtoA);
    // The bridge has ended; Error is empty when it ended on request or a peer closed in order.
    void Finished(const QString &Error);

private:
    struct TSide;
    TSide &Side(int Index) { return *FSides[size_t(Index)]; }
    QString OpenSide(int Index);
    void Attach(int Index, std::unique_ptr<class TChannel> Channel);
    void AcceptClient(int Index);
    void OnReady(int Index);
    void OnEvents(int Index);
    void OnApplicationLine(int Index, int BaudRate, int StopBits);
    void Pump(int From);
    bool HasRoom(int From);
    void Forward(int From, qint64 Time, const QByteArray &Bytes);
    void FlushDelayed(int From);
    void MirrorLines(int From, const struct TConnectionLines &Lines);
    void SideEnded(int Index, const QString &Error);
    void Event(const QString &Text);
    void Finish(const QString &Error);

    TBridgeOptions FOptions;
    std::unique_ptr<TBridgeLog> FLog;
    std::array<std::unique_ptr<TSide>, 2> FSides;
    std::array<qint64, 2> FCount = {0, 0};
    QElapsedTimer FClock;
    bool FRunning = false;
};
