/*
 * Parses "KIND:ADDRESS" text into a TConnectAddress, writes it back out as text, as a display name
 * and as the connect string a channel's Connect reads, and opens the matching channel. Each
 * parsing function returns an empty string on success and a user-facing message on failure,
 * filling Spec as it goes. ParseConnectAddress resets Spec and then hands host:port parts to
 * ReadHostPort and the serial line fields to ReadLineFields. OpenConnectAddress then builds a
 * channel from the result and connects it with ChannelConnectString.
 */
#include "channels/HxuConnectAddress.h"

#include "channels/HxuChannel.h"
#include "channels/HxuComPort.h"
#include "channels/HxuHostAddr.h"
#include "channels/HxuRfc2217.h"
#include "channels/HxuSockets.h"
#include "channels/HxuUdp.h"

#include <QStringList>

namespace {

QString ReadHostPort(const QString &Text, TConnectAddress &Spec)
{
    QString PortText;
    SplitHostPort(Text.trimmed(), Spec.Host, PortText);
    Spec.Host = Spec.Host.trimmed();
    if (Spec.Host.isEmpty())
        return QStringLiteral("no host in '%1' (host:port)").arg(Text);
    // The channel is handed "host,port": a comma in the host would end it early there.
    if (Spec.Host.contains(QLatin1Char(',')))
        return QStringLiteral("invalid host '%1' (a name, an IPv4 address or an IPv6 address)")
            .arg(Spec.Host);
    if (PortText.isEmpty())
        return QStringLiteral("no port in '%1' (host:port)").arg(Text);
    // The port is parsed only after the host checks, so an empty host is reported before a bad
    // port.
    if (!ReadDecimal(PortText.trimmed(), 1, 65535, Spec.Port))
        return QStringLiteral("invalid port '%1' (1 to 65535)").arg(PortText);
    return QString();
}

QString HostText(const QString &Host)
{
    // Any host containing a colon is taken as IPv6 and bracketed, so "::1" with port 23 reads
    // "[::1]:23" and its port cannot be mistaken for part of the address.
    return Host.contains(QLatin1Char(':')) ? QLatin1Char('[') + Host + QLatin1Char(']') : Host;
}

} // namespace

bool ReadDecimal(const QString &Text, int Low, int High, int &Value)
{
    // At most nine digits keeps toInt within int range (999999999 is below 2^31); signs and blanks
    // are refused, so callers trim first.
    if (Text.isEmpty() || Text.size() > 9)
        return false;
    for (const QChar C : Text) {
        if (C < QLatin1Char('0') || C > QLatin1Char('9'))
            return false;
    }
    Value = Text.toInt();
    return Value >= Low && Value <= High;
}

QString ReadLineFields(const QStringList &Fields, qsizetype First, bool WithFlow, TConnectAddress &Spec)
{
    const qsizetype Count = Fields.size() - First;
    // True as soon as any field follows the first, even an empty one as in "COM3,".
    Spec.LineGiven = Count > 0;
    const qsizetype Most = WithFlow ? 5 : 4;
    if (Count > Most)
        return WithFlow ? QStringLiteral("too many fields (device,baud,bits,parity,stop,flow)")
                        : QStringLiteral("too many fields (host:port,baud,bits,parity,stop)");
    const auto Field = [&](qsizetype Index) {
        // Fields past the end read as empty, and an empty field leaves the value already in Spec.
        return First + Index < Fields.size() ? Fields[First + Index].trimmed() : QString();
    };
    if (!Field(0).isEmpty() && !ReadDecimal(Field(0), 1, 99999999, Spec.BaudRate))
        return QStringLiteral("invalid baud rate '%1'").arg(Field(0));
    if (!Field(1).isEmpty() && !ReadDecimal(Field(1), 5, 8, Spec.DataBits))
        return QStringLiteral("invalid data bits '%1' (5 to 8)").arg(Field(1));
    if (!Field(2).isEmpty()) {
        if (Field(2).size() != 1 || !QStringLiteral("NOEMS").contains(Field(2).toUpper()))
            return QStringLiteral("invalid parity '%1' (N, O, E, M or S)").arg(Field(2));
        Spec.Parity = Field(2).toUpper();
    }
    if (!Field(3).isEmpty()) {
        const QString Stop = Field(3);
        if (Stop != QLatin1String("1") && Stop != QLatin1String("1.5") && Stop != QLatin1String("2"))
            return QStringLiteral("invalid stop bits '%1' (1, 1.5 or 2)").arg(Stop);
        Spec.StopBits = Stop;
    }
    if (!Field(4).isEmpty()) {
        const QString Flow = Field(4).toLower();
        if (Flow == QLatin1String("none"))
            Spec.Flow = QStringLiteral("none");
        else if (Flow == QLatin1String("xon") || Flow == QLatin1String("xon/xoff"))
            Spec.Flow = QStringLiteral("xon");
        else if (Flow == QLatin1String("rts") || Flow == QLatin1String("rts/cts"))
            Spec.Flow = QStringLiteral("rts");
        else
            return QStringLiteral("invalid flow control '%1' (none, xon or rts)").arg(Field(4));
    }
    // The same rule as TComPort::Connect: 5 data bits refuse 2 stop bits, and other widths refuse
    // 1.5; "5,N,2" gives "5 data bits cannot have 2 stop bits".
    const bool Mismatch =
        Spec.DataBits == 5 ? Spec.StopBits == QLatin1String("2") : Spec.StopBits == QLatin1String("1.5");
    if (Mismatch)
        return QStringLiteral("%1 data bits cannot have %2 stop bits").arg(Spec.DataBits).arg(Spec.StopBits);
    return QString();
}

QString TConnectAddress::Text() const
{
    // The two-argument arg fills %3 and %4 in one pass, so a parity or stop-bit text containing
    // "%" is not substituted again.
    const QString Line = QStringLiteral("%1,%2,%3,%4").arg(BaudRate).arg(DataBits).arg(Parity, StopBits);
    switch (Kind) {
    case ckSerial:
        // The serial form always spells out every line field and the flow, so parsing the result
        // gives back the same values.
        return QStringLiteral("serial:%1,%2,%3").arg(Device, Line, Flow);
    case ckTcp:
        return QStringLiteral("tcp:%1:%2").arg(HostText(Host)).arg(Port);
    case ckTcpServer:
        return QStringLiteral("tcp-server:%1").arg(Port);
    case ckUdp:
        return QStringLiteral("udp:%1:%2").arg(HostText(Host)).arg(Port);
    case ckRfc2217:
        return LineGiven ? QStringLiteral("rfc2217:%1:%2,%3").arg(HostText(Host)).arg(Port).arg(Line)
                         : QStringLiteral("rfc2217:%1:%2").arg(HostText(Host)).arg(Port);
    case ckPty:
        return QStringLiteral("pty:") + Path;
    }
    return QString();
}

QString TConnectAddress::ChannelConnectString() const
{
    switch (Kind) {
    case ckSerial: {
        QString Text =
            QStringLiteral("%1,%2,%3,%4,%5").arg(Device).arg(BaudRate).arg(DataBits).arg(Parity, StopBits);
        // Only xon and rts add a sixth field, in the spellings StrToFlowControl accepts, so "none"
        // yields the plain five-field form.
        if (Flow == QLatin1String("xon"))
            Text += QStringLiteral(",XON/XOFF");
        else if (Flow == QLatin1String("rts"))
            Text += QStringLiteral(",RTS/CTS");
        return Text;
    }
    case ckTcp:
    case ckUdp:
        return HostText(Host) + QLatin1Char(',') + QString::number(Port);
    case ckRfc2217: {
        const QString Peer = HostText(Host) + QLatin1Char(':') + QString::number(Port);
        // The peer stays as "host:port" here; line fields are added only when the parsed text gave
        // some.
        return LineGiven ? QStringLiteral("%1,%2,%3,%4,%5")
                               .arg(Peer)
                               .arg(BaudRate)
                               .arg(DataBits)
                               .arg(Parity, StopBits)
                         : Peer;
    }
    case ckTcpServer:
        return QString::number(Port);
    case ckPty:
        return Path;
    }
    return QString();
}

QString TConnectAddress::Name() const
{
    switch (Kind) {
    case ckSerial:
        return Device;
    case ckTcp:
    case ckUdp:
    case ckRfc2217:
        return HostText(Host) + QLatin1Char(':') + QString::number(Port);
    case ckTcpServer:
        // A server has no host, so its name is just the listening port, e.g. ":5000".
        return QLatin1Char(':') + QString::number(Port);
    case ckPty:
        return Path;
    }
    return QString();
}

QString ParseConnectAddress(const QString &Text, TConnectAddress &Spec, bool AllowPty)
{
    // Starts from a default TConnectAddress so that fields from an earlier parse never carry over.
    Spec = TConnectAddress();
    const qsizetype Colon = Text.indexOf(QLatin1Char(':'));
    // Only the first colon separates the kind, so colons in the address, such as in an IPv6 host,
    // stay part of it.
    const QString Kind = Colon < 0 ? QString() : Text.left(Colon).trimmed().toLower();
    const QString Address = Colon < 0 ? QString() : Text.mid(Colon + 1);
    const QString Kinds = AllowPty ? QStringLiteral("serial, tcp, tcp-server, udp, rfc2217 or pty")
                                   : QStringLiteral("serial, tcp, tcp-server, udp or rfc2217");
    if (Kind.isEmpty())
        return QStringLiteral("'%1' names no connection kind (KIND:ADDRESS, KIND one of %2)")
            .arg(Text, Kinds);
    if (Address.trimmed().isEmpty())
        return QStringLiteral("'%1' has no address after '%2:'").arg(Text, Kind);

    if (Kind == QLatin1String("serial")) {
        Spec.Kind = TConnectAddress::ckSerial;
        const QStringList Fields = Address.split(QLatin1Char(','));
        // split always returns at least one element, so Fields[0] exists even for an address with
        // no comma.
        Spec.Device = Fields[0].trimmed();
        if (Spec.Device.isEmpty())
            return QStringLiteral("no serial device in '%1'").arg(Text);
        return ReadLineFields(Fields, 1, true, Spec);
    }
    if (Kind == QLatin1String("tcp") || Kind == QLatin1String("udp")) {
        Spec.Kind = Kind == QLatin1String("tcp") ? TConnectAddress::ckTcp : TConnectAddress::ckUdp;
        return ReadHostPort(Address, Spec);
    }
    if (Kind == QLatin1String("tcp-server")) {
        Spec.Kind = TConnectAddress::ckTcpServer;
        if (!ReadDecimal(Address.trimmed(), 1, 65535, Spec.Port))
            return QStringLiteral("invalid port '%1' (1 to 65535)").arg(Address.trimmed());
        return QString();
    }
    if (Kind == QLatin1String("rfc2217")) {
        Spec.Kind = TConnectAddress::ckRfc2217;
        // "host:port,baud,..." or "host,port,baud,...": the line fields follow the peer.
        QStringList Fields = Address.split(QLatin1Char(','));
        qsizetype First = 1;
        QString Peer = Fields[0];
        // The port is in the first field when it is a bracketed host followed by "]:" or contains
        // exactly one colon; "h,2217,9600" instead joins the first two fields into "h,2217", and
        // line fields start at index 2.
        const bool PortInFirst = Peer.startsWith(QLatin1Char('[')) ? Peer.contains(QLatin1String("]:"))
                                                                   : Peer.count(QLatin1Char(':')) == 1;
        if (!PortInFirst && Fields.size() > 1) {
            Peer += QLatin1Char(',') + Fields[1];
            First = 2;
        }
        const QString Error = ReadHostPort(Peer, Spec);
        return Error.isEmpty() ? ReadLineFields(Fields, First, false, Spec) : Error;
    }
    // When pty is not allowed it falls to the unknown-kind message, whose list of kinds then
    // leaves pty out.
    if (Kind == QLatin1String("pty") && AllowPty) {
        Spec.Kind = TConnectAddress::ckPty;
        Spec.Path = Address.trimmed();
        return QString();
    }
    return QStringLiteral("unknown connection kind '%1' (one of %2)").arg(Kind, Kinds);
}

std::unique_ptr<TChannel> OpenConnectAddress(const TConnectAddress &Spec, TLogger *Logger)
{
    std::unique_ptr<TChannel> Channel;
    switch (Spec.Kind) {
    case TConnectAddress::ckSerial:
        Channel = std::make_unique<TComPort>(Logger);
        break;
    case TConnectAddress::ckTcp:
        Channel = std::make_unique<TTcpSocket>(Logger);
        break;
    case TConnectAddress::ckUdp:
        Channel = std::make_unique<TUdpClient>(Logger);
        break;
    case TConnectAddress::ckRfc2217:
        Channel = std::make_unique<TRfc2217Port>(Logger);
        break;
    // tcp-server and pty addresses parse but cannot be opened here; the logger is taken into a
    // unique_ptr so that it is deleted as the exception leaves.
    default: {
        const std::unique_ptr<TLogger> Owned(Logger);
        throw EChannelError(
            QStringLiteral("%1 is not a connection that can be opened here").arg(Spec.Text()));
    }
    }
    // If Connect throws, the unique_ptr destroys the half-built channel as the exception passes.
    Channel->Connect(Spec.ChannelConnectString());
    return Channel;
}
