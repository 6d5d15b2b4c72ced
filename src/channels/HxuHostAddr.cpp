/*
 * Turns host texts into numeric addresses and back into connect-string parts for the socket
 * channels. ResolveHostAddrAny strips brackets and keeps dotted text and IPv4-resolving names on
 * ResolveHostAddr, returning an IPv6 literal only when the any-family lookup gives one.
 * AddrWithPort and SplitHostPort write and read the "[addr]:port" form, with a colon in the
 * address as the IPv6 mark.
 */
#include "channels/HxuHostAddr.h"

#include "channels/HxuWinsock11.h"
#include "platform/HxuSocketCalls6.h"
#include "support/HxuStrings.h"

namespace {

QString WithoutBrackets(const QString &Host)
{
    if (Host.size() >= 2 && Host.startsWith(QLatin1Char('[')) && Host.endsWith(QLatin1Char(']')))
        return Host.mid(1, Host.size() - 2);
    return Host;
}

} // namespace

QString ResolveHostAddrAny(const QString &Host)
{
    const QString Name = WithoutBrackets(Host);
    if (Name.isEmpty())
        return QString();
    const QByteArray Text = Name.toLocal8Bit();
    // Dotted text (and inet_addr's other forms) is taken as it always was.
    if (HxuSocketCalls::SockDottedToAddr(Text) != HxuSocketCalls::ADDR_NONE)
        return ResolveHostAddr(Name);
    QString Addr;
    if (!HxuSocketCalls::SockLookupHostAny(Text, &Addr))
        return QString();
    // A name with an IPv4 address resolves exactly as before, quirks included.
    return IsIPv6Addr(Addr) ? Addr : ResolveHostAddr(Name);
}

bool IsIPv6Addr(const QString &Addr)
{
    return Addr.contains(QLatin1Char(':'));
}

QString AddrWithPort(const QString &Addr, qint32 Port)
{
    const QString PortText = QString::number(Port);
    if (IsIPv6Addr(Addr))
        return QLatin1Char('[') + Addr + QStringLiteral("]:") + PortText;
    return Addr + QLatin1Char(':') + PortText;
}

void SplitHostPort(const QString &ConnectString, QString &Host, QString &PortText)
{
    // Worked: "[::1]:7" finds Close at 4, so Host is "::1", Rest ":7" and PortText "7"; "[::1]"
    // leaves PortText empty. A ']' without a leading '[' falls to the cases below.
    const qsizetype Close = ConnectString.indexOf(QLatin1Char(']'));
    if (ConnectString.startsWith(QLatin1Char('[')) && Close > 0) {
        Host = ConnectString.mid(1, Close - 1);
        const QString Rest = ConnectString.mid(Close + 1);
        const bool HasPort = Rest.startsWith(QLatin1Char(':')) || Rest.startsWith(QLatin1Char(','));
        PortText = HasPort ? Rest.mid(1) : QString();
        return;
    }
    const qsizetype Colons = ConnectString.count(QLatin1Char(':'));
    if (Colons >= 2 && !ConnectString.contains(QLatin1Char(','))) {
        Host = ConnectString;
        PortText.clear();
        return;
    }
    // "host:7" has one colon and splits there; "host,7" and "::1,7" (several colons but a comma)
    // split at the first comma.
    const QString Sep = Colons == 1 ? QStringLiteral(":") : QStringLiteral(",");
    Host = SplitAtFirst(ConnectString, Sep, 1);
    PortText = SplitAtFirst(ConnectString, Sep, 2);
}
