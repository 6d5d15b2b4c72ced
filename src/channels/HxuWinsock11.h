#pragma once

#include <QString>
#include <QtGlobal>

// The binding to the system's sockets library: its load state, the Windows Sockets error codes
// with their names and descriptions, and the address routines. The socket calls themselves are
// in platform/HxuSocketCalls.

// An IPv4 address in network byte order, also seen as four bytes or two 16-bit words.
union TIn_Addr {
    struct
    {
        quint8 s_b1, s_b2, s_b3, s_b4;
    } S_un_b;
    struct
    {
        quint16 s_w1, s_w2;
    } S_un_w;
    quint32 S_addr;
};

// The system's IPv4 socket address layout.
struct TSockAddr_In
{
    quint16 sin_family;
    quint16 sin_port; // network byte order
    TIn_Addr sin_addr;
    char sin_zero[8];
};

constexpr quint16 AF_INET_FAMILY = 2;

// The sockets interface is part of the system here: it is always loaded, so the channels never
// meet a library that is missing and do not ask.
void LoadWinsock();
void UnloadWinsock();
bool WinsockLoaded();

QString WinsockErrorName(int code);
QString WinsockErrorText(int code);

QString InAddrToStr(quint32 addr);
QString ResolveHostAddr(const QString &host);
