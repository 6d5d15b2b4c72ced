/*
 * Runs ser2net as a real RFC 2217 server over a pty slave. start resets the modem-lines state
 * file, writes a YAML configuration into the temporary folder, launches ser2net with the preload
 * library and the file's path in its environment, and polls the kernel's TCP table until the port
 * listens. The test reads and sets modem lines through the same file, taking the same flock the
 * library takes, so each read-modify-write happens whole. stop, also run by the destructor,
 * terminates the process and kills it if needed.
 */
#include "Ser2NetServer.h"

#include "LoopbackPeers.h"
#include "TestCommon.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

QString linesPath(const QTemporaryDir &dir)
{
    // The file this side opens directly and the preload library opens through
    // SERTAVO_MODEM_LINES_FILE.
    return dir.filePath(QStringLiteral("modem-lines"));
}

// Read-modify-write of the lines file under the lock the preload library takes as well.
template <typename TChange> int withLinesFile(const QString &path, TChange change)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // When the file cannot be opened, 0 is returned and nothing is changed.
    if (fd < 0)
        return 0;
    ::flock(fd, LOCK_EX);
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    // An empty or newly created file reads as 0, no line set.
    const int lines = n > 0 ? atoi(text) : 0;
    const int changed = change(lines);
    // The file is written only on a change, so a plain read through an unchanging function never
    // touches it.
    if (changed != lines) {
        const QByteArray out = QByteArray::number(changed) + '\n';
        if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, out.constData(), size_t(out.size()), 0) != out.size())
            qWarning("modem lines file not written");
    }
    ::flock(fd, LOCK_UN);
    ::close(fd);
    return changed;
}

} // namespace

Ser2NetServer::~Ser2NetServer()
{
    stop();
}

bool Ser2NetServer::start(bool ipv6)
{
    FIpv6 = ipv6;
    if (!FPty.isValid() || !FDir.isValid()) {
        FError = QStringLiteral("no pty or temporary folder");
        return false;
    }
    const QString program = QStandardPaths::findExecutable(
        QStringLiteral("ser2net"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    if (program.isEmpty()) {
        FError = QStringLiteral("ser2net is not installed (scripts/bootstrap installs it)");
        return false;
    }
    // Clears every line before the server starts, so it sees no state left from earlier.
    withLinesFile(linesPath(FDir), [](int) { return 0; });
    // The port was free when chosen but is not held; ser2net binds it only later.
    FPort = LoopbackPeers::unusedPort();
    const QString config = FDir.filePath(QStringLiteral("ser2net.yaml"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        FError = QStringLiteral("cannot write ") + config;
        return false;
    }
    // The accepter takes telnet with RFC 2217 on the loopback address and port; the connector
    // serves the pty slave at 9600 baud, 8 data bits, no parity, 1 stop bit.
    file.write(QStringLiteral("%YAML 1.1\n"
                              "---\n"
                              "connection: &pty\n"
                              "  accepter: telnet(rfc2217),tcp,%1,%2\n"
                              "  connector: serialdev,%3,9600n81,local\n"
                              "  options:\n"
                              "    kickolduser: true\n")
                   .arg(ipv6 ? QStringLiteral("::1") : QStringLiteral("127.0.0.1"))
                   .arg(FPort)
                   .arg(FPty.slavePath())
                   .toUtf8());
    file.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // SERTAVO_MODEM_LINES_SHIM is a compile-time macro holding the preload library's path.
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(SERTAVO_MODEM_LINES_SHIM));
    env.insert(QStringLiteral("SERTAVO_MODEM_LINES_FILE"), linesPath(FDir));
    // The server is no program of ours: the sanitizers' settings are none of its business.
    env.remove(QStringLiteral("ASAN_OPTIONS"));
    env.remove(QStringLiteral("LSAN_OPTIONS"));
    FProcess.setProcessEnvironment(env);
    // Merged channels, so readAll in the failure message below also holds what ser2net printed on
    // standard error.
    FProcess.setProcessChannelMode(QProcess::MergedChannels);
    // -d: stay in the foreground, messages to standard output; -u: no UUCP lock files.
    FProcess.start(program, {QStringLiteral("-d"), QStringLiteral("-u"), QStringLiteral("-c"), config});
    if (!FProcess.waitForStarted(5000)) {
        FError = QStringLiteral("ser2net did not start: ") + FProcess.errorString();
        return false;
    }
    // Polls every 20 ms for up to five seconds; if the process exits or the deadline passes, the
    // server is stopped and its output becomes the reason in error().
    const QDeadlineTimer deadline(5000);
    while (!listening()) {
        if (FProcess.state() != QProcess::Running || deadline.hasExpired()) {
            FError = QStringLiteral("ser2net does not listen: ") + QString::fromLocal8Bit(FProcess.readAll());
            stop();
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

void Ser2NetServer::stop()
{
    // Returns at once when nothing runs, so the destructor after a failed or stopped start does
    // nothing.
    if (FProcess.state() == QProcess::NotRunning)
        return;
    FProcess.terminate();
    if (!FProcess.waitForFinished(3000)) {
        FProcess.kill();
        FProcess.waitForFinished(3000);
    }
}

// The kernel's table of TCP sockets, asked so that no connection of ours reaches the server (it
// would open the pty for it).
bool Ser2NetServer::listening() const
{
    QFile table(FIpv6 ? QStringLiteral("/proc/net/tcp6") : QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    // The table writes ports as four upper-case hex digits: port 8080 gives 1F90.
    const QByteArray port = QByteArray::number(FPort, 16).toUpper().rightJustified(4, '0');
    const QByteArray local =
        FIpv6 ? QByteArray("00000000000000000000000001000000:") + port : QByteArray("0100007F:") + port;
    for (const QByteArray &line : table.readAll().split('\n')) {
        // simplified trims the line and turns the column padding into single spaces, so split(' ')
        // yields the fields with no empty first one.
        const QList<QByteArray> fields = line.simplified().split(' ');
        // sl local_address rem_address st ...; 0A is LISTEN
        if (fields.size() > 3 && fields[1] == local && fields[3] == "0A")
            return true;
    }
    return false;
}

int Ser2NetServer::modemLines() const
{
    // An unchanging function reads the lines under the lock without writing.
    return withLinesFile(linesPath(FDir), [](int lines) { return lines; });
}

void Ser2NetServer::setInputLines(int lines)
{
    const int inputs = TIOCM_CTS | TIOCM_DSR | TIOCM_CAR | TIOCM_RNG;
    // Only the input bits of lines are taken and the output bits of old are kept: old DTR|RTS with
    // lines CTS|DTR gives DTR|RTS|CTS.
    withLinesFile(linesPath(FDir), [&](int old) { return (old & ~inputs) | (lines & inputs); });
}
