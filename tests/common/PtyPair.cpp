/*
 * Pseudo-terminal helpers for the serial tests: PtyPair opens a raw pty with openpty, and the test
 * writes to and reads from the master end while the program under test opens the slave by its
 * path. SocatPtyPair starts socat to link two ptys and reads their paths from socat's diagnostic
 * output. Each class closes or ends what it owns in its destructor, and PtyPair's descriptors are
 * -1 once closed or when openpty failed.
 */
#include "PtyPair.h"

#include "TestCommon.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

PtyPair::PtyPair()
{
    // Zeroed, then filled by openpty with the slave's path.
    char name[256] = {};
    // cfmakeraw on a zeroed termios gives the slave raw mode from the start, so the line
    // discipline neither echoes nor translates the test's bytes.
    termios raw{};
    ::cfmakeraw(&raw);
    if (::openpty(&FMaster, &FSlave, name, &raw, nullptr) != 0) {
        // Both are set to -1, so isValid() is false and the destructor closes nothing.
        FMaster = FSlave = -1;
        return;
    }
    FSlavePath = QString::fromLocal8Bit(name);
}

PtyPair::~PtyPair()
{
    closeMaster();
    if (FSlave >= 0)
        ::close(FSlave);
}

bool PtyPair::writeMaster(const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(FMaster, bytes.constData() + done, size_t(bytes.size() - done));
        // An interrupted write is retried; a zero or failed write ends with false, possibly after
        // part of the bytes went out.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

QByteArray PtyPair::readMaster(int count, int timeoutMs)
{
    QByteArray result;
    QDeadlineTimer deadline(timeoutMs);
    while (result.size() < count && !deadline.hasExpired()) {
        pollfd pfd{FMaster, POLLIN, 0};
        // The remaining time is clamped at zero so poll never waits without end; a timeout or a
        // poll error goes back to the deadline check.
        if (::poll(&pfd, 1, int(qMax<qint64>(deadline.remainingTime(), 0))) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(FMaster, buffer, sizeof buffer);
        // End of file or a read error returns what has arrived so far, which may be fewer than
        // count bytes.
        if (n <= 0)
            break;
        result.append(buffer, n);
    }
    return result;
}

void PtyPair::closeMaster()
{
    if (FMaster >= 0)
        ::close(FMaster);
    // Reset to -1 so that a second call, or the destructor after this one, closes nothing twice.
    FMaster = -1;
}

SocatPtyPair::~SocatPtyPair()
{
    if (FSocat.state() != QProcess::NotRunning) {
        // terminate first; kill only when socat has not ended within three seconds.
        FSocat.terminate();
        if (!FSocat.waitForFinished(3000))
            FSocat.kill();
        FSocat.waitForFinished(3000);
    }
}

bool SocatPtyPair::start()
{
    const QString socat = TestCommon::findProgram(QStringLiteral("socat"));
    if (socat.isEmpty()) {
        FError = QStringLiteral("socat is not installed (scripts/bootstrap installs it)");
        return false;
    }
    FSocat.start(socat, {QStringLiteral("-d"), QStringLiteral("-d"), QStringLiteral("pty,raw,echo=0"),
                         QStringLiteral("pty,raw,echo=0")});
    // socat reports "N PTY is /dev/pts/X" for each end, then "starting data transfer loop"
    static const QRegularExpression ptyLine(QStringLiteral("PTY is (\\S+)"));
    QByteArray log;
    QStringList ptys;
    const bool ready = TestCommon::waitUntil(
        [&] {
            log += FSocat.readAllStandardError();
            // The whole log is parsed again each round, so ptys reaches two only once both PTY
            // lines have arrived.
            ptys.clear();
            auto it = ptyLine.globalMatch(QString::fromLocal8Bit(log));
            while (it.hasNext())
                ptys << it.next().captured(1);
            return log.contains("starting data transfer loop") && ptys.size() == 2;
        },
        10000);
    if (!ready) {
        FError = QStringLiteral("socat did not report its ptys: ") + QString::fromLocal8Bit(log);
        return false;
    }
    FFirst = ptys.at(0);
    FSecond = ptys.at(1);
    return true;
}
