#pragma once

#include <QtGlobal>

// Waits at most TimeoutMs for the descriptor (a serial device or a socket) to become readable.
// True also when the other end hung up or the descriptor failed, so that the caller's next read
// reports what happened; false when the time passed without either.
bool WaitDescriptorReadable(qintptr Fd, int TimeoutMs);
