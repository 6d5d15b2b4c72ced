// The command line, parsed without a window.
#include "app/HxuCommandLine.h"
#include "support/HxuVersion.h"

#include <QTest>

Q_DECLARE_METATYPE(TCommandLine::TAction)
Q_DECLARE_METATYPE(TStartConnection::TKind)

class TstCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void helpAndVersion();
    void connections_data();
    void connections();
    void badArguments_data();
    void badArguments();
};

void TstCommandLine::helpAndVersion()
{
    const TCommandLine Version =
        ParseCommandLine({QStringLiteral("/usr/bin/sertavo"), QStringLiteral("--version")});
    QCOMPARE(Version.Action, TCommandLine::caVersion);
    QCOMPARE(Version.Text, QStringLiteral("Sertavo 1.3.1 Build %1\n").arg(HxuProgramBuild()));
    QCOMPARE(Version.ExitCode(), 0);

    const TCommandLine Help = ParseCommandLine({QStringLiteral("/usr/bin/sertavo"), QStringLiteral("-h")});
    QCOMPARE(Help.Action, TCommandLine::caHelp);
    QVERIFY2(Help.Text.startsWith(QStringLiteral("Usage: sertavo [options] [device]")),
             qPrintable(Help.Text));
    for (const char *Option : {"--serial <port>", "--tcp <host:port>", "--udp <host:port>", "--version"})
        QVERIFY2(Help.Text.contains(QLatin1String(Option)), Option);

    // No argument at all starts the window with no connection.
    const TCommandLine None = ParseCommandLine({QStringLiteral("sertavo")});
    QCOMPARE(None.Action, TCommandLine::caStart);
    QCOMPARE(None.Connection.Kind, TStartConnection::skNone);
}

void TstCommandLine::connections_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<TStartConnection::TKind>("kind");
    QTest::addColumn<QString>("target");   // device or host
    QTest::addColumn<QString>("settings"); // baud,bits,parity letter,stop code or the port

    const auto Serial = TStartConnection::skSerial;
    QTest::newRow("device alone") << QStringList{"/dev/ttyUSB0"} << Serial << "/dev/ttyUSB0"
                                  << "9600,8,N,1";
    QTest::newRow("positional connect string") << QStringList{"COM3,19200,7,e,2"} << Serial << "COM3"
                                               << "19200,7,E,2";
    QTest::newRow("--serial full") << QStringList{"--serial", "/dev/ttyUSB0,115200,8,N,1"} << Serial
                                   << "/dev/ttyUSB0"
                                   << "115200,8,N,1";
    QTest::newRow("--serial=, empty fields keep defaults")
        << QStringList{"--serial=/dev/pts/3,,,M"} << Serial << "/dev/pts/3"
        << "9600,8,M,1";
    QTest::newRow("five bits, one and a half")
        << QStringList{"--serial", "ttyS1,300,5,S,1.5"} << Serial << "ttyS1"
        << "300,5,S,1.5";
    QTest::newRow("tcp colon") << QStringList{"--tcp", "127.0.0.1:7"} << TStartConnection::skTcp
                               << "127.0.0.1"
                               << "7";
    QTest::newRow("tcp comma") << QStringList{"--tcp", "example.org,65535"} << TStartConnection::skTcp
                               << "example.org"
                               << "65535";
    QTest::newRow("the toolkit's own options are left to it")
        << QStringList{"-platform", "offscreen", "--style=Fusion", "-reverse", "--tcp", "h:1"}
        << TStartConnection::skTcp << "h"
        << "1";
    QTest::newRow("udp colon becomes the frame's host and port")
        << QStringList{"--udp", "localhost:5000"} << TStartConnection::skUdp << "localhost"
        << "5000";
    // Every host:port form the channels take, for both kinds of peer; the host loses its brackets.
    for (const auto &[Option, Kind] :
         {std::pair{"--tcp", TStartConnection::skTcp}, std::pair{"--udp", TStartConnection::skUdp}}) {
        const auto Row = [&](const char *Form, const char *Host, const char *Port) {
            QTest::addRow("%s %s", Option, Form) << QStringList{Option, Form} << Kind << Host << Port;
        };
        Row("[::1]:7", "::1", "7");
        Row("[::1],7", "::1", "7");
        Row("::1,7", "::1", "7");
        Row("[fe80::1%lo]:65535", "fe80::1%lo", "65535");
        Row("[2001:db8::5],4001", "2001:db8::5", "4001");
        Row("localhost:7", "localhost", "7");
        Row("ip6-localhost,7", "ip6-localhost", "7");
        Row("127.0.0.1,7", "127.0.0.1", "7");
    }
}

void TstCommandLine::connections()
{
    QFETCH(QStringList, args);
    QFETCH(TStartConnection::TKind, kind);
    QFETCH(QString, target);
    QFETCH(QString, settings);

    const TCommandLine Result = ParseCommandLine(QStringList{QStringLiteral("sertavo")} + args);
    QCOMPARE(Result.Action, TCommandLine::caStart);
    const TStartConnection &C = Result.Connection;
    QCOMPARE(C.Kind, kind);
    if (kind == TStartConnection::skSerial) {
        QCOMPARE(C.Device, target);
        QCOMPARE(QStringLiteral("%1,%2,%3,%4").arg(C.BaudRate).arg(C.DataBits).arg(C.Parity, C.StopBits),
                 settings);
    } else {
        QCOMPARE(C.Host, target);
        QCOMPARE(QString::number(C.Port), settings);
    }
}

void TstCommandLine::badArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");

    QTest::newRow("unknown option") << QStringList{"--baud", "9600"} << "Unknown option 'baud'.";
    QTest::newRow("option without value") << QStringList{"--tcp"} << "Missing value after '--tcp'.";
    QTest::newRow("two connections") << QStringList{"/dev/ttyUSB0", "--tcp", "h:1"}
                                     << "only one connection can be opened at start";
    QTest::newRow("two devices") << QStringList{"/dev/ttyUSB0", "/dev/ttyUSB1"}
                                 << "only one connection can be opened at start";
    QTest::newRow("empty device") << QStringList{"--serial", ",9600"} << "no serial device in ',9600'";
    QTest::newRow("baud not a number") << QStringList{"--serial", "ttyS1,fast"} << "invalid baud rate 'fast'";
    QTest::newRow("baud zero") << QStringList{"--serial", "ttyS1,0"} << "invalid baud rate '0'";
    QTest::newRow("baud negative") << QStringList{"--serial", "ttyS1,-9600"} << "invalid baud rate '-9600'";
    QTest::newRow("nine data bits") << QStringList{"--serial", "ttyS1,9600,9"}
                                    << "invalid data bits '9' (5 to 8)";
    QTest::newRow("parity word") << QStringList{"--serial", "ttyS1,9600,8,None"}
                                 << "invalid parity 'None' (N, O, E, M or S)";
    QTest::newRow("stop bits with comma")
        << QStringList{"--serial", "ttyS1,9600,8,N,1,5"} << "too many fields in serial port";
    QTest::newRow("stop bits 3") << QStringList{"--serial", "ttyS1,9600,8,N,3"}
                                 << "invalid stop bits '3' (1, 1.5 or 2)";
    QTest::newRow("8 bits with 1.5") << QStringList{"--serial", "ttyS1,9600,8,N,1.5"}
                                     << "8 data bits cannot have 1.5 stop bits";
    QTest::newRow("5 bits with 2") << QStringList{"--serial", "ttyS1,9600,5,N,2"}
                                   << "5 data bits cannot have 2 stop bits";
    QTest::newRow("tcp without port") << QStringList{"--tcp", "127.0.0.1"} << "no port in '127.0.0.1'";
    QTest::newRow("tcp without host") << QStringList{"--tcp", ":7"} << "no host in ':7'";
    QTest::newRow("tcp port zero") << QStringList{"--tcp", "h:0"} << "invalid port '0' (1 to 65535)";
    QTest::newRow("tcp port too big") << QStringList{"--tcp", "h:65536"} << "invalid port '65536'";
    QTest::newRow("udp port not a number") << QStringList{"--udp", "h:echo"} << "invalid port 'echo'";
    QTest::newRow("bare IPv6 literal has no port") << QStringList{"--tcp", "::1"} << "no port in '::1'";
    QTest::newRow("bracketed literal without port") << QStringList{"--udp", "[::1]"} << "no port in '[::1]'";
    QTest::newRow("empty brackets") << QStringList{"--tcp", "[]:7"} << "no host in '[]:7'";
    QTest::newRow("IPv6 port too big") << QStringList{"--udp", "[::1]:70000"} << "invalid port '70000'";
}

void TstCommandLine::badArguments()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);

    const TCommandLine Result = ParseCommandLine(QStringList{QStringLiteral("sertavo")} + args);
    QCOMPARE(Result.Action, TCommandLine::caError);
    QCOMPARE(Result.ExitCode(), 2);
    QVERIFY2(Result.Text.startsWith(QStringLiteral("sertavo: ") + message), qPrintable(Result.Text));
    QVERIFY(Result.Text.endsWith(QStringLiteral("Try 'sertavo --help' for more information.\n")));
}

QTEST_APPLESS_MAIN(TstCommandLine)
#include "tst_hxucommandline.moc"
