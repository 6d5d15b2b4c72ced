/*
 * Turns bridge traffic into log lines. The bridge log remembers which direction's block is open
 * and writes a header only when the direction changes. A TLogger subclass renders headers and
 * events with a time prefix, and bytes indented without one, always at the time passed in rather
 * than the current time.
 */
#include "bridge/HxuBridgeLog.h"

#include <QDateTime>

QString BridgeDirectionText(TBridgeDirection Direction)
{
    return Direction == TBridgeDirection::AtoB ? QStringLiteral("A→B") : QStringLiteral("B→A");
}

qint64 BridgeLocalNow()
{
    const QDateTime Now = QDateTime::currentDateTime();
    // Shifts the UTC epoch by the current offset so that the logger's time prefix shows local wall
    // time; at UTC+2 it adds 7200000.
    return Now.toMSecsSinceEpoch() + qint64(Now.offsetFromUtc()) * 1000;
}

// Renders through the traffic logger: headers and events with the time prefix at a given time,
// the bytes of a block without prefix, indented.
class TBridgeLog::TLineLogger : public TLogger
{
public:
    explicit TLineLogger(TLineSink Sink) : FSink(std::move(Sink))
    {
        SetClock([this] { return FNow; });
        // Scripts read this log: one time form whatever the regional settings.
        SetTimeSeparator(QLatin1Char(':'));
    }

    void Stamped(qint64 Time, const QString &Text)
    {
        FNow = Time;
        FIndent = false;
        // The date options are switched on every call, since headers carry a millisecond time and
        // byte lines carry none.
        SetLogDateOptions({ldTime, ldTimeMillisec});
        Log(Text, ltInfo);
    }
    void Bytes(qint64 Time, const QByteArray &Bytes)
    {
        FNow = Time;
        FIndent = true;
        SetLogDateOptions({});
        LogBytes(Bytes, ltReceive);
    }

protected:
    void WriteLine(const QString &Line, TLogType) override
    {
        if (!FIndent) {
            FSink(Line);
            return;
        }
        // One buffer is reused for every indented line; the sink gets a reference that lives only
        // during the call.
        FIndented.resize(0);
        FIndented.reserve(Line.size() + 2);
        FIndented.append(QLatin1StringView("  "));
        FIndented.append(Line);
        FSink(FIndented);
    }

private:
    TLineSink FSink;
    qint64 FNow = 0;
    bool FIndent = false;
    QString FIndented;
};

TBridgeLog::TBridgeLog(const QString &NameA, const QString &NameB, TLineSink Sink)
    : FLogger(std::make_unique<TLineLogger>(std::move(Sink))), FNameA(NameA), FNameB(NameB)
{}

TBridgeLog::~TBridgeLog() = default;

TLogDataFormat TBridgeLog::DataFormat() const
{
    return FLogger->LogDataFormat();
}

void TBridgeLog::SetDataFormat(TLogDataFormat Format)
{
    FLogger->SetLogDataFormat(Format);
}

void TBridgeLog::Data(TBridgeDirection Direction, qint64 Time, const QByteArray &Bytes)
{
    if (Bytes.isEmpty())
        return;
    // A header is written only when the direction differs from the open block's; the -1 left by an
    // event or the start forces one.
    if (FOpen != int(Direction)) {
        const bool AtoB = Direction == TBridgeDirection::AtoB;
        FLogger->Stamped(Time, BridgeDirectionText(Direction) + QLatin1Char(' ') + (AtoB ? FNameA : FNameB) +
                                   QStringLiteral(" → ") + (AtoB ? FNameB : FNameA));
        FOpen = int(Direction);
    }
    FLogger->Bytes(Time, Bytes);
}

void TBridgeLog::Event(qint64 Time, const QString &Text)
{
    FLogger->Stamped(Time, QStringLiteral("* ") + Text);
    FOpen = -1;
}
