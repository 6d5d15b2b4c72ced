// The KIND:ADDRESS form of a connection: what is accepted, what each field becomes, the messages
// for what is refused, and that a parsed address opens a working channel.
#include "channels/HxuChannel.h"
#include "channels/HxuConnectAddress.h"

#include "LoopbackPeers.h"
#include "PtyPair.h"

#include <QtTest>

using namespace LoopbackPeers;

// Data-driven: the accepted rows give the text, whether pty: is allowed, the expected kind, the
// canonical Text() and the string the channel receives; the refused rows give a fragment that the
// error must contain.
class TstHxuConnectAddress : public QObject
{
    Q_OBJECT

private slots:
    void accepted_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("allowPty");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("canonical");
        QTest::addColumn<QString>("connectString");

        // A serial address that names only the device gets 9600, 8, N, 1 and no flow control. The
        // channel's string leaves out the flow field when it is none.
        QTest::newRow("serial device only")
            << "serial:/dev/ttyUSB0" << false << int(TConnectAddress::ckSerial)
            << "serial:/dev/ttyUSB0,9600,8,N,1,none"
            << "/dev/ttyUSB0,9600,8,N,1";
        // Flow names have a short canonical form (rts, xon) and a long one in the channel's string
        // (RTS/CTS, XON/XOFF). Parity letters are turned to upper case.
        QTest::newRow("serial every field")
            << "serial:ttyS3,115200,7,e,2,rts" << false << int(TConnectAddress::ckSerial)
            << "serial:ttyS3,115200,7,E,2,rts"
            << "ttyS3,115200,7,E,2,RTS/CTS";
        // Empty fields keep their defaults: baud 9600, parity N and stop bits 1 are filled in
        // around the given 7 data bits, and the long spelling XON/XOFF is accepted on input.
        QTest::newRow("serial empty fields keep defaults")
            << "serial:COM3,,7,,,XON/XOFF" << false << int(TConnectAddress::ckSerial)
            << "serial:COM3,9600,7,N,1,xon"
            << "COM3,9600,7,N,1,XON/XOFF";
        // The kind is matched regardless of case, and 1.5 stop bits are allowed with 5 data bits.
        QTest::newRow("serial 5 bits 1.5 stop")
            << "SERIAL:/dev/pts/4,300,5,N,1.5" << false << int(TConnectAddress::ckSerial)
            << "serial:/dev/pts/4,300,5,N,1.5,none"
            << "/dev/pts/4,300,5,N,1.5";
        // For tcp and udp, the peer may be host:port or host,port. The canonical form always uses
        // a colon, and the channel's string uses a comma.
        QTest::newRow("tcp name") << "tcp:localhost:6379" << false << int(TConnectAddress::ckTcp)
                                  << "tcp:localhost:6379"
                                  << "localhost,6379";
        QTest::newRow("tcp comma") << "tcp:10.0.0.2,23" << false << int(TConnectAddress::ckTcp)
                                   << "tcp:10.0.0.2:23"
                                   << "10.0.0.2,23";
        QTest::newRow("tcp ipv6 bracketed")
            << "tcp:[::1]:7" << false << int(TConnectAddress::ckTcp) << "tcp:[::1]:7"
            << "[::1],7";
        // A bare IPv6 literal can carry a port only after a comma; the canonical form puts the
        // literal in brackets.
        QTest::newRow("tcp ipv6 bare with comma")
            << "tcp:::1,7" << false << int(TConnectAddress::ckTcp) << "tcp:[::1]:7"
            << "[::1],7";
        QTest::newRow("udp") << "udp:127.0.0.1:53" << false << int(TConnectAddress::ckUdp)
                             << "udp:127.0.0.1:53"
                             << "127.0.0.1,53";
        QTest::newRow("udp ipv6") << "udp:[::1],5000" << false << int(TConnectAddress::ckUdp)
                                  << "udp:[::1]:5000"
                                  << "[::1],5000";
        // tcp-server takes only a port, which is passed on alone.
        QTest::newRow("tcp server") << "tcp-server:4001" << false << int(TConnectAddress::ckTcpServer)
                                    << "tcp-server:4001"
                                    << "4001";
        // rfc2217 keeps host:port in the channel's string, with line settings after commas only
        // when some were given. A baud rate given alone is completed with 8,N,1, as the row after
        // next shows.
        QTest::newRow("rfc2217 peer only") << "rfc2217:ts.example:2217" << false
                                           << int(TConnectAddress::ckRfc2217) << "rfc2217:ts.example:2217"
                                           << "ts.example:2217";
        QTest::newRow("rfc2217 with line")
            << "rfc2217:[::1]:2217,115200,8,N,1" << false << int(TConnectAddress::ckRfc2217)
            << "rfc2217:[::1]:2217,115200,8,N,1"
            << "[::1]:2217,115200,8,N,1";
        QTest::newRow("rfc2217 comma peer with line")
            << "rfc2217:host,2217,57600" << false << int(TConnectAddress::ckRfc2217)
            << "rfc2217:host:2217,57600,8,N,1"
            << "host:2217,57600,8,N,1";
        // pty: is accepted only when allowPty is true. The refused table shows the same kind
        // rejected as unknown without it.
        QTest::newRow("pty") << "pty:/tmp/ttyTAP" << true << int(TConnectAddress::ckPty) << "pty:/tmp/ttyTAP"
                             << "/tmp/ttyTAP";
    }
    void accepted()
    {
        QFETCH(QString, text);
        QFETCH(bool, allowPty);
        QFETCH(int, kind);
        QFETCH(QString, canonical);
        QFETCH(QString, connectString);
        TConnectAddress Spec;
        // An empty string from ParseConnectAddress means success; any other value is the error
        // message.
        QCOMPARE(ParseConnectAddress(text, Spec, allowPty), QString());
        QCOMPARE(int(Spec.Kind), kind);
        QCOMPARE(Spec.Text(), canonical);
        QCOMPARE(Spec.ChannelConnectString(), connectString);
        // The canonical form reads back as the same connection.
        TConnectAddress Again;
        // Parsing Text() again gives the same canonical text, so the canonical form is stable.
        QCOMPARE(ParseConnectAddress(Spec.Text(), Again, allowPty), QString());
        QCOMPARE(Again.Text(), canonical);
    }

    void refused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // Each message is checked as a substring of the error, so a row names only the part that
        // tells its case apart.
        QTest::newRow("no kind") << "/dev/ttyUSB0"
                                 << "names no connection kind";
        QTest::newRow("unknown kind") << "ssh:host:22"
                                      << "unknown connection kind 'ssh'";
        // refused() calls ParseConnectAddress without allowPty, so pty: reads as an unknown kind.
        QTest::newRow("pty not allowed") << "pty:/tmp/x"
                                         << "unknown connection kind 'pty'";
        QTest::newRow("empty address") << "tcp:"
                                       << "has no address";
        QTest::newRow("no port") << "tcp:host"
                                 << "no port in 'host'";
        // A bracketed host with nothing after it is refused for lack of a port, although splitting
        // it alone is accepted.
        QTest::newRow("bracket no port") << "udp:[::1]"
                                         << "no port in '[::1]'";
        // The channel reads "a,b,7" as host "a": a comma is no part of a host.
        QTest::newRow("comma in host") << "tcp:a,b:7"
                                       << "invalid host 'a,b'";
        // The error names the host without its brackets.
        QTest::newRow("comma in bracketed host") << "udp:[::1,2]:7"
                                                 << "invalid host '::1,2'";
        QTest::newRow("bad port") << "tcp:host:70000"
                                  << "invalid port '70000'";
        // A sign before the port digits is refused even though the number itself would be valid.
        QTest::newRow("port with sign") << "tcp-server:+80"
                                        << "invalid port '+80'";
        QTest::newRow("no device") << "serial:,9600"
                                   << "no serial device";
        QTest::newRow("bad baud") << "serial:ttyS1,fast"
                                  << "invalid baud rate 'fast'";
        QTest::newRow("bad bits") << "serial:ttyS1,9600,9"
                                  << "invalid data bits '9'";
        QTest::newRow("bad parity") << "serial:ttyS1,9600,8,X"
                                    << "invalid parity 'X'";
        QTest::newRow("bad stop") << "serial:ttyS1,9600,8,N,3"
                                  << "invalid stop bits '3'";
        // 5 data bits with 2 stop bits is refused as a combination, while 5 bits with 1.5 stop
        // bits passes in the accepted table.
        QTest::newRow("5 bits 2 stop") << "serial:ttyS1,9600,5,N,2"
                                       << "5 data bits cannot have 2 stop bits";
        QTest::newRow("bad flow") << "serial:ttyS1,9600,8,N,1,dsr"
                                  << "invalid flow control 'dsr'";
        QTest::newRow("too many serial") << "serial:ttyS1,9600,8,N,1,none,x"
                                         << "too many fields";
        // After the peer, rfc2217 takes only baud, bits, parity and stop bits, so a flow field
        // counts as one field too many.
        QTest::newRow("rfc2217 flow") << "rfc2217:h:1,9600,8,N,1,xon"
                                      << "too many fields";
    }
    void refused()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        TConnectAddress Spec;
        const QString Error = ParseConnectAddress(text, Spec);
        QVERIFY2(Error.contains(message), qPrintable(Error));
    }

    // A parsed address opens a channel that really carries bytes: a pty as the serial device, a
    // loopback echo over TCP on IPv4 and IPv6.
    void opensWorkingChannels()
    {
        // The pty's slave path serves as the serial device; the master end shows what the channel
        // wrote.
        PtyPair Pty;
        QVERIFY(Pty.isValid());
        TConnectAddress Serial;
        QCOMPARE(ParseConnectAddress(QStringLiteral("serial:%1,115200").arg(Pty.slavePath()), Serial),
                 QString());
        // OpenConnectAddress returns an opened channel of the parsed kind, held by the unique_ptr.
        std::unique_ptr<TChannel> Port = OpenConnectAddress(Serial, nullptr);
        QVERIFY(Port->Connected());
        Port->Send(QByteArray("AT\r"));
        QCOMPARE(Pty.readMaster(3, 2000), QByteArray("AT\r"));

        // The check runs once over IPv4 and once over IPv6. Each time the echo peer reads exactly
        // four bytes, writes them back and ends.
        for (const bool Ipv6 : {false, true}) {
            TcpPeerThread Echo(
                [](int &fd) {
                    const QByteArray Got = readExactly(fd, 4);
                    writeAll(fd, Got);
                },
                Ipv6);
            TConnectAddress Tcp;
            // For IPv6 the host is written in brackets, so the colon before the port is not read
            // as part of the address.
            const QString Host = Ipv6 ? QStringLiteral("[::1]") : QStringLiteral("127.0.0.1");
            QCOMPARE(ParseConnectAddress(QStringLiteral("tcp:%1:%2").arg(Host).arg(Echo.port()), Tcp),
                     QString());
            std::unique_ptr<TChannel> Socket = OpenConnectAddress(Tcp, nullptr);
            Socket->Send(QByteArray("ping"));
            QByteArray Back;
            Socket->Recv(Back, 4);
            QCOMPARE(Back, QByteArray("ping"));
        }

        TConnectAddress Server;
        QCOMPARE(ParseConnectAddress(QStringLiteral("tcp-server:4001"), Server), QString());
        // A tcp-server address parses, but OpenConnectAddress raises EChannelError for it instead
        // of opening a channel.
        QVERIFY_THROWS_EXCEPTION(EChannelError, OpenConnectAddress(Server, nullptr));
    }
};

QTEST_GUILESS_MAIN(TstHxuConnectAddress)
#include "tst_hxuconnectaddress.moc"
