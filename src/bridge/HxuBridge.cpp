#include "bridge/HxuBridge.h"

#include "bridge/HxuBridgeCapture.h"
#include "channels/HxuComPort.h"
#include "channels/HxuSockets.h"
#include "engine/HxuConnection.h"
#include "platform/HxuPtyDevice.h"

#include <QSocketNotifier>
#include <QTimer>

#include <climits>
#include <deque>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

constexpr int ReconnectMs = 1000;
// How long an ending bridge lets the other side write what it still holds.
constexpr int DrainMs = 5000;

QString Letter(int Index)
{
    return Index == 0 ? QStringLiteral("A") : QStringLiteral("B");
}

TBridgeDirection DirectionFrom(int Index)
{
    return Index == 0 ? TBridgeDirection::AtoB : TBridgeDirection::BtoA;
}

QString OnOff(bool Value)
{
    return Value ? QStringLiteral("ON") : QStringLiteral("OFF");
}

// A side's channel logs its actions and errors as the bridge's events; its data goes through
// the bridge's own log.
class TSideLogger : public TLogger
{
public:
    explicit TSideLogger(std::function<void(const QString &)> Sink) : FSink(std::move(Sink))
    {
        SetLogDataFormat(lfNone);
        SetLogTypes(TLogTypes::FromByte(0xFF).Exclude(ltSend).Exclude(ltReceive));
    }

protected:
    void WriteLine(const QString &Line, TLogType) override { FSink(Line); }

private:
    std::function<void(const QString &)> FSink;
};

} // namespace

struct TBridge::TSide
{
    TConnectAddress Spec;
    TBridgeRules Rules; // of the direction that starts at this side
    TBridgeCapture Capture;
    TConnection *Conn = nullptr; // a child of the bridge
    // The bytes read, taken only while the other side has room: its bound holds this side's
    // reading. The side's log lines and line states come in a mailbox of their own, taken at
    // once, so that a full data mailbox never holds this side's writing.
    std::shared_ptr<TSubscription> Sub;
    std::shared_ptr<TSubscription> Events;
    bool ReadyPending = false;
    std::optional<TConnectionLines> Lines;
    // A TCP server side: the listener and its readiness, enabled while no client is taken.
    std::unique_ptr<TTcpSocket> Listener;
    QSocketNotifier *Accepting = nullptr;
    QTimer *Retry = nullptr;
    // Blocks held by delay rules: due time on the bridge's clock, read time, bytes.
    struct TDelayed
    {
        qint64 Due;
        qint64 Time;
        QByteArray Bytes;
    };
    std::deque<TDelayed> Delayed;
    qint64 DelayedBytes = 0;
    QTimer *DelayTimer = nullptr;
};

TBridge::TBridge(TBridgeOptions Options, QObject *Parent) : QObject(Parent), FOptions(std::move(Options))
{
    FLog = std::make_unique<TBridgeLog>(FOptions.A.Name(), FOptions.B.Name(),
                                        [this](const QString &Line) { emit LogLine(Line); });
    FLog->SetDataFormat(FOptions.DataFormat);
    for (int Index = 0; Index < 2; ++Index) {
        FSides[size_t(Index)] = std::make_unique<TSide>();
        TSide &S = Side(Index);
        S.Spec = Index == 0 ? FOptions.A : FOptions.B;
        S.Retry = new QTimer(this);
        S.Retry->setInterval(ReconnectMs);
        connect(S.Retry, &QTimer::timeout, this, [this, Index] {
            if (!FRunning || Side(Index).Conn)
                return;
            if (OpenSide(Index).isEmpty()) {
                Side(Index).Retry->stop();
                Event(Letter(Index) + QStringLiteral(": back"));
            }
        });
        S.DelayTimer = new QTimer(this);
        S.DelayTimer->setSingleShot(true);
        connect(S.DelayTimer, &QTimer::timeout, this, [this, Index] { FlushDelayed(Index); });
    }
    for (const TBridgeRule &Rule : FOptions.Rules)
        Side(Rule.Direction == TBridgeDirection::AtoB ? 0 : 1).Rules.Add(Rule);
}

TBridge::~TBridge()
{
    if (FRunning)
        Finish(QString());
}

QString TBridge::Summary() const
{
    return QStringLiteral("A→B %1 bytes, B→A %2 bytes, %3 s")
        .arg(FCount[0])
        .arg(FCount[1])
        .arg(double(ElapsedMs()) / 1000, 0, 'f', 3);
}

void TBridge::Event(const QString &Text)
{
    const qint64 Now = BridgeLocalNow();
    FLog->Event(Now, Text);
    emit EventLogged(Now, Text);
}

QString TBridge::Start()
{
    FClock.start();
    FRunning = true;
    for (int Index = 0; Index < 2; ++Index) {
        TSide &S = Side(Index);
        for (const TBridgeRule &Rule : S.Rules.Rules())
            Event(BridgeDirectionText(DirectionFrom(Index)) + QStringLiteral(" rule: ") + Rule.Text());
        const QString Path = Index == 0 ? FOptions.CaptureA : FOptions.CaptureB;
        QString Error = Path.isEmpty() ? QString() : S.Capture.Open(Path);
        if (Error.isEmpty())
            Error = OpenSide(Index);
        if (!Error.isEmpty()) {
            Finish(Error);
            return Error;
        }
    }
    return QString();
}

void TBridge::Stop()
{
    if (!FRunning)
        return;
    Event(QStringLiteral("stopped on request"));
    Finish(QString());
}

QString TBridge::OpenSide(int Index)
{
    TSide &S = Side(Index);
    const QString Name = Letter(Index);
    auto *Logger =
        new TSideLogger([this, Name](const QString &Line) { Event(Name + QStringLiteral(": ") + Line); });
    try {
        switch (S.Spec.Kind) {
        case TConnectAddress::ckTcpServer: {
            S.Listener = std::make_unique<TTcpSocket>(Logger);
            S.Listener->SetPort(S.Spec.Port);
            S.Listener->Listen();
            S.Accepting = new QSocketNotifier(qintptr(S.Listener->Socket()), QSocketNotifier::Read, this);
            connect(S.Accepting, &QSocketNotifier::activated, this, [this, Index] { AcceptClient(Index); });
            return QString();
        }
        case TConnectAddress::ckPty: {
            // The application finds the line the serial side runs at.
            const TConnectAddress &Other = Side(1 - Index).Spec;
            const TConnectAddress &Line = Other.Kind == TConnectAddress::ckSerial ? Other : S.Spec;
            auto Device = std::make_unique<TPtyDevice>([this, Index](const TSerialDcb &Dcb) {
                QMetaObject::invokeMethod(
                    this,
                    [this, Index, Baud = Dcb.BaudRate, Stop = int(Dcb.StopBits)] {
                        OnApplicationLine(Index, Baud, Stop);
                    },
                    Qt::QueuedConnection);
            });
            auto Port = std::make_unique<TComPort>(Logger, std::move(Device));
            Port->Connect(S.Spec.Path, Line.BaudRate, Line.DataBits, StrToParity(Line.Parity),
                          StrToStopBits(Line.StopBits));
            Attach(Index, std::move(Port));
            return QString();
        }
        default:
            Attach(Index, OpenConnectAddress(S.Spec, Logger));
            return QString();
        }
    } catch (const EChannelError &Error) {
        // the channel that raised owns the logger and is gone with it
        return Name + QStringLiteral(": ") + Error.Message();
    }
}

void TBridge::AcceptClient(int Index)
{
    TSide &S = Side(Index);
    S.Accepting->setEnabled(false);
    const QString Name = Letter(Index);
    auto Client = std::make_unique<TTcpSocket>(
        new TSideLogger([this, Name](const QString &Line) { Event(Name + QStringLiteral(": ") + Line); }));
    try {
        Client->Accept(S.Listener.get());
    } catch (const EChannelError &) {
        S.Accepting->setEnabled(true); // logged; the next client may do better
        return;
    }
    Attach(Index, std::move(Client));
}

void TBridge::Attach(int Index, std::unique_ptr<TChannel> Channel)
{
    TSide &S = Side(Index);
    TConnectionOptions Options;
    // An application that does not read holds the monitor's output as a serial line's flow
    // control would; the bound on what waits keeps that from growing.
    if (S.Spec.Kind == TConnectAddress::ckPty)
        Options.StallMs = INT_MAX;
    // A block goes on as it was read: Nagle's algorithm would hold a small one back until the
    // peer has acknowledged the last, a round trip of the peer's own traffic or delayed ACK.
    if ((S.Spec.Kind == TConnectAddress::ckTcp || S.Spec.Kind == TConnectAddress::ckTcpServer) &&
        Channel->Descriptor() >= 0) {
        const int One = 1;
        ::setsockopt(int(Channel->Descriptor()), IPPROTO_TCP, TCP_NODELAY, &One, sizeof One);
    }
    S.Conn = new TConnection(std::move(Channel), Options, this);
    const int Other = 1 - Index;
    connect(S.Conn, &TConnection::SendProgress, this, [this, Other] { Pump(Other); });
    connect(S.Conn, &TConnection::SendFinished, this,
            [this, Index, Other](quint64, TSendResult Result, const QString &Error) {
                if (Result == TSendResult::srFailed)
                    Event(Letter(Index) + QStringLiteral(": send failed: ") + Error);
                Pump(Other);
                if (!FRunning)
                    return;
            });
    connect(S.Conn, &TConnection::CommandFailed, this,
            [this, Index](const QString &Error) { Event(Letter(Index) + QStringLiteral(": ") + Error); });
    TSubscriptionOptions Data;
    Data.Received = true;
    Data.Bound = FOptions.Bound;
    Data.AtBound = TAtBound::Backpressure;
    TSubscriptionOptions Events;
    Events.Received = false;
    Events.Log = true;
    Events.Lines = FOptions.MirrorLines && S.Spec.Kind == TConnectAddress::ckSerial &&
                   Side(Other).Spec.Kind == TConnectAddress::ckSerial;
    Events.Bound = FOptions.Bound;
    Events.AtBound = TAtBound::Backpressure;
    S.Lines.reset();
    S.ReadyPending = false;
    S.Events = S.Conn->Subscribe(
        this, [this, Index] { OnEvents(Index); }, Events);
    S.Sub = S.Conn->Subscribe(
        this, [this, Index] { OnReady(Index); }, Data);
    if (Events.Lines)
        S.Conn->RequestLines();
    // what the other side holds for this one can go now
    FlushDelayed(Other);
    Pump(Other);
}

void TBridge::OnEvents(int Index)
{
    TSide &S = Side(Index);
    if (!FRunning || !S.Events)
        return;
    // The end comes with the data mailbox's last batch, after the bytes read before it.
    const TConnectionBatch Batch = S.Events->Take();
    for (const TLogLines::TLine Line : Batch.Log)
        if (Line.Type != ltSend && Line.Type != ltReceive)
            Event(Letter(Index) + QStringLiteral(": ") + Line.Text.toString());
    if (Batch.Lines)
        MirrorLines(Index, *Batch.Lines);
}

void TBridge::OnReady(int Index)
{
    Side(Index).ReadyPending = true;
    Pump(Index);
}

bool TBridge::HasRoom(int From)
{
    const TSide &To = Side(1 - From);
    return To.Conn && !To.Conn->IsEnded() &&
           To.Conn->QueuedBytes() + Side(From).DelayedBytes < FOptions.Bound;
}

void TBridge::Pump(int From)
{
    TSide &S = Side(From);
    while (FRunning && S.ReadyPending && S.Sub && HasRoom(From)) {
        S.ReadyPending = false;
        TConnectionBatch Batch = S.Sub->Take();
        const int Delay = S.Rules.DelayMs();
        const QString Direction = BridgeDirectionText(DirectionFrom(From));
        for (const TConnectionBatch::TData &Data : Batch.Data) {
            if (Data.Sent)
                continue;
            S.Capture.Write(Data.Bytes);
            QByteArray Bytes = Data.Bytes;
            if (!S.Rules.IsEmpty()) {
                QStringList Events;
                Bytes = S.Rules.Apply(Data.Bytes, Events);
                for (const QString &Text : Events)
                    Event(Direction + QStringLiteral(": ") + Text);
            }
            if (Bytes.isEmpty())
                continue;
            if (Delay > 0 || !S.Delayed.empty()) {
                Event(Direction + QStringLiteral(": %1 bytes delayed %2 ms").arg(Bytes.size()).arg(Delay));
                S.DelayedBytes += Bytes.size();
                S.Delayed.push_back({FClock.elapsed() + Delay, Data.Time, std::move(Bytes)});
                if (!S.DelayTimer->isActive())
                    S.DelayTimer->start(int(qMax<qint64>(0, S.Delayed.front().Due - FClock.elapsed())));
            } else {
                Forward(From, Data.Time, Bytes);
            }
        }
        if (Batch.Ended) {
            // the side's last log lines (its error among them) come first
            OnEvents(From);
            SideEnded(From, Batch.EndError);
            return;
        }
    }
}

void TBridge::Forward(int From, qint64 Time, const QByteArray &Bytes)
{
    TSide &To = Side(1 - From);
    To.Conn->Send(Bytes);
    const TBridgeDirection Direction = DirectionFrom(From);
    FLog->Data(Direction, Time, Bytes);
    FCount[size_t(From)] += Bytes.size();
    emit BlockForwarded(Direction, Time, Bytes);
    emit CountersChanged(FCount[0], FCount[1]);
}

void TBridge::FlushDelayed(int From)
{
    TSide &S = Side(From);
    const TSide &To = Side(1 - From);
    while (FRunning && !S.Delayed.empty() && To.Conn && !To.Conn->IsEnded()) {
        if (S.Delayed.front().Due > FClock.elapsed()) {
            S.DelayTimer->start(int(S.Delayed.front().Due - FClock.elapsed()));
            return;
        }
        TSide::TDelayed Item = std::move(S.Delayed.front());
        S.Delayed.pop_front();
        S.DelayedBytes -= Item.Bytes.size();
        Forward(From, Item.Time, Item.Bytes);
    }
    Pump(From);
}

void TBridge::MirrorLines(int From, const TConnectionLines &Lines)
{
    TSide &S = Side(From);
    const std::optional<TConnectionLines> Before = S.Lines;
    S.Lines = Lines;
    TConnection *To = Side(1 - From).Conn;
    if (!To)
        return;
    // A device's DTR arrives here as DSR and its RTS as CTS; they go out on the other port as
    // that port's DTR and RTS, as a null-modem cable would wire them.
    const QString Name = Letter(From), Other = Letter(1 - From);
    if (!Before || Before->Dsr != Lines.Dsr) {
        const bool On = Lines.Dsr;
        To->Post([On](TChannel &C) { static_cast<TComPort &>(C).SetDtrStatus(On); });
        Event(Name + QStringLiteral(": DSR ") + OnOff(On) + QStringLiteral(", ") + Other +
              QStringLiteral(": DTR ") + OnOff(On));
    }
    if (!Before || Before->Cts != Lines.Cts) {
        const bool On = Lines.Cts;
        To->Post([On](TChannel &C) { static_cast<TComPort &>(C).SetRtsStatus(On); });
        Event(Name + QStringLiteral(": CTS ") + OnOff(On) + QStringLiteral(", ") + Other +
              QStringLiteral(": RTS ") + OnOff(On));
    }
}

void TBridge::OnApplicationLine(int Index, int BaudRate, int StopBits)
{
    if (!FRunning)
        return;
    const QString Stop = StopBitsCode(TComPort::TStopBits(StopBits));
    Event(Letter(Index) +
          QStringLiteral(": the application set %1 baud, stop bits %2").arg(BaudRate).arg(Stop));
    TSide &To = Side(1 - Index);
    if (To.Spec.Kind != TConnectAddress::ckSerial || !To.Conn)
        return;
    // The data bits and parity stay the serial side's own: a pty cannot carry them.
    const int Bits = To.Spec.DataBits;
    const TComPort::TParity Parity = StrToParity(To.Spec.Parity);
    const TComPort::TStopBits Stops = TComPort::TStopBits(StopBits);
    To.Conn->Post([BaudRate, Bits, Parity, Stops](TChannel &C) {
        static_cast<TComPort &>(C).SetLineParameters(BaudRate, Bits, Parity, Stops);
    });
    Event(
        Letter(1 - Index) +
        QStringLiteral(": line set to %1,%2,%3,%4").arg(BaudRate).arg(Bits).arg(ParityLetter(Parity), Stop));
}

void TBridge::SideEnded(int Index, const QString &Error)
{
    TSide &S = Side(Index);
    const QString Name = Letter(Index);
    S.Sub.reset();
    if (S.Events)
        S.Events->Cancel();
    S.Events.reset();
    S.ReadyPending = false;
    if (S.Conn) {
        S.Conn->deleteLater();
        S.Conn = nullptr;
    }
    if (S.Spec.Kind == TConnectAddress::ckTcpServer && S.Accepting) {
        Event(Name + QStringLiteral(": the client left") +
              (Error.isEmpty() ? QString() : QStringLiteral(": ") + Error) +
              QStringLiteral("; waiting for the next"));
        S.Accepting->setEnabled(true);
        return;
    }
    if (FOptions.Reconnect) {
        Event(Name + QStringLiteral(": ended") +
              (Error.isEmpty() ? QString() : QStringLiteral(": ") + Error) +
              QStringLiteral("; waiting for it to return"));
        S.Retry->start();
        return;
    }
    if (Error.isEmpty())
        Event(Name + QStringLiteral(": closed by the peer"));
    // What this side sent still reaches the other before the bridge ends.
    TConnection *Other = Side(1 - Index).Conn;
    const QString Failure = Error.isEmpty() ? QString() : Name + QStringLiteral(": ") + Error;
    if (!Failure.isEmpty() || !Other || Other->QueuedBytes() == 0) {
        Finish(Failure);
        return;
    }
    auto *Drain = new QTimer(this);
    QElapsedTimer Waited;
    Waited.start();
    connect(Drain, &QTimer::timeout, this, [this, Drain, Waited, Index] {
        TConnection *Other = Side(1 - Index).Conn;
        if (!Other || Other->QueuedBytes() == 0 || Waited.elapsed() > DrainMs) {
            Drain->deleteLater();
            Finish(QString());
        }
    });
    Drain->start(10);
}

void TBridge::Finish(const QString &Error)
{
    if (!FRunning)
        return;
    FRunning = false;
    for (int Index = 0; Index < 2; ++Index) {
        TSide &S = Side(Index);
        // what was read and not forwarded still belongs in the capture
        if (S.Sub) {
            const TConnectionBatch Batch = S.Sub->Take();
            for (const TConnectionBatch::TData &Data : Batch.Data)
                if (!Data.Sent)
                    S.Capture.Write(Data.Bytes);
            S.Sub->Cancel();
            S.Sub.reset();
        }
        if (S.Events) {
            S.Events->Cancel();
            S.Events.reset();
        }
        if (S.Conn) {
            S.Conn->Close();
            S.Conn->deleteLater();
            S.Conn = nullptr;
        }
        delete S.Accepting;
        S.Accepting = nullptr;
        if (S.Listener) {
            // The socket would log closing a connection to no peer.
            S.Listener->Logger()->SetEnabled(false);
            Event(Letter(Index) + QStringLiteral(": no longer listening on port %1").arg(S.Listener->Port()));
            S.Listener.reset();
        }
        S.Retry->stop();
        S.DelayTimer->stop();
        S.Capture.Close();
        if (!S.Capture.Error().isEmpty())
            Event(S.Capture.Error());
    }
    Event((Error.isEmpty() ? QStringLiteral("bridge ended") : QStringLiteral("bridge ended: ") + Error) +
          QStringLiteral("; ") + Summary());
    emit Finished(Error);
}
