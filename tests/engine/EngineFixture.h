#pragma once

#include "engine/HxuConnection.h"
#include "logging/HxuLogger.h"

#include <QList>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

// A subscriber that keeps everything it is handed. With AutoTake it takes as soon as it is told;
// without, the test takes when it likes (a slow or stuck consumer).
class Collector : public QObject
{
public:
    Collector(TConnection &Connection, TSubscriptionOptions Options, bool AutoTake = true)
        : FAutoTake(AutoTake)
    {
        Subscription = Connection.Subscribe(
            this,
            [this] {
                ++ReadyCalls;
                if (FAutoTake)
                    TakeNow();
            },
            Options);
    }

    void SetAutoTake(bool AutoTake)
    {
        FAutoTake = AutoTake;
        if (AutoTake)
            TakeNow();
    }

    void TakeNow()
    {
        TConnectionBatch Batch = Subscription->Take();
        for (const auto &Data : Batch.Data) {
            // copied, not shared: the mailbox's block is let go where the engine lets it go
            (Data.Sent ? Sent : Received).append(Data.Bytes.constData(), Data.Bytes.size());
            if (Data.Time < LastTime)
                TimeWentBack = true;
            LastTime = Data.Time;
        }
        for (const auto Line : Batch.Log) {
            Log.append(Line.Text.toString());
            LogTypes.append(Line.Type);
        }
        Dropped += Batch.Dropped;
        Stopped = Stopped || Batch.Stopped;
        if (Batch.Lines) {
            Lines = *Batch.Lines;
            ++LineBatches;
        }
        if (Batch.Ended) {
            Ended = true;
            EndError = Batch.EndError;
        }
        if (!Batch.Data.empty() && AfterStop)
            DataAfterStop = true;
        AfterStop = AfterStop || Batch.Stopped;
    }

    std::shared_ptr<TSubscription> Subscription;
    QByteArray Received, Sent;
    QStringList Log;
    QList<TLogType> LogTypes;
    qint64 Dropped = 0;
    bool Stopped = false, DataAfterStop = false, AfterStop = false;
    TConnectionLines Lines;
    int LineBatches = 0;
    bool Ended = false;
    QString EndError;
    int ReadyCalls = 0;
    qint64 LastTime = 0;
    bool TimeWentBack = false;

private:
    bool FAutoTake;
};

// The outcome of the sends of one connection, as its signals tell it.
class SendWatch : public QObject
{
public:
    explicit SendWatch(TConnection &Connection)
    {
        connect(&Connection, &TConnection::SendFinished, this,
                [this](quint64 Id, TSendResult Result, const QString &Error) {
                    LastId = Id;
                    LastResult = Result;
                    LastError = Error;
                    ++Finished;
                });
        connect(&Connection, &TConnection::SendProgress, this, [this](quint64, qint64 Written, qint64) {
            LastWritten = Written;
            ++Progress;
        });
        connect(&Connection, &TConnection::SendHeld, this, [this](bool Held) {
            this->Held = Held;
            HeldSeen = HeldSeen || Held;
        });
        connect(&Connection, &TConnection::Ended, this, [this](const QString &) { Ended = true; });
    }

    int Finished = 0, Progress = 0;
    quint64 LastId = 0;
    TSendResult LastResult = TSendResult::srFailed;
    QString LastError;
    qint64 LastWritten = 0;
    bool Held = false, HeldSeen = false, Ended = false;
};

// A logger whose lines go nowhere: the connection takes its settings for its own.
class SettingsLogger : public TLogger
{
protected:
    void WriteLine(const QString &, TLogType) override {}
};

// Under ThreadSanitizer every access is checked, at a tenth of the speed: the volumes shrink.
#if defined(__SANITIZE_THREAD__)
constexpr qint64 VolumeDivisor = 8;
#else
constexpr qint64 VolumeDivisor = 1;
#endif

// Bytes that tell where in the stream they stand, so that a loss or a swap shows.
QByteArray Pattern(qint64 Size, quint32 Seed = 1);
// Lines of text of that size ending in CR LF.
QByteArray TextLines(qint64 Size);
// CPU seconds (user and system) the process has used.
double ProcessCpuSeconds();
