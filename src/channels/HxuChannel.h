#pragma once

#include "logging/HxuLogger.h"
#include "support/HxuStrings.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <memory>
#include <type_traits>

// The channel exception family. Each carries only a message fit for the user.
class EChannelError : public std::exception
{
public:
    explicit EChannelError(const QString &Message);
    const QString &Message() const { return FMessage; }
    // The message as UTF-8.
    const char *what() const noexcept override { return FWhat.constData(); }

private:
    QString FMessage;
    QByteArray FWhat;
};

class EComPortError : public EChannelError
{
public:
    using EChannelError::EChannelError;
};

class ESocketsError : public EChannelError
{
public:
    using EChannelError::EChannelError;
};

class EUnexpectedReply : public ESocketsError
{
public:
    using ESocketsError::ESocketsError;
};

// A class of the family chosen at run time: EChannelErrorClass::Of<EComPortError>().
class EChannelErrorClass
{
public:
    template <typename E> static constexpr EChannelErrorClass Of()
    {
        static_assert(std::is_base_of_v<EChannelError, E>);
        return EChannelErrorClass(&Throw<E>);
    }
    [[noreturn]] void Raise(const QString &Message) const
    {
        FThrow(Message);
        Q_UNREACHABLE(); // every thrower throws
    }

private:
    using TThrower = void (*)(const QString &);
    constexpr explicit EChannelErrorClass(TThrower Thrower) : FThrow(Thrower) {}
    template <typename E> [[noreturn]] static void Throw(const QString &Message) { throw E(Message); }

    TThrower FThrow;
};

// One byte connection: the serial port, a TCP or a UDP peer. Owns its logger; raises every error
// as an EChannelError after logging it as an ltError line.
//
// Descendants that override Send or Recv add `using TChannel::Send; using TChannel::Recv;` so
// that the byte-string, counted and sequence forms stay visible on them.
class TChannel
{
public:
    // Takes ownership of Logger, which may be null.
    explicit TChannel(TLogger *Logger);
    virtual ~TChannel();
    TChannel(const TChannel &) = delete;
    TChannel &operator=(const TChannel &) = delete;

    TLogger *Logger() const { return FLogger.get(); }
    // Destroys the current logger and takes ownership of the new one.
    void SetLogger(TLogger *Logger);
    qint32 LastError() const { return FLastError; }
    bool Connected() const { return FConnected; }

    void Log(const QString &Text, TLogType LogType);
    // Logs Message as an ltError line, then raises it as ErrorClass.
    [[noreturn]] void RaiseError(EChannelErrorClass ErrorClass, const QString &Message);
    template <typename E> [[noreturn]] void RaiseError(const QString &Message)
    {
        RaiseError(EChannelErrorClass::Of<E>(), Message);
    }

    virtual void Connect(const QString &ConnectString) = 0;
    // Does nothing on a channel that is not open.
    virtual void Disconnect() = 0;
    virtual void Send(const char *Buffer, qint32 Length) = 0;
    // The bytes that can be taken now (the socket channels wait for some).
    virtual void Recv(QByteArray &Buffer) = 0;
    // Waits at most the time-out for data; empty when none came.
    virtual QByteArray RecvWait(quint32 TimeoutMilliseconds) = 0;
    // Negative when the count is not available or the query failed.
    virtual qint32 InQueue() = 0;
    virtual qint32 OutQueue() = 0;
    virtual void FlushInQueue();
    virtual void FlushOutQueue() = 0;
    // True when a Recv would return data without waiting.
    virtual bool DataWaiting();

    void Send(const QByteArray &Buffer);

    // For the connection engine, which owns the channel on one thread and waits on its
    // descriptor itself.
    // The descriptor to wait on now, -1 when there is none. It may change while the channel is
    // open (the UDP channel replaces its socket when the peer's address family changes).
    virtual qintptr Descriptor() const { return -1; }
    // Writes what the channel takes now without waiting, logs it as sent, and returns how much
    // that was (0 when it takes nothing now). Raises as Send does. The base writes everything
    // through Send.
    virtual qint64 SendNow(const char *Buffer, qint64 Length);
    // Bytes written but not yet gone from the output queue (negative when unknown): a send
    // progresses while more is taken or this shrinks.
    virtual qint64 OutputPending() { return OutQueue(); }
    // True when flow control (XON/XOFF, RTS/CTS) may hold the output: a send that waits then
    // waits at the peer's wish and has not stalled.
    virtual bool FlowControlled() const { return false; }
    // True when the last Recv took everything that was waiting then, so that asking again at once
    // would find nothing: a stream socket's short receive. False when unknown.
    virtual bool RecvDrained() const { return false; }

    // Accumulates received data until at least BytesToWaitFor bytes have come, the channel
    // disconnects or fails. No time limit; the result may be longer.
    void Recv(QByteArray &Buffer, qint32 BytesToWaitFor);
    // The same until SequenceToWaitFor occurs anywhere in what came; returns all of it.
    void Recv(QByteArray &Buffer, const QByteArray &SequenceToWaitFor);
    // The next non-empty line without its terminator; empty when a wait of Timeout passes with no
    // data. Bytes in IgnoreChars are dropped, except those of the terminator.
    QByteArray RecvLine(const QByteArray &LineTerminator, const TCharset &IgnoreChars, quint32 Timeout);

protected:
    // Stores Code in LastError and raises the general error for a non-zero code.
    virtual void SetError(qint32 ErrorCode);

    std::unique_ptr<TLogger> FLogger;
    bool FConnected = false;
    qint32 FLastError = 0;
    QByteArray FLineBuffer;

private:
    template <typename TDone> void RecvUntil(QByteArray &Buffer, TDone Done);
    QByteArray ExtractLine(const QByteArray &LineTerminator);
};
