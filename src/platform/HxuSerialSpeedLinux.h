#pragma once

#include <QtGlobal>

// Any baud rate the kernel accepts, through termios2 and BOTHER. Kept apart from <termios.h>,
// whose definitions clash with the kernel's <asm/termbits.h>. Both return false with errno set.
bool SetSerialSpeed(int fd, qint32 baudRate);
bool GetSerialSpeed(int fd, qint32 &outputBaud, qint32 &inputBaud);
