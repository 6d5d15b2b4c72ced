// The command line, parsed without a window.
#include "app/HxuCommandLine.h"
#include "support/HxuVersion.h"

#include <QTest>

// Registered so the two enum types can serve as data columns read by QFETCH and compared by
// QCOMPARE.
Q_DECLARE_METATYPE(TCommandLine::TAction)
Q_DECLARE_METATYPE(TStartConnection::TKind)

class TstCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void helpAndVersion();
    // Each _data slot fills a table, and its partner slot runs once per row.
    void connections_data();
    void connections();
    void rfc2217_data();
    void rfc2217();
    void badArguments_data();
    void badArguments();
};

void TstCommandLine::helpAndVersion()
{
    // The version text is the program name, version and HxuProgramBuild's build number, ending in
    // a newline, with exit code 0.
    const TCommandLine Version =
        ParseCommandLine({QStringLiteral("/usr/bin/sertavo"), QStringLiteral("--version")});
    QCOMPARE(Version.Action, TCommandLine::caVersion);
    QCOMPARE(Version.Text, QStringLiteral("Sertavo 1.3.1 Build %1\n").arg(HxuProgramBuild()));
    QCOMPARE(Version.ExitCode(), 0);

    const TCommandLine Help = ParseCommandLine({QStringLiteral("/usr/bin/sertavo"), QStringLiteral("-h")});
    QCOMPARE(Help.Action, TCommandLine::caHelp);
    // Help must start with the usage line and name each connection option and --version.
    QVERIFY2(Help.Text.startsWith(QStringLiteral("Usage: sertavo [options] [device]")),
             qPrintable(Help.Text));
    for (const char *Option :
         {"--serial <port>", "--tcp <host:port>", "--udp <host:port>", "--rfc2217 <host:port>", "--version"})
        QVERIFY2(Help.Text.contains(QLatin1String(Option)), Option);

    // No argument at all starts the window with no connection.
    const TCommandLine None = ParseCommandLine({QStringLiteral("sertavo")});
    // A bare program path starts normally with no connection kind.
    QCOMPARE(None.Action, TCommandLine::caStart);
    QCOMPARE(None.Connection.Kind, TStartConnection::skNone);
}

void TstCommandLine::connections_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<TStartConnection::TKind>("kind");
    QTest::addColumn<QString>("target");   // device or host
    QTest::addColumn<QString>("settings"); // baud,bits,parity letter,stop code or the port

    // Rows give the arguments after the program path, then the expected kind, target and settings
    // text.
    const auto Serial = TStartConnection::skSerial;
    QTest::newRow("device alone") << QStringList{"/dev/ttyUSB0"} << Serial << "/dev/ttyUSB0"
                                  << "9600,8,N,1";
    // A positional connect string carries device and line in one word, and the parity letter comes
    // back upper case.
    QTest::newRow("positional connect string") << QStringList{"COM3,19200,7,e,2"} << Serial << "COM3"
                                               << "19200,7,E,2";
    QTest::newRow("--serial full") << QStringList{"--serial", "/dev/ttyUSB0,115200,8,N,1"} << Serial
                                   << "/dev/ttyUSB0"
                                   << "115200,8,N,1";
    // Empty fields keep their defaults; here only the parity is set.
    QTest::newRow("--serial=, empty fields keep defaults")
        << QStringList{"--serial=/dev/pts/3,,,M"} << Serial << "/dev/pts/3"
        << "9600,8,M,1";
    // Five data bits are the combination that accepts 1.5 stop bits.
    QTest::newRow("five bits, one and a half")
        << QStringList{"--serial", "ttyS1,300,5,S,1.5"} << Serial << "ttyS1"
        << "300,5,S,1.5";
    // The host and port may be split by a colon or a comma.
    QTest::newRow("tcp colon") << QStringList{"--tcp", "127.0.0.1:7"} << TStartConnection::skTcp
                               << "127.0.0.1"
                               << "7";
    QTest::newRow("tcp comma") << QStringList{"--tcp", "example.org,65535"} << TStartConnection::skTcp
                               << "example.org"
                               << "65535";
    // Toolkit options such as -platform, --style= and -reverse are skipped, in both the two-word
    // and the = form.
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
        // Each form runs for --tcp and --udp, and addRow names the row after the option and the
        // form.
        const auto Row = [&](const char *Form, const char *Host, const char *Port) {
            QTest::addRow("%s %s", Option, Form) << QStringList{Option, Form} << Kind << Host << Port;
        };
        Row("[::1]:7", "::1", "7");
        Row("[::1],7", "::1", "7");
        // Without brackets, the comma form still takes a bare IPv6 address.
        Row("::1,7", "::1", "7");
        // The zone after % stays part of the host.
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

    // The program path comes first, as in argv.
    const TCommandLine Result = ParseCommandLine(QStringList{QStringLiteral("sertavo")} + args);
    QCOMPARE(Result.Action, TCommandLine::caStart);
    const TStartConnection &C = Result.Connection;
    QCOMPARE(C.Kind, kind);
    if (kind == TStartConnection::skSerial) {
        QCOMPARE(C.Device, target);
        // The two-argument arg fills %3 and %4 in one call, giving the same text form as the table
        // column.
        QCOMPARE(QStringLiteral("%1,%2,%3,%4").arg(C.BaudRate).arg(C.DataBits).arg(C.Parity, C.StopBits),
                 settings);
    } else {
        // Network peers compare host and port, and the port goes through QString::number.
        QCOMPARE(C.Host, target);
        QCOMPARE(QString::number(C.Port), settings);
    }
}

void TstCommandLine::rfc2217_data()
{
    QTest::addColumn<QString>("arg");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("lineGiven");
    QTest::addColumn<QString>("line"); // baud,bits,parity letter,stop code

    // With only host and port, LineGiven stays false and the line fields keep 9600,8,N,1.
    QTest::newRow("host and port only: the server's settings stay")
        << "ts.example.org:4001"
        << "ts.example.org" << 4001 << false << "9600,8,N,1";
    // Lower-case parity comes back upper case here too.
    QTest::newRow("full line") << "10.0.0.5:2217,115200,8,n,1"
                               << "10.0.0.5" << 2217 << true << "115200,8,N,1";
    QTest::newRow("empty fields keep the defaults") << "10.0.0.5:2217,,7,,2"
                                                    << "10.0.0.5" << 2217 << true << "9600,7,N,2";
    QTest::newRow("IPv6 in brackets") << "[::1]:7000,19200,7,E,1"
                                      << "::1" << 7000 << true << "19200,7,E,1";
    QTest::newRow("IPv6 in brackets, no line") << "[fe80::1%eth0]:23"
                                               << "fe80::1%eth0" << 23 << false << "9600,8,N,1";
    QTest::newRow("five bits, one and a half") << "h:1,300,5,S,1.5"
                                               << "h" << 1 << true << "300,5,S,1.5";
}

void TstCommandLine::rfc2217()
{
    QFETCH(QString, arg);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(bool, lineGiven);
    QFETCH(QString, line);

    // Each row is checked in both spellings: option and value as two words, and joined with =.
    for (const QStringList &Args : {QStringList{"--rfc2217", arg}, QStringList{"--rfc2217=" + arg}}) {
        const TCommandLine Result = ParseCommandLine(QStringList{QStringLiteral("sertavo")} + Args);
        QCOMPARE(Result.Action, TCommandLine::caStart);
        const TStartConnection &C = Result.Connection;
        QCOMPARE(C.Kind, TStartConnection::skRfc2217);
        QCOMPARE(C.Host, host);
        QCOMPARE(C.Port, port);
        QCOMPARE(C.LineGiven, lineGiven);
        QCOMPARE(QStringLiteral("%1,%2,%3,%4").arg(C.BaudRate).arg(C.DataBits).arg(C.Parity, C.StopBits),
                 line);
    }
}

void TstCommandLine::badArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");

    // The unknown option is named without its dashes.
    QTest::newRow("unknown option") << QStringList{"--baud", "9600"} << "Unknown option 'baud'.";
    QTest::newRow("option without value") << QStringList{"--tcp"} << "Missing value after '--tcp'.";
    // A positional device and a --tcp option count as two connections.
    QTest::newRow("two connections") << QStringList{"/dev/ttyUSB0", "--tcp", "h:1"}
                                     << "only one connection can be opened at start";
    QTest::newRow("two devices") << QStringList{"/dev/ttyUSB0", "/dev/ttyUSB1"}
                                 << "only one connection can be opened at start";
    QTest::newRow("empty device") << QStringList{"--serial", ",9600"} << "no serial device in ',9600'";
    QTest::newRow("baud not a number") << QStringList{"--serial", "ttyS1,fast"} << "invalid baud rate 'fast'";
    // Zero and negative rates are both refused with the same message.
    QTest::newRow("baud zero") << QStringList{"--serial", "ttyS1,0"} << "invalid baud rate '0'";
    QTest::newRow("baud negative") << QStringList{"--serial", "ttyS1,-9600"} << "invalid baud rate '-9600'";
    QTest::newRow("nine data bits") << QStringList{"--serial", "ttyS1,9600,9"}
                                    << "invalid data bits '9' (5 to 8)";
    QTest::newRow("parity word") << QStringList{"--serial", "ttyS1,9600,8,None"}
                                 << "invalid parity 'None' (N, O, E, M or S)";
    // Six fields are one too many, so "1,5" is never read as 1.5.
    QTest::newRow("stop bits with comma")
        << QStringList{"--serial", "ttyS1,9600,8,N,1,5"} << "too many fields in serial port";
    QTest::newRow("stop bits 3") << QStringList{"--serial", "ttyS1,9600,8,N,3"}
                                 << "invalid stop bits '3' (1, 1.5 or 2)";
    // Stop bits depend on the data bits: 1.5 is refused with 8 bits and 2 with 5.
    QTest::newRow("8 bits with 1.5") << QStringList{"--serial", "ttyS1,9600,8,N,1.5"}
                                     << "8 data bits cannot have 1.5 stop bits";
    QTest::newRow("5 bits with 2") << QStringList{"--serial", "ttyS1,9600,5,N,2"}
                                   << "5 data bits cannot have 2 stop bits";
    QTest::newRow("tcp without port") << QStringList{"--tcp", "127.0.0.1"} << "no port in '127.0.0.1'";
    QTest::newRow("tcp without host") << QStringList{"--tcp", ":7"} << "no host in ':7'";
    // Only this message is checked as far as the range; the others are checked up to the quoted
    // value.
    QTest::newRow("tcp port zero") << QStringList{"--tcp", "h:0"} << "invalid port '0' (1 to 65535)";
    QTest::newRow("tcp port too big") << QStringList{"--tcp", "h:65536"} << "invalid port '65536'";
    QTest::newRow("udp port not a number") << QStringList{"--udp", "h:echo"} << "invalid port 'echo'";
    // For rfc2217 only a colon sets off the port, so "h,4001" has none.
    QTest::newRow("rfc2217 without port") << QStringList{"--rfc2217", "h"} << "no port in 'h' (host:port)";
    QTest::newRow("rfc2217 port after a comma") << QStringList{"--rfc2217", "h,4001"} << "no port in 'h'";
    QTest::newRow("rfc2217 without host") << QStringList{"--rfc2217", ":4001"} << "no host in ':4001'";
    QTest::newRow("rfc2217 port zero") << QStringList{"--rfc2217", "h:0"} << "invalid port '0' (1 to 65535)";
    QTest::newRow("rfc2217 port not a number")
        << QStringList{"--rfc2217", "h:telnet,9600"} << "invalid port 'telnet'";
    // A bare IPv6 address is refused for rfc2217, unlike the comma form that tcp and udp accept.
    QTest::newRow("rfc2217 bare IPv6")
        << QStringList{"--rfc2217", "::1:4001"} << "an IPv6 address goes in brackets: '[::1:4001]:port'";
    QTest::newRow("rfc2217 bracket not closed")
        << QStringList{"--rfc2217", "[::1:4001"} << "no closing bracket in '[::1:4001'";
    QTest::newRow("rfc2217 brackets without port")
        << QStringList{"--rfc2217", "[::1]"} << "no port in '[::1]'";
    QTest::newRow("rfc2217 empty brackets") << QStringList{"--rfc2217", "[]:7"} << "no host in '[]:7'";
    QTest::newRow("rfc2217 baud") << QStringList{"--rfc2217", "h:1,fast"} << "invalid baud rate 'fast'";
    QTest::newRow("rfc2217 bits") << QStringList{"--rfc2217", "h:1,9600,9"}
                                  << "invalid data bits '9' (5 to 8)";
    QTest::newRow("rfc2217 parity") << QStringList{"--rfc2217", "h:1,9600,8,X"} << "invalid parity 'X'";
    QTest::newRow("rfc2217 stop") << QStringList{"--rfc2217", "h:1,9600,8,N,3"} << "invalid stop bits '3'";
    QTest::newRow("rfc2217 8 bits with 1.5")
        << QStringList{"--rfc2217", "h:1,9600,8,N,1.5"} << "8 data bits cannot have 1.5 stop bits";
    // The whole argument is quoted back in the message.
    QTest::newRow("rfc2217 too many fields") << QStringList{"--rfc2217", "h:1,9600,8,N,1,RTS/CTS"}
                                             << "too many fields in 'h:1,9600,8,N,1,RTS/CTS'";
    QTest::newRow("rfc2217 and a device")
        << QStringList{"/dev/ttyUSB0", "--rfc2217", "h:1"} << "only one connection can be opened at start";
    QTest::newRow("bare IPv6 literal has no port") << QStringList{"--tcp", "::1"} << "no port in '::1'";
    QTest::newRow("bracketed literal without port") << QStringList{"--udp", "[::1]"} << "no port in '[::1]'";
    QTest::newRow("empty brackets") << QStringList{"--tcp", "[]:7"} << "no host in '[]:7'";
    // The frame hands the peer on as "host,port", which would read "a:b,7" as host "a".
    QTest::newRow("one colon in brackets") << QStringList{"--tcp", "[a:b]:7"} << "invalid host 'a:b'";
    // A comma in the host is refused, bare or in brackets, for the reason given above.
    QTest::newRow("comma in host") << QStringList{"--udp", "a,b:7"} << "invalid host 'a,b'";
    QTest::newRow("comma in bracketed host") << QStringList{"--tcp", "[::1,2]:7"} << "invalid host '::1,2'";
    QTest::newRow("IPv6 port too big") << QStringList{"--udp", "[::1]:70000"} << "invalid port '70000'";
}

void TstCommandLine::badArguments()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);

    // Each error case is parsed from the same program path as the other tests.
    const TCommandLine Result = ParseCommandLine(QStringList{QStringLiteral("sertavo")} + args);
    QCOMPARE(Result.Action, TCommandLine::caError);
    // Every argument error exits with code 2.
    QCOMPARE(Result.ExitCode(), 2);
    // The table messages are prefixes: the text starts with the program name and the message and
    // ends with the pointer to --help.
    QVERIFY2(Result.Text.startsWith(QStringLiteral("sertavo: ") + message), qPrintable(Result.Text));
    QVERIFY(Result.Text.endsWith(QStringLiteral("Try 'sertavo --help' for more information.\n")));
}

// No application object is created, so parsing must work without one.
QTEST_APPLESS_MAIN(TstCommandLine)
#include "tst_hxucommandline.moc"
