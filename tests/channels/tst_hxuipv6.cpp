// IPv6 for the socket channels: literals, the host:port forms that keep them intact, names that
// resolve only to IPv6, and the log lines that show IPv6 addresses in brackets. All on ::1.
#include "channels/HxuHostAddr.h"
#include "channels/HxuSockets.h"
#include "channels/HxuUdp.h"

#include "LoopbackPeers.h"
#include "SocketErrorOf.h"
#include "TestCommon.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <cstring>
#include <unistd.h>

using namespace LoopbackPeers;

namespace {

// A name that the private hosts file maps only to ::1; RunChild connects to it in the child
// process.
const char V6OnlyName[] = "v6only.sertavo.test";

} // namespace

class TstHxuIpv6 : public QObject
{
    Q_OBJECT

    std::shared_ptr<TLogRecord> Record;

private slots:
    // Record is replaced before every case, so each case's Lines hold only what its own channels
    // logged.
    void init() { Record = std::make_shared<TLogRecord>(); }

    // The rows show the rules: brackets are stripped from the host, a comma always separates a
    // port, a colon does so only when the host is not a bare IPv6 literal, and a missing port
    // gives an empty string.
    void splitHostPort_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::newRow("name colon") << "host:5000"
                                    << "host"
                                    << "5000";
        QTest::newRow("name comma") << "host,5000"
                                    << "host"
                                    << "5000";
        QTest::newRow("ipv4 colon") << "10.0.0.1:7"
                                    << "10.0.0.1"
                                    << "7";
        QTest::newRow("name only") << "host"
                                   << "host"
                                   << "";
        QTest::newRow("bracketed colon") << "[::1]:7"
                                         << "::1"
                                         << "7";
        // A zone index after % stays part of the host.
        QTest::newRow("bracketed comma") << "[fe80::1%eth0],7"
                                         << "fe80::1%eth0"
                                         << "7";
        QTest::newRow("bracketed alone") << "[::1]"
                                         << "::1"
                                         << "";
        // A bare literal with colons is taken whole as the host, because its last colon cannot be
        // told apart from a port separator.
        QTest::newRow("bare literal") << "2001:db8::7"
                                      << "2001:db8::7"
                                      << "";
        QTest::newRow("bare literal comma") << "::1,7"
                                            << "::1"
                                            << "7";
    }
    void splitHostPort()
    {
        QFETCH(QString, text);
        QFETCH(QString, host);
        QFETCH(QString, port);
        QString Host, Port;
        SplitHostPort(text, Host, Port);
        QCOMPARE(Host, host);
        QCOMPARE(Port, port);
    }

    void tcpConnectForms_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("peer");
        // %1 is filled with the server's port in tcpConnectForms.
        QTest::newRow("literal comma") << "::1,%1"
                                       << "::1";
        QTest::newRow("bracketed colon") << "[::1]:%1"
                                         << "::1";
        QTest::newRow("bracketed comma") << "[::1],%1"
                                         << "::1";
    }
    void tcpConnectForms()
    {
        QFETCH(QString, form);
        QFETCH(QString, peer);
        // The true argument makes the peer listen on IPv6; it echoes four bytes back.
        TcpPeerThread Server([](int &fd) { writeAll(fd, readExactly(fd, 4)); }, true);
        const QString Port = QString::number(Server.port());
        TTcpSocket Client(new RecordingLogger(Record));
        Client.Connect(form.arg(Port));
        QVERIFY(Client.Connected());
        // PeerAddr gives the address without brackets.
        QCOMPARE(Client.PeerAddr(), QStringLiteral("::1"));
        Client.Send(QByteArray("ping"));
        QByteArray Reply;
        Client.Recv(Reply, 4);
        QCOMPARE(Reply, QByteArray("ping"));
        Client.Disconnect();
        // Target is the peer name plus the start of its bracketed address, for example "::1 [::1".
        // The connect lines complete it with "] Port N".
        const QString Target = peer + QStringLiteral(" [::1");
        // Each line begins with its type mark (A or .). The closing line brackets the address and
        // port together, for example "::1 [[::1]:40123]" for port 40123.
        QCOMPARE(Record->Lines,
                 QStringList({
                     QStringLiteral("A Resolving network address for ") + peer,
                     QStringLiteral("A Connecting to ") + Target + QStringLiteral("] Port ") + Port,
                     QStringLiteral(". Connected to ") + Target + QStringLiteral("] Port ") + Port,
                     QStringLiteral("A Closing connection to ::1 [[::1]:") + Port + QStringLiteral("]"),
                     QStringLiteral(". Socket closed (Peer=::1 Port=") + Port + QStringLiteral(")"),
                 }));
    }

    void bareLiteralIsAHostOnly()
    {
        TTcpSocket Client(new RecordingLogger(Record));
        // The whole "::1:7" is taken as a host, so Connect fails for lack of a port, and Peer
        // keeps the text as it was given.
        QCOMPARE(SocketErrorOf([&] { Client.Connect(QStringLiteral("::1:7")); }),
                 QStringLiteral("No port specified"));
        QCOMPARE(Client.Peer(), QStringLiteral("::1:7"));
    }

    void refusedOnIpv6()
    {
        // Nothing listens on the port any more: the refusal names the IPv6 address.
        quint16 Port = 0;
        {
            // The listener ends with this block, before Connect, so that nothing accepts on that
            // port any more.
            TcpPeerThread Gone([](int &) {}, true);
            Port = Gone.port();
        }
        TTcpSocket Client(new RecordingLogger(Record));
        QCOMPARE(SocketErrorOf([&] { Client.Connect(QStringLiteral("[::1]:%1").arg(Port)); }),
                 QStringLiteral("Can't connect to ::1 [::1]\r\nConnection refused"));
        // After the refusal, no socket is left open.
        QVERIFY(!Client.IsSocketValid());
    }

    void udpExchange_data()
    {
        QTest::addColumn<QString>("form");
        QTest::newRow("literal comma") << "::1,%1";
        QTest::newRow("bracketed colon") << "[::1]:%1";
    }
    void udpExchange()
    {
        QFETCH(QString, form);
        // The peer binds on ::1. receive reports the sender's port so that the reply can be sent
        // back to the client.
        UdpPeer Peer(true);
        TUdpClient Client(new RecordingLogger(Record));
        Client.Connect(form.arg(Peer.port()));
        Client.Send(QByteArray("hello"));
        quint16 ClientPort = 0;
        QCOMPARE(Peer.receive(5000, &ClientPort), QByteArray("hello"));
        QVERIFY(Peer.sendTo(ClientPort, "back"));
        // DataAvailable waits up to 5000 ms for a datagram.
        QVERIFY(Client.DataAvailable(5000));
        QByteArray Reply;
        Client.Recv(Reply);
        QCOMPARE(Reply, QByteArray("back"));
        // LastPeer is the sender of the last datagram received, without brackets.
        QCOMPARE(Client.LastPeer(), QStringLiteral("::1"));
        // Only one send line and one receive line are logged, and both put the IPv6 address in
        // brackets before the port.
        QCOMPARE(Record->Lines,
                 QStringList({QStringLiteral("A Send Datagram to [::1]:%1").arg(Peer.port()),
                              QStringLiteral(". Received data from [::1]:%1").arg(Peer.port())}));
        // Back to IPv4: the channel turns to a socket of that family again.
        UdpPeer Peer4;
        // The same client is connected again with no Disconnect between the two connects.
        Client.Connect(QStringLiteral("127.0.0.1,%1").arg(Peer4.port()));
        Client.Send(QByteArray("four"));
        QCOMPARE(Peer4.receive(5000), QByteArray("four"));
        QCOMPARE(Client.LastPeer(), QStringLiteral("127.0.0.1"));
    }

    // A name that only the test's own hosts file knows, and only as ::1: resolved in a child
    // process that sees that file in place of /etc/hosts (a mount namespace of its own).
    void ipv6OnlyName()
    {
        const QString Unshare = TestCommon::findProgram(QStringLiteral("unshare"));
        // Root is needed for the mount namespace and the bind mount; the case is skipped if either
        // unshare or root is missing.
        if (Unshare.isEmpty() || ::geteuid() != 0)
            QSKIP("needs unshare and root for a private /etc/hosts");
        QTemporaryDir Dir;
        QFile Hosts(Dir.filePath(QStringLiteral("hosts")));
        QVERIFY(Hosts.open(QIODevice::WriteOnly));
        // The file maps localhost to IPv4 and the test name only to ::1, so a connect by that name
        // has only an IPv6 address to try.
        Hosts.write(QByteArray("127.0.0.1 localhost\n::1 ") + V6OnlyName + "\n");
        Hosts.close();
        // Both peers listen on ::1 in this process. The child reaches them by the private name
        // because only the mount namespace is unshared, not the network.
        TcpPeerThread Server([](int &fd) { writeAll(fd, readExactly(fd, 2)); }, true);
        UdpPeer Peer(true);
        QProcess Child;
        // The script binds the file over /etc/hosts in the new namespace, then execs this binary
        // with --child and both ports. The arguments after "sh" become $0 to $4: sh, the hosts
        // file, the binary, the TCP port and the UDP port.
        Child.start(Unshare,
                    {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                     QStringLiteral("mount --bind \"$1\" /etc/hosts || { echo mount failed; exit 3; }; "
                                    "exec \"$2\" --child \"$3\" \"$4\""),
                     QStringLiteral("sh"), Hosts.fileName(), QCoreApplication::applicationFilePath(),
                     QString::number(Server.port()), QString::number(Peer.port())});
        QVERIFY(Child.waitForFinished(30000));
        const QString Output = QString::fromUtf8(Child.readAllStandardOutput());
        // A failed bind mount prints "mount failed" and exits with 3; this is taken as a system
        // without private mounts, and the case is skipped.
        if (Output.contains(QLatin1String("mount failed")))
            QSKIP("no private mounts here");
        QCOMPARE(Child.exitCode(), 0);
        QVERIFY2(Output.contains(
                     QStringLiteral("Connected to %1 [::1] Port %2").arg(V6OnlyName).arg(Server.port())),
                 qPrintable(Output + Child.readAllStandardError()));
        // The datagram arrives at this process's peer, which shows the name resolved to ::1 for
        // UDP as well.
        QCOMPARE(Peer.receive(5000), QByteArray("udp"));
        QVERIFY2(Output.contains(QStringLiteral("Send Datagram to [::1]:%1").arg(Peer.port())),
                 qPrintable(Output));
    }
};

// In the child of ipv6OnlyName: connect by the IPv6-only name and print what the channels logged.
static int RunChild(quint16 TcpPort, quint16 UdpPort)
{
    // Any channel error is printed and ends the child with exit code 1. On success, every logged
    // line is printed for the parent to search.
    auto Record = std::make_shared<TLogRecord>();
    try {
        TTcpSocket Client(new RecordingLogger(Record));
        Client.Connect(QStringLiteral("%1,%2").arg(V6OnlyName).arg(TcpPort));
        Client.Send(QByteArray("ok"));
        TUdpClient Udp(new RecordingLogger(Record));
        Udp.Connect(QStringLiteral("%1,%2").arg(V6OnlyName).arg(UdpPort));
        Udp.Send(QByteArray("udp"));
    } catch (const EChannelError &Error) {
        std::printf("%s\n", qPrintable(Error.Message()));
        return 1;
    }
    for (const QString &Line : Record->Lines)
        std::printf("%s\n", qPrintable(Line));
    return 0;
}

int main(int argc, char **argv)
{
    // Exactly three arguments after the program name select the child mode; the two ports are read
    // from them.
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0)
        return RunChild(quint16(std::atoi(argv[2])), quint16(std::atoi(argv[3])));
    QCoreApplication App(argc, argv);
    TstHxuIpv6 Test;
    return QTest::qExec(&Test, argc, argv);
}

#include "tst_hxuipv6.moc"
