/*
 * Provides the far ends that channel tests talk to over loopback: a UDP peer, a TCP peer that runs
 * a script on its own thread, a socat process, and blocking helpers for reading and writing a
 * connected TCP socket. Peer sockets are bound to the IPv4 or IPv6 loopback address on port 0, so
 * the system picks a free port, which boundPort reads back for the test. A peer socket that cannot
 * be created or bound aborts the run through qFatal. The read and write helpers retry on EINTR and
 * stop at end of stream or at any other error.
 */
#include "LoopbackPeers.h"

#include "TestCommon.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace LoopbackPeers {

namespace {

// The loopback address of either family; `len` is the size of the family's address.
sockaddr_storage loopback(quint16 port, bool ipv6, socklen_t &len)
{
    // Zero-filled storage leaves the IPv6 flow info and scope id at zero; the caller passes len on
    // to bind, connect or sendto.
    sockaddr_storage ss{};
    if (ipv6) {
        auto *sa = reinterpret_cast<sockaddr_in6 *>(&ss);
        sa->sin6_family = AF_INET6;
        sa->sin6_port = htons(port);
        sa->sin6_addr = in6addr_loopback;
        len = sizeof(sockaddr_in6);
    } else {
        auto *sa = reinterpret_cast<sockaddr_in *>(&ss);
        sa->sin_family = AF_INET;
        sa->sin_port = htons(port);
        sa->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        len = sizeof(sockaddr_in);
    }
    return ss;
}

quint16 boundPort(int fd)
{
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&ss), &len);
    // The port sits at a different offset in each family, so the family decides which structure is
    // read.
    if (ss.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6 *>(&ss)->sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in *>(&ss)->sin_port);
}

int bindLoopback(int type, bool ipv6 = false)
{
    // SOCK_CLOEXEC keeps the socket from being inherited by child processes such as socat.
    const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, type | SOCK_CLOEXEC, 0);
    socklen_t len = 0;
    const sockaddr_storage sa = loopback(0, ipv6, len);
    // Binding to port 0 lets the system choose a free port.
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr *>(&sa), len) < 0)
        qFatal("loopback peer: cannot bind a socket");
    return fd;
}

} // namespace

// Returns a port the system handed out, then closes the socket, so nothing is listening on it
// afterwards.
quint16 unusedPort(bool datagram)
{
    const int fd = bindLoopback(datagram ? SOCK_DGRAM : SOCK_STREAM);
    const quint16 port = boundPort(fd);
    ::close(fd);
    return port;
}

int connectTcp(quint16 port, bool ipv6)
{
    const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    socklen_t len = 0;
    const sockaddr_storage sa = loopback(port, ipv6, len);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&sa), len) < 0) {
        // errno is saved across close, so the caller still sees why connect failed.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

QByteArray readUntilClosed(int fd)
{
    QByteArray all;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // A signal interruption retries; 0 (the peer closed) or any other error ends the read with
        // what was gathered so far.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return all;
        all.append(buffer, static_cast<int>(n));
    }
}

QByteArray readExactly(int fd, int count)
{
    QByteArray all;
    char buffer[4096];
    while (all.size() < count) {
        // Never asks for more than is still missing, so bytes beyond count stay in the socket for
        // the next read.
        const ssize_t n = ::recv(fd, buffer, std::min<size_t>(sizeof buffer, count - all.size()), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        all.append(buffer, static_cast<int>(n));
    }
    return all;
}

bool writeAll(int fd, const QByteArray &data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE
        // that would end the test process.
        const ssize_t n = ::send(fd, data.constData() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

void closeWithReset(int &fd)
{
    // Lingering switched on with a zero timeout makes close send a reset instead of an orderly
    // shutdown, so the other side sees the connection reset.
    const linger hard{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(fd);
    // The caller's descriptor becomes -1, so a later fd >= 0 check skips it.
    fd = -1;
}

TcpPeerThread::TcpPeerThread(TScript script, bool ipv6)
{
    FListener = bindLoopback(SOCK_STREAM, ipv6);
    FPort = boundPort(FListener);
    // Listening starts before the thread does, so a client may connect as soon as the constructor
    // returns.
    if (::listen(FListener, 5) < 0)
        qFatal("loopback peer: cannot listen");
    // The thread accepts a single client, runs the script on it, and closes the descriptor unless
    // it has become negative by then.
    FThread = std::thread([this, script = std::move(script)] {
        int fd = ::accept(FListener, nullptr, nullptr);
        if (fd < 0)
            return;
        script(fd);
        if (fd >= 0)
            ::close(fd);
    });
}

TcpPeerThread::~TcpPeerThread()
{
    // Wakes an accept() that never got a client.
    ::shutdown(FListener, SHUT_RDWR);
    // Joined before the listener is closed, so the thread never accepts on a closed descriptor.
    join();
    ::close(FListener);
}

void TcpPeerThread::join()
{
    if (FThread.joinable())
        FThread.join();
}

UdpPeer::UdpPeer(bool ipv6) : FIpv6(ipv6)
{
    FSocket = bindLoopback(SOCK_DGRAM, ipv6);
    FPort = boundPort(FSocket);
}

UdpPeer::~UdpPeer()
{
    ::close(FSocket);
}

QByteArray UdpPeer::receive(int timeoutMs, quint16 *fromPort)
{
    pollfd pfd{FSocket, POLLIN, 0};
    // A timeout or a poll failure gives a null array, which callers test with isNull.
    if (::poll(&pfd, 1, timeoutMs) <= 0)
        return QByteArray();
    // 65536 bytes holds any UDP payload, so no datagram is cut short.
    QByteArray datagram(65536, Qt::Uninitialized);
    sockaddr_storage from{};
    socklen_t len = sizeof from;
    const ssize_t n =
        ::recvfrom(FSocket, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr *>(&from), &len);
    if (n < 0)
        return QByteArray();
    if (fromPort)
        *fromPort = from.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6 *>(&from)->sin6_port)
                                               : ntohs(reinterpret_cast<sockaddr_in *>(&from)->sin_port);
    datagram.resize(n);
    // An empty datagram would leave a null array after resize; it is swapped for an empty but
    // non-null one, so callers can tell it from a timeout.
    if (datagram.isNull())
        datagram = QByteArray("", 0);
    return datagram;
}

bool UdpPeer::sendTo(quint16 port, const QByteArray &datagram)
{
    socklen_t len = 0;
    const sockaddr_storage to = loopback(port, FIpv6, len);
    // True only when the whole datagram went out in one call.
    return ::sendto(FSocket, datagram.constData(), datagram.size(), 0,
                    reinterpret_cast<const sockaddr *>(&to), len) == datagram.size();
}

SocatPeer::~SocatPeer()
{
    // Asks socat to stop, kills it if it has not finished within 3 seconds, then waits again to
    // reap it.
    if (FProcess.state() != QProcess::NotRunning) {
        FProcess.terminate();
        if (!FProcess.waitForFinished(3000))
            FProcess.kill();
        FProcess.waitForFinished(3000);
    }
}

bool SocatPeer::start(const QStringList &addresses)
{
    const QString socat = TestCommon::findProgram(QStringLiteral("socat"));
    // An empty path means socat is not installed; returning false lets the test skip.
    if (socat.isEmpty())
        return false;
    FProcess.setProcessChannelMode(QProcess::SeparateChannels);
    // The two -d options make socat print notices on stderr, including the "listening on" line
    // once its address is ready.
    FProcess.start(socat, QStringList{QStringLiteral("-d"), QStringLiteral("-d")} + addresses);
    if (!FProcess.waitForStarted(5000))
        return false;
    QByteArray diagnostics;
    // Succeeds only if the listen notice shows up within 10 seconds and the process is still
    // running; if socat exits first, the wait ends early and the state check fails.
    return TestCommon::waitUntil(
               [&] {
                   diagnostics += FProcess.readAllStandardError();
                   return diagnostics.contains("listening on") || FProcess.state() == QProcess::NotRunning;
               },
               10000) &&
           FProcess.state() == QProcess::Running;
}

} // namespace LoopbackPeers
