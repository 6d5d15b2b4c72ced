#pragma once

#include <QString>
#include <QtGlobal>

// Host and address forms the socket channels share beyond IPv4: IPv6 literals and names that
// resolve only to IPv6, and the "[address]:port" notation that keeps an IPv6 literal intact.

// The numeric address of a host, IPv4 preferred (so that IPv4 behaves as it always has), else
// IPv6; empty when it cannot be resolved. One pair of enclosing brackets is taken off first.
QString ResolveHostAddrAny(const QString &Host);
// True for an IPv6 address in numeric form (as ResolveHostAddrAny returns it).
bool IsIPv6Addr(const QString &Addr);
// "addr:port", with an IPv6 address in brackets: "[::1]:7".
QString AddrWithPort(const QString &Addr, qint32 Port);

// Splits a "host:port" or "host,port" connect string. A bracketed literal carries its port after
// the bracket ("[::1]:7", "[::1],7"); a bare text with several colons is an IPv6 literal and so a
// host only, unless a comma follows it with the port ("::1,7"). Other texts split at their one
// colon, else at the first comma.
void SplitHostPort(const QString &ConnectString, QString &Host, QString &PortText);
