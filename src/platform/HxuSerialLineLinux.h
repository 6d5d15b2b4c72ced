#pragma once

#include "platform/HxuSerialDevice.h"

// The line parameters of a tty in one termios2 call: raw mode, the block's flow control, the receiver on,
// modem control lines ignored, and any baud rate the kernel accepts (BOTHER). Kept apart from
// <termios.h>, whose definitions clash with the kernel's <asm/termbits.h>; and done in one call
// because glibc's tcsetattr refuses a termios that already carries a BOTHER rate.
// Returns false with errno set; EINVAL when the driver dropped mark or space parity.
bool SetSerialLine(int fd, const TSerialDcb &dcb);
