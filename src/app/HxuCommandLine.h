#pragma once

#include <QString>
#include <QStringList>

// A connection named on the command line, opened once the main window is up.
struct TStartConnection
{
    enum TKind
    {
        skNone,
        skSerial,
        skTcp,
        skUdp,
        skRfc2217
    };
    TKind Kind = skNone;
    // Serial port: the defaults are those of a connect string that names the device only.
    QString Device;
    int BaudRate = 9600;
    int DataBits = 8;
    // In the connect-string forms, upper case: N O E M S and "1", "1.5", "2".
    QString Parity = QStringLiteral("N");
    QString StopBits = QStringLiteral("1");
    // TCP and UDP peer, and the terminal server of an RFC 2217 port (its line parameters above).
    QString Host;
    int Port = 0;
    // RFC 2217: the line parameters were named; without them the server's settings stay.
    bool LineGiven = false;
};

// What the program does with its arguments. Parsing needs no window and no application object, so
// that --help and --version work without a display.
struct TCommandLine
{
    enum TAction
    {
        caStart,   // start the window, with Connection when one was named
        caHelp,    // print Text to standard output, exit 0
        caVersion, // likewise
        caError    // print Text to standard error, exit 2, no window
    };
    TAction Action = caStart;
    QString Text;
    TStartConnection Connection;

    int ExitCode() const { return Action == caError ? 2 : 0; }
};

// Arguments[0] is the program's name, as in QCoreApplication::arguments().
TCommandLine ParseCommandLine(const QStringList &Arguments);

// The connect-string forms, checked strictly: "device[,baud[,bits[,parity[,stop]]]]" and
// "host:port" or "host,port" with the forms the socket channels take (an IPv6 literal as "[::1]:7",
// "[::1],7" or "::1,7"). An empty error text means the string was accepted.
QString ParseSerialArgument(const QString &Text, TStartConnection &Connection);
QString ParsePeerArgument(const QString &Text, TStartConnection &Connection);
// "host:port[,baud[,bits[,parity[,stop]]]]", an IPv6 address in brackets ("[::1]:4001,115200").
QString ParseRfc2217Argument(const QString &Text, TStartConnection &Connection);
