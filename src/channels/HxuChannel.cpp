#include "channels/HxuChannel.h"

#include <QThread>

#include <algorithm>
#include <climits>

namespace {

// Pause after a poll that found nothing: a serial port answers at once, and polling it without
// a break would keep a core busy for as long as the line stays quiet.
constexpr unsigned long EmptyPollPauseMs = 2;

} // namespace

EChannelError::EChannelError(const QString &Message) : FMessage(Message), FWhat(Message.toUtf8()) {}

TChannel::TChannel(TLogger *Logger) : FLogger(Logger) {}

TChannel::~TChannel() = default;

void TChannel::SetLogger(TLogger *Logger)
{
    // handed the logger it already owns, it must keep it, not free it
    if (Logger == FLogger.get())
        return;
    FLogger.reset(Logger);
}

void TChannel::Log(const QString &Text, TLogType LogType)
{
    TLogger::Log(FLogger.get(), Text, LogType);
}

void TChannel::RaiseError(EChannelErrorClass ErrorClass, const QString &Message)
{
    Log(Message, ltError);
    ErrorClass.Raise(Message);
}

void TChannel::SetError(qint32 ErrorCode)
{
    FLastError = ErrorCode;
    if (ErrorCode != 0)
        RaiseError<EChannelError>(QStringLiteral("Communications Error No. ") + QString::number(ErrorCode));
}

void TChannel::FlushInQueue()
{
    FLineBuffer.clear();
}

bool TChannel::DataWaiting()
{
    return InQueue() > 0;
}

void TChannel::Send(const QByteArray &Buffer)
{
    Send(Buffer.constData(), qint32(Buffer.size()));
}

qint64 TChannel::SendNow(const char *Buffer, qint64 Length)
{
    const qint32 length = qint32(std::clamp<qint64>(Length, 0, INT_MAX));
    Send(Buffer, length);
    return length;
}

template <typename TDone> void TChannel::RecvUntil(QByteArray &Buffer, TDone Done)
{
    QByteArray chunk;
    do {
        Recv(chunk);
        if (chunk.isEmpty())
            QThread::msleep(EmptyPollPauseMs);
        else
            Buffer.append(chunk);
    } while (!Done() && FConnected && FLastError == 0);
}

void TChannel::Recv(QByteArray &Buffer, qint32 BytesToWaitFor)
{
    Buffer.clear();
    if (!FConnected || BytesToWaitFor <= 0)
        return;
    RecvUntil(Buffer, [&] { return Buffer.size() >= BytesToWaitFor; });
}

void TChannel::Recv(QByteArray &Buffer, const QByteArray &SequenceToWaitFor)
{
    Buffer.clear();
    if (!FConnected || SequenceToWaitFor.isEmpty())
        return;
    RecvUntil(Buffer, [&] { return Buffer.contains(SequenceToWaitFor); });
}

QByteArray TChannel::ExtractLine(const QByteArray &LineTerminator)
{
    if (LineTerminator.isEmpty())
        return {};
    // Empty lines are consumed on the way, so that a complete line behind them is not held back
    // until more data arrives.
    for (;;) {
        const qsizetype p = FLineBuffer.indexOf(LineTerminator);
        if (p < 0)
            return {};
        QByteArray line = FLineBuffer.left(p);
        FLineBuffer.remove(0, p + LineTerminator.size());
        if (!line.isEmpty())
            return line;
    }
}

QByteArray TChannel::RecvLine(const QByteArray &LineTerminator, const TCharset &IgnoreChars, quint32 Timeout)
{
    QByteArray line = ExtractLine(LineTerminator);
    if (!line.isEmpty())
        return line;
    TCharset ignore = IgnoreChars;
    for (const char c : LineTerminator)
        ignore.Exclude(uchar(c));
    for (;;) {
        const QByteArray received = RecvWait(Timeout);
        if (received.isEmpty())
            return {};
        FLineBuffer.append(RemoveChars(received, ignore));
        line = ExtractLine(LineTerminator);
        if (!line.isEmpty())
            return line;
    }
}
