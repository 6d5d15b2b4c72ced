/*
 * Runs the bridge from the command line. Arguments are parsed into options and a log path before
 * any Qt application exists, so help and argument errors need none. Then the socket layer starts,
 * the log writer opens, and the bridge's log lines go to the writer. A termination signal asks the
 * bridge to stop, and Finished prints the summary and ends the event loop with the exit status.
 */
#include "bridge/HxuBridgeCommand.h"

#include "bridge/HxuBridge.h"
#include "channels/HxuChannel.h"
#include "channels/HxuSockets.h"
#include "platform/HxuTermSignals.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>

namespace {

// These are the exit statuses the help text promises; ExitBadArguments is also returned when the
// log file cannot be created.
constexpr int ExitOk = 0;
constexpr int ExitBadArguments = 2;
constexpr int ExitConnectionFailed = 3;
// Log lines wait at most this long in the buffer, so that a reader follows the traffic.
constexpr int LogFlushMs = 100;

const char BridgeHelp[] =
    "Usage: sertavo bridge A B [options]\n"
    "\n"
    "Forwards the bytes read from A to B and those read from B to A, and logs them as blocks with\n"
    "their direction, millisecond time and bytes. A and B are connections:\n"
    "  serial:DEVICE[,BAUD[,BITS[,PARITY[,STOP[,FLOW]]]]]   flow: none, xon, rts\n"
    "  tcp:HOST:PORT          a TCP client\n"
    "  tcp-server:PORT        a TCP server; takes the next client after one leaves\n"
    "  udp:HOST:PORT          UDP datagrams to and from HOST:PORT\n"
    "  rfc2217:HOST:PORT[,BAUD[,BITS[,PARITY[,STOP]]]]\n"
    "  pty:PATH               a pseudo-terminal linked at PATH for an application to open\n"
    "\n"
    "Options:\n"
    "  --log FILE             write the log to FILE instead of standard output\n"
    "  --format FORMAT        bytes in the log: text (default), hex8, hex16, bin, none\n"
    "  --capture-a FILE       the raw bytes read from A, as read\n"
    "  --capture-b FILE       the raw bytes read from B, as read\n"
    "  --rule RULE            a fault-injection rule of one direction (repeatable):\n"
    "                           a2b:delay=MS          every block waits MS milliseconds\n"
    "                           a2b:drop=P[@SEED]     a block is dropped with probability P\n"
    "                           a2b:replace=FROM/TO   FROM becomes TO\n"
    "                           a2b:inject=AFTER/BYTES BYTES go in after each AFTER\n"
    "                         b2a: for the other direction; escapes \\r \\n \\t \\0 \\\\ \\/ \\xHH\n"
    "  --no-lines             do not carry DTR/RTS across between two serial ports\n"
    "  --reconnect            wait for a side that ends to return instead of ending\n"
    "  --help                 this text\n"
    "\n"
    "SIGINT or SIGTERM ends the bridge with a summary (bytes each way, duration).\n"
    "Exit status: 0 ended in order, 2 bad arguments, 3 a connection failed.\n";

struct TBridgeArguments
{
    TBridgeOptions Options;
    QString LogPath;
    bool Help = false;
};

// Names match exactly and case-sensitively; on no match Format is left as it was and false is
// returned.
bool ParseFormat(const QString &Text, TLogDataFormat &Format)
{
    static const struct
    {
        const char *Name;
        TLogDataFormat Format;
    } Formats[] = {{"text", lfText},
                   {"hex8", lfHexDump8},
                   {"hex16", lfHexDump16},
                   {"bin", lfBinDump1},
                   {"none", lfNone}};
    for (const auto &Item : Formats)
        if (Text == QLatin1String(Item.Name)) {
            Format = Item.Format;
            return true;
        }
    return false;
}

// An empty result means the arguments were accepted.
QString ParseArguments(const QStringList &Arguments, TBridgeArguments &Parsed)
{
    // Arguments that do not start with '-' are collected as the sides in order: the first becomes
    // A, the second B.
    QStringList Sides;
    for (qsizetype Index = 0; Index < Arguments.size(); ++Index) {
        const QString &Argument = Arguments[Index];
        // Takes the next argument as the option's value and advances Index past it, so the loop
        // does not read it again; false when the option is the last argument, e.g. a trailing
        // --log.
        const auto Value = [&](QString &Out) {
            if (Index + 1 >= Arguments.size())
                return false;
            Out = Arguments[++Index];
            return true;
        };
        QString Text;
        // Help does not end the loop: a later unknown option still returns its error before help
        // is honoured.
        if (Argument == QLatin1String("--help") || Argument == QLatin1String("-h")) {
            Parsed.Help = true;
        } else if (Argument == QLatin1String("--log")) {
            if (!Value(Parsed.LogPath))
                return QStringLiteral("--log needs a file name");
        } else if (Argument == QLatin1String("--capture-a")) {
            if (!Value(Parsed.Options.CaptureA))
                return QStringLiteral("--capture-a needs a file name");
        } else if (Argument == QLatin1String("--capture-b")) {
            if (!Value(Parsed.Options.CaptureB))
                return QStringLiteral("--capture-b needs a file name");
        } else if (Argument == QLatin1String("--format")) {
            if (!Value(Text) || !ParseFormat(Text, Parsed.Options.DataFormat))
                return QStringLiteral("--format is text, hex8, hex16, bin or none");
        } else if (Argument == QLatin1String("--rule")) {
            if (!Value(Text))
                return QStringLiteral("--rule needs a rule (a2b:delay=20)");
            // Each --rule is parsed at once; its error message, which already quotes the rule, is
            // returned unchanged.
            TBridgeRule Rule;
            const QString Error = ParseBridgeRule(Text, Rule);
            if (!Error.isEmpty())
                return Error;
            Parsed.Options.Rules.append(Rule);
        } else if (Argument == QLatin1String("--no-lines")) {
            Parsed.Options.MirrorLines = false;
        } else if (Argument == QLatin1String("--reconnect")) {
            Parsed.Options.Reconnect = true;
        } else if (Argument.startsWith(QLatin1Char('-'))) {
            return QStringLiteral("Unknown option %1").arg(Argument);
        } else {
            Sides << Argument;
        }
    }
    if (Parsed.Help)
        return QString();
    if (Sides.size() != 2)
        return QStringLiteral("Two connections, A and B, are needed");
    for (int Index = 0; Index < 2; ++Index) {
        TConnectAddress &Spec = Index == 0 ? Parsed.Options.A : Parsed.Options.B;
        // An error is prefixed with its side, e.g. "A: " followed by the address parser's message.
        const QString Error = ParseConnectAddress(Sides[Index], Spec, true);
        if (!Error.isEmpty())
            return (Index == 0 ? QStringLiteral("A: ") : QStringLiteral("B: ")) + Error;
    }
    // Only two pty sides are compared; two identical addresses of another kind pass.
    if (Parsed.Options.A.Kind == TConnectAddress::ckPty && Parsed.Options.B.Kind == TConnectAddress::ckPty &&
        Parsed.Options.A.Path == Parsed.Options.B.Path)
        return QStringLiteral("A and B cannot be the same pty path");
    return QString();
}

// The log's lines go out as UTF-8, buffered; a timer that runs only while something waits
// flushes them.
class TLogWriter
{
public:
    // An empty Path writes through the already open standard output, and only a named file is
    // truncated or reports an error. The flush timer is wired here, so Open comes before Write.
    bool Open(const QString &Path, QString &Error)
    {
        if (!Path.isEmpty())
            FFile.setFileName(Path);
        const bool Ok = Path.isEmpty() ? FFile.open(stdout, QIODevice::WriteOnly)
                                       : FFile.open(QIODevice::WriteOnly | QIODevice::Truncate);
        if (!Ok && !Path.isEmpty())
            Error = QStringLiteral("Unable to create log file %1: %2").arg(Path, FFile.errorString());
        FFlush.setSingleShot(true);
        QObject::connect(&FFlush, &QTimer::timeout, [this] { Flush(); });
        return Ok;
    }
    void Write(const QString &Line)
    {
        // Lines accumulate until 256 KiB, then go out at once. Otherwise the first waiting line
        // starts the single-shot timer and later lines do not restart it, so none waits much
        // longer than LogFlushMs.
        FBuffer.append(Line.toUtf8());
        FBuffer.append('\n');
        if (FBuffer.size() >= 256 * 1024)
            Flush();
        else if (!FFlush.isActive())
            FFlush.start(LogFlushMs);
    }
    void Flush()
    {
        FFlush.stop();
        if (!FBuffer.isEmpty())
            FFile.write(FBuffer);
        FBuffer.clear();
        FFile.flush();
    }

private:
    QFile FFile;
    QByteArray FBuffer;
    QTimer FFlush;
};

} // namespace

int RunBridgeCommand(int argc, char **argv)
{
    QStringList Arguments;
    // argv[0] is the program and argv[1] the bridge subcommand, so the bridge's own arguments
    // start at index 2.
    for (int Index = 2; Index < argc; ++Index)
        Arguments << QString::fromLocal8Bit(argv[Index]);
    TBridgeArguments Parsed;
    const QString Error = ParseArguments(Arguments, Parsed);
    if (!Error.isEmpty()) {
        std::fprintf(stderr, "sertavo bridge: %s\nTry 'sertavo bridge --help'.\n",
                     Error.toLocal8Bit().constData());
        return ExitBadArguments;
    }
    if (Parsed.Help) {
        std::fputs(BridgeHelp, stdout);
        return ExitOk;
    }

    // The application is built only after the arguments are accepted; a failing WinsockStartup is
    // reported as a connection failure (status 3).
    QCoreApplication App(argc, argv);
    try {
        WinsockStartup();
    } catch (const EChannelError &Failure) {
        std::fprintf(stderr, "sertavo bridge: %s\n", Failure.what());
        return ExitConnectionFailed;
    }
    int Result = ExitOk;
    {
        // Inside this scope, objects are destroyed in reverse order (signals, bridge, writer), so
        // the writer outlives the bridge that logs into it, and all are gone before
        // WinsockCleanup.
        TLogWriter Writer;
        QString LogError;
        if (!Writer.Open(Parsed.LogPath, LogError)) {
            std::fprintf(stderr, "sertavo bridge: %s\n", LogError.toLocal8Bit().constData());
            // A log file that cannot be created counts as a bad argument; the socket layer is
            // released before returning.
            WinsockCleanup();
            return ExitBadArguments;
        }
        TBridge Bridge(Parsed.Options);
        // The Bridge is the connection's context, so the connection ends with it and never reaches
        // a destroyed Writer.
        QObject::connect(&Bridge, &TBridge::LogLine, &Bridge,
                         [&Writer](const QString &Line) { Writer.Write(Line); });
        // Result stays ExitOk for a stop on request or an orderly peer close; the summary goes to
        // standard error, apart from a log on standard output.
        QObject::connect(&Bridge, &TBridge::Finished, &App, [&Result, &Bridge](const QString &Failure) {
            if (!Failure.isEmpty())
                Result = ExitConnectionFailed;
            std::fprintf(stderr, "sertavo bridge: %s\n", Bridge.Summary().toLocal8Bit().constData());
            QCoreApplication::exit(Result);
        });
        TTerminationSignals Signals;
        // SIGINT or SIGTERM only asks the bridge to stop; the process exits later, when Finished
        // arrives.
        QObject::connect(&Signals, &TTerminationSignals::Received, &Bridge, [&Bridge] { Bridge.Stop(); });
        const QString StartError = Bridge.Start();
        if (StartError.isEmpty())
            App.exec();
        else
            std::fprintf(stderr, "sertavo bridge: %s\n", StartError.toLocal8Bit().constData());
        // Writes whatever is still buffered, since the single-shot timer cannot fire once the
        // event loop has returned.
        Writer.Flush();
    }
    WinsockCleanup();
    return Result;
}
