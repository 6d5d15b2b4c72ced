#pragma once

#include "channels/HxuChannel.h"
#include "logging/HxuLogger.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <memory>

// What a channel logged, kept apart from the logger so that it outlives the channel (which
// destroys its logger) and the destructor's lines can be checked.
struct TLogRecord
{
    // Text events as "<marker> <text>", e.g. "A Connecting to ...".
    QStringList Lines;
    // Data blocks, one entry per LogData call.
    QList<QByteArray> Sent;
    QList<QByteArray> Received;

    bool HasLineStartingWith(const QString &Start) const
    {
        for (const QString &Line : Lines) {
            if (Line.startsWith(Start))
                return true;
        }
        return false;
    }
};

class TRecordingLogger : public TLogger
{
public:
    explicit TRecordingLogger(std::shared_ptr<TLogRecord> Record) : FRecord(std::move(Record)) {}

    void LogData(const void *Data, qsizetype DataLength, TLogType LogType) override
    {
        const QByteArray Block(static_cast<const char *>(Data), DataLength);
        if (LogType == ltSend)
            FRecord->Sent << Block;
        else if (LogType == ltReceive)
            FRecord->Received << Block;
    }

protected:
    void WriteLine(const QString &Line, TLogType LogType) override
    {
        FRecord->Lines << QString(LogTypeMarks[LogType]) + QLatin1Char(' ') + Line;
    }

private:
    std::shared_ptr<TLogRecord> FRecord;
};

// Runs Call, which must raise ESocketsError (or a descendant); returns its message.
template <typename TCall> QString SocketErrorOf(TCall Call)
{
    try {
        Call();
    } catch (const ESocketsError &E) {
        return E.Message();
    }
    return QStringLiteral("<nothing raised>");
}
