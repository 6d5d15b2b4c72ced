// The command line: any arguments give a start, a help or version text, or an error with its exit
// code; a connection that was accepted is a usable one and reads the same when written out again.
#include "FuzzInput.h"
#include "app/HxuCommandLine.h"

namespace {

QByteArray ShowArguments(const QStringList &Arguments)
{
    QByteArray Out;
    for (const QString &Argument : Arguments)
        Out += FuzzShow(Argument) + ' ';
    return Out;
}

bool SameConnection(const TStartConnection &A, const TStartConnection &B)
{
    return A.Kind == B.Kind && A.Device == B.Device && A.BaudRate == B.BaudRate && A.DataBits == B.DataBits &&
           A.Parity == B.Parity && A.StopBits == B.StopBits && A.Host == B.Host && A.Port == B.Port;
}

void CheckConnection(const TStartConnection &Connection, const QByteArray &Detail)
{
    switch (Connection.Kind) {
    case TStartConnection::skNone:
        break;
    case TStartConnection::skSerial: {
        FUZZ_CHECK(!Connection.Device.isEmpty() && Connection.Device == Connection.Device.trimmed(), Detail);
        FUZZ_CHECK(Connection.BaudRate > 0 && Connection.DataBits >= 5 && Connection.DataBits <= 8, Detail);
        // 1.5 stop bits go with 5 data bits only, and 2 stop bits never do.
        FUZZ_CHECK(Connection.DataBits == 5 ? Connection.StopBits != QLatin1String("2")
                                            : Connection.StopBits != QLatin1String("1.5"),
                   Detail);
        // Joined, not formatted: a device name may hold "%1".
        const QString Written =
            QStringList{Connection.Device, QString::number(Connection.BaudRate),
                        QString::number(Connection.DataBits), Connection.Parity, Connection.StopBits}
                .join(QLatin1Char(','));
        TStartConnection Again;
        FUZZ_CHECK(ParseSerialArgument(Written, Again).isEmpty() && SameConnection(Again, Connection),
                   Detail + " written " + FuzzShow(Written));
        break;
    }
    case TStartConnection::skTcp:
    case TStartConnection::skUdp: {
        FUZZ_CHECK(!Connection.Host.isEmpty() && Connection.Host == Connection.Host.trimmed(), Detail);
        FUZZ_CHECK(Connection.Port >= 1 && Connection.Port <= 65535, Detail);
        // Written as the frame hands the peer to the channel ("host,port"), and as a user types it:
        // "host:port", or "[host]:port" for a host with colons (a bare one is an IPv6 address
        // without a port).
        const QString Port = QString::number(Connection.Port);
        QStringList Forms{Connection.Host + QLatin1Char(',') + Port};
        if (!Connection.Host.contains(QLatin1Char(':')))
            Forms << Connection.Host + QLatin1Char(':') + Port;
        else if (!Connection.Host.contains(QLatin1Char(']')))
            Forms << QLatin1Char('[') + Connection.Host + QStringLiteral("]:") + Port;
        for (const QString &Written : Forms) {
            TStartConnection Again;
            Again.Kind = Connection.Kind;
            FUZZ_CHECK(ParsePeerArgument(Written, Again).isEmpty() && SameConnection(Again, Connection),
                       Detail + " written " + FuzzShow(Written));
        }
        break;
    }
    case TStartConnection::skRfc2217: {
        FUZZ_CHECK(!Connection.Host.isEmpty() && Connection.Host == Connection.Host.trimmed(), Detail);
        FUZZ_CHECK(Connection.Port >= 1 && Connection.Port <= 65535, Detail);
        FUZZ_CHECK(Connection.BaudRate > 0 && Connection.DataBits >= 5 && Connection.DataBits <= 8, Detail);
        // Written as a user types it, a host with colons in brackets.
        const QString Host = Connection.Host.contains(QLatin1Char(':'))
                                 ? QLatin1Char('[') + Connection.Host + QLatin1Char(']')
                                 : Connection.Host;
        const QString Written =
            QStringList{Host + QLatin1Char(':') + QString::number(Connection.Port),
                        QString::number(Connection.BaudRate), QString::number(Connection.DataBits),
                        Connection.Parity, Connection.StopBits}
                .join(QLatin1Char(','));
        TStartConnection Again;
        FUZZ_CHECK(ParseRfc2217Argument(Written, Again).isEmpty() && SameConnection(Again, Connection),
                   Detail + " written " + FuzzShow(Written));
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    TFuzzInput In(Data, Size);
    QStringList Arguments{QStringLiteral("sertavo")};
    while (!In.AtEnd() && Arguments.size() < 8)
        Arguments << In.Text();
    const QByteArray Detail = ShowArguments(Arguments);

    const TCommandLine Line = ParseCommandLine(Arguments);
    switch (Line.Action) {
    case TCommandLine::caError:
        FUZZ_CHECK(Line.ExitCode() == 2 && Line.Text.endsWith(QLatin1Char('\n')), Detail);
        break;
    case TCommandLine::caHelp:
    case TCommandLine::caVersion:
        FUZZ_CHECK(Line.ExitCode() == 0 && !Line.Text.isEmpty(), Detail);
        break;
    case TCommandLine::caStart:
        FUZZ_CHECK(Line.ExitCode() == 0, Detail);
        CheckConnection(Line.Connection, Detail);
        break;
    }

    // The connect strings on their own, as --serial, --tcp, --udp and --rfc2217 take them.
    for (const QString &Text : Arguments.mid(1)) {
        TStartConnection Serial;
        if (ParseSerialArgument(Text, Serial).isEmpty())
            CheckConnection(Serial, FuzzShow(Text));
        TStartConnection Peer;
        Peer.Kind = TStartConnection::skTcp;
        if (ParsePeerArgument(Text, Peer).isEmpty())
            CheckConnection(Peer, FuzzShow(Text));
        TStartConnection Rfc2217;
        if (ParseRfc2217Argument(Text, Rfc2217).isEmpty())
            CheckConnection(Rfc2217, FuzzShow(Text));
    }
    return 0;
}
