// Receive path of the tester frame, measured on the real frame (offscreen) against loopback peers:
//  1. a TCP peer sending as fast as it can for 10 s, log in plain text: bytes per second received
//     and logged, and timer ticks per second meanwhile;
//  2. a UDP peer sending 200 datagrams a second for 10 s: datagrams lost;
//  3. the time of one event-loop turn bringing 1 KiB when the view already holds 1 MB and 100 MB.
#include "settings/HxuMisc.h"
#include "tester/HxuFraSertavo.h"
#include "ui/HxuCmpStandard.h"

#include "BenchFrameRun.h"
#include "BenchLoopback.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

const int RunSeconds = 10;

// Text lines of 64 bytes, as a device or service talking to the tester would send them.
QByteArray TextLines(qsizetype Size)
{
    static const QByteArray Line =
        QByteArray("The quick brown fox jumps over the lazy dog 0123456789 abcdef\r\n");
    QByteArray Data;
    Data.reserve(Size);
    while (Data.size() < Size)
        Data.append(Line);
    Data.truncate(Size);
    return Data;
}

bool SendAll(int Socket, const char *Data, qsizetype Size)
{
    while (Size > 0) {
        const ssize_t Sent = ::send(Socket, Data, size_t(Size), MSG_NOSIGNAL);
        if (Sent <= 0)
            return false;
        Data += Sent;
        Size -= Sent;
    }
    return true;
}

// A TCP peer that accepts one connection and then sends what it is asked to, or floods.
class TTcpSender
{
public:
    explicit TTcpSender(bool Flood) : FFlood(Flood)
    {
        FListener = LoopbackSocket(SOCK_STREAM, FPort);
        ::listen(FListener, 1);
        FThread = std::thread([this] { Run(); });
    }
    ~TTcpSender()
    {
        {
            std::lock_guard Lock(FMutex);
            FStop = true;
        }
        FWake.notify_all();
        FThread.join();
        ::close(FListener);
    }
    quint16 Port() const { return FPort; }
    void Request(qsizetype Bytes)
    {
        {
            std::lock_guard Lock(FMutex);
            FRequested += Bytes;
            FAsked += Bytes;
        }
        FWake.notify_all();
    }
    // All bytes requested so far, sent or not.
    qsizetype Asked()
    {
        std::lock_guard Lock(FMutex);
        return FAsked;
    }

private:
    void Run()
    {
        const int Socket = ::accept(FListener, nullptr, nullptr);
        const QByteArray Block = TextLines(64 * 1024);
        while (true) {
            qsizetype Chunk = Block.size();
            if (!FFlood) {
                std::unique_lock Lock(FMutex);
                FWake.wait(Lock, [this] { return FStop || FRequested > 0; });
                if (FStop)
                    break;
                Chunk = qMin(Chunk, FRequested);
                FRequested -= Chunk;
            } else if (FStop) {
                break;
            }
            if (!SendAll(Socket, Block.constData(), Chunk))
                break;
        }
        ::close(Socket);
    }

    const bool FFlood;
    int FListener = -1;
    quint16 FPort = 0;
    std::mutex FMutex;
    std::condition_variable FWake;
    bool FStop = false;
    qsizetype FRequested = 0;
    qsizetype FAsked = 0;
    std::thread FThread;
};

void ConnectTcp(TFraSertavo &Frame, quint16 Port)
{
    Frame.EdtHost->setText(QStringLiteral("127.0.0.1"));
    Frame.EdtPort->SetAsInteger(Port);
    Frame.BtnConnectTcp->click();
    if (!Frame.IsConnected()) {
        std::fprintf(stderr, "cannot connect: %s\n", qPrintable(Frame.LogStore().Text()));
        std::exit(2);
    }
}

void TcpFlood(TFraSertavo &Frame)
{
    TTcpSender Sender(true);
    ConnectTcp(Frame, Sender.Port());
    int Ticks = 0;
    auto Counter = QObject::connect(Frame.Timer, &QTimer::timeout, [&] { ++Ticks; });
    const qsizetype Before = Frame.ReceivedTotal();
    QElapsedTimer Elapsed;
    Elapsed.start();
    RunEventLoop(RunSeconds * 1000);
    const double Seconds = Elapsed.elapsed() / 1000.0;
    const qsizetype Received = Frame.ReceivedTotal() - Before;
    QObject::disconnect(Counter);
    Frame.BtnConnectTcp->click();
    std::printf("1. TCP flood, log in plain text, %.1f s:\n", Seconds);
    std::printf("   received and logged: %.2f MB/s (%lld bytes)   target >= 1 MB/s\n",
                Received / Seconds / 1e6, static_cast<long long>(Received));
    std::printf("   timer ticks:         %.1f /s                 target >= 9 /s\n", Ticks / Seconds);
}

void UdpAtRate(TFraSertavo &Frame)
{
    quint16 Port = 0;
    const int Socket = LoopbackSocket(SOCK_DGRAM, Port);
    Frame.EdtUdpHost->setText(QStringLiteral("127.0.0.1"));
    Frame.EdtUdpPort->SetAsInteger(Port);
    Frame.BtnConnectUdp->click();
    if (!Frame.IsConnected()) {
        std::fprintf(stderr, "cannot connect UDP\n");
        std::exit(2);
    }
    // The frame's first datagram tells the peer where to send.
    Frame.EdtSend->setText(QStringLiteral("hello"));
    Frame.BtnSend->click();
    sockaddr_in From{};
    socklen_t Length = sizeof From;
    char Buffer[64];
    ::recvfrom(Socket, Buffer, sizeof Buffer, 0, reinterpret_cast<sockaddr *>(&From), &Length);

    const int Count = 200 * RunSeconds;
    const int DatagramSize = 100;
    const qsizetype Before = Frame.ReceivedTotal();
    std::thread Peer([&] {
        const QByteArray Payload = TextLines(DatagramSize);
        const auto Start = std::chrono::steady_clock::now();
        for (int i = 0; i < Count; ++i) {
            std::this_thread::sleep_until(Start + std::chrono::microseconds(5000 * i));
            ::sendto(Socket, Payload.constData(), size_t(Payload.size()), 0,
                     reinterpret_cast<sockaddr *>(&From), Length);
        }
    });
    RunEventLoop(RunSeconds * 1000 + 1000);
    Peer.join();
    RunEventLoop(500);
    const qsizetype Received = (Frame.ReceivedTotal() - Before) / DatagramSize;
    Frame.BtnConnectUdp->click();
    ::close(Socket);
    std::printf("2. UDP peer, 200 datagrams/s for %d s:\n", RunSeconds);
    std::printf("   sent %d, received %lld, lost %lld   target 0 lost\n", Count,
                static_cast<long long>(Received), static_cast<long long>(Count - Received));
}

// Fills the view through the frame's own event handling until it holds Size bytes.
// Asks the sender for what it was not asked for yet, so that Size bytes will have been received
// (Base were received before the connection), and takes them in. Asking for what is merely still
// on its way would send it twice, and the surplus would later stand for bytes of the next request.
void FillTo(TFraSertavo &Frame, TTcpSender &Sender, qsizetype Base, qsizetype Size)
{
    const qsizetype Unasked = Size - Base - Sender.Asked();
    if (Unasked > 0)
        Sender.Request(Unasked);
    while (Frame.ReceivedTotal() < Size) {
        QCoreApplication::processEvents();
    }
}

// Median time of one turn of the event loop that brings 1 KiB, the repaint it causes included.
double TickMilliseconds(TFraSertavo &Frame, TTcpSender &Sender, qsizetype Base)
{
    QList<double> Times;
    for (int Round = 0; Round < 31; ++Round) {
        Sender.Request(1024);
        const qsizetype Target = Base + Sender.Asked();
        // Let the whole KiB reach the socket before the turn.
        QThread::msleep(20);
        QElapsedTimer Elapsed;
        Elapsed.start();
        QCoreApplication::processEvents();
        Times.append(Elapsed.nsecsElapsed() / 1e6);
        FillTo(Frame, Sender, Base, Target);
    }
    std::sort(Times.begin(), Times.end());
    return Times.at(Times.size() / 2);
}

void TickCost(TFraSertavo &Frame)
{
    Frame.BtnClearRecv->click();
    Frame.Timer->stop();
    TTcpSender Sender(false);
    ConnectTcp(Frame, Sender.Port());
    const qsizetype Base = Frame.ReceivedTotal();
    FillTo(Frame, Sender, Base, Base + 1000 * 1000);
    const double Small = TickMilliseconds(Frame, Sender, Base);
    FillTo(Frame, Sender, Base, Base + 100 * 1000 * 1000);
    const double Large = TickMilliseconds(Frame, Sender, Base);
    Frame.BtnConnectTcp->click();
    Frame.Timer->start();
    std::printf("3. One turn bringing 1 KiB (median of 31):\n");
    std::printf("   view at 1 MB: %.3f ms, at 100 MB: %.3f ms, ratio %.2f   target <= 1.5\n", Small, Large,
                Large / Small);
}

} // namespace

int main(int argc, char **argv)
{
    TBenchProfile Profile;
    QApplication App(argc, argv);
    Profile.Open();
    TFraSertavo Frame;
    ShowBenchFrame(Frame);
    TcpFlood(Frame);
    UdpAtRate(Frame);
    TickCost(Frame);
    return 0;
}
