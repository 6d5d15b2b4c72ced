#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <thread>

// Loopback counterparts for the socket tests, written with plain BSD sockets so that they share
// no code with the program's own socket layer.
namespace LoopbackPeers {

// A port on 127.0.0.1 on which nothing listens (it was free a moment ago).
quint16 unusedPort(bool datagram = false);

// A TCP client connected to the loopback address (::1 with ipv6), or -1 with errno set.
int connectTcp(quint16 port, bool ipv6 = false);

// Reads until the peer closes the connection (or fails) and returns everything read.
QByteArray readUntilClosed(int fd);
// Reads exactly `count` bytes unless the connection ends first.
QByteArray readExactly(int fd, int count);
bool writeAll(int fd, const QByteArray &data);
// Closes so that the other side sees a reset rather than an orderly end; sets `fd` to -1.
void closeWithReset(int &fd);

// Listens on 127.0.0.1 (::1 with ipv6; port chosen by the system), accepts one connection in a helper thread
// and runs `script` on it; the connection is closed when the script returns, unless the script has closed it
// itself and set `fd` to -1. The destructor waits for the thread.
class TcpPeerThread
{
public:
    using TScript = std::function<void(int &fd)>;
    explicit TcpPeerThread(TScript script, bool ipv6 = false);
    ~TcpPeerThread();
    TcpPeerThread(const TcpPeerThread &) = delete;
    TcpPeerThread &operator=(const TcpPeerThread &) = delete;

    quint16 port() const { return FPort; }
    // Waits until the script has finished.
    void join();

private:
    int FListener = -1;
    quint16 FPort = 0;
    std::thread FThread;
};

// A UDP socket bound to 127.0.0.1 (::1 with ipv6) for exchanging datagrams from the test thread.
class UdpPeer
{
public:
    explicit UdpPeer(bool ipv6 = false);
    ~UdpPeer();
    UdpPeer(const UdpPeer &) = delete;
    UdpPeer &operator=(const UdpPeer &) = delete;

    quint16 port() const { return FPort; }
    // One datagram, or a null array when none arrives within `timeoutMs`.
    QByteArray receive(int timeoutMs, quint16 *fromPort = nullptr);
    bool sendTo(quint16 port, const QByteArray &datagram);

private:
    int FSocket = -1;
    quint16 FPort = 0;
    bool FIpv6 = false;
};

// socat as an independent peer, e.g. {"TCP-LISTEN:<port>,bind=127.0.0.1", "PIPE"}: started with
// -d -d, it is ready once it reports that it listens.
class SocatPeer
{
public:
    ~SocatPeer();
    bool start(const QStringList &addresses);

private:
    QProcess FProcess;
};

} // namespace LoopbackPeers
