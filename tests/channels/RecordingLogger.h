#pragma once

#include "logging/HxuLogger.h"

#include <QList>
#include <QString>

// Keeps every finished line with its type. No date options: a line is the bare text or data.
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

protected:
    void WriteLine(const QString &Line, TLogType LogType) override { Entries.append({LogType, Line}); }

private:
    bool *FDestroyed;
};
