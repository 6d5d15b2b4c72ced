/*
 * Tests TTcpSocket against real loopback peers: threads from LoopbackPeers, plus a socat echo
 * process where it is installed. The tests cover connecting, sending in chunks, receiving,
 * listening and accepting, and how socket errors are raised and logged. Each socket logs through a
 * RecordingLogger into the shared Record, so tests can compare exact log lines and the blocks sent
 * or received. Raised errors are turned into plain strings by SocketErrorOf, which lets failures
 * be compared like any other value. The data-driven cases take their rows from the matching _data
 * function through QFETCH.
 */
#include "channels/HxuSockets.h"

#include "LoopbackPeers.h"
#include "SocketErrorOf.h"

#include <QtTest>

using namespace LoopbackPeers;

namespace {

// Exposes the socket form of SetError, which the channels call on every failing socket call.
class TOpenTcpSocket : public TTcpSocket
{
public:
    using TTcpSocket::SetError;
    using TTcpSocket::TTcpSocket;
};

} // namespace

// Each private slot is a QtTest case, run in the order declared.
class TstHxuSockets : public QObject
{
    Q_OBJECT

    std::shared_ptr<TLogRecord> Record;

    // Every socket made here logs into the current Record, so its lines, Sent and Received blocks
    // can be checked afterwards.
    TTcpSocket *NewSocket() { return new TTcpSocket(new RecordingLogger(Record)); }

    // Runs Call and returns the message of what it raised; setError shows it yields "<nothing
    // raised>" when Call returns normally.
    template <typename TCall> QString ErrorOf(TCall Call) { return SocketErrorOf(Call); }

private slots:
    // QtTest calls init before each test function and each data row, so log lines and recorded
    // blocks never carry over between cases.
    void init() { Record = std::make_shared<TLogRecord>(); }

    // Passes as long as startup raises nothing; being declared first, it runs before any socket is
    // made.
    void startUpSucceeds() { WinsockStartup(); }

    void connectAndDisconnect_data()
    {
        // The port is left as %1 because the server's port is known only once it runs; comma and
        // colon both separate peer from port.
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("peer");
        QTest::newRow("comma") << "127.0.0.1,%1"
                               << "127.0.0.1";
        QTest::newRow("colon") << "127.0.0.1:%1"
                               << "127.0.0.1";
        QTest::newRow("name") << "localhost:%1"
                              << "localhost";
    }
    void connectAndDisconnect()
    {
        QFETCH(QString, form);
        QFETCH(QString, peer);
        // The server reads until the client closes, so the connection stays open for the whole
        // test.
        TcpPeerThread Server([](int &fd) { readUntilClosed(fd); });
        const QString Port = QString::number(Server.port());
        std::unique_ptr<TTcpSocket> Client(NewSocket());
        Client->Connect(form.arg(Port));
        QVERIFY(Client->Connected());
        // Peer keeps the name as given, while PeerAddr holds the resolved address; for the name
        // row, localhost resolves to 127.0.0.1.
        QCOMPARE(Client->Peer(), peer);
        QCOMPARE(Client->PeerAddr(), QStringLiteral("127.0.0.1"));
        QCOMPARE(Client->Port(), qint32(Server.port()));
        // A connected client has no pending action, unlike a listener, which reports paListen.
        QCOMPARE(Client->PendingAction(), TWinSocket::paNone);
        Client->Disconnect();
        QVERIFY(!Client->Connected());
        QVERIFY(!Client->IsSocketValid());
        const QString Target = peer + QStringLiteral(" [127.0.0.1");
        // The five exact lines fix the order: resolve, connecting, connected, then Disconnect's
        // closing and closed lines.
        QCOMPARE(Record->Lines,
                 QStringList({
                     QStringLiteral("A Resolving network address for ") + peer,
                     QStringLiteral("A Connecting to ") + Target + QStringLiteral("] Port ") + Port,
                     QStringLiteral(". Connected to ") + Target + QStringLiteral("] Port ") + Port,
                     QStringLiteral("A Closing connection to ") + Target + QStringLiteral(":") + Port +
                         QStringLiteral("]"),
                     QStringLiteral(". Socket closed (Peer=") + peer + QStringLiteral(" Port=") + Port +
                         QStringLiteral(")"),
                 }));
        // A second Disconnect has no socket to close.
        Client->Disconnect();
        // Still five lines: the second call logs neither a closing nor a closed line.
        QCOMPARE(Record->Lines.size(), 5);
    }

    void emptyConnectStringUsesPeerAndPortSetBefore()
    {
        TcpPeerThread Server([](int &fd) { readUntilClosed(fd); });
        std::unique_ptr<TTcpSocket> Client(NewSocket());
        Client->SetPeer(QStringLiteral("127.0.0.1"));
        Client->SetPort(Server.port());
        // An empty connect string falls back to the Peer and Port set beforehand.
        Client->Connect(QString());
        QVERIFY(Client->Connected());
    }

    void connectFailures_data()
    {
        // Only the refused row gets as far as making a socket; the other rows fail on parsing or
        // name resolution first.
        QTest::addColumn<QString>("connectString");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("socketMade");
        QTest::newRow("no port") << "127.0.0.1"
                                 << "No port specified" << false;
        QTest::newRow("port no number") << "127.0.0.1:http"
                                        << "No port specified" << false;
        // 70000 lies above 65535, so it is rejected with the same message as a missing port.
        QTest::newRow("port beyond 16 bits") << "127.0.0.1:70000"
                                             << "No port specified" << false;
        QTest::newRow("no peer") << ":5000"
                                 << "No peer specified" << false;
        // .invalid is a reserved top-level domain, so resolution fails whatever the network.
        QTest::newRow("unresolvable") << "nohost.invalid:5000"
                                      << "Can't connect to nohost.invalid\r\nHost not found" << false;
        // unusedPort yields a port nobody listens on, so the connect itself is refused.
        QTest::newRow("refused") << "127.0.0.1:%1"
                                 << "Can't connect to 127.0.0.1 [127.0.0.1]\r\nConnection refused" << true;
    }
    void connectFailures()
    {
        QFETCH(QString, connectString);
        QFETCH(QString, message);
        QFETCH(bool, socketMade);
        std::unique_ptr<TTcpSocket> Client(NewSocket());
        // Only the refused row carries %1; arg on the other strings would find no placeholder and
        // make Qt print a warning.
        const QString Cs =
            connectString.contains(QStringLiteral("%1")) ? connectString.arg(unusedPort()) : connectString;
        QCOMPARE(ErrorOf([&] { Client->Connect(Cs); }), message);
        QVERIFY(!Client->Connected());
        QVERIFY(!Client->IsSocketValid());
        // Every failure both raises and logs the same text as the last line, prefixed with "E ".
        QCOMPARE(Record->Lines.last(), QStringLiteral("E ") + message);
        // The "A Connecting to" line shows whether a socket was created before the failure.
        QCOMPARE(Record->HasLineStartingWith(QStringLiteral("A Connecting to")), socketMade);
        if (socketMade)
            QCOMPARE(Client->LastError(), 10061);
    }

    void connectWhileConnectedKeepsTheConnection()
    {
        // The server echoes exactly four bytes, so the ping round trip proves the first connection
        // survived the rejected second Connect.
        TcpPeerThread Server([](int &fd) { writeAll(fd, readExactly(fd, 4)); });
        std::unique_ptr<TTcpSocket> Client(NewSocket());
        Client->Connect(QStringLiteral("127.0.0.1:%1").arg(Server.port()));
        // The second Connect raises and leaves Peer and Port at their first values.
        QCOMPARE(ErrorOf([&] { Client->Connect(QStringLiteral("localhost:1")); }),
                 QStringLiteral("Socket is already connected"));
        QVERIFY(Client->Connected());
        QCOMPARE(Client->Peer(), QStringLiteral("127.0.0.1"));
        QCOMPARE(Client->Port(), qint32(Server.port()));
        Client->Send(QByteArray("ping"));
        QByteArray Reply;
        Client->Recv(Reply, 4);
        QCOMPARE(Reply, QByteArray("ping"));
    }

    // 5000 bytes go out as 2048 + 2048 + 904, each chunk recorded as its own block in
    // Record->Sent.
    void sendGoesOutInChunksOf2048()
    {
        QByteArray Received;
        TcpPeerThread Server([&](int &fd) { Received = readUntilClosed(fd); });
        // A varied byte pattern lets the final compare catch altered or lost bytes.
        QByteArray Data(5000, Qt::Uninitialized);
        for (int i = 0; i < Data.size(); ++i)
            Data[i] = char(i * 7);
        std::unique_ptr<TTcpSocket> Client(NewSocket());
        Client->Connect(QStringLiteral("127.0.0.1,%1").arg(Server.port()));
        Client->Send(Data);
        QCOMPARE(Client->PendingAction(), TWinSocket::paNone);
        Client->Disconnect();
        // join waits until the server has seen the close, so Received is complete before it is
        // compared.
        Server.join();
        QCOMPARE(Received, Data);
        QCOMPARE(Record->Sent.size(), 3);
        QCOMPARE(Record->Sent[0].size(), 2048);
        QCOMPARE(Record->Sent[1].size(), 2048);
        QCOMPARE(Record->Sent[2].size(), 904);
        QCOMPARE(Record->Sent.join(), Data);
    }

    void sendWithoutConnectionDoesNothing()
    {
        std::unique_ptr<TTcpSocket> Client(NewSocket());
        // Without a connection Send raises nothing, logs nothing and records no block.
        Client->Send(QByteArray("data"));
        QVERIFY(Record->Lines.isEmpty());
        QVERIFY(Record->Sent.isEmpty());
    }

    void peerCloseEndsTheConnectionQuietly()
    {
        TcpPeerThread Server([](int &fd) { writeAll(fd, "bye"); });
        std::unique_ptr<TTcpSocket> Client(NewSocket());
        Client->Connect(QStringLiteral("127.0.0.1:%1").arg(Server.port()));
        // After join the server has written "bye" and closed, so the close is already pending on
        // the client.
        Server.join();
        QByteArray Buffer;
        Client->Recv(Buffer, 3);
        QCOMPARE(Buffer, QByteArray("bye"));
        QCOMPARE(Record->Received, QList<QByteArray>{QByteArray("bye")});
        // DataWaiting holds even with no bytes left; the next Recv then meets the orderly close,
        // returns nothing and drops the connection without an error.
        QVERIFY(Client->DataWaiting());
        Client->Recv(Buffer);
        QVERIFY(Buffer.isEmpty());
        QVERIFY(!Client->Connected());
        QCOMPARE(Client->LastError(), 0);
        QVERIFY(!Record->HasLineStartingWith(QStringLiteral("E ")));
        // Disconnect after the peer closed still writes the closed line.
        Client->Disconnect();
        QVERIFY(Record->Lines.last().startsWith(QStringLiteral(". Socket closed (Peer=127.0.0.1")));
    }

    // A receive takes everything that waits, not one 16384-byte piece of it, and logs it as one block.
    void recvTakesEverythingWaiting()
    {
        // 100000 bytes spans more than six 16384-byte pieces, so a single piece-sized read would
        // fall short.
        QByteArray Data(100000, Qt::Uninitialized);
        for (int i = 0; i < Data.size(); ++i)
            Data[i] = char(i * 13);
        TcpPeerThread Server([&](int &fd) {
            writeAll(fd, Data);
            // Keeps the server's end open, so the client never sees a close while reading.
            readUntilClosed(fd);
        });
        std::unique_ptr<TTcpSocket> Client(NewSocket());
        Client->Connect(QStringLiteral("127.0.0.1:%1").arg(Server.port()));
        QByteArray Buffer;
        // The whole block is on its way at once over loopback; wait until it has all arrived.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // SockBytesPending returns 0 on success and fills Pending; the wait ends only once
                // every byte is queued on the client.
                int Pending = 0;
                return HxuSocketCalls::SockBytesPending(Client->Socket(), &Pending) == 0 &&
                       Pending == Data.size();
            }(),
            5000);
        Client->Recv(Buffer);
        QCOMPARE(Buffer, Data);
        // Received holds one block, though the data arrived over several segments.
        QCOMPARE(Record->Received.size(), 1);
        Client->Disconnect();
    }

    void resetRaisesWithConnectionAlreadyLost()
    {
        // closeWithReset ends the connection with a reset rather than an orderly close.
        TcpPeerThread Server([](int &fd) { closeWithReset(fd); });
        std::unique_ptr<TTcpSocket> Client(NewSocket());
        Client->Connect(QStringLiteral("127.0.0.1:%1").arg(Server.port()));
        Server.join();
        // The reset makes the socket readable, so even an infinite wait returns true.
        QVERIFY(Client->DataAvailable(HxuSocketCalls::WAIT_INFINITE));
        QByteArray Buffer;
        // Starts true, so only a handler that saw the connection gone can pass the later check.
        bool ConnectedWhenRaised = true;
        try {
            Client->Recv(Buffer);
            QFAIL("the reset was not raised");
        } catch (const ESocketsError &E) {
            QCOMPARE(E.Message(), QStringLiteral("WSAECONNRESET: Connection reset by peer"));
            // Read inside the handler: the connection must already be marked lost when the error
            // is raised.
            ConnectedWhenRaised = Client->Connected();
        }
        QVERIFY(!ConnectedWhenRaised);
        QCOMPARE(Client->LastError(), 10054);
        QCOMPARE(Record->Lines.last(), QStringLiteral("E WSAECONNRESET: Connection reset by peer"));
    }

    // The peer is gone: the channel must raise, not let SIGPIPE end the program.
    void sendingToAGonePeerRaises()
    {
        TcpPeerThread Server([](int &fd) { closeWithReset(fd); });
        std::unique_ptr<TTcpSocket> Client(NewSocket());
        Client->Connect(QStringLiteral("127.0.0.1:%1").arg(Server.port()));
        Server.join();
        const QByteArray Data(4096, 'x');
        QString Message;
        // The first sends may still be taken by the local stack before the reset shows, so up to
        // 100 sends of 4096 bytes are tried until one raises.
        for (int i = 0; i < 100 && Message.isEmpty(); ++i)
            Message = ErrorOf([&] { Client->Send(Data); });
        QCOMPARE(Message, QStringLiteral("WSAECONNRESET: Connection reset by peer"));
        QVERIFY(!Client->Connected());
        // Not connected any more: further sends do nothing.
        Client->Send(Data);
    }

    void listenAndAccept_data()
    {
        QTest::addColumn<bool>("systemPort");
        // Port 0 lets the system choose; the other row asks for a known-free port.
        QTest::newRow("port chosen by the system") << true;
        QTest::newRow("given port") << false;
    }
    void listenAndAccept()
    {
        QFETCH(bool, systemPort);
        std::unique_ptr<TTcpSocket> Listener(NewSocket());
        const quint16 Wanted = systemPort ? 0 : unusedPort();
        Listener->SetPort(Wanted);
        Listener->Listen();
        // Port reports the bound port, so with 0 requested it holds the one the system picked.
        const qint32 Port = Listener->Port();
        QVERIFY(Port > 0);
        if (!systemPort)
            QCOMPARE(Port, qint32(Wanted));
        QCOMPARE(Listener->PendingAction(), TWinSocket::paListen);
        QVERIFY(!Listener->Connected());
        // Listening writes exactly one log line.
        QCOMPARE(Record->Lines, QStringList{QStringLiteral(". Listening on port %1").arg(Port)});

        // Connecting completes in the listener's backlog, so one thread can play both sides.
        auto ClientRecord = std::make_shared<TLogRecord>();
        // The client logs to its own record, so Record holds only the listener and server lines.
        TTcpSocket Client(new RecordingLogger(ClientRecord));
        Client.Connect(QStringLiteral("127.0.0.1:%1").arg(Port));
        std::unique_ptr<TTcpSocket> Server(NewSocket());
        // Accept takes the already completed connection from the listener.
        Server->Accept(Listener.get());
        QVERIFY(Server->Connected());
        QCOMPARE(Server->Peer(), QStringLiteral("127.0.0.1"));
        QCOMPARE(Server->PeerAddr(), QStringLiteral("127.0.0.1"));
        // On the accepted socket Port is the client's port, as the log line below shows, so it
        // differs from the listening port.
        QVERIFY(Server->Port() > 0 && Server->Port() != Port);
        // mid(1) skips the listening line checked above.
        QCOMPARE(Record->Lines.mid(1),
                 QStringList(
                     {QStringLiteral("A Accepting connection request"),
                      QStringLiteral(". Accepted connection from 127.0.0.1, Port %1").arg(Server->Port())}));

        // A live connection is never dropped for another client.
        QCOMPARE(ErrorOf([&] { Server->Accept(Listener.get()); }),
                 QStringLiteral("Socket is already connected"));
        QVERIFY(Server->Connected());

        Client.Send(QByteArray("ok ready\r\n"));
        QByteArray Reply;
        // The reply "ok ready" is accepted against the expected "OK" despite the difference in
        // case.
        Server->RecvReply(Reply, "\r\n", "OK");
        QCOMPARE(Reply, QByteArray("ok ready\r\n"));
        Server->Send(QByteArray("pong"));
        // RecvWait waits up to 5000 ms and returns what arrived.
        QCOMPARE(Client.RecvWait(5000), QByteArray("pong"));

        // The listener goes on listening.
        TTcpSocket Second(nullptr);
        // Second and SecondServer get a null logger, and connecting and accepting still work.
        Second.Connect(QStringLiteral("127.0.0.1:%1").arg(Port));
        TTcpSocket SecondServer(nullptr);
        SecondServer.Accept(Listener.get());
        QVERIFY(SecondServer.Connected());
    }

    void acceptNeedsAListeningListener()
    {
        std::unique_ptr<TTcpSocket> Idle(NewSocket());
        std::unique_ptr<TTcpSocket> Server(NewSocket());
        // A socket that never called Listen is rejected as a listener.
        QCOMPARE(ErrorOf([&] { Server->Accept(Idle.get()); }), QStringLiteral("Listener does not listen"));
        // A null listener raises nothing and leaves the socket unconnected.
        Server->Accept(nullptr);
        QVERIFY(!Server->Connected());
    }

    void bindFailure()
    {
        std::unique_ptr<TTcpSocket> First(NewSocket());
        // With no port set, First ends up on a port that Port reports; Second then asks for that
        // same port.
        First->Listen();
        std::unique_ptr<TTcpSocket> Second(NewSocket());
        Second->SetPort(First->Port());
        QCOMPARE(ErrorOf([&] { Second->Listen(); }),
                 QStringLiteral("Can't bind to port %1\r\nAddress already in use").arg(First->Port()));
        QCOMPARE(Second->LastError(), 10048);
        // A failed bind leaves no socket behind.
        QVERIFY(!Second->IsSocketValid());
    }

    void unexpectedReplyIsNotLogged()
    {
        TcpPeerThread Server([](int &fd) {
            writeAll(fd, "ERROR 5\r\n");
            readUntilClosed(fd);
        });
        std::unique_ptr<TTcpSocket> Client(NewSocket());
        Client->Connect(QStringLiteral("127.0.0.1:%1").arg(Server.port()));
        QByteArray Reply;
        try {
            Client->RecvReply(Reply, "\r\n", "OK");
            QFAIL("the reply was accepted");
        } catch (const EUnexpectedReply &E) {
            QCOMPARE(E.Message(), QStringLiteral("\"OK\" expected"));
        }
        // Reply still holds the full line, so the caller can see what came instead.
        QCOMPARE(Reply, QByteArray("ERROR 5\r\n"));
        // An unexpected reply raises but writes no "E " line and keeps the connection open.
        QVERIFY(!Record->HasLineStartingWith(QStringLiteral("E ")));
        QVERIFY(Client->Connected());
    }

    void dataAvailable_data()
    {
        QTest::addColumn<quint32>("timeout");
        // One row waits at most 1.5 s, the other without limit; either way the wait must end once
        // the peer answers.
        QTest::newRow("1.5 s") << quint32(1500);
        QTest::newRow("no time-out") << HxuSocketCalls::WAIT_INFINITE;
    }
    void dataAvailable()
    {
        QFETCH(quint32, timeout);
        TcpPeerThread Server([](int &fd) {
            // Waits for the go-ahead so that the first check finds nothing to read.
            readExactly(fd, 1);
            writeAll(fd, "data");
            readUntilClosed(fd);
        });
        std::unique_ptr<TTcpSocket> Client(NewSocket());
        Client->Connect(QStringLiteral("127.0.0.1:%1").arg(Server.port()));
        // Before the go-ahead nothing is readable: a zero timeout returns at once, and
        // RecvWait(50) returns empty without recording a block.
        QVERIFY(!Client->DataAvailable(0));
        QVERIFY(!Client->DataWaiting());
        QVERIFY(Client->RecvWait(50).isEmpty());
        QVERIFY(Record->Received.isEmpty());
        // The single byte releases the server, which then writes "data".
        Client->Send(QByteArray("!"));
        QVERIFY(Client->DataAvailable(timeout));
        QCOMPARE(Client->RecvWait(0), QByteArray("data"));
        // InQueue and OutQueue both report -1 on this connection.
        QCOMPARE(Client->InQueue(), -1);
        QCOMPARE(Client->OutQueue(), -1);
    }

    void dataAvailableWithoutSocket()
    {
        std::unique_ptr<TTcpSocket> Client(NewSocket());
        // Without a socket neither call blocks, even with WAIT_INFINITE.
        QVERIFY(!Client->DataAvailable(HxuSocketCalls::WAIT_INFINITE));
        QVERIFY(Client->RecvWait(HxuSocketCalls::WAIT_INFINITE).isEmpty());
    }

    void setError_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("stillConnected");
        QTest::addColumn<QString>("message");
        // Only the reset and network-down codes drop the connection; a known code without a text
        // gets "Error #n", an unknown code loses its WSA name, and the interrupted code and 0
        // raise nothing.
        QTest::newRow("reset") << 10054 << false << "WSAECONNRESET: Connection reset by peer";
        QTest::newRow("network down") << 10050 << false << "WSAENETDOWN: Network is down";
        QTest::newRow("no description") << 10013 << true << "WSAEACCES: Error #10013";
        QTest::newRow("unknown") << 12345 << true << "WinSock Error #12345: Error #12345";
        QTest::newRow("interrupted") << 10004 << true << "";
        QTest::newRow("none") << 0 << true << "";
    }
    void setError()
    {
        QFETCH(int, code);
        QFETCH(bool, stillConnected);
        QFETCH(QString, message);
        TcpPeerThread Server([](int &fd) { readUntilClosed(fd); });
        TOpenTcpSocket Client(new RecordingLogger(Record));
        Client.Connect(QStringLiteral("127.0.0.1:%1").arg(Server.port()));
        // SetError is reachable here only through TOpenTcpSocket's using-declaration.
        const QString Raised = ErrorOf([&] { Client.SetError(code); });
        QCOMPARE(Raised, message.isEmpty() ? QStringLiteral("<nothing raised>") : message);
        // LastError keeps the code even when nothing is raised.
        QCOMPARE(Client.LastError(), code);
        QCOMPARE(Client.Connected(), stillConnected);
        // An "E " line is written exactly when something is raised.
        QCOMPARE(Record->HasLineStartingWith(QStringLiteral("E ")), !message.isEmpty());
    }

    void destructorClosesAndLogs()
    {
        TcpPeerThread Server([](int &fd) { readUntilClosed(fd); });
        {
            std::unique_ptr<TTcpSocket> Client(NewSocket());
            Client->Connect(QStringLiteral("127.0.0.1:%1").arg(Server.port()));
        }
        Server.join(); // returns only because the destructor closed the socket
        // The destructor writes the closing line but, unlike Disconnect, no closed line.
        QCOMPARE(Record->Lines.last(), QStringLiteral("A Closing connection to 127.0.0.1 [127.0.0.1]"));
        QVERIFY(!Record->HasLineStartingWith(QStringLiteral(". Socket closed")));
    }

    void socatEchoesLines()
    {
        const quint16 Port = unusedPort();
        // socat listens on the port and PIPE sends back what it reads; without socat the test is
        // skipped.
        SocatPeer Echo;
        if (!Echo.start(
                {QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr").arg(Port), QStringLiteral("PIPE")}))
            QSKIP("socat is not available");
        std::unique_ptr<TTcpSocket> Client(NewSocket());
        Client->Connect(QStringLiteral("127.0.0.1,%1").arg(Port));
        // The second line is split across both sends, and RecvLine still returns it whole, without
        // its terminator.
        Client->Send(QByteArray("first line\r\nsecond"));
        Client->Send(QByteArray(" line\r\n"));
        QCOMPARE(Client->RecvLine("\r\n", TCharset(), 5000), QByteArray("first line"));
        QCOMPARE(Client->RecvLine("\r\n", TCharset(), 5000), QByteArray("second line"));
        Client->Disconnect();
    }
};

// Builds main around a QCoreApplication, since the tests need no GUI.
QTEST_GUILESS_MAIN(TstHxuSockets)
#include "tst_hxusockets.moc"
