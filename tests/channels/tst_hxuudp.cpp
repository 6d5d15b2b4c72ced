/*
 * Drives the UDP channel client against loopback peers and checks both the datagrams that cross
 * the wire and the lines and payloads its logger records. Each slot builds a fresh client whose
 * logger writes into Record, and init() replaces Record before every slot, so assertions on Lines,
 * Sent and Received see only that slot's traffic. UdpPeer and SocatPeer stand on the far side.
 * Introduce is the usual first step when a peer must reply, because the client's port is chosen by
 * the system and is only learned from an arriving datagram. Error paths are compared as the text
 * SocketErrorOf returns for the call.
 */
#include "channels/HxuUdp.h"

#include "LoopbackPeers.h"
#include "SocketErrorOf.h"
#include "TestCommon.h"

#include <QtTest>
#include <sys/resource.h>
#include <unistd.h>

using namespace LoopbackPeers;

class TstHxuUdp : public QObject
{
    Q_OBJECT

    std::shared_ptr<TLogRecord> Record;

    // Every client logs into the current Record through a RecordingLogger, so a slot can assert on
    // exactly what that client wrote.
    TUdpClient *NewClient() { return new TUdpClient(new RecordingLogger(Record)); }

    // Connects Client to Peer and sends it one datagram, so that the peer learns the client's
    // system-assigned port; returns that port.
    static quint16 Introduce(TUdpClient &Client, UdpPeer &Peer)
    {
        // The address string is host and port separated by a comma, the form Connect takes
        // throughout these tests.
        Client.Connect(QStringLiteral("127.0.0.1,%1").arg(Peer.port()));
        Client.Send(QByteArray("hello"));
        quint16 ClientPort = 0;
        // The 5-second wait only bounds a lost datagram; the payload is dropped, and ClientPort
        // stays 0 if nothing arrives.
        Peer.receive(5000, &ClientPort);
        return ClientPort;
    }

    // Lets each slot pass a lambda and compare the result against a "NAME: text" string.
    template <typename TCall> QString ErrorOf(TCall Call) { return SocketErrorOf(Call); }

private slots:
    // Runs before every slot, so lines logged by an earlier slot never reach a later slot's
    // assertions.
    void init() { Record = std::make_shared<TLogRecord>(); }

    // An unresolvable host still leaves the channel connected and the log empty, so Connect is
    // expected to store the peer without resolving or opening anything.
    void connectOnlyRecordsThePeer()
    {
        std::unique_ptr<TUdpClient> Client(NewClient());
        QVERIFY(!Client->Connected());
        Client->Connect(QStringLiteral("nohost.invalid,7"));
        QVERIFY(Client->Connected());
        QVERIFY(Record->Lines.isEmpty());
        // Nothing to send to: the datagram is dropped without a word.
        Client->Send(QByteArray("lost"));
        QVERIFY(Record->Lines.isEmpty());
        QVERIFY(Record->Sent.isEmpty());
        Client->Disconnect();
        QVERIFY(!Client->Connected());
    }

    // Walks a full round trip: the defaults before any traffic, one send with its log line and
    // recorded payload, a reply read through DataAvailable, DataWaiting, InQueue and Recv, a
    // datagram from an unrelated second peer, and a send after Disconnect.
    void exchangeWithThePeer()
    {
        UdpPeer Peer;
        std::unique_ptr<TUdpClient> Client(NewClient());
        // Before any traffic the last peer reads as the all-zero address, the input queue as -1
        // and the output queue as 0.
        QCOMPARE(Client->LastPeer(), QStringLiteral("0.0.0.0"));
        QCOMPARE(Client->InQueue(), -1);
        QCOMPARE(Client->OutQueue(), 0);
        Client->Connect(QStringLiteral("127.0.0.1,%1").arg(Peer.port()));
        const QByteArray Ten("0123456789");
        Client->Send(Ten);
        QCOMPARE(Record->Lines,
                 QStringList{QStringLiteral("A Send Datagram to 127.0.0.1:%1").arg(Peer.port())});
        QCOMPARE(Record->Sent, QList<QByteArray>{Ten});
        QCOMPARE(Client->LastPeer(), QStringLiteral("127.0.0.1"));
        quint16 ClientPort = 0;
        QCOMPARE(Peer.receive(5000, &ClientPort), Ten);

        QVERIFY(Peer.sendTo(ClientPort, "reply"));
        QVERIFY(Client->DataAvailable(5000));
        QVERIFY(Client->DataWaiting());
        // InQueue reports the size of the waiting datagram: 5 bytes for "reply".
        QCOMPARE(Client->InQueue(), 5);
        QByteArray Buffer;
        Client->Recv(Buffer);
        QCOMPARE(Buffer, QByteArray("reply"));
        QCOMPARE(Record->Lines.last(), QStringLiteral(". Received data from 127.0.0.1:%1").arg(Peer.port()));
        QCOMPARE(Record->Received, QList<QByteArray>{QByteArray("reply")});

        // Any sender is heard, and named.
        UdpPeer Other;
        QVERIFY(Other.sendTo(ClientPort, "other"));
        QCOMPARE(Client->RecvWait(5000), QByteArray("other"));
        QCOMPARE(Record->Lines.last(), QStringLiteral(". Received data from 127.0.0.1:%1").arg(Other.port()));
        QCOMPARE(Client->LastPeer(), QStringLiteral("127.0.0.1"));
        // With the only datagram consumed, InQueue is back to -1, the same value it had before any
        // traffic.
        QCOMPARE(Client->InQueue(), -1);

        // Disconnect only clears Connected.
        Client->Disconnect();
        // The stored destination survives Disconnect, so this datagram still reaches Peer.
        Client->Send(QByteArray("still"));
        QCOMPARE(Peer.receive(5000), QByteArray("still"));
    }

    // Runs the unreachable-port case once for each address family.
    void portUnreachableIsAReceiveError_data()
    {
        QTest::addColumn<bool>("ipv6");
        QTest::newRow("IPv4") << false;
        QTest::newRow("IPv6") << true;
    }

    // Nobody listens on the peer's port: the system's answer (ICMP port unreachable) is a receive
    // error line, and the channel carries on.
    void portUnreachableIsAReceiveError()
    {
        QFETCH(bool, ipv6);
        // The port was handed out by the system and then released, so nothing listens on it.
        const quint16 Port = unusedPort(true);
        const QString Addr = ipv6 ? QStringLiteral("[::1]") : QStringLiteral("127.0.0.1");
        std::unique_ptr<TUdpClient> Client(NewClient());
        Client->Connect(QStringLiteral("%1,%2").arg(Addr).arg(Port));
        Client->Send(QByteArray("anyone?"));
        const QString Expected =
            QStringLiteral(
                "E Receive error from %1:%2: WSAECONNREFUSED: Connection refused (port unreachable)")
                .arg(Addr)
                .arg(Port);
        // Each pass calls DataWaiting so that the client reads its socket while the test waits for
        // the error line to appear.
        QVERIFY(TestCommon::waitUntil([&] {
            Client->DataWaiting();
            return Record->Lines.contains(Expected);
        }));
        // Exactly one line is expected: the error is reported once, not again on later polls.
        QCOMPARE(Record->Lines.count(Expected), 1);
        QVERIFY(Client->Connected());
        // The error leaves no data behind: nothing waits, and a zero-timeout check returns false
        // at once.
        QVERIFY(!Client->DataWaiting());
        QVERIFY(!Client->DataAvailable(0));

        // The same socket still exchanges datagrams with a peer that is there.
        UdpPeer Peer(ipv6);
        // Reconnecting the same client to a live peer shows that its socket still works after the
        // error; the last count confirms the old error was not logged again.
        Client->Connect(QStringLiteral("%1,%2").arg(Addr).arg(Peer.port()));
        Client->Send(QByteArray("hello"));
        quint16 ClientPort = 0;
        QCOMPARE(Peer.receive(5000, &ClientPort), QByteArray("hello"));
        QVERIFY(Peer.sendTo(ClientPort, "reply"));
        QCOMPARE(Client->RecvWait(5000), QByteArray("reply"));
        QCOMPARE(Record->Lines.count(Expected), 1);
    }

    void sendDatagramToAnyPort()
    {
        UdpPeer Peer;
        std::unique_ptr<TUdpClient> Client(NewClient());
        // No Connect is needed; "localhost" is resolved, and the log line names the dotted address
        // 127.0.0.1.
        Client->SendDatagram(QStringLiteral("localhost"), Peer.port(), "direct");
        QCOMPARE(Peer.receive(5000), QByteArray("direct"));
        QCOMPARE(Record->Lines,
                 QStringList{QStringLiteral("A Send Datagram to 127.0.0.1:%1").arg(Peer.port())});
    }

    void datagramsArriveWhole()
    {
        UdpPeer Peer;
        std::unique_ptr<TUdpClient> Client(NewClient());
        const quint16 ClientPort = Introduce(*Client, Peer);
        // The repeating byte pattern makes any truncation or shift inside the 10000-byte datagram
        // fail the comparison.
        QByteArray Big(10000, Qt::Uninitialized);
        for (int i = 0; i < Big.size(); ++i)
            Big[i] = char(i % 253);
        QVERIFY(Peer.sendTo(ClientPort, Big));
        QCOMPARE(Client->RecvWait(5000), Big);
    }

    // Linux counts only the next datagram's bytes; an empty one must not hide the rest.
    void emptyDatagramDoesNotBlockTheNext()
    {
        UdpPeer Peer;
        std::unique_ptr<TUdpClient> Client(NewClient());
        const quint16 ClientPort = Introduce(*Client, Peer);
        QVERIFY(Peer.sendTo(ClientPort, QByteArray()));
        QVERIFY(Peer.sendTo(ClientPort, "next"));
        // DataWaiting must turn true even though the first queued datagram holds no bytes, and the
        // buffer Recv fills must hold "next" rather than the empty one.
        QVERIFY(TestCommon::waitUntil([&] { return Client->DataWaiting(); }));
        QByteArray Buffer;
        Client->Recv(Buffer);
        QCOMPARE(Buffer, QByteArray("next"));
    }

    void refusedDatagramIsRaisedNotLoggedAsSent()
    {
        UdpPeer Peer;
        std::unique_ptr<TUdpClient> Client(NewClient());
        Client->Connect(QStringLiteral("127.0.0.1,%1").arg(Peer.port()));
        // 70000 bytes exceeds the 65535 that a UDP length field can express, so the kernel refuses
        // the send.
        const QByteArray TooLong(70000, 'x');
        // The refusal is raised to the caller and logged as an "E" line, the payload is not
        // recorded as sent, and LastError holds 10040, the code the error table names WSAEMSGSIZE.
        QCOMPARE(ErrorOf([&] { Client->Send(TooLong); }), QStringLiteral("WSAEMSGSIZE: Message too long"));
        QCOMPARE(Record->Lines, QStringList{QStringLiteral("E WSAEMSGSIZE: Message too long")});
        QVERIFY(Record->Sent.isEmpty());
        QCOMPARE(Client->LastError(), 10040);
    }

    void portBeyond16BitsIsRefused()
    {
        UdpPeer Peer;
        std::unique_ptr<TUdpClient> Client(NewClient());
        // 65536 plus the port does not fit in 16 bits; the test expects a refusal rather than a
        // wrap onto Peer's real port, which is why Peer must receive nothing.
        Client->Connect(QStringLiteral("127.0.0.1,%1").arg(65536 + Peer.port()));
        QCOMPARE(ErrorOf([&] { Client->Send(QByteArray("x")); }),
                 QStringLiteral("WSAEINVAL: Invalid argument"));
        QCOMPARE(ErrorOf([&] { Client->SendBroadcast(65536 + Peer.port(), "x"); }),
                 QStringLiteral("WSAEINVAL: Invalid argument"));
        // A null array from receive means the 100 ms poll ended with nothing arriving.
        QVERIFY(Peer.receive(100).isNull());
        QVERIFY(Record->Sent.isEmpty());
    }

    void socatEchoes()
    {
        const quint16 Port = unusedPort(true);
        SocatPeer Echo;
        // In UDP-LISTEN mode with PIPE, socat sends each datagram back to its sender; where socat
        // is missing, the slot is skipped.
        if (!Echo.start({QStringLiteral("UDP-LISTEN:%1,bind=127.0.0.1").arg(Port), QStringLiteral("PIPE")}))
            QSKIP("socat is not available");
        std::unique_ptr<TUdpClient> Client(NewClient());
        Client->Connect(QStringLiteral("127.0.0.1,%1").arg(Port));
        Client->Send(QByteArray("echo me"));
        QCOMPARE(Client->RecvWait(5000), QByteArray("echo me"));
        // The reply is logged as coming from the port socat listens on.
        QCOMPARE(Record->Lines.last(), QStringLiteral(". Received data from 127.0.0.1:%1").arg(Port));
    }

    // With every descriptor in use the channel cannot get its socket; Connect says so.
    void noSocketFailsInAnOrderlyWay()
    {
        // The descriptor limit is lowered to 256 and every free descriptor is then taken with
        // dup(0), so the client is constructed while no descriptor is free.
        rlimit Saved{};
        QCOMPARE(getrlimit(RLIMIT_NOFILE, &Saved), 0);
        rlimit Low = Saved;
        Low.rlim_cur = 256;
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &Low), 0);
        QList<int> Fillers;
        for (int fd = dup(0); fd >= 0; fd = dup(0))
            Fillers << fd;
        std::unique_ptr<TUdpClient> Client(NewClient());
        // Fillers are closed and the limit restored before any assertion, so a failing check does
        // not leave the process short of descriptors.
        for (int fd : Fillers)
            close(fd);
        setrlimit(RLIMIT_NOFILE, &Saved);

        // Freeing descriptors afterwards does not help: the client stays without a socket, and
        // Connect raises a fixed text followed by the system message.
        QVERIFY(!Client->IsSocketValid());
        QCOMPARE(ErrorOf([&] { Client->Connect(QStringLiteral("127.0.0.1,7")); }),
                 QStringLiteral("Unable to create Socket\r\nToo many open files"));
        QVERIFY(!Client->Connected());
        QCOMPARE(Client->InQueue(), -1);
        QVERIFY(Client->RecvDatagram().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstHxuUdp)
#include "tst_hxuudp.moc"
