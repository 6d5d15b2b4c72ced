/*
 * Tests TPtyDevice, which opens a pseudo-terminal and places a symbolic link to its slave at a
 * given path. TApplication opens that link the way an application opens a serial port and sets its
 * line with termios, while ReadDevice drains the device side by polling its handle and reading as
 * much as GetQueues reports. The tests cover bytes in both directions, the link's lifetime,
 * refusing to replace a regular file, replacing a dangling link, and reporting the application's
 * line changes through the callback given to the constructor.
 */
#include "platform/HxuPtyDevice.h"

#include "Termios2Readback.h"

#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The application's end: the linked path opened as a serial port.
class TApplication
{
public:
    explicit TApplication(const QString &Path)
    {
        // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal; on
        // failure FFd stays -1, and tests check Fd().
        FFd = ::open(QFile::encodeName(Path).constData(), O_RDWR | O_NOCTTY);
    }
    ~TApplication()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    int Fd() const { return FFd; }
    bool SetLine(speed_t Speed, tcflag_t Size, tcflag_t Parity)
    {
        termios Tio;
        if (::tcgetattr(FFd, &Tio) != 0)
            return false;
        ::cfmakeraw(&Tio);
        ::cfsetispeed(&Tio, Speed);
        ::cfsetospeed(&Tio, Speed);
        // The size, parity, odd-parity and stop-bit flags are cleared first, so only the requested
        // ones remain set.
        Tio.c_cflag = (Tio.c_cflag & ~(CSIZE | PARENB | PARODD | CSTOPB)) | Size | Parity;
        return ::tcsetattr(FFd, TCSANOW, &Tio) == 0;
    }

private:
    int FFd = -1;
};

// Reads from the device what the application wrote, as the serial channel would.
QByteArray ReadDevice(TPtyDevice &Device, int Count)
{
    QByteArray Got;
    QElapsedTimer Timer;
    Timer.start();
    while (Got.size() < Count && Timer.elapsed() < 5000) {
        pollfd Pfd{int(Device.Handle()), POLLIN, 0};
        ::poll(&Pfd, 1, 100);
        qint32 In = 0, Out = 0;
        if (!Device.GetQueues(In, Out))
            break;
        QByteArray Chunk(In, Qt::Uninitialized);
        // A negative Read result is clamped to 0, so an error adds nothing instead of leaving
        // uninitialised bytes.
        Chunk.truncate(qMax<qint64>(0, Device.Read(Chunk.data(), In)));
        Got += Chunk;
    }
    return Got;
}

} // namespace

class TstHxuPtyDevice : public QObject
{
    Q_OBJECT

private slots:
    void init() { QVERIFY(FDir.isValid()); }
    void linkCarriesBothWays();
    void existingFileIsNotReplaced();
    void staleLinkIsReplaced();
    void applicationLineSettingsReported_data();
    void applicationLineSettingsReported();

private:
    QTemporaryDir FDir;
};

void TstHxuPtyDevice::linkCarriesBothWays()
{
    const QString Path = FDir.filePath(QStringLiteral("ttyMon"));
    {
        TPtyDevice Device;
        QVERIFY(Device.Open(Path));
        QVERIFY(QFileInfo(Path).isSymLink());
        // The link points at the slave the device opened.
        QCOMPARE(QFileInfo(Path).symLinkTarget(), Device.SlavePath());
        TSerialDcb Dcb;
        QVERIFY(Device.SetState(Dcb));
        TApplication App(Path);
        QVERIFY(App.Fd() >= 0);
        QVERIFY(App.SetLine(B9600, CS8, 0));
        // NUL and 0xff are included to check that raw mode passes every byte unchanged.
        QCOMPARE(::write(App.Fd(), "ATZ\r\0\xff", 6), ssize_t(6));
        QCOMPARE(ReadDevice(Device, 6), QByteArray("ATZ\r\0\xff", 6));
        QCOMPARE(Device.Write("OK\r\n", 4), qint64(4));
        char Reply[4] = {};
        QCOMPARE(::read(App.Fd(), Reply, 4), ssize_t(4));
        QCOMPARE(QByteArray(Reply, 4), QByteArray("OK\r\n"));
    }
    // the link goes with the device
    QVERIFY(!QFileInfo::exists(Path) && !QFileInfo(Path).isSymLink());
}

void TstHxuPtyDevice::existingFileIsNotReplaced()
{
    const QString Path = FDir.filePath(QStringLiteral("ttyFile"));
    QFile File(Path);
    QVERIFY(File.open(QIODevice::WriteOnly));
    File.write("keep");
    File.close();
    TPtyDevice Device;
    QVERIFY(!Device.Open(Path));
    // EEXIST is reported and the file keeps its content.
    QCOMPARE(Device.LastError(), EEXIST);
    QVERIFY(File.open(QIODevice::ReadOnly));
    QCOMPARE(File.readAll(), QByteArray("keep"));
}

void TstHxuPtyDevice::staleLinkIsReplaced()
{
    const QString Path = FDir.filePath(QStringLiteral("ttyStale"));
    // This link's target does not exist, so Open may replace it.
    QVERIFY(QFile::link(QStringLiteral("/nonexistent/pts"), Path));
    TPtyDevice Device;
    QVERIFY(Device.Open(Path));
    QCOMPARE(QFileInfo(Path).symLinkTarget(), Device.SlavePath());
}

void TstHxuPtyDevice::applicationLineSettingsReported_data()
{
    QTest::addColumn<uint>("speed");
    QTest::addColumn<uint>("size");
    QTest::addColumn<uint>("parity");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("stopBits");
    // The kernel keeps a pty at 8 data bits without parity whatever the application asks.
    QTest::newRow("115200 1") << uint(B115200) << uint(CS8) << 0u << 115200 << int(TLineStopBits::One);
    QTest::newRow("19200 7E2") << uint(B19200) << uint(CS7) << uint(PARENB | CSTOPB) << 19200
                               << int(TLineStopBits::Two);
    QTest::newRow("1200 2") << uint(B1200) << uint(CS8) << uint(CSTOPB) << 1200 << int(TLineStopBits::Two);
}

// Packet mode shows the application's tcsetattr; every change is reported once, also after the
// application has set the line a first time.
void TstHxuPtyDevice::applicationLineSettingsReported()
{
    QFETCH(uint, speed);
    QFETCH(uint, size);
    QFETCH(uint, parity);
    QFETCH(int, baud);
    QFETCH(int, stopBits);
    QList<TSerialDcb> Seen;
    // Each reported TSerialDcb is collected, in order, for counting afterwards.
    TPtyDevice Device([&Seen](const TSerialDcb &Dcb) { Seen << Dcb; });
    const QString Path = FDir.filePath(QStringLiteral("ttySet"));
    QVERIFY(Device.Open(Path));
    QVERIFY(Device.SetState(TSerialDcb()));
    TApplication App(Path);
    QVERIFY(App.SetLine(B9600, CS8, 0)); // as set: nothing to report
    QVERIFY(App.SetLine(speed_t(speed), size, parity));
    // Seen is checked only after the device has read the byte written after the change.
    QCOMPARE(::write(App.Fd(), "x", 1), ssize_t(1));
    QCOMPARE(ReadDevice(Device, 1), QByteArray("x"));
    QCOMPARE(Seen.size(), 1);
    QCOMPARE(Seen[0].BaudRate, baud);
    QCOMPARE(int(Seen[0].StopBits), stopBits);
    // and back: a second change is seen as well
    QVERIFY(App.SetLine(B9600, CS8, 0));
    QCOMPARE(::write(App.Fd(), "y", 1), ssize_t(1));
    QCOMPARE(ReadDevice(Device, 1), QByteArray("y"));
    QCOMPARE(Seen.size(), 2);
    QCOMPARE(Seen[1].BaudRate, 9600);
}

QTEST_GUILESS_MAIN(TstHxuPtyDevice)
#include "tst_hxuptydevice.moc"
