/*
 * Turns the program's arguments into a TCommandLine. Qt's own toolkit options are removed first,
 * then QCommandLineParser reads help, version and the connection options. At most one connection
 * form, a positional device or one of --serial, --tcp, --udp and --rfc2217, is parsed into
 * TStartConnection. Each parse function returns an error text that is empty on success; Failure
 * turns any other text into a caError result. The serial and RFC 2217 forms hand their fields 1 to
 * 4 to ReadLineFields, the same reader a connect address uses.
 */
#include "app/HxuCommandLine.h"

#include "channels/HxuConnectAddress.h"
#include "channels/HxuHostAddr.h"
#include "support/HxuVersion.h"

#include <QCommandLineParser>
#include <QRegularExpression>

namespace {

const char ProgramName[] = "sertavo";

// The message comes after the program name, as in "sertavo: only one connection can be opened at
// start", and a second line points to --help; ExitCode then gives 2.
TCommandLine Failure(const QString &Message)
{
    TCommandLine Result;
    Result.Action = TCommandLine::caError;
    Result.Text = QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n")
                      .arg(QLatin1String(ProgramName), Message);
    return Result;
}

QString HelpText(const QCommandLineParser &Parser)
{
    QString Text = Parser.helpText();
    // Qt writes the path it was started by after "Usage: "; the pattern is anchored at the start
    // of the text, so it replaces only that first word, and a start as /usr/bin/sertavo still
    // shows "sertavo".
    Text.replace(QRegularExpression(QStringLiteral("^Usage: \\S+")),
                 QStringLiteral("Usage: ") + QLatin1String(ProgramName));
    Text += QStringLiteral("\nWith no connection the program starts with the last used settings.\n"
                           "\nExamples:\n"
                           "  %1 /dev/ttyUSB0\n"
                           "  %1 --serial /dev/ttyUSB0,115200,8,N,1\n"
                           "  %1 --tcp 192.168.1.20:4001\n"
                           "  %1 --udp 127.0.0.1,5000\n"
                           "  %1 --rfc2217 [2001:db8::20]:2217,115200,8,N,1\n")
                .arg(QLatin1String(ProgramName));
    return Text;
}

// The options QApplication takes for itself (-platform offscreen, -style=Fusion, ...); they stay in
// argv for it and are no concern of ours.
QStringList WithoutToolkitOptions(const QStringList &Arguments)
{
    // These names take a value: "-platform offscreen" drops the next argument too, while
    // "-platform=offscreen" drops only itself.
    static const QStringList WithValue = {QStringLiteral("platform"),
                                          QStringLiteral("platformpluginpath"),
                                          QStringLiteral("platformtheme"),
                                          QStringLiteral("plugin"),
                                          QStringLiteral("qwindowgeometry"),
                                          QStringLiteral("qwindowicon"),
                                          QStringLiteral("qwindowtitle"),
                                          QStringLiteral("session"),
                                          QStringLiteral("style"),
                                          QStringLiteral("stylesheet"),
                                          QStringLiteral("display"),
                                          QStringLiteral("geometry"),
                                          QStringLiteral("name"),
                                          QStringLiteral("title"),
                                          QStringLiteral("visual")};
    static const QStringList Flags = {QStringLiteral("reverse"), QStringLiteral("widgetcount"),
                                      QStringLiteral("nograb"), QStringLiteral("dograb"),
                                      QStringLiteral("sync")};
    QStringList Result;
    // Element 0 (the program name), positional arguments and "--" pass unchanged. An option is
    // matched by its name with one or two dashes and without any "=value", so "--style=Fusion" and
    // "-style Fusion" are both dropped.
    for (qsizetype i = 0; i < Arguments.size(); ++i) {
        const QString &Argument = Arguments[i];
        if (i == 0 || !Argument.startsWith(QLatin1Char('-')) || Argument == QLatin1String("--")) {
            Result.append(Argument);
            continue;
        }
        const QString Name =
            Argument.mid(Argument.startsWith(QLatin1String("--")) ? 2 : 1).section(QLatin1Char('='), 0, 0);
        if (WithValue.contains(Name)) {
            // Without "=" the value is the next argument, which is skipped along with the name; a
            // name at the very end just ends the loop.
            if (!Argument.contains(QLatin1Char('=')))
                ++i;
        } else if (!Flags.contains(Name)) {
            // Every other option, including unknown ones, stays for QCommandLineParser to accept
            // or reject.
            Result.append(Argument);
        }
    }
    return Result;
}

// Fields 1 to 4 of a connect string: baud, bits, parity, stop, read as a connect address reads
// them. An empty field keeps what Connection holds, as in "COM3,,7".
QString ParseLineFields(const QStringList &Fields, TStartConnection &Connection)
{
    // Line starts from what Connection holds. With the struct's defaults 9600,8,N,1, "COM3,,7"
    // gives 9600 baud and 7 bits.
    TConnectAddress Line;
    Line.BaudRate = Connection.BaudRate;
    Line.DataBits = Connection.DataBits;
    Line.Parity = Connection.Parity;
    Line.StopBits = Connection.StopBits;
    // Field 0 is the device or host:port, so the line fields are read from index 1 on.
    const QString Error = ReadLineFields(Fields, 1, false, Line);
    // The values are copied back whatever Error says; on an error ParseCommandLine returns a new
    // Failure result, so a partly filled Connection is never used.
    Connection.BaudRate = Line.BaudRate;
    Connection.DataBits = Line.DataBits;
    Connection.Parity = Line.Parity;
    Connection.StopBits = Line.StopBits;
    return Error;
}

} // namespace

QString ParseSerialArgument(const QString &Text, TStartConnection &Connection)
{
    // At most five fields; when there are fewer, the missing tail keeps its defaults. An empty
    // Text splits into one empty field and fails the device check below.
    const QStringList Fields = Text.split(QLatin1Char(','));
    if (Fields.size() > 5)
        return QStringLiteral("too many fields in serial port '%1' (device,baud,bits,parity,stop)").arg(Text);
    Connection.Kind = TStartConnection::skSerial;
    Connection.Device = Fields[0].trimmed();
    if (Connection.Device.isEmpty())
        return QStringLiteral("no serial device in '%1'").arg(Text);
    return ParseLineFields(Fields, Connection);
}

QString ParseRfc2217Argument(const QString &Text, TStartConnection &Connection)
{
    Connection.Kind = TStartConnection::skRfc2217;
    const QStringList Fields = Text.split(QLatin1Char(','));
    if (Fields.size() > 5)
        return QStringLiteral("too many fields in '%1' (host:port,baud,bits,parity,stop)").arg(Text);
    const QString HostPort = Fields[0].trimmed();
    QString Port;
    // An IPv6 literal needs brackets, because its colons would clash with the port colon:
    // "[2001:db8::20]:2217" gives host "2001:db8::20" and port "2217".
    if (HostPort.startsWith(QLatin1Char('['))) {
        const qsizetype Close = HostPort.indexOf(QLatin1Char(']'));
        if (Close < 0)
            return QStringLiteral("no closing bracket in '%1' ([address]:port)").arg(HostPort);
        Connection.Host = HostPort.mid(1, Close - 1).trimmed();
        // The port colon must follow the bracket directly, so "[::1]" and "[::1] :7" fail here.
        if (HostPort.mid(Close + 1, 1) != QLatin1String(":"))
            return QStringLiteral("no port in '%1' ([address]:port)").arg(HostPort);
        // Close + 2 steps past both "]" and ":".
        Port = HostPort.mid(Close + 2);
    } else {
        // Two or more colons without brackets can only be a bare IPv6 address. It is refused
        // rather than split at the wrong colon.
        if (HostPort.count(QLatin1Char(':')) > 1)
            return QStringLiteral("an IPv6 address goes in brackets: '[%1]:port'").arg(HostPort);
        const qsizetype At = HostPort.indexOf(QLatin1Char(':'));
        if (At < 0)
            return QStringLiteral("no port in '%1' (host:port)").arg(HostPort);
        Connection.Host = HostPort.left(At).trimmed();
        Port = HostPort.mid(At + 1);
    }
    // This also catches "[]:7" and ":7".
    if (Connection.Host.isEmpty())
        return QStringLiteral("no host in '%1' (host:port)").arg(HostPort);
    // ReadDecimal holds the port to 1..65535, so "0" and "70000" fail.
    if (!ReadDecimal(Port.trimmed(), 1, 65535, Connection.Port))
        return QStringLiteral("invalid port '%1' (1 to 65535)").arg(Port.trimmed());
    // "host:7," already counts as given, since the split yields two fields even though the second
    // is empty.
    Connection.LineGiven = Fields.size() > 1;
    return ParseLineFields(Fields, Connection);
}

// The host:port forms of the socket channels: "host:port", "host,port", and an IPv6 literal
// either in brackets ("[::1]:7", "[::1],7") or bare before a comma ("::1,7"). The host is kept
// without its brackets; the frame hands it on as "host,port", which the channels read alike.
QString ParsePeerArgument(const QString &Text, TStartConnection &Connection)
{
    QString Host;
    QString Port;
    // SplitHostPort decides which form Text has; the checks below only test the host and port it
    // returned.
    SplitHostPort(Text.trimmed(), Host, Port);
    Connection.Host = Host.trimmed();
    Port = Port.trimmed();
    if (Port.isEmpty())
        return QStringLiteral("no port in '%1' (host:port)").arg(Text);
    if (Connection.Host.isEmpty())
        return QStringLiteral("no host in '%1' (host:port)").arg(Text);
    // The frame hands the peer on as "host,port": a host with a comma, or with a single colon (an
    // IPv6 address has two or more), would read as another host and port there.
    if (Connection.Host.contains(QLatin1Char(',')) || Connection.Host.count(QLatin1Char(':')) == 1)
        return QStringLiteral("invalid host '%1' (a name, an IPv4 address or an IPv6 address)")
            .arg(Connection.Host);
    if (!ReadDecimal(Port, 1, 65535, Connection.Port))
        return QStringLiteral("invalid port '%1' (1 to 65535)").arg(Port);
    // An empty text means the peer was accepted.
    return QString();
}

TCommandLine ParseCommandLine(const QStringList &Arguments)
{
    QCommandLineParser Parser;
    Parser.setApplicationDescription(
        QStringLiteral("Sertavo tests byte-stream connections: a serial port, a TCP peer or a UDP peer."));
    const QCommandLineOption Help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption Version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the program's version and exit."));
    const QCommandLineOption Serial(
        QStringLiteral("serial"), QStringLiteral("Open a serial port: device[,baud[,bits[,parity[,stop]]]]."),
        QStringLiteral("port"));
    const QCommandLineOption Tcp(QStringLiteral("tcp"), QStringLiteral("Connect to a TCP peer."),
                                 QStringLiteral("host:port"));
    const QCommandLineOption Udp(QStringLiteral("udp"), QStringLiteral("Exchange datagrams with a UDP peer."),
                                 QStringLiteral("host:port"));
    const QCommandLineOption Rfc2217(
        QStringLiteral("rfc2217"),
        QStringLiteral(
            "Open a serial port of a terminal server (RFC 2217): host:port[,baud[,bits[,parity[,stop]]]]."),
        QStringLiteral("host:port"));
    Parser.addOptions({Help, Version, Serial, Tcp, Udp, Rfc2217});
    Parser.addPositionalArgument(QStringLiteral("device"),
                                 QStringLiteral("Serial port to open, as with --serial."),
                                 QStringLiteral("[device]"));

    // An empty list still needs element 0, because both WithoutToolkitOptions and the parser treat
    // the first argument as the program name.
    if (!Parser.parse(
            WithoutToolkitOptions(Arguments.isEmpty() ? QStringList{QLatin1String(ProgramName)} : Arguments)))
        return Failure(Parser.errorText());
    TCommandLine Result;
    // Help comes before version, and both come before any connection option, which is then not
    // checked at all: "--help --tcp x" prints help.
    if (Parser.isSet(Help)) {
        Result.Action = TCommandLine::caHelp;
        Result.Text = HelpText(Parser);
        return Result;
    }
    if (Parser.isSet(Version)) {
        Result.Action = TCommandLine::caVersion;
        Result.Text =
            QStringLiteral("Sertavo %1 Build %2\n").arg(HxuProgramVersionShort()).arg(HxuProgramBuild());
        return Result;
    }

    // Exactly one connection at most, whichever way it was named.
    const QStringList Positional = Parser.positionalArguments();
    // Each repetition counts, so "--tcp a:1 --tcp b:2" is two connections and fails, and so does a
    // device given together with --serial.
    const qsizetype Named = Positional.size() + Parser.values(Serial).size() + Parser.values(Tcp).size() +
                            Parser.values(Udp).size() + Parser.values(Rfc2217).size();
    if (Named > 1)
        return Failure(QStringLiteral("only one connection can be opened at start"));
    QString Error;
    // Since Named is at most 1, at most one branch runs. With none, Kind stays skNone and no error
    // is possible.
    if (!Positional.isEmpty())
        Error = ParseSerialArgument(Positional.first(), Result.Connection);
    else if (Parser.isSet(Serial))
        Error = ParseSerialArgument(Parser.value(Serial), Result.Connection);
    else if (Parser.isSet(Tcp)) {
        // The kind is set here because ParsePeerArgument serves both TCP and UDP.
        Result.Connection.Kind = TStartConnection::skTcp;
        Error = ParsePeerArgument(Parser.value(Tcp), Result.Connection);
    } else if (Parser.isSet(Udp)) {
        Result.Connection.Kind = TStartConnection::skUdp;
        Error = ParsePeerArgument(Parser.value(Udp), Result.Connection);
    } else if (Parser.isSet(Rfc2217)) {
        Error = ParseRfc2217Argument(Parser.value(Rfc2217), Result.Connection);
    }
    // A partly filled Connection is dropped along with Result.
    if (!Error.isEmpty())
        return Failure(Error);
    return Result;
}
