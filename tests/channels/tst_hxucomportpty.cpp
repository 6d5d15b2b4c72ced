/*
 * Runs TComPort against pseudo-terminals. PtyPair gives the test a master end it reads and writes
 * while the channel opens the slave path. SocatPtyPair joins two slave paths through socat so that
 * two channels can talk to each other. The cases check the lines the channel logs through a
 * RecordingLogger, the speeds read back from the slave, refusal of a second open, the errors once
 * the master is closed, and that every byte value passes. main also serves as a helper: given
 * --connect PATH it only tries to open PATH and prints the channel's error, and
 * refusedUserIsToldTheDevicesGroup runs it that way as another user through setpriv.
 */
#include "channels/HxuComPort.h"
#include "settings/HxuWin32.h"

#include "PtyPair.h"
#include "RecordingLogger.h"
#include "Termios2Readback.h"

#include "TestCommon.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstdio>
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// The serial channel on real pseudo-terminals: a pty pair played by the test, and socat as an
// independent peer. No test here opens a real serial port.
class TstHxuComPortPty : public QObject
{
    Q_OBJECT

private slots:
    void roundTripIsLoggedWithItsMarkers();
    void parametersReachTheLine();
    void secondPortOnTheSameDeviceIsRefused();
    void lostPeerEndsInTheReadError();
    void socatPeersTalk();
    void refusedUserIsToldTheDevicesGroup();
};

void TstHxuComPortPty::roundTripIsLoggedWithItsMarkers()
{
    PtyPair pty;
    QVERIFY(pty.isValid());
    // The logger is created with new and is not deleted in this test; the raw pointer is kept so
    // that Entries can be read after the port has used it.
    auto *logger = new RecordingLogger;
    TComPort port(logger);
    port.Connect(pty.slavePath(), 9600, 8, TComPort::paNone, TComPort::sb1);
    QVERIFY(port.Connected());

    port.Send(QByteArray("ATZ\r\n"));
    QCOMPARE(pty.readMaster(5), QByteArray("ATZ\r\n"));

    QVERIFY(pty.writeMaster("\r\nOK\r\n"));
    // the whole reply queued first, so that one read (one log call) takes it
    QTRY_COMPARE(port.InQueue(), 6);
    QVERIFY(port.DataWaiting());
    QCOMPARE(port.RecvWait(2000), QByteArray("\r\nOK\r\n"));

    // Control bytes are logged in caret form, CR as ^M and LF as ^J. The single read of the
    // six-byte reply shows as two ltReceive entries, split after each ^M^J.
    const QList<RecordingLogger::TEntry> expected = {
        {ltAction, "Opening Device " + pty.slavePath()},
        {ltAction, "Setting " + pty.slavePath() + " Parameters: 9600,8,N,1"},
        {ltSend, "ATZ^M^J"},
        {ltReceive, "^M^J"},
        {ltReceive, "OK^M^J"},
    };
    QCOMPARE(logger->Entries, expected);
    // Besides the entries, the one-letter marks of the send and receive types are pinned as S and
    // R.
    QCOMPARE(LogTypeMarks[ltSend], QLatin1StringView("S"));
    QCOMPARE(LogTypeMarks[ltReceive], QLatin1StringView("R"));

    // Disconnect appends a closing entry that names the same device, so only the last entry is
    // compared.
    port.Disconnect();
    QCOMPARE(logger->Entries.last(),
             RecordingLogger::TEntry({ltAction, "Closing Device " + pty.slavePath()}));
}

void TstHxuComPortPty::parametersReachTheLine()
{
    PtyPair pty;
    TComPort port(nullptr);
    // The one-string form gives device, baud, data bits, parity and stop bits separated by commas:
    // here 1000000 baud, 8 bits, a parity letter in lower case and 2 stop bits.
    port.Connect(pty.slavePath() + QStringLiteral(",1000000,8,s,2"));
    quint32 outputBaud = 0;
    quint32 inputBaud = 0;
    // The speeds are read back through the pty's own slave descriptor, so they show what the line
    // holds, not what the channel remembers.
    QVERIFY(ReadBackSpeeds(pty.slaveFd(), outputBaud, inputBaud));
    QCOMPARE(outputBaud, 1000000u);
    QCOMPARE(inputBaud, 1000000u);
    // DTR and RTS read as set right after Connect, with no call that raised them.
    QVERIFY(port.GetDtrStatus());
    QVERIFY(port.GetRtsStatus());
    // a pty has no modem lines: the input lines read false, switching the outputs still works
    QVERIFY(!port.GetCtsStatus());
    port.SetDtrStatus(false);
    QVERIFY(!port.GetDtrStatus());
}

void TstHxuComPortPty::secondPortOnTheSameDeviceIsRefused()
{
    PtyPair pty;
    TComPort first(nullptr);
    first.Connect(pty.slavePath());
    auto *logger = new RecordingLogger;
    TComPort second(logger);
    const QString message = "Access denied, device " + pty.slavePath() + " is occupied";
    // The refusal comes as an EComPortError, and the same message is the second port's only error
    // line in its logger.
    try {
        second.Connect(pty.slavePath());
        QFAIL("second open succeeded");
    } catch (const EComPortError &e) {
        QCOMPARE(e.Message(), message);
    }
    // A refused Connect leaves the port disconnected.
    QVERIFY(!second.Connected());
    QCOMPARE(logger->linesOf(ltError), QStringList{message});

    // the first port is untouched and still carries data
    first.Send(QByteArray("still mine"));
    QCOMPARE(pty.readMaster(10), QByteArray("still mine"));
}

void TstHxuComPortPty::lostPeerEndsInTheReadError()
{
    PtyPair pty;
    auto *logger = new RecordingLogger;
    TComPort port(logger);
    port.Connect(pty.slavePath());
    // With the master closed, the next read on the slave fails with EIO, which is the error the
    // rest of the case expects.
    pty.closeMaster();

    // what the frame's timer does: DataWaiting, then Recv
    QVERIFY(port.DataWaiting());
    QByteArray buffer;
    const QString message = "ComPort: Unable to read input queue: " + SysErrorText(EIO);
    try {
        port.Recv(buffer);
        QFAIL("no error raised");
    } catch (const EComPortError &e) {
        QCOMPARE(e.Message(), message);
    }
    // LastError keeps the errno of the failed read.
    QCOMPARE(port.LastError(), EIO);
    QCOMPARE(logger->linesOf(ltError), QStringList{message});
    // After the first failure, RecvWait and Send raise EComPortError as well, while Disconnect
    // still works and leaves the port closed.
    QVERIFY_THROWS_EXCEPTION(EComPortError, port.RecvWait(100));
    QVERIFY_THROWS_EXCEPTION(EComPortError, port.Send(QByteArray("x")));
    port.Disconnect();
    QVERIFY(!port.Connected());
}

void TstHxuComPortPty::socatPeersTalk()
{
    SocatPtyPair socat;
    // start fails when socat cannot be run or cannot link the two pseudo-terminals; error() gives
    // the reason as the failure text.
    QVERIFY2(socat.start(), qPrintable(socat.error()));
    TComPort modem(nullptr);
    modem.Connect(socat.first() + QStringLiteral(",115200"));
    TComPort terminal(nullptr);
    terminal.Connect(socat.second() + QStringLiteral(",115200"));

    terminal.Send(QByteArray("ATZ\r"));
    QByteArray command;
    // Recv with a terminator reads until the \r arrives and keeps it in the result.
    modem.Recv(command, QByteArray("\r"));
    QCOMPARE(command, QByteArray("ATZ\r"));

    modem.Send(QByteArray("\r\nOK\r\n"));
    // The reply begins with \r\n, yet RecvLine returns OK, so the empty line before it is not
    // returned and the line ending is stripped.
    QCOMPARE(terminal.RecvLine("\r\n", TCharset(), 2000), QByteArray("OK"));

    // every byte value survives the line
    QByteArray all;
    // All 256 byte values in order, so any translation of CR, LF, XON/XOFF or other control bytes
    // by the tty layer would change the comparison.
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    terminal.Send(all);
    QByteArray received;
    modem.Recv(received, 256);
    QCOMPARE(received, all);
}

void TstHxuComPortPty::refusedUserIsToldTheDevicesGroup()
{
    // Making a character device node and switching to the nobody user both need root, so the case
    // is skipped otherwise.
    if (::geteuid() != 0)
        QSKIP("needs root to make a device node and to become another user");
    const QString setpriv = TestCommon::findProgram(QStringLiteral("setpriv"));
    if (setpriv.isEmpty())
        QSKIP("setpriv is missing");
    const group *dialout = ::getgrnam("dialout");
    if (!dialout)
        QSKIP("no group dialout on this system");

    // A device node as udev makes a serial adapter's: the null device, crw-rw---- root:dialout.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The temporary directory is opened to 0755 so that nobody can reach the node inside it.
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString device = dir.filePath(QStringLiteral("ttyUSB7"));
    const QByteArray node = QFile::encodeName(device);
    // S_IFCHR makes a character node. The umask can strip mode bits at creation, which the
    // explicit chmod below restores.
    if (::mknod(node.constData(), S_IFCHR | 0660, makedev(1, 3)) != 0)
        QSKIP("cannot make a device node here");
    // The node is given to root and group dialout, so only members of dialout can open it.
    QCOMPARE(::chown(node.constData(), 0, dialout->gr_gid), 0);
    QCOMPARE(::chmod(node.constData(), 0660), 0);

    QProcess child;
    // setpriv runs this same binary as nobody:nogroup with every supplementary group dropped. Only
    // the node's "other" bits then apply, and they are zero, so the open is refused.
    child.start(setpriv, {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                          QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath(),
                          QStringLiteral("--connect"), device});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitCode(), 0);
    // The child prints the error message as it is; it holds two lines joined by \r\n: the occupied
    // text the channel uses for a refused open, and a hint naming the device's group.
    const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0), QStringLiteral("Access denied, device %1 is occupied").arg(device));
    QVERIFY2(lines.at(1).contains(QStringLiteral("\"dialout\"")) &&
                 lines.at(1).contains(QStringLiteral("member")),
             qPrintable(lines.at(1)));

    // Root may open it: a device refused for other reasons (here: held by another) gets no such line.
    TComPort holder(nullptr);
    PtyPair pty;
    holder.Connect(pty.slavePath(), 9600, 8, TComPort::paNone, TComPort::sb1);
    TComPort second(nullptr);
    try {
        second.Connect(pty.slavePath(), 9600, 8, TComPort::paNone, TComPort::sb1);
        QFAIL("a held port opened twice");
    } catch (const EComPortError &error) {
        QCOMPARE(error.Message(),
                 QStringLiteral("Access denied, device %1 is occupied").arg(pty.slavePath()));
    }
}

// With --connect PATH the program only tries to open PATH and prints what the channel raised:
// the test runs it so as another user.
int main(int argc, char **argv)
{
    // Only the exact form PROGRAM --connect PATH takes this branch; any other arguments go to
    // QTest.
    if (argc == 3 && qstrcmp(argv[1], "--connect") == 0) {
        QCoreApplication app(argc, argv);
        TComPort port(nullptr);
        try {
            port.Connect(QString::fromLocal8Bit(argv[2]), 9600, 8, TComPort::paNone, TComPort::sb1);
        } catch (const EComPortError &error) {
            // The message is written without a trailing newline, so the parent's split on \r\n
            // yields exactly the lines inside it.
            std::fputs(error.Message().toUtf8().constData(), stdout);
        }
        // The exit code is 0 whether or not the open failed; the parent judges by the printed
        // text.
        return 0;
    }
    QCoreApplication app(argc, argv);
    TstHxuComPortPty test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_hxucomportpty.moc"
