/*
 * Presents a Linux pseudo-terminal as a serial device. Open creates the master in packet mode,
 * keeps the slave open with EXTPROC set and links the slave at the user's path; Close undoes this.
 * Reads go through Fill, which drains the master into FPending and, when a status-only packet
 * reports a settings change, rereads the slave's termios through CheckLineSettings. The handler is
 * called only when baud rate, data bits, parity or stop bits differ from FLastSeen. Read and
 * GetQueues serve bytes from FPending at FPendingStart and refill only once it is used up; every
 * failure is recorded through the Fail overloads.
 */
#include "platform/HxuPtyDevice.h"

#include "platform/HxuSerialLineLinux.h"

#include <QFile>

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// As a serial line's own write: a pty whose application reads nothing for this long has stalled.
constexpr int WriteStallMs = 2000;
// Largest data chunk taken per read; Fill's buffer has one byte more for the status byte that
// packet mode puts in front of each chunk.
constexpr qint64 ReadChunk = 65536;

// Any CSIZE value other than CS5, CS6 or CS7 counts as 8 data bits.
int DataBitsOf(tcflag_t cflag)
{
    switch (cflag & CSIZE) {
    case CS5:
        return 5;
    case CS6:
        return 6;
    case CS7:
        return 7;
    default:
        return 8;
    }
}

// With CMSPAR the parity bit is fixed: PARODD then means Mark and its absence Space, instead of
// Odd and Even.
TLineParity ParityOf(tcflag_t cflag)
{
    if (!(cflag & PARENB))
        return TLineParity::None;
    if (cflag & CMSPAR)
        return (cflag & PARODD) ? TLineParity::Mark : TLineParity::Space;
    return (cflag & PARODD) ? TLineParity::Odd : TLineParity::Even;
}

// Compares only the framing fields, so a block that differs in flow control or DTR and RTS alone
// counts as the same line.
bool SameLine(const TSerialDcb &a, const TSerialDcb &b)
{
    return a.BaudRate == b.BaudRate && a.DataBits == b.DataBits && a.Parity == b.Parity &&
           a.StopBits == b.StopBits;
}

// Sets EXTPROC on the slave so that packet mode reports the application's settings changes.
bool SetExtproc(int fd)
{
    struct termios2 tio;
    if (::ioctl(fd, TCGETS2, &tio) != 0)
        return false;
    // Already set: returns without a TCSETS2 call.
    if (tio.c_lflag & EXTPROC)
        return true;
    tio.c_lflag |= EXTPROC;
    return ::ioctl(fd, TCSETS2, &tio) == 0;
}

} // namespace

TPtyDevice::TPtyDevice(TLineSettingsHandler onLineSettings) : FOnLineSettings(std::move(onLineSettings)) {}

TPtyDevice::~TPtyDevice()
{
    Close();
}

// Takes the code errno holds from the failing call; returning false lets callers write "return
// Fail();".
bool TPtyDevice::Fail()
{
    FLastError = errno;
    return false;
}

// Sets errno as well, so a caller that reads errno sees the same code as LastError.
bool TPtyDevice::Fail(int code)
{
    FLastError = code;
    errno = code;
    return false;
}

bool TPtyDevice::Open(const QString &path, const TSerialOutputLines &lines)
{
    if (FMaster >= 0)
        return Fail(EBUSY);
    const QByteArray link = QFile::encodeName(path);
    struct stat info;
    // lstat examines the path itself, not a link's target: a missing path or a symbolic link goes
    // on, anything else is refused.
    if (::lstat(link.constData(), &info) == 0 && !S_ISLNK(info.st_mode))
        return Fail(EEXIST);

    // Nonblocking, so Fill stops at EAGAIN and Write waits in poll instead of blocking in read or
    // write.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0)
        return Fail();
    char name[PATH_MAX];
    // errno is saved before close, which may change it.
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0) {
        const int code = errno;
        ::close(master);
        return Fail(code);
    }
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // A nonzero value turns packet mode on: every read from the master then starts with a status
    // byte.
    int packet = 1;
    if (slave < 0 || ::ioctl(master, TIOCPKT, &packet) != 0 || !SetExtproc(slave)) {
        const int code = errno;
        if (slave >= 0)
            ::close(slave);
        ::close(master);
        return Fail(code);
    }
    // A stale link (from a run that was killed) is replaced; the check above left only links here.
    ::unlink(link.constData());
    if (::symlink(name, link.constData()) != 0) {
        const int code = errno;
        ::close(slave);
        ::close(master);
        return Fail(code);
    }
    FMaster = master;
    FSlave = slave;
    FSlavePath = QFile::decodeName(name);
    FLinkPath = path;
    // Leftover input and settings of an earlier open are dropped; FConfigured false makes the
    // first SetState always write the slave.
    FPending.clear();
    FPendingStart = 0;
    FDcb = TSerialDcb();
    FDcb.Dtr = lines.Dtr;
    FDcb.Rts = lines.Rts;
    FConfigured = false;
    // The slave's settings at open become the baseline, so only a later change is reported to the
    // handler.
    ReadLineSettings(FLastSeen);
    return true;
}

void TPtyDevice::Close()
{
    if (FMaster < 0)
        return;
    // Remove the link only while it still leads to this pty: another run may have taken the path.
    const QByteArray link = QFile::encodeName(FLinkPath);
    char target[PATH_MAX];
    // readlink does not add a terminating zero; the returned length bounds the comparison instead.
    const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
    // A failed readlink or a link leading elsewhere leaves the path alone.
    if (length > 0 && QByteArray(target, int(length)) == QFile::encodeName(FSlavePath))
        ::unlink(link.constData());
    ::close(FSlave);
    ::close(FMaster);
    FSlave = -1;
    FMaster = -1;
}

bool TPtyDevice::GetState(TSerialDcb &dcb)
{
    if (FMaster < 0)
        return Fail(EBADF);
    // Returns the block last set, not the application's current settings; those reach the caller
    // only through the handler.
    dcb = FDcb;
    return true;
}

bool TPtyDevice::SetState(const TSerialDcb &dcb)
{
    if (FMaster < 0)
        return Fail(EBADF);
    // The output lines come here too (a pty has none): the application's settings stay.
    if (FConfigured && SameLine(dcb, FDcb)) {
        FDcb = dcb;
        return true;
    }
    TSerialDcb line = dcb;
    // The application's own flow setting holds on its side; the pty passes everything.
    line.Flow = TLineFlow::None;
    // EXTPROC is set again after the line parameters so that the application's later changes keep
    // being reported.
    if (!SetSerialLine(FSlave, line) || !SetExtproc(FSlave))
        return Fail();
    FDcb = dcb;
    FConfigured = true;
    // The change made here becomes the baseline, so it is not reported back to the handler as the
    // application's.
    ReadLineSettings(FLastSeen);
    return true;
}

bool TPtyDevice::ReadLineSettings(TSerialDcb &dcb)
{
    // termios2 holds the speed as a number in c_ospeed, so a nonstandard rate reads back as that
    // number.
    struct termios2 tio;
    // On a master, the terminal requests act on the slave's settings.
    if (::ioctl(FMaster, TCGETS2, &tio) != 0)
        return false;
    dcb.BaudRate = qint32(tio.c_ospeed);
    dcb.DataBits = DataBitsOf(tio.c_cflag);
    dcb.Parity = ParityOf(tio.c_cflag);
    // CSTOPB with 5 data bits means one and a half stop bits; with more data bits it means two.
    dcb.StopBits = !(tio.c_cflag & CSTOPB) ? TLineStopBits::One
                   : dcb.DataBits == 5     ? TLineStopBits::OneAndHalf
                                           : TLineStopBits::Two;
    // An application that clears EXTPROC would hide its next change; set it again.
    if (!(tio.c_lflag & EXTPROC))
        SetExtproc(FSlave);
    return true;
}

void TPtyDevice::CheckLineSettings()
{
    TSerialDcb seen;
    // Nothing is reported when the read fails or the framing is unchanged; an application that
    // sets 9600 twice causes one callback at most.
    if (!ReadLineSettings(seen) || SameLine(seen, FLastSeen))
        return;
    FLastSeen = seen;
    if (FOnLineSettings)
        FOnLineSettings(seen);
}

bool TPtyDevice::Fill()
{
    // Once everything buffered has been consumed the buffer is emptied; otherwise new data is
    // appended behind the unread bytes.
    if (FPendingStart >= FPending.size()) {
        FPending.clear();
        FPendingStart = 0;
    }
    char buffer[ReadChunk + 1];
    for (;;) {
        const ssize_t got = ::read(FMaster, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // Nothing more to read now: success, and FPending may still be empty, so Read then
            // returns 0.
            if (errno == EAGAIN)
                return true;
            return Fail();
        }
        if (got == 0)
            return true;
        // A data packet: byte 0 is the status byte TIOCPKT_DATA and the rest is data. The loop
        // returns after one data chunk, but goes on past status-only packets.
        if (buffer[0] == TIOCPKT_DATA) {
            FPending.append(buffer + 1, got - 1);
            return true;
        }
        // A status byte alone: a settings change (TIOCPKT_IOCTL), a flush or a flow change.
        if (buffer[0] & TIOCPKT_IOCTL)
            CheckLineSettings();
    }
}

bool TPtyDevice::GetQueues(qint32 &inQueue, qint32 &outQueue)
{
    if (FMaster < 0)
        return Fail(EBADF);
    // The master is read only when everything buffered has been consumed.
    if (FPendingStart >= FPending.size() && !Fill())
        return false;
    inQueue = qint32(FPending.size() - FPendingStart);
    int queued = 0;
    // A failed TIOCOUTQ reports 0 instead of failing the call.
    outQueue = ::ioctl(FMaster, TIOCOUTQ, &queued) == 0 ? queued : 0;
    return true;
}

qint64 TPtyDevice::Read(char *data, qint64 maxLength)
{
    if (FMaster < 0) {
        Fail(EBADF);
        return -1;
    }
    if (FPendingStart >= FPending.size() && !Fill())
        return -1;
    // With 10 bytes buffered, FPendingStart at 4 and maxLength 4: 4 bytes are copied and the start
    // moves to 8. The next call gets 2, and the one after that calls Fill.
    const qint64 count = qMin<qint64>(maxLength, FPending.size() - FPendingStart);
    if (count > 0)
        std::copy_n(FPending.constData() + FPendingStart, count, data);
    FPendingStart += count;
    return count;
}

qint64 TPtyDevice::Write(const char *data, qint64 length)
{
    if (FMaster < 0) {
        Fail(EBADF);
        return -1;
    }
    for (;;) {
        // The write may be partial; the count written is returned and the caller deals with the
        // rest.
        const ssize_t written = ::write(FMaster, data, size_t(length));
        if (written >= 0)
            return written;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN) {
            Fail();
            return -1;
        }
        // The master is full because the application reads nothing. Wait up to WriteStallMs for
        // room; a timeout sets ETIMEDOUT but returns 0 rather than -1.
        pollfd pfd{FMaster, POLLOUT, 0};
        const int ready = ::poll(&pfd, 1, WriteStallMs);
        if (ready == 0) {
            Fail(ETIMEDOUT);
            return 0;
        }
        // If poll reports room or was interrupted, the loop tries the write again.
        if (ready < 0 && errno != EINTR) {
            Fail();
            return -1;
        }
    }
}

// Like Write, but a full master gives 0 at once instead of waiting.
qint64 TPtyDevice::WriteNow(const char *data, qint64 length)
{
    if (FMaster < 0) {
        Fail(EBADF);
        return -1;
    }
    for (;;) {
        const ssize_t written = ::write(FMaster, data, size_t(length));
        if (written >= 0)
            return written;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN)
            return 0;
        Fail();
        return -1;
    }
}

bool TPtyDevice::Purge(TSerialQueue queue)
{
    if (FMaster < 0)
        return Fail(EBADF);
    // An input purge also drops the bytes already moved into FPending, which the kernel's flush
    // cannot reach.
    if (queue == TSerialQueue::Input) {
        FPending.clear();
        FPendingStart = 0;
    }
    // Only Input flushes input; any other queue value flushes output.
    if (::ioctl(FMaster, TCFLSH, queue == TSerialQueue::Input ? TCIFLUSH : TCOFLUSH) != 0)
        return Fail();
    return true;
}

bool TPtyDevice::GetModemStatus(quint32 &bits)
{
    // bits is cleared before the call fails with ENOTTY.
    bits = 0;
    return Fail(ENOTTY);
}

bool TPtyDevice::SendBreak(int durationMs)
{
    Q_UNUSED(durationMs);
    return Fail(ENOTTY);
}
