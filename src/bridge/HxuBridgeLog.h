#pragma once

#include "logging/HxuLogger.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

// The two ways bytes go through a bridge.
enum class TBridgeDirection
{
    AtoB,
    BtoA
};

// "A→B" or "B→A".
QString BridgeDirectionText(TBridgeDirection Direction);

// The local wall clock in milliseconds from 1970-01-01 00:00 local time, the clock of the
// connection's read times and of the logger.
qint64 BridgeLocalNow();

// The bridge's one log: blocks of bytes with their direction and events, as lines.
//
//   14:03:27.512: A→B /tmp/ttyMon → 127.0.0.1:5000
//     ATZ^M
//   14:03:27.530: B→A 127.0.0.1:5000 → /tmp/ttyMon
//     OK^M^J
//   14:03:27.600: * B: line 115200,8,N,1 set by the application on A
//
// A block begins with a header line (time, direction and the sides' names); its bytes follow on
// lines indented by two spaces, rendered by the traffic logger in the chosen format. Bytes that
// go on in the same direction stay in the block; a change of direction or an event ends it.
class TBridgeLog
{
public:
    // Receives every finished line, without line end. The reference lives during the call only.
    using TLineSink = std::function<void(const QString &Line)>;

    TBridgeLog(const QString &NameA, const QString &NameB, TLineSink Sink);
    ~TBridgeLog();
    TBridgeLog(const TBridgeLog &) = delete;
    TBridgeLog &operator=(const TBridgeLog &) = delete;

    TLogDataFormat DataFormat() const;
    // lfNone logs the block headers only.
    void SetDataFormat(TLogDataFormat Format);

    // Time: the read time on the logger's clock (BridgeLocalNow's).
    void Data(TBridgeDirection Direction, qint64 Time, const QByteArray &Bytes);
    void Event(qint64 Time, const QString &Text);
    void Event(const QString &Text) { Event(BridgeLocalNow(), Text); }

private:
    class TLineLogger;
    std::unique_ptr<TLineLogger> FLogger;
    QString FNameA;
    QString FNameB;
    // The direction of the open block; none after an event or at the start.
    int FOpen = -1;
};
