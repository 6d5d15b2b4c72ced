#include "platform/HxuSerialLineLinux.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <cerrno>
#include <sys/ioctl.h>

namespace {

tcflag_t DataBitsFlag(int dataBits)
{
    switch (dataBits) {
    case 5:
        return CS5;
    case 6:
        return CS6;
    case 7:
        return CS7;
    default:
        return CS8;
    }
}

// Mark and space are the sticky forms of odd and even.
tcflag_t ParityFlags(TLineParity parity)
{
    switch (parity) {
    case TLineParity::Odd:
        return PARENB | PARODD;
    case TLineParity::Even:
        return PARENB;
    case TLineParity::Mark:
        return PARENB | CMSPAR | PARODD;
    case TLineParity::Space:
        return PARENB | CMSPAR;
    case TLineParity::None:
        break;
    }
    return 0;
}

void MakeRaw(struct termios2 &tio)
{
    tio.c_iflag &=
        ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
    tio.c_oflag &= ~OPOST;
    tio.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
}

} // namespace

bool SetSerialLine(int fd, const TSerialDcb &dcb)
{
    struct termios2 tio;
    if (ioctl(fd, TCGETS2, &tio) != 0)
        return false;
    MakeRaw(tio);
    // With 5 data bits CSTOPB is one and a half stop bits. CIBAUD clear: input at the output rate.
    const tcflag_t cleared = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CBAUD | (CBAUD << IBSHIFT);
    tio.c_cflag = (tio.c_cflag & ~cleared) | DataBitsFlag(dcb.DataBits) | ParityFlags(dcb.Parity) |
                  (dcb.StopBits != TLineStopBits::One ? CSTOPB : 0) | CLOCAL | CREAD | BOTHER;
    if (dcb.Flow == TLineFlow::RtsCts)
        tio.c_cflag |= CRTSCTS;
    if (dcb.Flow == TLineFlow::XonXoff) {
        tio.c_iflag |= IXON | IXOFF;
        tio.c_cc[VSTART] = 0x11;
        tio.c_cc[VSTOP] = 0x13;
    }
    tio.c_ospeed = static_cast<speed_t>(dcb.BaudRate);
    tio.c_ispeed = static_cast<speed_t>(dcb.BaudRate);
    if (ioctl(fd, TCSETS2, &tio) != 0)
        return false;
    // Many USB adapters drop CMSPAR without a word and would send odd or even parity instead of
    // mark or space: refuse rather than report success. (A pty keeps CMSPAR, though it forces CS8
    // and clears PARENB: it has no line to frame.)
    if (dcb.Parity == TLineParity::Mark || dcb.Parity == TLineParity::Space) {
        if (ioctl(fd, TCGETS2, &tio) != 0)
            return false;
        if (!(tio.c_cflag & CMSPAR)) {
            errno = EINVAL;
            return false;
        }
    }
    return true;
}

static_assert(sizeof(struct termios2) <= TSavedSerialLine::Room);

bool TSavedSerialLine::Save(int fd)
{
    FValid = ioctl(fd, TCGETS2, reinterpret_cast<struct termios2 *>(FData)) == 0;
    return FValid;
}

bool TSavedSerialLine::Restore(int fd) const
{
    if (!FValid)
        return true;
    // At once rather than after draining: a line nobody reads would never drain.
    return ioctl(fd, TCSETS2, reinterpret_cast<const struct termios2 *>(FData)) == 0;
}
