/*
 * Reads a tty's output and input speeds through TCGETS2, as plain numbers.
 */
#include "Termios2Readback.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

bool ReadBackSpeeds(int fd, quint32 &outputBaud, quint32 &inputBaud)
{
    struct termios2 tio;
    // On failure both outputs are left untouched.
    if (ioctl(fd, TCGETS2, &tio) != 0)
        return false;
    outputBaud = tio.c_ospeed;
    inputBaud = tio.c_ispeed;
    return true;
}
