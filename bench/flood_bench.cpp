// The tester frame (real widgets, offscreen) under a receive flood. Modes:
//   flood_bench writer <path> <bytes per second, 0 = as fast as possible> <seconds>
//       writes 80-byte lines (78 characters, CR LF) into a pty; prints the bytes written
//   flood_bench pty <pty path> <seconds> [busy]
//       connects the frame to the pty and takes what a writer sends for that long; with "busy"
//       the window is kept busy meanwhile (log menu opened, splitter moved, UI thread stalled)
//   flood_bench tcp <seconds>
//       a loopback TCP peer floods; the frame's figure beside a raw socket reader's
//   flood_bench rss
//       RSS before, after 100 MB and after 1 GB of TCP flood received into the frame
// Every figure is for the log in plain text and the receive view, with the 100 ms timer running.
#include "settings/HxuMisc.h"
#include "tester/HxuFraSertavo.h"
#include "tester/HxuLineView.h"
#include "ui/HxuCmpStandard.h"

#include "BenchFrameRun.h"
#include "BenchLoopback.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

QByteArray Lines(qsizetype Size)
{
    QByteArray Data;
    for (int i = 0; Data.size() < Size; ++i)
        Data += QByteArray::number(i % 100000).rightJustified(6, '0') + ' ' + QByteArray(71, 'x') + "\r\n";
    Data.truncate(Size - Size % 80);
    return Data;
}

int Writer(const char *Path, long Rate, int Seconds)
{
    const int Fd = ::open(Path, O_WRONLY | O_NOCTTY);
    if (Fd < 0)
        return std::perror(Path), 2;
    const QByteArray Block = Lines(Rate > 0 ? qMax<long>(Rate / 100, 80) : 64 * 1024);
    const auto Start = std::chrono::steady_clock::now();
    const auto End = Start + std::chrono::seconds(Seconds);
    long long Written = 0;
    for (int i = 0; std::chrono::steady_clock::now() < End; ++i) {
        if (Rate > 0)
            std::this_thread::sleep_until(Start + std::chrono::milliseconds(10 * i));
        for (qsizetype At = 0; At < Block.size();) {
            const ssize_t N = ::write(Fd, Block.constData() + At, size_t(Block.size() - At));
            if (N <= 0)
                return std::printf("%lld\n", Written), 0;
            At += N;
            Written += N;
        }
    }
    std::printf("%lld\n", Written);
    ::close(Fd);
    return 0;
}

// What a busy user does: opens the log menu for a second, drags the splitter, and the UI thread
// stalls for 300 ms now and then (a slow repaint elsewhere).
void KeepBusy(TFraSertavo &Frame, QTimer &Busy)
{
    QObject::connect(&Busy, &QTimer::timeout, &Frame, [&Frame] {
        static int Round = 0;
        switch (Round++ % 3) {
        case 0:
            QTimer::singleShot(1000, Frame.MnuLog, &QMenu::close);
            Frame.MnuLog->exec(Frame.MmoLog->mapToGlobal(QPoint(10, 10)));
            break;
        case 1: {
            QList<int> Sizes = Frame.SplHorz->sizes();
            Sizes[0] += Round % 2 ? 40 : -40;
            Frame.SplHorz->setSizes(Sizes);
            break;
        }
        default:
            QThread::msleep(300);
        }
    });
    Busy.start(700);
}

int Pty(TFraSertavo &Frame, const char *Path, int Seconds, bool Busy)
{
    Frame.CmbComPort->setEditText(QString::fromLocal8Bit(Path));
    Frame.CmbBaudRate->setEditText(QStringLiteral("921600"));
    Frame.BtnConnect->click();
    if (!Frame.IsConnected())
        return std::fprintf(stderr, "cannot open %s\n", Path), 2;
    int Ticks = 0;
    QObject::connect(Frame.Timer, &QTimer::timeout, [&] { ++Ticks; });
    QTimer BusyTimer;
    if (Busy)
        KeepBusy(Frame, BusyTimer);
    const double Cpu0 = CpuSeconds();
    QElapsedTimer Elapsed;
    Elapsed.start();
    RunEventLoop(Seconds * 1000);
    BusyTimer.stop();
    // What is still on its way after the writer stopped.
    qint64 Before = -1;
    while (Before != Frame.ReceivedTotal()) {
        Before = Frame.ReceivedTotal();
        RunEventLoop(500);
    }
    const double Wall = Elapsed.elapsed() / 1000.0 - 0.5;
    const double Mb = Frame.ReceivedTotal() / 1e6;
    std::printf("received %lld bytes; %.2f MB/s; %.1f ticks/s; %.3f CPU s/MB; RSS %ld KB; log lines %lld\n",
                static_cast<long long>(Frame.ReceivedTotal()), Mb / Wall, Ticks / Wall,
                (CpuSeconds() - Cpu0) / qMax(Mb, 1e-9), RssKb(),
                static_cast<long long>(Frame.LogStore().LineCount()));
    Frame.BtnConnect->click();
    return 0;
}

int Listener(quint16 &Port)
{
    const int Socket = LoopbackSocket(SOCK_STREAM, Port);
    ::listen(Socket, 1);
    return Socket;
}

// A peer that floods the one connection it accepts until told to stop.
struct TFlood
{
    quint16 Port = 0;
    int Socket = Listener(Port);
    std::atomic<bool> Stop{false};
    std::thread Thread{[this] {
        const int Client = ::accept(Socket, nullptr, nullptr);
        const QByteArray Block = Lines(256 * 1024);
        while (!Stop && ::send(Client, Block.constData(), size_t(Block.size()), MSG_NOSIGNAL) > 0) {
        }
        ::close(Client);
    }};
    ~TFlood()
    {
        Stop = true;
        Thread.join();
        ::close(Socket);
    }
};

void ConnectTcp(TFraSertavo &Frame, quint16 Port)
{
    Frame.EdtHost->setText(QStringLiteral("127.0.0.1"));
    Frame.EdtPort->SetAsInteger(Port);
    Frame.BtnConnectTcp->click();
}

double RawReader(int Seconds)
{
    TFlood Flood;
    const int Socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Address.sin_port = htons(Flood.Port);
    ::connect(Socket, reinterpret_cast<sockaddr *>(&Address), sizeof Address);
    static char Buffer[256 * 1024];
    long long Total = 0;
    QElapsedTimer Elapsed;
    Elapsed.start();
    while (Elapsed.elapsed() < Seconds * 1000) {
        const ssize_t N = ::recv(Socket, Buffer, sizeof Buffer, 0);
        if (N <= 0)
            break;
        Total += N;
    }
    ::close(Socket);
    return Total / 1e6 / (Elapsed.elapsed() / 1000.0);
}

int Tcp(TFraSertavo &Frame, int Seconds)
{
    const double Raw = RawReader(Seconds);
    TFlood Flood;
    ConnectTcp(Frame, Flood.Port);
    int Ticks = 0;
    QObject::connect(Frame.Timer, &QTimer::timeout, [&] { ++Ticks; });
    const double Cpu0 = CpuSeconds();
    QElapsedTimer Elapsed;
    Elapsed.start();
    RunEventLoop(Seconds * 1000);
    const double Wall = Elapsed.elapsed() / 1000.0;
    const double Mb = Frame.ReceivedTotal() / 1e6;
    Frame.BtnConnectTcp->click();
    std::printf("program: %.2f MB/s; %.1f ticks/s; %.3f CPU s/MB   raw socket reader: %.1f MB/s\n", Mb / Wall,
                Ticks / Wall, (CpuSeconds() - Cpu0) / qMax(Mb, 1e-9), Raw);
    return 0;
}

int Rss(TFraSertavo &Frame)
{
    RunEventLoop(500);
    const long Before = RssKb();
    std::printf("RSS before: %ld KB\n", Before);
    std::fflush(stdout);
    TFlood Flood;
    ConnectTcp(Frame, Flood.Port);
    QElapsedTimer Elapsed;
    Elapsed.start();
    // Half the view's cap first: below the cap, growth per byte received is the figure that counts.
    for (const qint64 Mark :
         {qint64(32) * 1000 * 1000, qint64(100) * 1000 * 1000, qint64(1000) * 1000 * 1000}) {
        while (Frame.ReceivedTotal() < Mark)
            RunEventLoop(100);
        std::printf("RSS after %lld MB received: %ld KB (view holds %lld bytes; %.0f s)\n",
                    static_cast<long long>(Frame.ReceivedTotal() / 1000000), RssKb(),
                    static_cast<long long>(Frame.RecvBuf().size()), Elapsed.elapsed() / 1000.0);
        std::printf("  growth: %.2f bytes of RSS per byte received\n",
                    double(RssKb() - Before) * 1024.0 / double(Frame.ReceivedTotal()));
        std::fflush(stdout);
    }
    Frame.BtnConnectTcp->click();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 5 && std::strcmp(argv[1], "writer") == 0)
        return Writer(argv[2], std::atol(argv[3]), std::atoi(argv[4]));
    TBenchProfile Profile;
    QApplication App(argc, argv);
    Profile.Open();
    TFraSertavo Frame;
    ShowBenchFrame(Frame);
    const QByteArray Mode = argc > 1 ? argv[1] : "";
    if (Mode == "pty" && argc >= 4)
        return Pty(Frame, argv[2], std::atoi(argv[3]), argc > 4 && std::strcmp(argv[4], "busy") == 0);
    if (Mode == "tcp" && argc >= 3)
        return Tcp(Frame, std::atoi(argv[2]));
    if (Mode == "rss")
        return Rss(Frame);
    std::fprintf(stderr, "usage: see the head of bench/flood_bench.cpp\n");
    return 2;
}
