#pragma once

#include "platform/HxuSerialDevice.h"

// The line parameters of a tty in one termios2 call: raw mode, the block's flow control, the receiver on,
// modem control lines ignored, and any baud rate the kernel accepts (BOTHER). Kept apart from
// <termios.h>, whose definitions clash with the kernel's <asm/termbits.h>; and done in one call
// because glibc's tcsetattr refuses a termios that already carries a BOTHER rate.
// Returns false with errno set; EINVAL when the driver dropped mark or space parity.
bool SetSerialLine(int fd, const TSerialDcb &dcb);

// The settings a tty had before the program changed them, put back when it lets go of the line so
// that a terminal opened on it afterwards finds it as it was (echo, canonical mode, its own rate).
class TSavedSerialLine
{
public:
    // False with errno set when the settings cannot be read (no tty); Restore then does nothing.
    bool Save(int fd);
    bool Restore(int fd) const;

    // room for a struct termios2, which this header cannot name
    static constexpr int Room = 64;

private:
    alignas(8) unsigned char FData[Room] = {};
    bool FValid = false;
};
