#pragma once

#include "platform/HxuSocketCalls.h"

#include <sys/socket.h>

// What the calls of both address families share, so that an IPv6 call behaves exactly as its
// IPv4 counterpart: the handle check, the recording of the outcome, and the system calls over an
// address record of either family. For HxuSocketCalls.cpp and HxuSocketCalls6.cpp only.
namespace HxuSocketCalls::Internal {

// False (code WSAENOTSOCK) for the invalid handle and for handles no descriptor can have.
bool IsUsable(TSocketHandle s);
// Record the outcome of a call: the code of an errno value, or success.
int Failed(int errnoValue);
int Succeeded(int result = 0);
// Names under .invalid never resolve (RFC 6761); answering at once spares a machine without a
// reachable name server the resolver's time-outs. Records WSAHOST_NOT_FOUND when it is one.
bool IsInvalidName(const QByteArray &name);

int ConnectTo(TSocketHandle s, const sockaddr *sa, socklen_t len);
int SendTo(TSocketHandle s, const char *data, int length, const sockaddr *sa, socklen_t len);
// One whole datagram, however long, and its sender.
int RecvFrom(TSocketHandle s, QByteArray *datagram, sockaddr_storage *from);

} // namespace HxuSocketCalls::Internal
