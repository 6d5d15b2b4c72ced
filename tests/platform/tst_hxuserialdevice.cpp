/*
 * Tests the Linux serial layer in three parts: SerialDevicePath, which maps port names to device
 * paths; SerialOpenFailure, which sorts errno codes into open failures; and TLinuxSerialDevice,
 * driven against a pseudo-terminal from PtyPair. Most device cases open the pty's slave side,
 * apply a TSerialDcb with SetState, and then check what the kernel holds, using tcgetattr on the
 * slave and ReadBackSpeeds for the exact baud rates. Errors are judged through LastError, which
 * keeps the errno of the last failed call. The master side stands for the far end of the line:
 * bytes are written to or read from it, or it is closed to cut the line.
 */
#include "platform/HxuSerialDevice.h"
#include "platform/HxuSerialDeviceLinux.h"

#include "PtyPair.h"
#include "Termios2Readback.h"

#include <QTest>

#include <cerrno>
#include <termios.h>

class TstHxuSerialDevice : public QObject
{
    Q_OBJECT

private slots:
    void devicePath_data();
    void devicePath();
    void openFailureWording_data();
    void openFailureWording();

    void lineParametersReachTheTty_data();
    void lineParametersReachTheTty();
    void markParityIsClearedForEven();
    void refusedBlockLeavesTheLineAlone_data();
    void refusedBlockLeavesTheLineAlone();
    void notATtyRefusesParameters();
    void closeGivesTheLineItsSettingsBack_data();
    void closeGivesTheLineItsSettingsBack();

    void secondOpenIsRefused();
    void missingDeviceIsNotFound();

    void bytesTravelBothWays();
    void purgeDropsQueuedInput();
    void hangupFailsTheQueueQuery();
    void stalledWriteGivesUp();
    void outputLinesKeptWhereThePtyHasNone();
};

void TstHxuSerialDevice::devicePath_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::newRow("absolute") << "/dev/pts/7"
                              << "/dev/pts/7";
    // A COM name maps to ttyS with its number less one, so COM1 gives ttyS0 and COM12 gives
    // ttyS11, matched in any case.
    QTest::newRow("COM1") << "COM1"
                          << "/dev/ttyS0";
    QTest::newRow("COM12") << "COM12"
                           << "/dev/ttyS11";
    QTest::newRow("lower case com") << "com3"
                                    << "/dev/ttyS2";
    // COM0 and COMX are not valid COM numbers, so they are treated like any other bare name and
    // only prefixed with /dev/.
    QTest::newRow("COM0 is no port") << "COM0"
                                     << "/dev/COM0";
    QTest::newRow("COMX") << "COMX"
                          << "/dev/COMX";
    QTest::newRow("usb adapter") << "ttyUSB0"
                                 << "/dev/ttyUSB0";
}

void TstHxuSerialDevice::devicePath()
{
    QFETCH(QString, name);
    QFETCH(QString, path);
    QCOMPARE(SerialDevicePath(name), path);
}

void TstHxuSerialDevice::openFailureWording_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("failure");
    // Only ENOENT means the device is missing; EACCES and EBUSY both mean occupied, and anything
    // else is Other.
    QTest::newRow("ENOENT") << ENOENT << int(TSerialOpenFailure::NotFound);
    QTest::newRow("EACCES") << EACCES << int(TSerialOpenFailure::Occupied);
    QTest::newRow("EBUSY") << EBUSY << int(TSerialOpenFailure::Occupied);
    QTest::newRow("EIO") << EIO << int(TSerialOpenFailure::Other);
    QTest::newRow("ENXIO") << ENXIO << int(TSerialOpenFailure::Other);
}

void TstHxuSerialDevice::openFailureWording()
{
    QFETCH(int, code);
    QFETCH(int, failure);
    QCOMPARE(int(SerialOpenFailure(code)), failure);
}

void TstHxuSerialDevice::lineParametersReachTheTty_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("stopBits");
    // A pty forces CS8 and clears PARENB whatever it is given; the other framing bits it keeps.
    QTest::addColumn<uint>("expectedFlags"); // of PARODD | CMSPAR | CSTOPB

    QTest::newRow("9600 8N1") << 9600 << 8 << 0 << 0 << 0u;
    // Even parity only sets PARENB, which the pty clears, so only CSTOPB for the two stop bits
    // remains.
    QTest::newRow("19200 7E2") << 19200 << 7 << 2 << 2 << uint(CSTOPB);
    QTest::newRow("250000 8O1") << 250000 << 8 << 1 << 0 << uint(PARODD);
    QTest::newRow("1000000 8M1") << 1000000 << 8 << 3 << 0 << uint(PARODD | CMSPAR);
    QTest::newRow("115200 6S1") << 115200 << 6 << 4 << 0 << uint(CMSPAR);
    // One and a half stop bits is also expressed as CSTOPB.
    QTest::newRow("110 5N1.5") << 110 << 5 << 0 << 1 << uint(CSTOPB);
}

void TstHxuSerialDevice::lineParametersReachTheTty()
{
    QFETCH(int, baud);
    QFETCH(int, dataBits);
    QFETCH(int, parity);
    QFETCH(int, stopBits);
    QFETCH(uint, expectedFlags);

    PtyPair pty;
    QVERIFY(pty.isValid());
    TLinuxSerialDevice device;
    QVERIFY(device.Open(pty.slavePath()));
    TSerialDcb dcb;
    dcb.BaudRate = baud;
    dcb.DataBits = dataBits;
    dcb.Parity = TLineParity(parity);
    dcb.StopBits = TLineStopBits(stopBits);
    QVERIFY2(device.SetState(dcb), qPrintable(QString::number(device.LastError())));

    termios tio{};
    QCOMPARE(::tcgetattr(pty.slaveFd(), &tio), 0);
    QCOMPARE(uint(tio.c_cflag & (PARODD | CMSPAR | CSTOPB)), expectedFlags);
    // The line is put into raw mode: modem control lines and hardware and software flow control
    // are ignored, and there is no input parity check, line editing, echo or signal characters.
    QVERIFY(tio.c_cflag & CLOCAL);
    QVERIFY(tio.c_cflag & CREAD);
    QVERIFY(!(tio.c_cflag & CRTSCTS));
    QVERIFY(!(tio.c_iflag & (IXON | IXOFF | INPCK)));
    QVERIFY(!(tio.c_lflag & (ICANON | ECHO | ISIG)));

    quint32 outputBaud = 0;
    quint32 inputBaud = 0;
    // Rates such as 250000 and 1000000 have no standard speed constant, so they are checked as
    // numbers read back from the tty.
    QVERIFY(ReadBackSpeeds(pty.slaveFd(), outputBaud, inputBaud));
    QCOMPARE(outputBaud, quint32(baud));
    QCOMPARE(inputBaud, quint32(baud));

    TSerialDcb kept;
    // GetState returns the block as it was set, including parity and stop bits that the pty itself
    // dropped.
    QVERIFY(device.GetState(kept));
    QCOMPARE(kept.BaudRate, baud);
    QCOMPARE(kept.DataBits, dataBits);
    QCOMPARE(int(kept.Parity), parity);
    QCOMPARE(int(kept.StopBits), stopBits);
}

void TstHxuSerialDevice::markParityIsClearedForEven()
{
    // also the second block on a line already running at a custom rate
    PtyPair pty;
    TLinuxSerialDevice device;
    QVERIFY(device.Open(pty.slavePath()));
    TSerialDcb dcb;
    dcb.BaudRate = 250000;
    dcb.Parity = TLineParity::Mark;
    // The first block sets PARODD and CMSPAR for mark parity at a custom rate. The even block that
    // follows must clear both rather than only adding its own bits.
    QVERIFY(device.SetState(dcb));
    dcb.Parity = TLineParity::Even;
    dcb.Dtr = false;
    QVERIFY2(device.SetState(dcb), qPrintable(QString::number(device.LastError())));
    termios tio{};
    QCOMPARE(::tcgetattr(pty.slaveFd(), &tio), 0);
    QCOMPARE(uint(tio.c_cflag & (PARODD | CMSPAR)), 0u);
}

void TstHxuSerialDevice::refusedBlockLeavesTheLineAlone_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<int>("parity");
    // Each row breaks one field; a zero rate is refused, since on a tty it would mean hanging up.
    QTest::newRow("baud 0 would hang up") << 0 << 8 << 0;
    QTest::newRow("negative baud") << -9600 << 8 << 0;
    QTest::newRow("9 data bits") << 9600 << 9 << 0;
    QTest::newRow("parity 5") << 9600 << 8 << 5;
}

void TstHxuSerialDevice::refusedBlockLeavesTheLineAlone()
{
    QFETCH(int, baud);
    QFETCH(int, dataBits);
    QFETCH(int, parity);
    PtyPair pty;
    TLinuxSerialDevice device;
    QVERIFY(device.Open(pty.slavePath()));
    TSerialDcb good;
    good.BaudRate = 4800;
    QVERIFY(device.SetState(good));

    TSerialDcb bad;
    bad.BaudRate = baud;
    bad.DataBits = dataBits;
    bad.Parity = TLineParity(parity);
    // A refused block fails with EINVAL before touching the line, so both GetState and the tty
    // still show 4800.
    QVERIFY(!device.SetState(bad));
    QCOMPARE(device.LastError(), EINVAL);
    TSerialDcb kept;
    QVERIFY(device.GetState(kept));
    QCOMPARE(kept.BaudRate, 4800);
    quint32 outputBaud = 0;
    quint32 inputBaud = 0;
    QVERIFY(ReadBackSpeeds(pty.slaveFd(), outputBaud, inputBaud));
    QCOMPARE(outputBaud, 4800u);
}

void TstHxuSerialDevice::notATtyRefusesParameters()
{
    TLinuxSerialDevice device;
    // Open accepts a file that is not a tty; only SetState fails, with ENOTTY.
    QVERIFY(device.Open(QStringLiteral("/dev/null")));
    QVERIFY(!device.SetState(TSerialDcb()));
    QCOMPARE(device.LastError(), ENOTTY);
}

void TstHxuSerialDevice::closeGivesTheLineItsSettingsBack_data()
{
    QTest::addColumn<bool>("cooked");
    QTest::addColumn<uint>("speed");
    // One row puts the slave into a terminal's cooked mode, the other leaves it raw at a different
    // speed.
    QTest::newRow("a terminal's line: cooked, echo, 38400") << true << uint(B38400);
    QTest::newRow("a raw line at 2400") << false << uint(B2400);
}

void TstHxuSerialDevice::closeGivesTheLineItsSettingsBack()
{
    QFETCH(bool, cooked);
    QFETCH(uint, speed);
    PtyPair pty;
    QVERIFY(pty.isValid());
    termios before{};
    QCOMPARE(::tcgetattr(pty.slaveFd(), &before), 0);
    if (cooked) {
        before.c_iflag |= ICRNL | IXON;
        before.c_oflag |= OPOST | ONLCR;
        before.c_lflag |= ECHO | ECHOE | ICANON | ISIG | IEXTEN;
    }
    QCOMPARE(::cfsetspeed(&before, speed_t(speed)), 0);
    QCOMPARE(::tcsetattr(pty.slaveFd(), TCSANOW, &before), 0);
    // Reading back stores what the kernel kept rather than what was asked, since the pty may
    // adjust some flags.
    QCOMPARE(::tcgetattr(pty.slaveFd(), &before), 0);
    quint32 outputBefore = 0;
    quint32 inputBefore = 0;
    QVERIFY(ReadBackSpeeds(pty.slaveFd(), outputBefore, inputBefore));

    TLinuxSerialDevice device;
    QVERIFY(device.Open(pty.slavePath()));
    TSerialDcb dcb;
    dcb.BaudRate = 250000;
    dcb.Parity = TLineParity::Mark;
    dcb.StopBits = TLineStopBits::Two;
    QVERIFY(device.SetState(dcb));
    quint32 outputDuring = 0;
    quint32 inputDuring = 0;
    QVERIFY(ReadBackSpeeds(pty.slaveFd(), outputDuring, inputDuring));
    QCOMPARE(outputDuring, 250000u);
    // Close must restore every flag, every control character and both speeds as they stood before
    // Open, undoing the custom rate and framing.
    device.Close();

    termios after{};
    QCOMPARE(::tcgetattr(pty.slaveFd(), &after), 0);
    QCOMPARE(after.c_iflag, before.c_iflag);
    QCOMPARE(after.c_oflag, before.c_oflag);
    QCOMPARE(after.c_cflag, before.c_cflag);
    QCOMPARE(after.c_lflag, before.c_lflag);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(after.c_cc), NCCS),
             QByteArray(reinterpret_cast<const char *>(before.c_cc), NCCS));
    quint32 outputAfter = 0;
    quint32 inputAfter = 0;
    QVERIFY(ReadBackSpeeds(pty.slaveFd(), outputAfter, inputAfter));
    QCOMPARE(outputAfter, outputBefore);
    QCOMPARE(inputAfter, inputBefore);
}

void TstHxuSerialDevice::secondOpenIsRefused()
{
    // also as root, whom TIOCEXCL lets through: the lock holds
    PtyPair pty;
    TLinuxSerialDevice first;
    QVERIFY(first.Open(pty.slavePath()));
    TLinuxSerialDevice second;
    QVERIFY(!second.Open(pty.slavePath()));
    // The refusal may come as EBUSY or EACCES; both count as Occupied, and the failed object stays
    // closed.
    QVERIFY(second.LastError() == EBUSY || second.LastError() == EACCES);
    QCOMPARE(SerialOpenFailure(second.LastError()), TSerialOpenFailure::Occupied);
    QVERIFY(!second.IsOpen());

    first.Close();
    // Closing the first device frees the line for the second.
    QVERIFY(second.Open(pty.slavePath()));
}

void TstHxuSerialDevice::missingDeviceIsNotFound()
{
    TLinuxSerialDevice device;
    QVERIFY(!device.Open(QStringLiteral("/dev/sertavo-no-such-port")));
    QCOMPARE(device.LastError(), ENOENT);
    // A failed Open leaves the handle at -1.
    QCOMPARE(device.Handle(), qintptr(-1));
}

void TstHxuSerialDevice::bytesTravelBothWays()
{
    PtyPair pty;
    TLinuxSerialDevice device;
    QVERIFY(device.Open(pty.slavePath()));
    QVERIFY(device.SetState(TSerialDcb()));

    // The bytes include NUL, CR LF and values at and above 0x7f, which raw mode must pass on
    // without change or translation.
    const QByteArray incoming("\x00\x01\r\n\x7f\x80\xff", 7);
    QVERIFY(pty.writeMaster(incoming));
    qint32 in = 0;
    qint32 out = -1;
    // QTRY_VERIFY polls until all seven bytes are queued, because bytes written to the master
    // reach the slave with a delay.
    QTRY_VERIFY(device.GetQueues(in, out) && in == incoming.size());
    QCOMPARE(out, 0);
    QByteArray buffer(in, '\0');
    QCOMPARE(device.Read(buffer.data(), in), qint64(in));
    QCOMPARE(buffer, incoming);
    // With nothing queued, Read returns 0 instead of waiting or failing.
    QCOMPARE(device.Read(buffer.data(), 1), qint64(0));

    const QByteArray outgoing("ATZ\r\n\x00\xfe", 7);
    QCOMPARE(device.Write(outgoing.constData(), outgoing.size()), qint64(outgoing.size()));
    // CR LF and NUL arrive at the master as sent, so output is not mapped either.
    QCOMPARE(pty.readMaster(outgoing.size()), outgoing);
}

void TstHxuSerialDevice::purgeDropsQueuedInput()
{
    PtyPair pty;
    TLinuxSerialDevice device;
    QVERIFY(device.Open(pty.slavePath()));
    QVERIFY(device.SetState(TSerialDcb()));
    QVERIFY(pty.writeMaster("stale"));
    qint32 in = 0;
    qint32 out = 0;
    QTRY_VERIFY(device.GetQueues(in, out) && in == 5);
    // Purging the input discards the five queued bytes. Purging an empty output queue still
    // succeeds.
    QVERIFY(device.Purge(TSerialQueue::Input));
    QVERIFY(device.GetQueues(in, out));
    QCOMPARE(in, 0);
    QVERIFY(device.Purge(TSerialQueue::Output));
}

void TstHxuSerialDevice::hangupFailsTheQueueQuery()
{
    PtyPair pty;
    TLinuxSerialDevice device;
    QVERIFY(device.Open(pty.slavePath()));
    QVERIFY(device.SetState(TSerialDcb()));
    // Closing the master hangs up the line, after which the queue query and writes fail with EIO.
    pty.closeMaster();
    qint32 in = 0;
    qint32 out = 0;
    QVERIFY(!device.GetQueues(in, out));
    QCOMPARE(device.LastError(), EIO);
    QCOMPARE(device.Write("x", 1), qint64(-1));
    QCOMPARE(device.LastError(), EIO);
}

void TstHxuSerialDevice::stalledWriteGivesUp()
{
    // nobody reads the master: once the pty's buffer is full the write must end, not hang
    PtyPair pty;
    TLinuxSerialDevice device;
    QVERIFY(device.Open(pty.slavePath()));
    QVERIFY(device.SetState(TSerialDcb()));
    const QByteArray block(64 * 1024, 'x');
    qint64 taken = 0;
    qint64 total = 0;
    do {
        taken = device.Write(block.constData(), block.size());
        total += qMax<qint64>(taken, 0);
    } while (taken > 0 && total < 64 * 1024 * 1024);
    // A write that times out on the full buffer reports 0 bytes taken, with ETIMEDOUT, not -1.
    QCOMPARE(taken, qint64(0));
    QCOMPARE(device.LastError(), ETIMEDOUT);
}

void TstHxuSerialDevice::outputLinesKeptWhereThePtyHasNone()
{
    PtyPair pty;
    TLinuxSerialDevice device;
    QVERIFY(device.Open(pty.slavePath()));
    TSerialDcb dcb;
    dcb.Dtr = false;
    QVERIFY(device.SetState(dcb));
    TSerialDcb kept;
    QVERIFY(device.GetState(kept));
    // The DTR and RTS states from the block are kept and reported by GetState, DTR off as set and
    // RTS on as the default. The pty has no modem lines, so GetModemStatus fails with ENOTTY.
    QVERIFY(!kept.Dtr);
    QVERIFY(kept.Rts);
    quint32 bits = 0;
    QVERIFY(!device.GetModemStatus(bits));
    QCOMPARE(device.LastError(), ENOTTY);
}

QTEST_GUILESS_MAIN(TstHxuSerialDevice)
#include "tst_hxuserialdevice.moc"
