// Soak of the tester frame's connection control: many connect/disconnect cycles through the real
// frame (offscreen) against a loopback TCP listener, a UDP peer and a pty, with the open file
// descriptors and the resident memory before and after.
// Usage: soak_connect [cycles per channel]
#include "settings/HxuMisc.h"
#include "tester/HxuFraSertavo.h"
#include "ui/HxuCmpStandard.h"

#include "BenchLoopback.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>

#include <atomic>
#include <cstdio>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

int OpenDescriptors()
{
    return int(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

double ResidentMegabytes()
{
    long Pages = 0, Resident = 0;
    if (FILE *Statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(Statm, "%ld %ld", &Pages, &Resident) != 2)
            Resident = 0;
        std::fclose(Statm);
    }
    return double(Resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Accepts and closes every connection, so that the listener's backlog never fills.
class TTcpListener
{
public:
    TTcpListener()
    {
        FSocket = LoopbackSocket(SOCK_STREAM, FPort);
        ::listen(FSocket, 64);
        FThread = std::thread([this] {
            while (!FStop) {
                pollfd Poll{FSocket, POLLIN, 0};
                if (::poll(&Poll, 1, 50) > 0) {
                    const int Peer = ::accept4(FSocket, nullptr, nullptr, SOCK_CLOEXEC);
                    if (Peer >= 0)
                        ::close(Peer);
                }
            }
        });
    }
    ~TTcpListener()
    {
        FStop = true;
        FThread.join();
        ::close(FSocket);
    }
    quint16 Port() const { return FPort; }

private:
    int FSocket = -1;
    quint16 FPort = 0;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

struct TFigures
{
    int Fds;
    double Rss;
};

TFigures Measure()
{
    QCoreApplication::processEvents();
    return {OpenDescriptors(), ResidentMegabytes()};
}

// Connects and disconnects Cycles times with the given button; false when a cycle failed.
bool Cycle(TFraSertavo &Frame, QPushButton *Button, int Cycles, const char *Name)
{
    for (int I = 0; I < Cycles; ++I) {
        Button->click();
        if (!Frame.IsConnected()) {
            std::fprintf(stderr, "%s: connect %d failed\n", Name, I + 1);
            return false;
        }
        // No tick between the clicks: the listener hangs up at once, and a tick would end the
        // connection by itself.
        Button->click();
        if (Frame.IsConnected()) {
            std::fprintf(stderr, "%s: disconnect %d failed\n", Name, I + 1);
            return false;
        }
        QCoreApplication::processEvents();
    }
    return true;
}

bool Soak(TFraSertavo &Frame, QPushButton *Button, int Cycles, const char *Name)
{
    // A few cycles first: the first connection loads what every later one shares.
    if (!Cycle(Frame, Button, 5, Name))
        return false;
    Frame.MnuLogClear->trigger();
    const TFigures Before = Measure();
    if (!Cycle(Frame, Button, Cycles, Name))
        return false;
    // The log pane's lines are the user's until cleared; what stays after clearing is the cost.
    Frame.MnuLogClear->trigger();
    const TFigures After = Measure();
    std::printf("%-4s %5d cycles: descriptors %d -> %d, RSS %.1f -> %.1f MB (%+.2f MB)\n", Name, Cycles,
                Before.Fds, After.Fds, Before.Rss, After.Rss, After.Rss - Before.Rss);
    return After.Fds == Before.Fds;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication App(argc, argv);
    const int Cycles = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    RegisterMsgBoxProcs(
        [](const QString &Text, int, QObject *) {
            std::fprintf(stderr, "message: %s\n", qPrintable(Text));
            return 1;
        },
        nullptr, nullptr);
    InitSettings(QStringLiteral("Software/Vorlix/Sertavo"), false, QString());
    const TFigures Start = Measure();

    bool Ok = true;
    {
        TFraSertavo Frame;
        Frame.resize(1000, 700);
        Frame.show();
        Frame.Initialize(QString());

        TTcpListener Listener;
        Frame.EdtHost->setText(QStringLiteral("127.0.0.1"));
        Frame.EdtPort->SetAsInteger(Listener.Port());
        Ok = Soak(Frame, Frame.BtnConnectTcp, Cycles, "TCP") && Ok;

        quint16 UdpPort = 0;
        const int Peer = LoopbackSocket(SOCK_DGRAM, UdpPort);
        Frame.EdtUdpHost->setText(QStringLiteral("127.0.0.1"));
        Frame.EdtUdpPort->SetAsInteger(UdpPort);
        Ok = Soak(Frame, Frame.BtnConnectUdp, Cycles, "UDP") && Ok;
        ::close(Peer);

        int Master = -1, Slave = -1;
        char Name[256] = {};
        if (::openpty(&Master, &Slave, Name, nullptr, nullptr) != 0) {
            std::perror("openpty");
            return 2;
        }
        // The frame opens the device by name; this end only keeps the pair alive.
        ::close(Slave);
        Frame.CmbComPort->setEditText(QString::fromLocal8Bit(Name));
        Ok = Soak(Frame, Frame.BtnConnect, Cycles, "pty") && Ok;
        ::close(Master);
    }
    const TFigures End = Measure();
    std::printf("whole run: descriptors %d -> %d, RSS %.1f -> %.1f MB\n", Start.Fds, End.Fds, Start.Rss,
                End.Rss);
    return Ok ? 0 : 1;
}
