/*
 * Sits between a channel's logging and the subscribers. Sent bytes logged between BeginSend and
 * EndSend are gathered into one buffer and handed to the base logger as a single block. Every line
 * the base logger finishes reaches the sink through WriteLine.
 */
#include "engine/HxuConnectionLogger.h"

namespace {

// A send larger than this is logged as several blocks, each when it has gathered.
constexpr qsizetype SendBlockBytes = 64 * 1024;

} // namespace

TConnectionLogger::TConnectionLogger(const TLogger *Model, TLineSink Sink, const std::atomic<bool> *Listened)
    : FSink(std::move(Sink)), FListened(Listened)
{
    if (!Model)
        return;
    SetLogTypes(Model->LogTypes());
    SetEnabled(Model->Enabled());
    SetLogDataFormat(Model->LogDataFormat());
    SetLogDateOptions(Model->LogDateOptions());
    SetTimeSeparator(Model->TimeSeparator());
    SetClock(Model->Clock());
    SetTextDecoding(Model->TextDecoding());
}

void TConnectionLogger::LogData(const void *Data, qsizetype DataLength, TLogType LogType)
{
    // With no listener nothing is rendered, and any gathered send bytes are thrown away too, so a
    // listener that arrives later gets no stale block.
    if (!FListened->load(std::memory_order_relaxed)) {
        FSent.clear();
        return;
    }
    if (FInSend && LogType == ltSend && Data && DataLength > 0) {
        FSent.append(static_cast<const char *>(Data), DataLength);
        // For example, pieces of 40 KB and then 30 KB bring the buffer to 70 KB, which is logged
        // as one block.
        if (FSent.size() >= SendBlockBytes)
            FlushSend();
        return;
    }
    TLogger::LogData(Data, DataLength, LogType);
}

void TConnectionLogger::BeginSend()
{
    FlushSend();
    FInSend = true;
}

void TConnectionLogger::EndSend()
{
    FlushSend();
    FInSend = false;
}

void TConnectionLogger::FlushSend()
{
    if (FSent.isEmpty())
        return;
    const QByteArray Block = std::move(FSent);
    FSent = QByteArray();
    FFlushing = true;
    TLogger::LogData(Block.constData(), Block.size(), ltSend);
    FFlushing = false;
}

void TConnectionLogger::WriteLine(const QString &Line, TLogType LogType)
{
    // A text line (an error, an action) follows the bytes of the send written before it.
    if (!FFlushing && LogType != ltReceive && LogType != ltSend && !FSent.isEmpty())
        FlushSend();
    if (FSink)
        FSink(Line, LogType);
}
