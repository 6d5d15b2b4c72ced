// Flow control, the break and a device that vanishes and returns, on pseudo-terminals and on the
// scripted fake device. The flags are read back from the tty itself.
#include "channels/HxuComPort.h"
#include "settings/HxuWin32.h"

#include "FakeSerialDevice.h"
#include "PtyPair.h"
#include "RecordingLogger.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <termios.h>

namespace {

// Runs the call and returns the message of the EComPortError it throws, or a fixed marker when
// nothing is thrown; other exception types pass through to the test.
QString ErrorOf(const std::function<void()> &Call)
{
    try {
        Call();
    } catch (const EComPortError &Error) {
        return Error.Message();
    }
    return QStringLiteral("<nothing raised>");
}

struct TFlags
{
    bool RtsCts = false;
    bool Ixon = false;
    bool Ixoff = false;
};

// Reads the tty's own flags: CRTSCTS sits in the control flags, and IXON and IXOFF in the input
// flags. If tcgetattr fails, every flag reads false, the same as no flow control.
TFlags ReadFlags(int Fd)
{
    termios Tio{};
    if (::tcgetattr(Fd, &Tio) != 0)
        return {};
    return {(Tio.c_cflag & CRTSCTS) != 0, (Tio.c_iflag & IXON) != 0, (Tio.c_iflag & IXOFF) != 0};
}

} // namespace

class TstHxuComPortExtras : public QObject
{
    Q_OBJECT

private slots:
    void flowControlReachesTheLine_data();
    void flowControlReachesTheLine();
    void flowControlCodes_data();
    void flowControlCodes();
    void xoffStalledSendEndsByItsBound();
    void breakOnTheFakeDevice();
    void breakOnAPty();
    void reopenAfterTheDeviceReturns();
};

void TstHxuComPortExtras::flowControlReachesTheLine_data()
{
    QTest::addColumn<QString>("connectSuffix");
    QTest::addColumn<bool>("rtsCts");
    QTest::addColumn<bool>("xonXoff");
    QTest::addColumn<QString>("logSuffix");
    QTest::newRow("none") << "" << false << false << "";
    QTest::newRow("none named") << ",None" << false << false << "";
    QTest::newRow("rts/cts") << ",RTS/CTS" << true << false << ",RTS/CTS";
    QTest::newRow("xon/xoff letter") << ",x" << false << true << ",XON/XOFF";
}

// The port opens the pty slave by its absolute path. The second action entry is the parameter
// line, which gains a flow-control suffix only when flow control is on, so None and an empty field
// give the same text.
void TstHxuComPortExtras::flowControlReachesTheLine()
{
    QFETCH(QString, connectSuffix);
    QFETCH(bool, rtsCts);
    QFETCH(bool, xonXoff);
    QFETCH(QString, logSuffix);
    PtyPair Pty;
    QVERIFY(Pty.isValid());
    auto *Logger = new RecordingLogger;
    TComPort Port(Logger);
    Port.Connect(Pty.slavePath() + QStringLiteral(",19200,8,N,1") + connectSuffix);
    const TFlags Flags = ReadFlags(Pty.slaveFd());
    QCOMPARE(Flags.RtsCts, rtsCts);
    QCOMPARE(Flags.Ixon, xonXoff);
    QCOMPARE(Flags.Ixoff, xonXoff);
    QCOMPARE(Logger->linesOf(ltAction).value(1), QStringLiteral("Setting ") + Pty.slavePath() +
                                                     QStringLiteral(" Parameters: 19200,8,N,1") + logSuffix);
    // The line works as before.
    Port.Send(QByteArray("ok"));
    QCOMPARE(Pty.readMaster(2), QByteArray("ok"));
}

void TstHxuComPortExtras::flowControlCodes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("flow");
    QTest::newRow("empty") << "" << int(TComPort::fcNone);
    QTest::newRow("rts/cts") << " rts/cts " << int(TComPort::fcRtsCts);
    QTest::newRow("r") << "R" << int(TComPort::fcRtsCts);
    QTest::newRow("xon/xoff") << "XON/XOFF" << int(TComPort::fcXonXoff);
    QTest::newRow("unknown") << "DTR/DSR" << int(TComPort::fcNone);
}

// Text is trimmed and case-insensitive, a single letter is enough, and unknown names map to none;
// the round trip through FlowControlCode checks that each stored code parses back to its value.
void TstHxuComPortExtras::flowControlCodes()
{
    QFETCH(QString, text);
    QFETCH(int, flow);
    QCOMPARE(int(StrToFlowControl(text)), flow);
    // The stored code reads back as the same setting.
    QCOMPARE(int(StrToFlowControl(FlowControlCode(TComPort::TFlowControl(flow)))), flow);
}

// The wait lets the far end's stop take hold before the send. The block is large enough that the
// stopped line cannot take it all, so Send must end on its time bound with ETIMEDOUT.
void TstHxuComPortExtras::xoffStalledSendEndsByItsBound()
{
    PtyPair Pty;
    TComPort Port(new RecordingLogger);
    Port.Connect(Pty.slavePath(), 9600, 8, TComPort::paNone, TComPort::sb1, TComPort::fcXonXoff);
    // The far end says XOFF: the line takes nothing more.
    QVERIFY(Pty.writeMaster("\x13"));
    QTest::qWait(200);
    const QByteArray Block(64 * 1024, 'x');
    QCOMPARE(ErrorOf([&] { Port.Send(Block); }), QStringLiteral("ComPort ") + Pty.slavePath() +
                                                     QStringLiteral(": Unable to send data: ") +
                                                     SysErrorText(ETIMEDOUT));
    QCOMPARE(Port.LastError(), qint32(ETIMEDOUT));
    // XON: the line moves again (what was taken before the stall comes first).
    QVERIFY(Pty.writeMaster("\x11"));
    // Drains the bytes taken before the stall until a read waits 300 ms and gets nothing, so the
    // next read starts at the new data.
    while (Pty.readMaster(1, 300).size() > 0) {
    }
    Port.Send(QByteArray("after"));
    // Only the last five bytes are compared, in case earlier data is still on the line.
    QCOMPARE(Pty.readMaster(5, 5000).right(5), QByteArray("after"));
}

// SendBreak checks the connection first, records each break with its duration on the device and
// logs it as an action; a device error becomes the send-break message with the system text.
void TstHxuComPortExtras::breakOnTheFakeDevice()
{
    auto Script = std::make_shared<FakeSerialScript>();
    auto *Logger = new RecordingLogger;
    TComPort Port(Logger, std::make_unique<FakeSerialDevice>(Script));
    QCOMPARE(ErrorOf([&] { Port.SendBreak(250); }),
             QStringLiteral("ComPort: Unable to send break: Port is not connected."));
    Port.Connect(QStringLiteral("COM7"), 9600, 8, TComPort::paNone, TComPort::sb1, TComPort::fcRtsCts);
    QCOMPARE(int(Script->State.Flow), int(TComPort::fcRtsCts));
    Port.SendBreak(250);
    QCOMPARE(Script->Breaks, QList<int>{250});
    QCOMPARE(Logger->Entries.last(),
             RecordingLogger::TEntry({ltAction, QStringLiteral("Send break 250 ms")}));
    Script->BreakError = EIO;
    QCOMPARE(ErrorOf([&] { Port.SendBreak(250); }),
             QStringLiteral("ComPort: Unable to send break: ") + SysErrorText(EIO));
}

void TstHxuComPortExtras::breakOnAPty()
{
    // A pty has no line to hold in break; the break is accepted and the line goes on.
    PtyPair Pty;
    // A null logger is accepted here.
    TComPort Port(nullptr);
    Port.Connect(Pty.slavePath(), 9600, 8, TComPort::paNone, TComPort::sb1);
    Port.SendBreak(250);
    Port.Send(QByteArray("on"));
    QCOMPARE(Pty.readMaster(2), QByteArray("on"));
}

void TstHxuComPortExtras::reopenAfterTheDeviceReturns()
{
    // The port is opened through a link the test controls, as a by-id name leads to an adapter.
    QTemporaryDir Dir;
    const QString Link = Dir.filePath(QStringLiteral("adapter"));
    auto First = std::make_unique<PtyPair>();
    QVERIFY(QFile::link(First->slavePath(), Link));
    TComPort Port(new RecordingLogger);
    Port.Connect(Link, 19200, 7, TComPort::paEven, TComPort::sb1, TComPort::fcXonXoff);
    // DTR is turned off before the device goes, so the reopen can be checked for restoring it.
    Port.SetDtrStatus(false);

    // Closing the master end leaves the slave dead, so the next queue query fails.
    First->closeMaster();
    QByteArray Data;
    QVERIFY(ErrorOf([&] {
                Port.Recv(Data);
            }).startsWith(QStringLiteral("ComPort: Unable to read input queue: ")));
    // The port judges the device vanished from its last error, which the failure message prints.
    QVERIFY2(Port.DeviceVanished(), qPrintable(QString::number(Port.LastError())));
    QVERIFY(!Port.Reopen()); // the link still leads to the dead device
    // A failed reopen keeps the port counted as connected.
    QVERIFY(Port.Connected());

    PtyPair Second;
    QVERIFY(QFile::remove(Link));
    QVERIFY(QFile::link(Second.slavePath(), Link));
    QVERIFY(Port.Reopen());
    // The same settings as before, on the new device.
    const TFlags Flags = ReadFlags(Second.slaveFd());
    QVERIFY(Flags.Ixon && Flags.Ixoff);
    QVERIFY(!Port.GetDtrStatus());
    QVERIFY(Second.writeMaster("back"));
    // Polls until the four bytes written on the far end are queued, since they arrive
    // asynchronously.
    QTRY_COMPARE(Port.InQueue(), 4);
    Port.Recv(Data);
    QCOMPARE(Data, QByteArray("back"));
    Port.Disconnect();
    QVERIFY(!Port.Connected());
}

QTEST_GUILESS_MAIN(TstHxuComPortExtras)
#include "tst_hxucomportextras.moc"
