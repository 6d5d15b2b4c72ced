// The connection engine in full duplex: Size bytes sent to a TCP echo peer while the echo is
// received, and the idle cost of an open connection. Prints MB/s of the round trip (the time
// from the first byte sent to the last echoed byte received) and CPU seconds per MB.
//   duplex_bench duplex <port> <MB>
//   duplex_bench idle <port> <seconds>
#include "channels/HxuSockets.h"
#include "engine/HxuConnection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>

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

int Duplex(const QString &Port, qint64 Megabytes)
{
    TConnection Connection(Connect(Port));
    const qint64 Size = Megabytes << 20;
    qint64 Received = 0;
    bool Failed = false;
    QObject Context;
    std::shared_ptr<TSubscription> Sub;
    Sub = Connection.Subscribe(&Context, [&] {
        const TConnectionBatch Batch = Sub->Take();
        for (const auto &Data : Batch.Data)
            Received += Data.Bytes.size();
        if (Received >= Size || Batch.Ended)
            QCoreApplication::quit();
    });
    QObject::connect(&Connection, &TConnection::SendFinished, [&](quint64, TSendResult Result, const QString &) {
        Failed = Result != TSendResult::srDone;
        if (Failed)
            QCoreApplication::quit();
    });
    const QByteArray Data(Size, 'd');
    const double Cpu = CpuSeconds();
    QElapsedTimer Timer;
    Timer.start();
    Connection.Send(Data);
    QCoreApplication::exec();
    const double Seconds = Timer.nsecsElapsed() / 1e9;
    const double Used = CpuSeconds() - Cpu;
    if (Failed || Received != Size) {
        std::printf("failed: %lld of %lld bytes came back\n", qint64(Received), qint64(Size));
        return 1;
    }
    std::printf("%.1f MB/s round trip (%lld MB in %.2f s), %.4f CPU s/MB\n", Size / Seconds / 1e6,
                qint64(Megabytes), Seconds, Used / (Size / 1e6));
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
    if (Args.size() >= 4 && Args[1] == QLatin1String("duplex"))
        return Duplex(Args[2], Args[3].toLongLong());
    if (Args.size() >= 4 && Args[1] == QLatin1String("idle"))
        return Idle(Args[2], Args[3].toInt());
    std::fprintf(stderr, "usage: duplex_bench duplex <port> <MB> | idle <port> <seconds>\n");
    return 2;
}
