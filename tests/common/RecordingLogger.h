#pragma once

#include "logging/HxuLogger.h"

#include <QByteArray>
#include <QList>
#include <QString>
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

// Keeps every finished line with its type. No date options: a line is the bare text or data.
// Given a record, it also writes into that: each line with its marker, and each data block whole
// (then data is not rendered into lines, so that the record's lines are the channel's events).
class RecordingLogger : public TLogger
{
public:
    struct TEntry
    {
        TLogType Type;
        QString Line;
        bool operator==(const TEntry &) const = default;
    };

    // `destroyed` is set when the logger is freed, so tests can see who freed it.
    explicit RecordingLogger(bool *destroyed = nullptr) : FDestroyed(destroyed) {}
    explicit RecordingLogger(std::shared_ptr<TLogRecord> record) : FRecord(std::move(record)) {}
    ~RecordingLogger() override
    {
        if (FDestroyed)
            *FDestroyed = true;
    }

    QList<TEntry> Entries;

    QStringList linesOf(TLogType type) const
    {
        QStringList lines;
        for (const TEntry &e : Entries) {
            if (e.Type == type)
                lines << e.Line;
        }
        return lines;
    }

    void LogData(const void *Data, qsizetype DataLength, TLogType LogType) override
    {
        if (!FRecord) {
            TLogger::LogData(Data, DataLength, LogType);
            return;
        }
        const QByteArray block(static_cast<const char *>(Data), DataLength);
        if (LogType == ltSend)
            FRecord->Sent << block;
        else if (LogType == ltReceive)
            FRecord->Received << block;
    }

protected:
    void WriteLine(const QString &Line, TLogType LogType) override
    {
        Entries.append({LogType, Line});
        if (FRecord)
            FRecord->Lines << QString(LogTypeMarks[LogType]) + QLatin1Char(' ') + Line;
    }

private:
    std::shared_ptr<TLogRecord> FRecord;
    bool *FDestroyed = nullptr;
};
