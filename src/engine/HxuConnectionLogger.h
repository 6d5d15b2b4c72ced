#pragma once

#include "logging/HxuLogger.h"

#include <QByteArray>

#include <atomic>
#include <functional>

// The logger a connection gives its channel: every finished line goes to the subscribers. The
// pieces a send is written in are logged as one block of that send: they are gathered and logged
// when the send ends, or once 64 KB have gathered, or before any other line than a received
// block, so that every block keeps its place in time among the others.
class TConnectionLogger : public TLogger
{
public:
    // Line is the logger's own buffer, valid for the call only: the logger renders the next line
    // into it.
    using TLineSink = std::function<void(QStringView Line, TLogType Type)>;

    // Takes the settings of Model (its types, format, date options and clock) when there is one.
    // Data is rendered only while Listened is set: nobody would read its lines.
    TConnectionLogger(const TLogger *Model, TLineSink Sink, const std::atomic<bool> *Listened);

    void LogData(const void *Data, qsizetype DataLength, TLogType LogType) override;
    // Between these, what the channel logs as sent is gathered into blocks.
    void BeginSend();
    void EndSend();

protected:
    void WriteLine(const QString &Line, TLogType LogType) override;

private:
    void FlushSend();

    TLineSink FSink;
    const std::atomic<bool> *FListened;
    bool FInSend = false;
    bool FFlushing = false;
    QByteArray FSent;
};
