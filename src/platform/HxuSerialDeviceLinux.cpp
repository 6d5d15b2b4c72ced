#include "platform/HxuSerialDeviceLinux.h"

#include "platform/HxuSerialLineLinux.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <limits>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

// Grace beyond the time the queued output needs at the line's speed before a write that makes
// no progress counts as stalled.
constexpr qint64 WriteStallGraceMs = 2000;

bool ValidBlock(const TSerialDcb &dcb)
{
    return dcb.BaudRate > 0 && dcb.DataBits >= 5 && dcb.DataBits <= 8 && int(dcb.Parity) >= 0 &&
           dcb.Parity <= TLineParity::Space && int(dcb.StopBits) >= 0 && dcb.StopBits <= TLineStopBits::Two &&
           int(dcb.Flow) >= 0 && dcb.Flow <= TLineFlow::XonXoff;
}

bool InGroupNow(gid_t group)
{
    if (::getegid() == group)
        return true;
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(size_t(qMax(count, 0)));
    if (count <= 0 || ::getgroups(count, groups.data()) != count)
        return false;
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

} // namespace

QString SerialAccessHint(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return QString();
    const group *owner = ::getgrgid(info.st_gid);
    if (!owner || !(info.st_mode & (S_IRGRP | S_IWGRP)))
        return QString();
    // A member whom the device still refuses has another problem than the group.
    if (InGroupNow(info.st_gid))
        return QString();
    // Membership counts from the next log-in: a user just added is no member of this session yet.
    return QStringLiteral("The device belongs to the group \"%1\": you must be a member of it "
                          "(sudo usermod -aG %1 $USER, then log in again).")
        .arg(QString::fromLocal8Bit(owner->gr_name));
}

TLinuxSerialDevice::~TLinuxSerialDevice()
{
    Close();
}

bool TLinuxSerialDevice::Fail()
{
    FLastError = errno;
    return false;
}

bool TLinuxSerialDevice::Fail(int code)
{
    FLastError = code;
    errno = code;
    return false;
}

bool TLinuxSerialDevice::Open(const QString &path)
{
    if (FFd >= 0)
        return Fail(EBUSY);
    // Non-blocking from the start: without CLOCAL yet, a blocking open would wait for carrier.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Fail();
    // TIOCEXCL turns away later opens, but not root's; the lock holds against root as well.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int code = (errno == EWOULDBLOCK) ? EBUSY : errno;
        ::close(fd);
        return Fail(code);
    }
    // A device that is no tty refuses this; setting its parameters then reports why.
    ::ioctl(fd, TIOCEXCL);
    FSavedLine = TSavedSerialLine();
    FSavedLine.Save(fd);
    FFd = fd;
    FDcb = TSerialDcb();
    return true;
}

void TLinuxSerialDevice::Close()
{
    if (FFd < 0)
        return;
    FSavedLine.Restore(FFd);
    // a pty keeps its exclusive flag while the master side lives; leave the device open to others
    ::ioctl(FFd, TIOCNXCL);
    ::close(FFd);
    FFd = -1;
}

bool TLinuxSerialDevice::GetState(TSerialDcb &dcb)
{
    if (FFd < 0)
        return Fail(EBADF);
    dcb = FDcb;
    return true;
}

bool TLinuxSerialDevice::SetState(const TSerialDcb &dcb)
{
    if (FFd < 0)
        return Fail(EBADF);
    if (!ApplyLineParameters(dcb))
        return false;
    FDcb = dcb;
    DriveOutputLines(dcb);
    return true;
}

bool TLinuxSerialDevice::ApplyLineParameters(const TSerialDcb &dcb)
{
    if (!ValidBlock(dcb))
        return Fail(EINVAL);
    if (!SetSerialLine(FFd, dcb))
        return Fail();
    return true;
}

void TLinuxSerialDevice::DriveOutputLines(const TSerialDcb &dcb)
{
    // A pty has no modem lines and answers ENOTTY; the kept block still tells the states.
    const int dtr = TIOCM_DTR;
    const int rts = TIOCM_RTS;
    ::ioctl(FFd, dcb.Dtr ? TIOCMBIS : TIOCMBIC, &dtr);
    // With RTS/CTS the driver raises and drops RTS itself as its input buffer fills.
    if (dcb.Flow != TLineFlow::RtsCts)
        ::ioctl(FFd, dcb.Rts ? TIOCMBIS : TIOCMBIC, &rts);
}

bool TLinuxSerialDevice::GetQueues(qint32 &inQueue, qint32 &outQueue)
{
    if (FFd < 0)
        return Fail(EBADF);
    // Once the line has hung up (pty peer closed, adapter unplugged) these fail with EIO.
    int in = 0;
    int out = 0;
    if (::ioctl(FFd, FIONREAD, &in) != 0 || ::ioctl(FFd, TIOCOUTQ, &out) != 0)
        return Fail();
    inQueue = in;
    outQueue = out;
    return true;
}

qint64 TLinuxSerialDevice::Read(char *data, qint64 maxLength)
{
    if (FFd < 0)
        return Fail(EBADF), -1;
    for (;;) {
        const ssize_t n = ::read(FFd, data, static_cast<size_t>(maxLength));
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN)
            return 0;
        return Fail(), -1;
    }
}

qint64 TLinuxSerialDevice::Write(const char *data, qint64 length)
{
    if (FFd < 0)
        return Fail(EBADF), -1;
    for (;;) {
        const ssize_t n = ::write(FFd, data, static_cast<size_t>(length));
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            return Fail(), -1;
        if (!WaitWritable())
            return FLastError == ETIMEDOUT ? 0 : -1;
    }
}

qint64 TLinuxSerialDevice::WriteNow(const char *data, qint64 length)
{
    if (FFd < 0)
        return Fail(EBADF), -1;
    for (;;) {
        const ssize_t n = ::write(FFd, data, static_cast<size_t>(length));
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN)
            return 0;
        return Fail(), -1;
    }
}

bool TLinuxSerialDevice::WaitWritable()
{
    // The output drains at the line's speed; allow for what is queued, then a grace period. A
    // line that takes nothing for that long (a pty nobody reads) has stalled.
    int queued = 0;
    if (::ioctl(FFd, TIOCOUTQ, &queued) != 0)
        queued = 0;
    const qint64 bitsPerChar = 2 + FDcb.DataBits + (FDcb.Parity != TLineParity::None ? 1 : 0) +
                               (FDcb.StopBits != TLineStopBits::One ? 1 : 0);
    const qint64 drainMs = qint64(queued) * bitsPerChar * 1000 / qMax<qint64>(FDcb.BaudRate, 1);
    const int limitMs = int(qMin<qint64>(drainMs + WriteStallGraceMs, std::numeric_limits<int>::max()));
    pollfd pfd{FFd, POLLOUT, 0};
    for (;;) {
        const int ready = ::poll(&pfd, 1, limitMs);
        if (ready > 0)
            return true; // writable, or an error the next write reports
        if (ready == 0)
            return Fail(ETIMEDOUT);
        if (errno != EINTR)
            return Fail();
    }
}

bool TLinuxSerialDevice::Purge(TSerialQueue queue)
{
    if (FFd < 0)
        return Fail(EBADF);
    if (::tcflush(FFd, queue == TSerialQueue::Input ? TCIFLUSH : TCOFLUSH) != 0)
        return Fail();
    return true;
}

bool TLinuxSerialDevice::GetModemStatus(quint32 &bits)
{
    if (FFd < 0)
        return Fail(EBADF);
    int lines = 0;
    if (::ioctl(FFd, TIOCMGET, &lines) != 0)
        return Fail();
    bits = 0;
    if (lines & TIOCM_CTS)
        bits |= smCts;
    if (lines & TIOCM_DSR)
        bits |= smDsr;
    if (lines & TIOCM_RNG)
        bits |= smRing;
    if (lines & TIOCM_CAR)
        bits |= smDcd;
    return true;
}

bool TLinuxSerialDevice::SendBreak(int durationMs)
{
    if (FFd < 0)
        return Fail(EBADF);
    // TIOCSBRK and TIOCCBRK rather than tcsendbreak(), whose duration the drivers round to their
    // own units. A pty has no line to hold and accepts both without effect.
    if (::ioctl(FFd, TIOCSBRK) != 0)
        return Fail();
    timespec left{durationMs / 1000, long(durationMs % 1000) * 1000000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    // The line is released in any case; a device that cannot would stay in break for good.
    if (::ioctl(FFd, TIOCCBRK) != 0)
        return Fail();
    return true;
}
