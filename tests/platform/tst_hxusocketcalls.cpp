/*
 * Tests HxuSocketCalls against real loopback sockets; the layer reports each failure as a
 * WSA-style code through SockLastError. Peers from LoopbackPeers run on their own thread
 * (TcpPeerThread) or as a UdpPeer, and each behaves the one way its test needs: reset, stay
 * silent, write late or close. The tests cover the mapping of resolver and errno results to codes,
 * stream connect, send, wait and receive, datagram round trips, and address conversion.
 */
#include "platform/HxuSocketCalls.h"

#include "LoopbackPeers.h"

#include <QtTest>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <netdb.h>
#include <thread>

using namespace HxuSocketCalls;
using namespace LoopbackPeers;

namespace {

// The loopback address in network byte order, which is the form SockConnect, SockSendTo and
// SockDottedToAddr use in these tests.
const quint32 Loopback = htonl(INADDR_LOOPBACK);

// Opens a stream socket connected to the given loopback port. It ends the whole test program with
// qFatal on failure, because no test here can go on without a connection.
TSocketHandle connectedTo(quint16 port)
{
    const TSocketHandle s = SockOpenStream();
    if (s == INVALID_SOCKET_HANDLE || SockConnect(s, Loopback, port) != 0)
        qFatal("cannot connect to the loopback peer");
    return s;
}

} // namespace

class TstHxuSocketCalls : public QObject
{
    Q_OBJECT
private slots:
    void resolverFailureCodes_data()
    {
        QTest::addColumn<int>("gaiResult");
        QTest::addColumn<int>("errnoValue");
        QTest::addColumn<int>("code");
        // Each resolver result maps to one code. errno only counts for EAI_SYSTEM, where it is
        // mapped as a plain errno would be, so ECONNREFUSED gives WSAECONNREFUSED.
        QTest::newRow("no such name") << int(EAI_NONAME) << 0 << int(WSAHOST_NOT_FOUND);
        QTest::newRow("server busy") << int(EAI_AGAIN) << 0 << int(WSATRY_AGAIN);
        QTest::newRow("server failure") << int(EAI_FAIL) << 0 << int(WSANO_RECOVERY);
        QTest::newRow("name without address") << int(EAI_NODATA) << 0 << int(WSANO_DATA);
        QTest::newRow("system error") << int(EAI_SYSTEM) << int(ECONNREFUSED) << int(WSAECONNREFUSED);
    }
    void resolverFailureCodes()
    {
        QFETCH(int, gaiResult);
        QFETCH(int, errnoValue);
        QFETCH(int, code);
        QCOMPARE(WsaCodeFromResolver(gaiResult, errnoValue), code);
    }

    void unknownErrnoIsASystemCallFailure()
    {
        // An errno with no mapping of its own gives WSASYSCALLFAILURE, while 0 stays 0.
        QCOMPARE(WsaCodeFromErrno(ENOENT), int(WSASYSCALLFAILURE));
        QCOMPARE(WsaCodeFromErrno(0), 0);
    }

    void refusedConnection()
    {
        const TSocketHandle s = SockOpenStream();
        QVERIFY(s != INVALID_SOCKET_HANDLE);
        // The port from unusedPort is expected to have no listener, so the connect fails with
        // WSAECONNREFUSED.
        QCOMPARE(SockConnect(s, Loopback, unusedPort()), SOCKET_ERROR);
        QCOMPARE(SockLastError(), int(WSAECONNREFUSED));
        // A successful close sets the last error back to 0, as the next check shows.
        QCOMPARE(SockClose(s), 0);
        QCOMPARE(SockLastError(), 0);
    }

    void invalidHandleIsNoSocket()
    {
        char byte = 0;
        QCOMPARE(SockSend(INVALID_SOCKET_HANDLE, &byte, 1), SOCKET_ERROR);
        QCOMPARE(SockLastError(), int(WSAENOTSOCK));
        QCOMPARE(SockWaitReadable(INVALID_SOCKET_HANDLE, 0), SOCKET_ERROR);
        QCOMPARE(SockLastError(), int(WSAENOTSOCK));
    }

    // Without MSG_NOSIGNAL the first failing send would end this test program with SIGPIPE.
    void sendingToAResetPeerFailsWithoutASignal()
    {
        // The peer resets the connection, and its thread is joined before any send, so the reset
        // has already happened when sending starts.
        TcpPeerThread peer([](int &fd) { closeWithReset(fd); });
        const TSocketHandle s = connectedTo(peer.port());
        peer.join();
        const QByteArray chunk(2048, 'x');
        int result = 0;
        // Up to 100 sends of 2048 bytes each. The first sends may still be taken by the local
        // buffer before the reset is noticed, so the loop stops at the first failure.
        for (int i = 0; i < 100 && result != SOCKET_ERROR; ++i)
            result = SockSend(s, chunk.constData(), chunk.size());
        QCOMPARE(result, SOCKET_ERROR);
        QCOMPARE(SockLastError(), int(WSAECONNRESET));
        // The reset is reported once; later sends find the connection gone (EPIPE).
        QCOMPARE(SockSend(s, chunk.constData(), chunk.size()), SOCKET_ERROR);
        QCOMPARE(SockLastError(), int(WSAECONNRESET));
        SockClose(s);
    }

    // The send buffers of both ends fill up; then the send gives up after the stall bound instead
    // of waiting for ever, with the connection still open.
    void sendToAPeerThatNeverReadsGivesUp()
    {
        std::atomic<bool> done{false};
        // The peer never reads. It only waits until done is set, which keeps the connection open
        // while the client fills both buffers.
        TcpPeerThread peer([&done](int &) {
            while (!done)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        });
        const TSocketHandle s = connectedTo(peer.port());
        const QByteArray chunk(65536, 'x');
        QElapsedTimer sinceLastTaken;
        sinceLastTaken.start();
        int result = 0;
        // Each accepted chunk restarts the timer, so waited measures only the time spent in the
        // final send that gave up.
        for (int i = 0; i < 100000 && result != SOCKET_ERROR; ++i) {
            result = SockSend(s, chunk.constData(), chunk.size());
            if (result != SOCKET_ERROR)
                sinceLastTaken.restart();
        }
        const qint64 waited = sinceLastTaken.elapsed();
        // Set before the checks, because a failing QCOMPARE returns early and the peer's loop must
        // still end.
        done = true;
        QCOMPARE(result, SOCKET_ERROR);
        QCOMPARE(SockLastError(), int(WSAETIMEDOUT));
        // The final send must have waited about SendStallMs: at most 100 ms less, and less than 3
        // s more.
        QVERIFY2(waited >= SendStallMs - 100 && waited < SendStallMs + 3000,
                 qPrintable(QString::number(waited)));
        SockClose(s);
    }

    void waitReadable_data()
    {
        QTest::addColumn<quint32>("timeout");
        // Runs once with a finite time-out and once with WAIT_INFINITE. The peer writes after 100
        // ms, which is well inside both.
        QTest::newRow("1.5 s") << quint32(1500);
        QTest::newRow("no time-out") << WAIT_INFINITE;
    }
    void waitReadable()
    {
        QFETCH(quint32, timeout);
        TcpPeerThread peer([](int &fd) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            writeAll(fd, "hi");
            readUntilClosed(fd);
        });
        const TSocketHandle s = connectedTo(peer.port());
        // The wait gives 1 once the peer's two bytes arrive. After they are read, a zero time-out
        // wait gives 0, because the peer sends nothing more and stays in readUntilClosed instead
        // of closing.
        QCOMPARE(SockWaitReadable(s, timeout), 1);
        char buffer[16];
        QCOMPARE(SockRecv(s, buffer, sizeof buffer), 2);
        QCOMPARE(SockWaitReadable(s, 0), 0);
        SockClose(s);
    }

    void closedPeerCountsAsReadable()
    {
        // The peer does nothing. After the join its side has ended, so the client sees an orderly
        // close: the socket is readable at once and the receive returns 0 bytes.
        TcpPeerThread peer([](int &) {});
        const TSocketHandle s = connectedTo(peer.port());
        peer.join();
        QCOMPARE(SockWaitReadable(s, WAIT_INFINITE), 1);
        char buffer[16];
        QCOMPARE(SockRecv(s, buffer, sizeof buffer), 0);
        SockClose(s);
    }

    void datagramArrivesWhole()
    {
        UdpPeer peer;
        const TSocketHandle s = SockOpenDatagram();
        QVERIFY(s != INVALID_SOCKET_HANDLE);
        // This first datagram tells the peer the client's port, which the peer needs in order to
        // send back.
        QVERIFY(SockSendTo(s, "x", 1, Loopback, peer.port()) == 1);
        quint16 clientPort = 0;
        QCOMPARE(peer.receive(5000, &clientPort), QByteArray("x"));

        // 20000 bytes of a pattern that repeats every 251 bytes, so a lost or shifted byte would
        // not compare equal.
        QByteArray big(20000, Qt::Uninitialized);
        for (int i = 0; i < big.size(); ++i)
            big[i] = char(i % 251);
        QVERIFY(peer.sendTo(clientPort, big));
        QCOMPARE(SockWaitReadable(s, 5000), 1);
        int pending = 0;
        // SockBytesPending must report the size of the whole waiting datagram, 20000.
        QCOMPARE(SockBytesPending(s, &pending), 0);
        QCOMPARE(pending, big.size());
        QByteArray datagram;
        quint32 from = 0;
        quint16 fromPort = 0;
        QCOMPARE(SockRecvFrom(s, &datagram, &from, &fromPort), big.size());
        QCOMPARE(datagram, big);
        QCOMPARE(from, Loopback);
        QCOMPARE(fromPort, peer.port());
        SockClose(s);
    }

    void oversizedDatagramIsRefused()
    {
        const TSocketHandle s = SockOpenDatagram();
        // 70000 bytes is more than the 65535-byte limit of a UDP datagram, so SockSendTo fails
        // with WSAEMSGSIZE.
        const QByteArray tooBig(70000, 'x');
        QCOMPARE(SockSendTo(s, tooBig.constData(), tooBig.size(), Loopback, 9), SOCKET_ERROR);
        QCOMPARE(SockLastError(), int(WSAEMSGSIZE));
        SockClose(s);
    }

    void addresses()
    {
        QCOMPARE(SockDottedToAddr("127.0.0.1"), Loopback);
        // A string that is not a dotted address gives ADDR_NONE.
        QCOMPARE(SockDottedToAddr("no.address"), ADDR_NONE);
        QCOMPARE(SockAddrToDotted(Loopback), QStringLiteral("127.0.0.1"));
        quint32 addr = 0;
        QVERIFY(SockLookupHost("localhost", &addr));
        QCOMPARE(addr, Loopback);
        // Names under the .invalid top-level domain never resolve, so the lookup fails and sets
        // WSAHOST_NOT_FOUND.
        QVERIFY(!SockLookupHost("nohost.invalid", &addr));
        QCOMPARE(SockLastError(), int(WSAHOST_NOT_FOUND));
    }
};

QTEST_GUILESS_MAIN(TstHxuSocketCalls)
#include "tst_hxusocketcalls.moc"
