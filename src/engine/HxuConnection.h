#pragma once

// The connection engine: one connection (its channel, its intake, its send queue) owned by one I/O
// thread. Qt Core only, so that a program without a window can use it.
//
// After the constructor returns, the I/O thread is the only thread that touches the channel.
// Everything else is posted to it: sends are queued and written in pieces as the descriptor takes
// them, with receiving going on between the pieces; modem lines, Break, flow control and purges
// are queued commands. What the thread reads, writes and logs reaches the consumers through
// subscriptions, each a bounded mailbox of its own, so that a slow consumer never stalls the
// engine or the other consumers.

#include "engine/HxuLogLines.h"
#include "logging/HxuLogger.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TChannel;
class TConnectionCore;

// The serial line states as the channel last read them.
struct TConnectionLines
{
    bool Cts = false, Dsr = false, Dcd = false, Ri = false, Rts = false, Dtr = false;
    friend bool operator==(const TConnectionLines &, const TConnectionLines &) = default;
};

// Everything that came for one subscriber since its last Take, in the order the engine saw it.
struct TConnectionBatch
{
    struct TData
    {
        // The logger's clock (local wall time in ms) when the bytes were read or written.
        qint64 Time = 0;
        bool Sent = false;
        QByteArray Bytes;
    };
    // Received blocks (and sent blocks, when subscribed to them), one per read or write.
    std::vector<TData> Data;
    // Finished log lines of the channel's logger, when subscribed to them.
    TLogLines Log;
    // Received bytes dropped before Data because the mailbox was full (TAtBound::DropOldest).
    qint64 Dropped = 0;
    // Log lines dropped before Log for the same reason.
    qint64 DroppedLog = 0;
    // The mailbox reached its bound with TAtBound::Stop: it takes nothing more after this batch.
    bool Stopped = false;
    // Changed line states (serial and the like), when subscribed to them.
    std::optional<TConnectionLines> Lines;
    // The connection has ended; EndError is empty when it was closed on request or by the peer
    // without an error. Nothing follows a batch with Ended set.
    bool Ended = false;
    QString EndError;
};

// What the owner is told about a send.
enum class TSendReport
{
    // SendProgress while it is written and SendFinished at its end.
    All,
    // Only when it did not get through (cancelled or failed): SendFinished, with the last
    // SendProgress before it.
    Failures,
    // Nothing.
    None
};

// What a mailbox does when what waits in it reaches its bound.
enum class TAtBound
{
    // The engine stops reading from the channel until the subscriber has taken: the peer's flow
    // control (TCP window, RTS/CTS, a pty's buffer) holds the data and nothing is lost. Sends go
    // on meanwhile unless the mailbox also takes sent blocks or log lines, which writing adds to.
    Backpressure,
    // The oldest received bytes are dropped and counted in TConnectionBatch::Dropped.
    DropOldest,
    // The mailbox closes (TConnectionBatch::Stopped) and the subscriber is told.
    Stop
};

struct TSubscriptionOptions
{
    bool Received = true;
    bool Sent = false;
    bool Log = false;
    bool Lines = false;
    // Bytes of data (and log text) that may wait in the mailbox.
    qint64 Bound = qint64(8) << 20;
    TAtBound AtBound = TAtBound::Backpressure;
    // Ready runs on the I/O thread, directly after something was put into the mailbox, instead of
    // queued on the context's thread: a consumer that reacts to what it receives (an automatic
    // answer) does so without waiting for another thread. Ready then must only take and post
    // (Send, Post, a queued call): the engine reads and writes nothing while it runs. Such a
    // subscriber takes once itself when Subscribe has returned: Ready may have run before it had
    // the subscription, and an end put in at Subscribe (the connection had ended) is not told.
    bool OnEngineThread = false;
};

// A subscriber's mailbox. Take and Cancel may be called from any thread; Ready is called on the
// thread of the context object given to Subscribe, queued (or on the I/O thread, directly, with
// OnEngineThread), at most once until the next Take. Once Cancel has returned, Ready does not run
// and is not running (unless Cancel was called from Ready itself).
class TSubscription
{
public:
    virtual ~TSubscription() = default;
    virtual TConnectionBatch Take() = 0;
    // Bytes and text waiting now.
    virtual qint64 Waiting() const = 0;
    // Ends the subscription: nothing more is put into it and Ready is no longer called. The engine
    // no longer waits for it (Backpressure).
    virtual void Cancel() = 0;
};

enum class TSendResult
{
    srDone,
    // No progress for the stall bound, or the channel raised; the error text says which.
    srFailed,
    // Cancel, Close, or the connection ended before the send was written.
    srCancelled
};

struct TConnectionOptions
{
    // A send whose bytes do not leave the output queue for this long fails, unless flow control
    // holds the line (then it waits as long as the peer holds it).
    int StallMs = 2000;
    // Bytes that may be queued for sending before Send is refused (returns 0).
    qint64 SendBound = qint64(256) << 20;
};

class TConnection : public QObject
{
    Q_OBJECT
public:
    // Takes a connected channel (with its logger) and starts the I/O thread at once.
    explicit TConnection(std::unique_ptr<TChannel> Channel, TConnectionOptions Options = {},
                         QObject *Parent = nullptr);
    // Cancels what is queued, disconnects and frees the channel on the I/O thread, and waits for
    // the thread to end (within the time one pending write takes to fail, never unbounded).
    ~TConnection() override;

    // Ready runs on Context's thread, queued, when something waits in the mailbox. The
    // subscription ends by itself when Context is destroyed. Nothing is read from the channel
    // while no subscription is open (it would be lost): the peer's data waits for the first one.
    std::shared_ptr<TSubscription> Subscribe(QObject *Context, std::function<void()> Ready,
                                             TSubscriptionOptions Options = {});

    // Queues Data for sending; the id names it in SendProgress and SendFinished. 0 when the
    // connection has ended or the queue is at its bound. Report says which of the signals are
    // emitted for it: a sender that does not wait for them (an automatic answer, or one that sees
    // its bytes written through a subscription) costs the owner's thread nothing.
    quint64 Send(const QByteArray &Data, TSendReport Report = TSendReport::All);
    // Cancels one queued or running send, or every one (Id 0). What was written stays written.
    void Cancel(quint64 Id = 0);
    // Bytes queued and not yet written.
    qint64 QueuedBytes() const;

    // Runs Command on the I/O thread with the channel, in order with sends and other commands
    // (modem lines, Break, flow control, purges, the log's data format). What it raises is logged
    // by the channel and reported through CommandFailed; the connection goes on.
    void Post(std::function<void(TChannel &)> Command);
    // Asks for the line states now (they are also read after every received block and command).
    void RequestLines();

    // Ends the connection: queued sends are cancelled, the channel disconnects. Ended follows.
    void Close();
    // Close, and waits for the I/O thread to end. What it posted last (the reports of the last
    // sends, Ended) still waits in this object's event queue, for an owner that wants it before
    // it destroys the connection.
    void CloseAndWait();
    bool IsEnded() const;
    // Once ended: the serial device went away under the connection (unplugged), so it may come
    // back at the same path.
    bool DeviceVanished() const;

signals:
    // On this object's thread. Written counts the bytes of this send that left the queue.
    void SendProgress(quint64 Id, qint64 Written, qint64 Total);
    void SendFinished(quint64 Id, TSendResult Result, const QString &Error);
    // Flow control holds the output (XOFF, or CTS low with RTS/CTS), or lets it go again.
    void SendHeld(bool Held);
    void CommandFailed(const QString &Error);
    // After every subscriber's last batch has been put into its mailbox.
    void Ended(const QString &Error);

private:
    std::shared_ptr<TConnectionCore> FCore;
};
