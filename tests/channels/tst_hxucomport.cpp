/*
 * Drives TComPort over a FakeSerialDevice whose shared FakeSerialScript both injects per-call
 * errors and records what reached the device: the opened path, the line state, reads, writes,
 * purges and modem bits. Each test builds a ComPortFixture and usually connects. It then either
 * sets script fields before the call under test or reads them afterwards. The failure table pairs
 * a TAction with the exact EComPortError message and LastError value, and failures() checks that
 * this message is logged exactly once as an error. The connect-string table pins how names map to
 * device paths and which defaults replace missing or invalid fields.
 */
#include "channels/HxuComPort.h"
#include "settings/HxuWin32.h"

#include "FakeSerialDevice.h"
#include "RecordingLogger.h"

#include <QTest>

#include <cerrno>
#include <functional>

// The serial channel over the scripted fake device: parameters, every message, the modem lines.
class ComPortFixture
{
public:
    // The script is shared with the fake device, so fields set on it later still steer the device
    // the port holds.
    ComPortFixture()
        : script(std::make_shared<FakeSerialScript>()), logger(new RecordingLogger),
          port(logger, std::make_unique<FakeSerialDevice>(script))
    {}

    // Connects with the bare name, so every line parameter takes its default; COM3 is expected to
    // open /dev/ttyS2.
    void connect() { port.Connect(QStringLiteral("COM3")); }

    std::shared_ptr<FakeSerialScript> script;
    RecordingLogger *logger; // owned by the port
    // Declared after script and logger because its initializer uses both, and members are
    // initialized in declaration order.
    TComPort port;
};

using TAction = std::function<void(ComPortFixture &)>;
// Registering the std::function type lets QTest data columns carry the test actions used in
// failures_data.
Q_DECLARE_METATYPE(TAction)

class TstHxuComPort : public QObject
{
    Q_OBJECT

private slots:
    void connectString_data();
    void connectString();
    void connectLogsWhatItDoes();
    void colonsAfterTheNameAreDropped();

    void failures_data();
    void failures();
    void secondConnectLeavesThePortAlone();
    void refusedParametersLeaveThePortOpen();

    void recvTakesWhatIsQueued();
    void recvWithNothingQueuedLogsNothing();
    void recvWaitCollectsUntilQuiet();
    void recvWaitWithNothingReturnsEmpty();
    void sendWritesEverythingInPieces();
    void sendOfNothingWritesNothing();
    void stalledLineEndsTheSend();
    void brokenLineShowsAsDataWaiting();
    void purgesReachTheDevice();

    void outputLines();
    void inputLines_data();
    void inputLines();
    void unreadableModemStatusReadsFalse();

    void disconnectClosesOnce();
    void destroyingAnOpenPortClosesIt();
    void defaultDeviceComesFromTheFactory();
};

// Each row gives a connect string and the device path and line settings the fake device should
// see. COMn maps to /dev/ttyS(n-1), as COM12 to /dev/ttyS11 shows, other names get /dev/ prefixed,
// and absolute paths pass through. Missing fields fall back to 9600, 8, none and 1, and so do a
// baud of 0 or text, 0 data bits, and unknown parity or stop-bit letters. An unlisted baud such as
// 250000 is kept as given.
void TstHxuComPort::connectString_data()
{
    QTest::addColumn<QString>("connectString");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("stopBits");

    QTest::newRow("name alone") << "COM3"
                                << "/dev/ttyS2" << 9600 << 8 << int(TComPort::paNone) << int(TComPort::sb1);
    QTest::newRow("all fields, lower-case parity")
        << "COM3,19200,7,e,2"
        << "/dev/ttyS2" << 19200 << 7 << int(TComPort::paEven) << int(TComPort::sb2);
    QTest::newRow("unknown parity and stop bits")
        << "COM3,9600,8,X,3"
        << "/dev/ttyS2" << 9600 << 8 << int(TComPort::paNone) << int(TComPort::sb1);
    QTest::newRow("blanks around parity and stop bits")
        << "COM1,2400,8, m , 2 "
        << "/dev/ttyS0" << 2400 << 8 << int(TComPort::paMark) << int(TComPort::sb2);
    QTest::newRow("space parity, 1.5 with 5 bits")
        << "COM1,110,5,S,1.5"
        << "/dev/ttyS0" << 110 << 5 << int(TComPort::paSpace) << int(TComPort::sb15);
    QTest::newRow("odd") << "COM1,300,6,o,1"
                         << "/dev/ttyS0" << 300 << 6 << int(TComPort::paOdd) << int(TComPort::sb1);
    QTest::newRow("baud abc, bits 0")
        << "COM3,abc,0"
        << "/dev/ttyS2" << 9600 << 8 << int(TComPort::paNone) << int(TComPort::sb1);
    QTest::newRow("baud 0") << "COM3,0"
                            << "/dev/ttyS2" << 9600 << 8 << int(TComPort::paNone) << int(TComPort::sb1);
    QTest::newRow("non-standard baud")
        << "COM3,250000"
        << "/dev/ttyS2" << 250000 << 8 << int(TComPort::paNone) << int(TComPort::sb1);
    QTest::newRow("port number above 9")
        << "COM12"
        << "/dev/ttyS11" << 9600 << 8 << int(TComPort::paNone) << int(TComPort::sb1);
    QTest::newRow("linux name") << "ttyUSB0,115200"
                                << "/dev/ttyUSB0" << 115200 << 8 << int(TComPort::paNone)
                                << int(TComPort::sb1);
    QTest::newRow("absolute path") << "/dev/pts/9,57600,8,N,1"
                                   << "/dev/pts/9" << 57600 << 8 << int(TComPort::paNone)
                                   << int(TComPort::sb1);
}

// Connect must open the port and also raise DTR and RTS, whatever the string asked for.
void TstHxuComPort::connectString()
{
    QFETCH(QString, connectString);
    QFETCH(QString, path);
    QFETCH(int, baud);
    QFETCH(int, dataBits);
    QFETCH(int, parity);
    QFETCH(int, stopBits);
    ComPortFixture f;
    f.port.Connect(connectString);
    QVERIFY(f.port.Connected());
    QCOMPARE(f.script->OpenedPath, path);
    QCOMPARE(f.script->State.BaudRate, baud);
    QCOMPARE(f.script->State.DataBits, dataBits);
    QCOMPARE(int(f.script->State.Parity), parity);
    QCOMPARE(int(f.script->State.StopBits), stopBits);
    QVERIFY(f.script->State.Dtr);
    QVERIFY(f.script->State.Rts);
}

// Two action entries are logged, the second echoing the parameters with parity upper-cased; a
// successful connect leaves LastError at 0 and a handle other than -1.
void TstHxuComPort::connectLogsWhatItDoes()
{
    ComPortFixture f;
    f.port.Connect(QStringLiteral("COM1,19200,7,e,2"));
    QCOMPARE(f.logger->Entries, QList<RecordingLogger::TEntry>({
                                    {ltAction, QStringLiteral("Opening Device COM1")},
                                    {ltAction, QStringLiteral("Setting COM1 Parameters: 19200,7,E,2")},
                                }));
    QCOMPARE(f.port.ComPort(), QStringLiteral("COM1"));
    QVERIFY(f.port.Handle() != -1);
    QCOMPARE(f.port.LastError(), 0);
}

void TstHxuComPort::colonsAfterTheNameAreDropped()
{
    ComPortFixture f;
    // Trailing colons are stripped from the name before mapping and logging, so COM3:: opens the
    // same device as COM3.
    f.port.Connect(QStringLiteral("COM3::"), 4800, 8, TComPort::paNone, TComPort::sb1);
    QCOMPARE(f.script->OpenedPath, QStringLiteral("/dev/ttyS2"));
    QCOMPARE(f.port.ComPort(), QStringLiteral("COM3"));
    QCOMPARE(f.logger->Entries.first().Line, QStringLiteral("Opening Device COM3"));
}

// Each row is an action that must throw, the exact message, and the errno LastError should hold
// afterwards; checks that fail before touching the device leave it at 0. ENOENT, EBUSY and EACCES
// get worded messages, with EACCES sharing the occupied text, while any other open errno gets the
// system error text appended.
void TstHxuComPort::failures_data()
{
    QTest::addColumn<TAction>("action");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("lastError");

    const auto connectWith = [](QString device, int bits, TComPort::TStopBits stop) {
        return TAction(
            [=](ComPortFixture &f) { f.port.Connect(device, 9600, bits, TComPort::paNone, stop); });
    };
    // Connects first and only then applies the script change, so the injected error hits the call
    // under test instead of Connect.
    const auto connectedThen = [](std::function<void(FakeSerialScript &)> script, TAction action) {
        return TAction([=](ComPortFixture &f) {
            f.connect();
            script(*f.script);
            action(f);
        });
    };
    const auto recv = TAction([](ComPortFixture &f) {
        QByteArray buffer;
        f.port.Recv(buffer);
    });
    // A zero timeout still runs the connected check and the queue query, as the closed-port and
    // failing-queue rows show.
    const auto recvWait = TAction([](ComPortFixture &f) { f.port.RecvWait(0); });
    const auto send = TAction([](ComPortFixture &f) { f.port.Send(QByteArray("ATZ\r")); });

    QTest::newRow("already connected")
        << connectedThen([](FakeSerialScript &) {}, [](ComPortFixture &f) { f.connect(); })
        << "ComPort: Port is already connected" << 0;
    QTest::newRow("no device name") << connectWith(QString(), 8, TComPort::sb1)
                                    << "ComPort: No device name specified" << 0;
    // A name made only of colons is empty once the colons are dropped.
    QTest::newRow("only colons") << connectWith(QStringLiteral(":::"), 8, TComPort::sb1)
                                 << "ComPort: No device name specified" << 0;
    QTest::newRow("9 data bits") << TAction([](ComPortFixture &f) {
        f.port.Connect(QStringLiteral("COM3,9600,9"));
    }) << "ComPort: DataBits parameter (9) invalid. Must be 5..8"
                                 << 0;
    QTest::newRow("4 data bits") << connectWith(QStringLiteral("COM3"), 4, TComPort::sb1)
                                 << "ComPort: DataBits parameter (4) invalid. Must be 5..8" << 0;
    // Judging by these three rows, 2 stop bits are refused with 5 data bits and 1.5 stop bits are
    // refused with 6 or 8.
    QTest::newRow("5 bits, 2 stop") << connectWith(QStringLiteral("COM3"), 5, TComPort::sb2)
                                    << "ComPort: Invalid parameter combination: 5 databits and 2 stopbits"
                                    << 0;
    QTest::newRow("8 bits, 1.5 stop")
        << connectWith(QStringLiteral("COM3"), 8, TComPort::sb15)
        << "ComPort: Invalid parameter combination: 8 databits and 1.5 stopbits" << 0;
    QTest::newRow("6 bits, 1.5 stop")
        << connectWith(QStringLiteral("COM3"), 6, TComPort::sb15)
        << "ComPort: Invalid parameter combination: 6 databits and 1.5 stopbits" << 0;

    const auto openFailing = [](int code) {
        return TAction([=](ComPortFixture &f) {
            f.script->OpenError = code;
            // The single colon after COM7 is dropped, so every message names COM7.
            f.port.Connect(QStringLiteral("COM7:"));
        });
    };
    QTest::newRow("unknown device") << openFailing(ENOENT) << "Unknown device COM7" << ENOENT;
    QTest::newRow("occupied") << openFailing(EBUSY) << "Access denied, device COM7 is occupied" << EBUSY;
    QTest::newRow("no permission") << openFailing(EACCES) << "Access denied, device COM7 is occupied"
                                   << EACCES;
    QTest::newRow("other open failure")
        << openFailing(EIO) << "Unable to open device COM7: " + SysErrorText(EIO) << EIO;
    // The open succeeds here, and only setting the line state fails.
    QTest::newRow("parameters rejected") << TAction([](ComPortFixture &f) {
        f.script->SetStateError = EINVAL;
        f.connect();
    }) << "ComPort: Unable to set device parameters: " + SysErrorText(EINVAL)
                                         << EINVAL;

    QTest::newRow("receive while closed")
        << recv << "ComPort: Unable to receive: Port is not connected." << 0;
    QTest::newRow("wait while closed")
        << recvWait << "ComPort: Unable to receive: Port is not connected." << 0;
    QTest::newRow("send while closed") << send << "ComPort: Unable to send: Port is not connected." << 0;
    QTest::newRow("queue query fails") << connectedThen([](FakeSerialScript &s) { s.QueueError = EIO; }, recv)
                                       << "ComPort: Unable to read input queue: " + SysErrorText(EIO) << EIO;
    QTest::newRow("queue query fails while waiting")
        << connectedThen([](FakeSerialScript &s) { s.QueueError = EIO; }, recvWait)
        << "ComPort: Unable to read input queue: " + SysErrorText(EIO) << EIO;
    // Data is queued so the port gets past the queue query and reaches the read that fails.
    QTest::newRow("read fails") << connectedThen(
                                       [](FakeSerialScript &s) {
                                           s.Incoming = "abc";
                                           s.ReadError = ENXIO;
                                       },
                                       recv)
                                << "ComPort: Unable to read data: " + SysErrorText(ENXIO) << ENXIO;
    QTest::newRow("read fails while waiting")
        << connectedThen(
               [](FakeSerialScript &s) {
                   s.Incoming = "abc";
                   s.ReadError = ENXIO;
               },
               recvWait)
        << "ComPort: Unable to read data: " + SysErrorText(ENXIO) << ENXIO;
    // Send failures name the port in the message prefix, unlike receive and purge failures.
    QTest::newRow("write fails") << connectedThen([](FakeSerialScript &s) { s.WriteError = EIO; }, send)
                                 << "ComPort COM3: Unable to send data: " + SysErrorText(EIO) << EIO;
    QTest::newRow("input purge fails") << connectedThen([](FakeSerialScript &s) { s.InPurgeError = EIO; },
                                                        [](ComPortFixture &f) { f.port.FlushInQueue(); })
                                       << "ComPort: Unable to clear input queue: " + SysErrorText(EIO) << EIO;
    QTest::newRow("output purge fails")
        << connectedThen([](FakeSerialScript &s) { s.OutPurgeError = EIO; },
                         [](ComPortFixture &f) { f.port.FlushOutQueue(); })
        << "ComPort: Unable to clear output queue: " + SysErrorText(EIO) << EIO;
}

// Exactly one error entry must be logged, and it must be the last entry and equal the thrown
// message; a row whose action throws nothing fails the test.
void TstHxuComPort::failures()
{
    QFETCH(TAction, action);
    QFETCH(QString, message);
    QFETCH(int, lastError);
    ComPortFixture f;
    try {
        action(f);
        QFAIL("no error raised");
    } catch (const EComPortError &e) {
        QCOMPARE(e.Message(), message);
    }
    QCOMPARE(f.logger->Entries.last(), RecordingLogger::TEntry({ltError, message}));
    QCOMPARE(f.logger->linesOf(ltError).size(), 1);
    QCOMPARE(f.port.LastError(), lastError);
}

// A rejected second Connect must not reopen, reconfigure or rename the port: the device path, the
// single SetState call and the 9600 baud from the first connect all remain.
void TstHxuComPort::secondConnectLeavesThePortAlone()
{
    ComPortFixture f;
    f.connect();
    QVERIFY_THROWS_EXCEPTION(EComPortError, f.port.Connect(QStringLiteral("COM4,1200")));
    QCOMPARE(f.script->OpenedPath, QStringLiteral("/dev/ttyS2"));
    QCOMPARE(f.script->SetStateCalls, 1);
    QCOMPARE(f.script->State.BaudRate, 9600);
    QVERIFY(f.port.Connected());
    QCOMPARE(f.port.ComPort(), QStringLiteral("COM3"));
}

// A parameter failure throws after the open, and the device stays open and counted as connected
// until Disconnect closes it.
void TstHxuComPort::refusedParametersLeaveThePortOpen()
{
    ComPortFixture f;
    f.script->SetStateError = EINVAL;
    QVERIFY_THROWS_EXCEPTION(EComPortError, f.connect());
    QVERIFY(f.port.Connected());
    QVERIFY(f.script->IsOpen);
    f.port.Disconnect();
    QVERIFY(!f.script->IsOpen);
}

// The 7-byte payload ends in a NUL, checking that Recv keeps it; the queue is read in one call,
// and DataWaiting turns false once it is drained.
void TstHxuComPort::recvTakesWhatIsQueued()
{
    ComPortFixture f;
    f.connect();
    f.logger->Entries.clear();
    f.script->Incoming = QByteArray("\r\nOK\r\n\0", 7);
    QVERIFY(f.port.DataWaiting());
    QByteArray buffer;
    f.port.Recv(buffer);
    QCOMPARE(buffer, QByteArray("\r\nOK\r\n\0", 7));
    QCOMPARE(f.script->ReadCalls, 1);
    QVERIFY(!f.logger->linesOf(ltReceive).isEmpty());
    QVERIFY(!f.port.DataWaiting());
}

// With an empty queue, Recv must clear the caller's buffer without reading or logging.
void TstHxuComPort::recvWithNothingQueuedLogsNothing()
{
    ComPortFixture f;
    f.connect();
    f.logger->Entries.clear();
    QByteArray buffer("stale");
    f.port.Recv(buffer);
    QVERIFY(buffer.isEmpty());
    QCOMPARE(f.script->ReadCalls, 0);
    QVERIFY(f.logger->Entries.isEmpty());
}

// RecvWait returns the queued bytes and leaves the input queue empty.
void TstHxuComPort::recvWaitCollectsUntilQuiet()
{
    ComPortFixture f;
    f.connect();
    f.script->Incoming = "RING\r\n";
    QCOMPARE(f.port.RecvWait(1000), QByteArray("RING\r\n"));
    QCOMPARE(f.port.InQueue(), 0);
}

// Neither a zero nor a short timeout reads or logs anything when no data arrives.
void TstHxuComPort::recvWaitWithNothingReturnsEmpty()
{
    ComPortFixture f;
    f.connect();
    f.logger->Entries.clear();
    QVERIFY(f.port.RecvWait(0).isEmpty());
    QVERIFY(f.port.RecvWait(30).isEmpty());
    QCOMPARE(f.script->ReadCalls, 0);
    QVERIFY(f.logger->Entries.isEmpty());
}

// With two bytes taken per write, five bytes need writes of 2, 2 and 1, and each write logs its
// own send entry, with carriage return and line feed shown as ^M and ^J.
void TstHxuComPort::sendWritesEverythingInPieces()
{
    ComPortFixture f;
    f.connect();
    f.logger->Entries.clear();
    f.script->WriteChunk = 2;
    f.port.Send(QByteArray("ATZ\r\n"));
    QCOMPARE(f.script->Written, QByteArray("ATZ\r\n"));
    QCOMPARE(f.script->WriteCalls, 3);
    // one data log call per write
    QCOMPARE(f.logger->linesOf(ltSend), QStringList({"AT", "Z^M", "^J"}));
}

// Both an empty array and an explicit zero length must return before any write or log.
void TstHxuComPort::sendOfNothingWritesNothing()
{
    ComPortFixture f;
    f.connect();
    f.logger->Entries.clear();
    f.port.Send(QByteArray());
    f.port.Send("x", 0);
    QCOMPARE(f.script->WriteCalls, 0);
    QVERIFY(f.logger->Entries.isEmpty());
}

void TstHxuComPort::stalledLineEndsTheSend()
{
    // a write that reports success with nothing taken must not be retried for ever
    ComPortFixture f;
    f.connect();
    // A chunk of 0 makes each write report success with nothing taken; StallError is the errno the
    // test expects to surface.
    f.script->WriteChunk = 0;
    f.script->StallError = ETIMEDOUT;
    const QString message = "ComPort COM3: Unable to send data: " + SysErrorText(ETIMEDOUT);
    try {
        f.port.Send(QByteArray("ATZ\r"));
        QFAIL("no error raised");
    } catch (const EComPortError &e) {
        QCOMPARE(e.Message(), message);
    }
    // The send gives up after that one empty write instead of looping.
    QCOMPARE(f.script->WriteCalls, 1);
    QCOMPARE(f.port.LastError(), ETIMEDOUT);
    QCOMPARE(f.logger->linesOf(ltError), QStringList{message});
}

void TstHxuComPort::brokenLineShowsAsDataWaiting()
{
    // the poller asks DataWaiting before each Recv: a line that is gone must get it to call Recv,
    // which reports the failure
    ComPortFixture f;
    f.connect();
    f.script->QueueError = EIO;
    // A failed queue query reports -1 instead of throwing, and DataWaiting counts that as data.
    QCOMPARE(f.port.InQueue(), -1);
    QVERIFY(f.port.DataWaiting());
    QByteArray buffer;
    QVERIFY_THROWS_EXCEPTION(EComPortError, f.port.Recv(buffer));
}

// FlushInQueue is expected to drop the queued input, so InQueue reads 0 afterwards; OutQueue
// reports whatever the device gives.
void TstHxuComPort::purgesReachTheDevice()
{
    ComPortFixture f;
    f.connect();
    f.script->Incoming = "old";
    f.port.FlushInQueue();
    f.port.FlushOutQueue();
    QCOMPARE(f.script->InPurges, 1);
    QCOMPARE(f.script->OutPurges, 1);
    QCOMPARE(f.port.InQueue(), 0);
    f.script->OutQueue = 17;
    QCOMPARE(f.port.OutQueue(), 17);
}

// Connect leaves DTR and RTS on. Each setter changes only its own line, writes it through to the
// device state with the other parameters kept, and logs an info line naming the line and its new
// value.
void TstHxuComPort::outputLines()
{
    ComPortFixture f;
    f.connect();
    f.logger->Entries.clear();
    QVERIFY(f.port.GetDtrStatus());
    QVERIFY(f.port.GetRtsStatus());

    f.port.SetDtrStatus(false);
    QVERIFY(!f.port.GetDtrStatus());
    QVERIFY(f.port.GetRtsStatus());
    QVERIFY(!f.script->State.Dtr);
    f.port.SetRtsStatus(false);
    QVERIFY(!f.port.GetRtsStatus());
    f.port.SetDtrStatus(true);
    QVERIFY(f.port.GetDtrStatus());
    QVERIFY(!f.script->State.Rts);
    // the line parameters ride along unchanged
    QCOMPARE(f.script->State.BaudRate, 9600);

    QCOMPARE(f.logger->Entries,
             QList<RecordingLogger::TEntry>(
                 {{ltInfo, "Set DTR line OFF"}, {ltInfo, "Set RTS line OFF"}, {ltInfo, "Set DTR line ON"}}));
}

// Each row sets the status bit named by the row and gives the expected reading of the four input
// lines; the last row sets all four.
void TstHxuComPort::inputLines_data()
{
    QTest::addColumn<uint>("bits");
    QTest::addColumn<bool>("cts");
    QTest::addColumn<bool>("dsr");
    QTest::addColumn<bool>("dcd");
    QTest::addColumn<bool>("ring");
    QTest::newRow("none") << 0u << false << false << false << false;
    QTest::newRow("CTS") << 0x10u << true << false << false << false;
    QTest::newRow("DSR") << 0x20u << false << true << false << false;
    QTest::newRow("RI") << 0x40u << false << false << false << true;
    QTest::newRow("DCD") << 0x80u << false << false << true << false;
    QTest::newRow("all") << 0xF0u << true << true << true << true;
}

void TstHxuComPort::inputLines()
{
    QFETCH(uint, bits);
    QFETCH(bool, cts);
    QFETCH(bool, dsr);
    QFETCH(bool, dcd);
    QFETCH(bool, ring);
    ComPortFixture f;
    f.connect();
    f.script->ModemBits = bits;
    QCOMPARE(f.port.GetCtsStatus(), cts);
    QCOMPARE(f.port.GetDsrStatus(), dsr);
    QCOMPARE(f.port.GetDcdStatus(), dcd);
    QCOMPARE(f.port.GetRingStatus(), ring);
}

// When the modem status can't be read, every input line reads false even though the bits are set.
void TstHxuComPort::unreadableModemStatusReadsFalse()
{
    ComPortFixture f;
    f.connect();
    f.script->ModemBits = 0xF0;
    f.script->ModemError = ENOTTY;
    QVERIFY(!f.port.GetCtsStatus());
    QVERIFY(!f.port.GetDsrStatus());
    QVERIFY(!f.port.GetDcdStatus());
    QVERIFY(!f.port.GetRingStatus());
}

// Disconnect on a port never opened logs nothing, and a second Disconnect after closing adds no
// entry, so only one Closing line appears. Closing also clears the port name and puts the handle
// back to -1.
void TstHxuComPort::disconnectClosesOnce()
{
    ComPortFixture f;
    f.port.Disconnect();
    QVERIFY(f.logger->Entries.isEmpty());
    f.connect();
    f.logger->Entries.clear();
    f.port.Disconnect();
    QVERIFY(!f.port.Connected());
    QVERIFY(!f.script->IsOpen);
    QCOMPARE(f.port.ComPort(), QString());
    QCOMPARE(f.port.Handle(), qintptr(-1));
    f.port.Disconnect();
    QCOMPARE(f.logger->Entries, QList<RecordingLogger::TEntry>({{ltAction, "Closing Device COM3"}}));
    // closed, the output lines read false
    QVERIFY(!f.port.GetDtrStatus());
    QVERIFY(!f.port.GetRtsStatus());
    // and it can be opened again
    f.connect();
    QVERIFY(f.port.Connected());
}

// The port is destroyed while still connected; the device must end up closed and the flag handed
// to the logger set, so the port is expected to release the logger it was given.
void TstHxuComPort::destroyingAnOpenPortClosesIt()
{
    auto script = std::make_shared<FakeSerialScript>();
    bool loggerFreed = false;
    {
        TComPort port(new RecordingLogger(&loggerFreed), std::make_unique<FakeSerialDevice>(script));
        port.Connect(QStringLiteral("COM2"));
        QVERIFY(script->IsOpen);
    }
    QVERIFY(!script->IsOpen);
    QVERIFY(loggerFreed);
}

// No device is passed, so the port must create one; with the installer in scope, that device is
// expected to be driven by this script, as the opened path and baud show. A null logger is
// accepted too.
void TstHxuComPort::defaultDeviceComesFromTheFactory()
{
    auto script = std::make_shared<FakeSerialScript>();
    FakeSerialDeviceInstaller installed(script);
    TComPort port(nullptr);
    port.Connect(QStringLiteral("COM5,38400"));
    QCOMPARE(script->OpenedPath, QStringLiteral("/dev/ttyS4"));
    QCOMPARE(script->State.BaudRate, 38400);
}

QTEST_GUILESS_MAIN(TstHxuComPort)
#include "tst_hxucomport.moc"
