/*
 * Sets and reads a tty's rate through termios2, so that any rate the kernel accepts can be used,
 * not only the standard ones.
 */
#include "platform/HxuSerialSpeedLinux.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

bool SetSerialSpeed(int fd, qint32 baudRate)
{
    struct termios2 tio;
    if (ioctl(fd, TCGETS2, &tio) != 0)
        return false;
    // one rate for both directions: with CIBAUD clear the input follows the output
    tio.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    // BOTHER makes the driver take the rate from c_ospeed and c_ispeed instead of from a code in
    // CBAUD.
    tio.c_cflag |= BOTHER;
    tio.c_ospeed = static_cast<speed_t>(baudRate);
    tio.c_ispeed = static_cast<speed_t>(baudRate);
    return ioctl(fd, TCSETS2, &tio) == 0;
}

bool GetSerialSpeed(int fd, qint32 &outputBaud, qint32 &inputBaud)
{
    struct termios2 tio;
    if (ioctl(fd, TCGETS2, &tio) != 0)
        return false;
    outputBaud = static_cast<qint32>(tio.c_ospeed);
    inputBaud = static_cast<qint32>(tio.c_ispeed);
    return true;
}
