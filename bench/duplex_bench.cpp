// The connection engine in full duplex: Size bytes sent to a TCP echo peer while the echo is
// received, and the idle cost of an open connection. Every echoed byte is compared with what was
// sent. Prints MB/s of the round trip (the time from the first byte sent to the last echoed byte
// received) and CPU seconds per MB.
//   duplex_bench echo                 the echo peer: prints its port, serves one client at a time
//   duplex_bench duplex <port> <MB>
//   duplex_bench idle <port> <seconds>
#include "BenchLoopback.h"
#include "channels/HxuSockets.h"
#include "engine/HxuConnection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

double CpuSeconds()
{
    rusage Usage{};
    ::getrusage(RUSAGE_SELF, &Usage);
    return double(Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec) +
           double(Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1e6;
}

std::unique_ptr<TTcpSocket> Connect(const QString &Port)
{
    auto Socket = std::make_unique<TTcpSocket>(nullptr);
    Socket->Connect(QStringLiteral("127.0.0.1:") + Port);
    return Socket;
}

// Echoes one connection until the client has closed its side and has had everything back, then
// closes ours. Never blocks in a read or write: what it read waits in a buffer of its own, and it
// reads only while that has room, so the client's flow control holds (a relay that blocks writing
// into its own pipe, as socat's PIPE echo can, stops both directions for good).
void EchoOne(int Socket)
{
    std::vector<char> Buffer(std::size_t(1) << 20);
    std::size_t Start = 0, End = 0;
    bool ClientDone = false;
    for (;;) {
        if (Start == End)
            Start = End = 0;
        if (ClientDone && Start == End)
            break;
        if (End == Buffer.size() && Start > 0) {
            std::memmove(Buffer.data(), Buffer.data() + Start, End - Start);
            End -= Start;
            Start = 0;
        }
        pollfd Wait{Socket, 0, 0};
        if (!ClientDone && End < Buffer.size())
            Wait.events |= POLLIN;
        if (End > Start)
            Wait.events |= POLLOUT;
        if (::poll(&Wait, 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (Wait.revents & POLLOUT) {
            const ssize_t Sent =
                ::send(Socket, Buffer.data() + Start, End - Start, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (Sent < 0 && errno != EAGAIN && errno != EINTR)
                break;
            if (Sent > 0)
                Start += std::size_t(Sent);
        }
        if (Wait.revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t Got = ::recv(Socket, Buffer.data() + End, Buffer.size() - End, MSG_DONTWAIT);
            if (Got == 0)
                ClientDone = true;
            else if (Got < 0 && errno != EAGAIN && errno != EINTR)
                break;
            else if (Got > 0)
                End += std::size_t(Got);
        }
    }
    ::shutdown(Socket, SHUT_WR);
    ::close(Socket);
}

int Echo()
{
    quint16 Port = 0;
    const int Listener = LoopbackSocket(SOCK_STREAM, Port);
    if (::listen(Listener, 4) != 0) {
        std::perror("listen");
        return 2;
    }
    std::printf("%u\n", unsigned(Port));
    std::fflush(stdout);
    for (;;) {
        const int Socket = ::accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (Socket >= 0)
            EchoOne(Socket);
    }
}

// Bytes no period of which a lost, doubled or misplaced block could match.
QByteArray Pattern(qint64 Size)
{
    QByteArray Data(Size, Qt::Uninitialized);
    char *Out = Data.data();
    quint32 State = 0x9e3779b9u;
    for (qint64 i = 0; i < Size; ++i) {
        State ^= State << 13;
        State ^= State >> 17;
        State ^= State << 5;
        Out[i] = char(State);
    }
    return Data;
}

int Duplex(const QString &Port, qint64 Megabytes)
{
    TConnection Connection(Connect(Port));
    const qint64 Size = Megabytes << 20;
    const QByteArray Data = Pattern(Size);
    qint64 Received = 0;
    qint64 Mismatch = -1;
    bool Ended = false;
    QString Failure;
    QObject Context;
    std::shared_ptr<TSubscription> Sub;
    Sub = Connection.Subscribe(&Context, [&] {
        const TConnectionBatch Batch = Sub->Take();
        for (const auto &Block : Batch.Data) {
            const qint64 Length = Block.Bytes.size();
            const qint64 Compared = std::min(Length, Size - Received);
            if (Mismatch < 0 &&
                (Compared < Length ||
                 std::memcmp(Data.constData() + Received, Block.Bytes.constData(), size_t(Compared)) != 0)) {
                qint64 At = 0;
                while (At < Compared && Data[Received + At] == Block.Bytes[At])
                    ++At;
                Mismatch = Received + At;
            }
            Received += Length;
        }
        Ended = Batch.Ended;
        if (Received >= Size || Batch.Ended || Mismatch >= 0)
            QCoreApplication::quit();
    });
    QObject::connect(&Connection, &TConnection::SendFinished,
                     [&](quint64, TSendResult Result, const QString &Error) {
                         if (Result == TSendResult::srDone)
                             return;
                         Failure = Error.isEmpty() ? QStringLiteral("the send was cancelled") : Error;
                         QCoreApplication::quit();
                     });
    const double Cpu = CpuSeconds();
    QElapsedTimer Timer;
    Timer.start();
    if (Connection.Send(Data) == 0)
        Failure = QStringLiteral("the send was refused");
    else
        QCoreApplication::exec();
    const double Seconds = Timer.nsecsElapsed() / 1e9;
    const double Used = CpuSeconds() - Cpu;
    if (!Failure.isEmpty() || Mismatch >= 0 || Received != Size) {
        std::printf("failed: %lld of %lld bytes came back", qint64(Received), qint64(Size));
        if (Mismatch >= 0)
            std::printf(", the echo differs from what was sent at byte %lld", qint64(Mismatch));
        if (Ended)
            std::printf(", the connection ended");
        if (!Failure.isEmpty())
            std::printf(", %s", qPrintable(Failure));
        std::printf("\n");
        return 1;
    }
    std::printf("%.1f MB/s round trip (%lld bytes back, each as sent, in %.2f s), %.4f CPU s/MB\n",
                Size / Seconds / 1e6, qint64(Received), Seconds, Used / (Size / 1e6));
    return 0;
}

int Idle(const QString &Port, int Seconds)
{
    TConnection Connection(Connect(Port));
    QObject Context;
    auto Sub = Connection.Subscribe(&Context, [] {});
    const double Cpu = CpuSeconds();
    QTimer::singleShot(Seconds * 1000, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    const double Used = CpuSeconds() - Cpu;
    std::printf("%.3f %% of a core over %d s idle (%.3f CPU s)\n", Used / Seconds * 100, Seconds, Used);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication App(argc, argv);
    const QStringList Args = App.arguments();
    if (Args.size() >= 2 && Args[1] == QLatin1String("echo"))
        return Echo();
    if (Args.size() >= 4 && Args[1] == QLatin1String("duplex"))
        return Duplex(Args[2], Args[3].toLongLong());
    if (Args.size() >= 4 && Args[1] == QLatin1String("idle"))
        return Idle(Args[2], Args[3].toInt());
    std::fprintf(stderr, "usage: duplex_bench echo | duplex <port> <MB> | idle <port> <seconds>\n");
    return 2;
}
