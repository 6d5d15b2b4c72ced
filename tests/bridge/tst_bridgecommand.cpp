// `sertavo bridge` as a user runs it: the real program as a subprocess, real peers (pty pairs,
// loopback TCP, a Python application on the monitor's path).
#include "LoopbackPeers.h"
#include "PtyPair.h"
#include "Termios2Readback.h"
#include "TestCommon.h"

#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <linux/close_range.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace LoopbackPeers;

namespace {

QByteArray RandomBytes(qsizetype Size, quint32 Seed)
{
    QByteArray Bytes(Size, Qt::Uninitialized);
    QRandomGenerator Random(Seed);
    Random.fillRange(reinterpret_cast<quint32 *>(Bytes.data()), Size / 4);
    return Bytes;
}

// The application's end of a monitor: the linked path opened raw.
int OpenRaw(const QString &Path)
{
    const int Fd = ::open(QFile::encodeName(Path).constData(), O_RDWR | O_NOCTTY);
    if (Fd < 0)
        return -1;
    termios Tio;
    ::tcgetattr(Fd, &Tio);
    ::cfmakeraw(&Tio);
    // a read waits for a byte (the monitor's own settings may say otherwise)
    Tio.c_cc[VMIN] = 1;
    Tio.c_cc[VTIME] = 0;
    ::tcsetattr(Fd, TCSANOW, &Tio);
    return Fd;
}

bool WriteAllFd(int Fd, const QByteArray &Bytes)
{
    qsizetype Done = 0;
    while (Done < Bytes.size()) {
        const ssize_t Written = ::write(Fd, Bytes.constData() + Done, size_t(Bytes.size() - Done));
        if (Written <= 0)
            return false;
        Done += Written;
    }
    return true;
}

QByteArray ReadFd(int Fd, qsizetype Count)
{
    QByteArray Got(Count, Qt::Uninitialized);
    qsizetype Done = 0;
    while (Done < Count) {
        const ssize_t Read = ::read(Fd, Got.data() + Done, size_t(Count - Done));
        if (Read < 0 && errno == EINTR)
            continue;
        if (Read <= 0)
            break;
        Done += Read;
    }
    Got.truncate(Done);
    return Got;
}

// The blocks of a hex-dump log read back into the two streams.
void ReassembleHexLog(const QByteArray &Log, QByteArray &AtoB, QByteArray &BtoA)
{
    QByteArray *Current = nullptr;
    const QByteArray ArrowAB = QStringLiteral(" A→B ").toUtf8(), ArrowBA = QStringLiteral(" B→A ").toUtf8();
    qsizetype Start = 0;
    while (Start < Log.size()) {
        qsizetype End = Log.indexOf('\n', Start);
        if (End < 0)
            End = Log.size();
        const char *Line = Log.constData() + Start;
        const qsizetype Length = End - Start;
        if (Length > 2 && Line[0] == ' ' && Line[1] == ' ') {
            if (Current) {
                for (qsizetype Index = 2; Index + 1 < Length && Line[Index] != ' '; Index += 3) {
                    if (Line[Index] == '-')
                        Index -= 1; // "- " takes two columns
                    else
                        Current->append(char(QByteArray(Line + Index, 2).toUInt(nullptr, 16)));
                }
            }
        } else {
            const QByteArray Header(Line, Length);
            Current = Header.contains(ArrowAB) ? &AtoB : Header.contains(ArrowBA) ? &BtoA : nullptr;
        }
        Start = End + 1;
    }
}

// A TCP peer's bytes as they come, for the test thread to wait on.
class TTcpSink
{
public:
    void Run(int Fd)
    {
        char Buffer[4096];
        for (;;) {
            const ssize_t Read = ::recv(Fd, Buffer, sizeof Buffer, 0);
            if (Read < 0 && errno == EINTR)
                continue;
            if (Read <= 0)
                return;
            const std::lock_guard Lock(FLock);
            FBytes.append(Buffer, qsizetype(Read));
        }
    }
    QByteArray Bytes() const
    {
        const std::lock_guard Lock(FLock);
        return FBytes;
    }

private:
    mutable std::mutex FLock;
    QByteArray FBytes;
};

// `sertavo bridge` as a subprocess. It inherits no descriptor of the test (a pty master kept
// open in the bridge would hide its closing), and a watchdog kills it once its time is up, so
// that every peer blocked on it (reading a pty, a socket) lets go and no test waits for ever.
class TBridgeRun
{
public:
    explicit TBridgeRun(const QStringList &Arguments, int DeadlineMs = 20000)
    {
        QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
        Environment.remove(QStringLiteral("DISPLAY"));
        Environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        FProcess.setProcessEnvironment(Environment);
        FProcess.setChildProcessModifier([] { ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC); });
        FProcess.start(QStringLiteral(SERTAVO_BINARY), QStringList{QStringLiteral("bridge")} + Arguments);
        if (!FProcess.waitForStarted(10000))
            return;
        // a pidfd names this process even after it has been reaped: no other one is hit
        FPidFd = int(::syscall(SYS_pidfd_open, pid_t(FProcess.processId()), 0));
        FWatchdog = std::thread([this, DeadlineMs] {
            std::unique_lock Lock(FWatchLock);
            if (!FWatchEnd.wait_for(Lock, std::chrono::milliseconds(DeadlineMs),
                                    [this] { return FDisarmed; }) &&
                FPidFd >= 0) {
                FTimedOut = true;
                ::syscall(SYS_pidfd_send_signal, FPidFd, SIGKILL, nullptr, 0);
            }
        });
    }
    ~TBridgeRun()
    {
        {
            const std::lock_guard Lock(FWatchLock);
            FDisarmed = true;
        }
        FWatchEnd.notify_all();
        if (FWatchdog.joinable())
            FWatchdog.join();
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished(5000);
        }
        if (FPidFd >= 0)
            ::close(FPidFd);
    }
    QProcess &Process() { return FProcess; }
    // The watchdog killed the bridge: the test took longer than its deadline.
    bool TimedOut() const { return FTimedOut; }
    // Waits until the log (standard output) holds Text.
    bool WaitForOutput(const QString &Text, int TimeoutMs = 10000)
    {
        return TestCommon::waitUntil([&] { return Output().contains(Text); }, TimeoutMs);
    }
    // Ends the bridge as a user's Ctrl+C would; true once it has ended (also when it had already).
    bool Terminate(int TimeoutMs = 30000)
    {
        if (FProcess.state() == QProcess::NotRunning)
            return true;
        ::syscall(SYS_pidfd_send_signal, FPidFd, SIGTERM, nullptr, 0);
        return FProcess.waitForFinished(TimeoutMs);
    }
    QString Output()
    {
        FOutput += FProcess.readAllStandardOutput();
        return QString::fromUtf8(FOutput);
    }
    QString Errors()
    {
        FErrors += FProcess.readAllStandardError();
        return QString::fromUtf8(FErrors);
    }

private:
    QProcess FProcess;
    QByteArray FOutput, FErrors;
    int FPidFd = -1;
    std::thread FWatchdog;
    std::mutex FWatchLock;
    std::condition_variable FWatchEnd;
    bool FDisarmed = false;
    std::atomic<bool> FTimedOut = false;
};

} // namespace

class TstBridgeCommand : public QObject
{
    Q_OBJECT

private slots:
    // Each test (and row) in a directory of its own: a bridge killed by its watchdog leaves its
    // link behind.
    void init()
    {
        FDir = std::make_unique<QTemporaryDir>();
        QVERIFY(FDir->isValid());
    }
    void badArguments_data();
    void badArguments();
    void ptyTcpBothWays_data();
    void ptyTcpBothWays();
    void monitorBetweenApplicationAndDevice();
    void tcpServerTakesNextClient();
    void sideFailingEndsBridge();
    void sigtermSummaryAndCaptures();
    void rules_data();
    void rules();

private:
    QString Path(const QString &Name) const { return FDir->filePath(Name); }
    std::unique_ptr<QTemporaryDir> FDir;
};

void TstBridgeCommand::badArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::newRow("one side") << QStringList{"tcp:127.0.0.1:1"} << 2;
    QTest::newRow("bad kind") << QStringList{"tcp:127.0.0.1:1", "ftp:x"} << 2;
    QTest::newRow("bad rule") << QStringList{"tcp:127.0.0.1:1", "tcp:127.0.0.1:2", "--rule", "a2b:drop=2"}
                              << 2;
    QTest::newRow("bad format") << QStringList{"tcp:127.0.0.1:1", "tcp:127.0.0.1:2", "--format", "hex4"} << 2;
    const QString Server = "tcp-server:" + QString::number(unusedPort());
    QTest::newRow("refused") << QStringList{"tcp:127.0.0.1:" + QString::number(unusedPort()), Server} << 3;
    QTest::newRow("rfc2217 refused") << QStringList{"rfc2217:127.0.0.1:" + QString::number(unusedPort()), Server} << 3;
}

void TstBridgeCommand::badArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    TBridgeRun Run(arguments);
    QVERIFY(Run.Process().waitForFinished(10000));
    QCOMPARE(Run.Process().exitCode(), status);
    QVERIFY(!Run.Errors().isEmpty());
}

void TstBridgeCommand::ptyTcpBothWays_data()
{
    QTest::addColumn<int>("megabytes");
    QTest::addColumn<QString>("format");
    // Far beyond what waits on the way (a mailbox and a send queue of 1 MB each per direction):
    // both directions are held by the other's flow control many times over.
    QTest::newRow("32 MB each way") << 32 << QStringLiteral("none");
    // The log's rendering is the slow part; a few MB cross each bound and change direction often.
    QTest::newRow("4 MB each way, hex log") << 4 << QStringLiteral("hex16");
}

// A writer on the pty and a TCP peer, both ways at once: both streams arrive byte for byte, and
// the log's blocks read back give the same two streams. The TCP peer leaves when it has all it
// waits for: the bridge ends in order.
void TstBridgeCommand::ptyTcpBothWays()
{
    QFETCH(int, megabytes);
    QFETCH(QString, format);
    const qsizetype Size = qsizetype(megabytes) << 20;
    const QByteArray ToTcp = RandomBytes(Size, 1), ToPty = RandomBytes(Size, 2);
    QByteArray GotTcp, GotPty;
    TcpPeerThread Peer([&](int &Fd) {
        std::thread Writer([&] { writeAll(Fd, ToPty); });
        GotTcp = readExactly(Fd, int(Size));
        Writer.join();
    });
    const QString Link = Path(QStringLiteral("ttyBoth")), Log = Path(QStringLiteral("both.log"));
    TBridgeRun Run(
        {"pty:" + Link, "tcp:127.0.0.1:" + QString::number(Peer.port()), "--format", format, "--log", Log},
        60000);
    // Both sides are open (the pty's line set) once B has connected.
    QVERIFY(TestCommon::waitUntil(
        [&] {
            QFile File(Log);
            return File.open(QIODevice::ReadOnly) && File.readAll().contains("* B: Connected to");
        },
        10000));
    const int Fd = OpenRaw(Link);
    QVERIFY(Fd >= 0);
    std::thread Writer([&] { WriteAllFd(Fd, ToTcp); });
    GotPty = ReadFd(Fd, Size);
    Writer.join();
    Peer.join();
    ::close(Fd);
    if (Run.TimedOut() || GotTcp.size() != Size || GotPty.size() != Size) {
        Run.Terminate();
        QFAIL(qPrintable(QStringLiteral("%1 bytes to TCP, %2 to the pty%3; the bridge said: %4")
                             .arg(GotTcp.size())
                             .arg(GotPty.size())
                             .arg(Run.TimedOut() ? QStringLiteral(", out of time") : QString())
                             .arg(Run.Errors().right(3000))));
    }
    QVERIFY(GotTcp == ToTcp);
    QVERIFY(GotPty == ToPty);
    QVERIFY(Run.Process().waitForFinished(20000));
    QCOMPARE(Run.Process().exitCode(), 0);
    const QString Summary = QStringLiteral("A→B %1 bytes, B→A %1 bytes, ").arg(Size);
    QVERIFY2(Run.Errors().contains(Summary), qPrintable(Run.Errors()));
    if (format == QLatin1String("none"))
        return;
    QFile File(Log);
    QVERIFY(File.open(QIODevice::ReadOnly));
    QByteArray LogAtoB, LogBtoA;
    ReassembleHexLog(File.readAll(), LogAtoB, LogBtoA);
    QVERIFY(LogAtoB == ToTcp);
    QVERIFY(LogBtoA == ToPty);
}

// An application (Python, plain termios) opens the monitor's path and talks to a modem behind a
// pty pair: the log shows both directions in order, and the baud rate the application sets
// reaches the device side.
void TstBridgeCommand::monitorBetweenApplicationAndDevice()
{
    const QString Python = TestCommon::findProgram(QStringLiteral("python3"));
    if (Python.isEmpty())
        QSKIP("python3 is not installed (scripts/bootstrap installs it)");
    PtyPair Device;
    QVERIFY(Device.isValid());
    const QString Link = Path(QStringLiteral("ttyMon"));
    TBridgeRun Run({"pty:" + Link, "serial:" + Device.slavePath() + ",9600"});
    QVERIFY(Run.WaitForOutput(QStringLiteral("Setting ") + Device.slavePath()));
    QVERIFY(TestCommon::waitUntil([&] { return QFileInfo(Link).isSymLink(); }));

    // the modem: answers each AT command with OK
    std::atomic<bool> Stop = false;
    std::thread Modem([&] {
        QByteArray Line;
        while (!Stop) {
            const QByteArray Got = Device.readMaster(1, 100);
            Line += Got;
            if (Line.endsWith('\r')) {
                Device.writeMaster(Line.startsWith("ATI") ? "SIMMODEM\r\nOK\r\n" : "OK\r\n");
                Line.clear();
            }
        }
    });
    const QString Script = QStringLiteral("import os, sys, termios, tty\n"
                                          "fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)\n"
                                          "tty.setraw(fd)\n"
                                          "a = termios.tcgetattr(fd); a[4] = a[5] = termios.B115200\n"
                                          "termios.tcsetattr(fd, termios.TCSANOW, a)\n"
                                          "for cmd in (b'ATZ\\r', b'ATI\\r'):\n"
                                          "    os.write(fd, cmd)\n"
                                          "    got = b''\n"
                                          "    while not got.endswith(b'OK\\r\\n'):\n"
                                          "        got += os.read(fd, 100)\n"
                                          "    sys.stdout.write(repr(got) + '\\n')\n");
    QProcess Client;
    Client.start(Python, {QStringLiteral("-c"), Script, Link});
    QVERIFY(Client.waitForFinished(20000));
    Stop = true;
    Modem.join();
    QCOMPARE(Client.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(Client.readAllStandardOutput()),
             QStringLiteral("b'OK\\r\\n'\nb'SIMMODEM\\r\\nOK\\r\\n'\n"));
    quint32 Out = 0, In = 0;
    QVERIFY(ReadBackSpeeds(Device.slaveFd(), Out, In));
    QCOMPARE(Out, 115200u);

    QVERIFY(Run.Terminate());
    const QString Log = Run.Output();
    const QString AtoB = QStringLiteral("A→B ") + Link + QStringLiteral(" → ") + Device.slavePath();
    const QString BtoA = QStringLiteral("B→A ") + Device.slavePath() + QStringLiteral(" → ") + Link;
    const qsizetype Baud = Log.indexOf(QStringLiteral("A: the application set 115200 baud"));
    const qsizetype Applied = Log.indexOf(QStringLiteral("B: line set to 115200,8,N,1"));
    const qsizetype Atz = Log.indexOf(AtoB + QStringLiteral("\n  ATZ^M"));
    const qsizetype Ok = Log.indexOf(BtoA + QStringLiteral("\n  OK^M^J"), Atz);
    const qsizetype Ati = Log.indexOf(AtoB + QStringLiteral("\n  ATI^M"), Ok);
    const qsizetype Sim = Log.indexOf(BtoA + QStringLiteral("\n  SIMMODEM^M^J"), Ati);
    QVERIFY2(Baud >= 0 && Applied > Baud && Atz > Applied && Ok > Atz && Ati > Ok && Sim > Ati,
             qPrintable(Log));
    QVERIFY(!QFileInfo(Link).isSymLink());
}

void TstBridgeCommand::tcpServerTakesNextClient()
{
    PtyPair Device;
    const quint16 Port = unusedPort();
    TBridgeRun Run({"serial:" + Device.slavePath(), "tcp-server:" + QString::number(Port)});
    QVERIFY(Run.WaitForOutput(QStringLiteral("B: Listening on port ") + QString::number(Port)));
    int First = connectTcp(Port);
    QVERIFY(First >= 0);
    // the second waits in the backlog while the first is served
    int Second = connectTcp(Port);
    QVERIFY(Second >= 0);
    QVERIFY(Device.writeMaster("one"));
    QCOMPARE(readExactly(First, 3), QByteArray("one"));
    QVERIFY(writeAll(First, "up"));
    QCOMPARE(Device.readMaster(2), QByteArray("up"));
    ::close(First);
    QVERIFY(Run.WaitForOutput(QStringLiteral("the client left")));
    QVERIFY(Device.writeMaster("two"));
    QCOMPARE(readExactly(Second, 3), QByteArray("two"));
    QVERIFY(writeAll(Second, "again"));
    QCOMPARE(Device.readMaster(5), QByteArray("again"));
    ::close(Second);
    QVERIFY(Run.Terminate());
    QCOMPARE(Run.Process().exitCode(), 0);
    const QString Log = Run.Output();
    QVERIFY2(Log.contains(QStringLiteral("B: no longer listening on port ") + QString::number(Port)),
             qPrintable(Log));
    QVERIFY2(!Log.contains(QStringLiteral(" []")), qPrintable(Log));
}

// The device's line goes away in the middle of a transfer: the bridge ends with the error in the
// log and status 3.
void TstBridgeCommand::sideFailingEndsBridge()
{
    auto Device = std::make_unique<PtyPair>();
    QByteArray Got;
    TcpPeerThread Peer([&](int &Fd) { Got = readUntilClosed(Fd); });
    TBridgeRun Run({"serial:" + Device->slavePath(), "tcp:127.0.0.1:" + QString::number(Peer.port())});
    QVERIFY(Run.WaitForOutput(QStringLiteral("Setting ")));
    QVERIFY(Device->writeMaster(QByteArray(4096, 'x')));
    QVERIFY(TestCommon::waitUntil([&] { return Run.Output().contains(QStringLiteral("A→B")); }));
    Device->closeMaster();
    QVERIFY(Run.Process().waitForFinished(20000));
    QCOMPARE(Run.Process().exitCode(), 3);
    Peer.join();
    QCOMPARE(Got, QByteArray(4096, 'x'));
    const QString Log = Run.Output();
    QVERIFY2(Log.contains(QStringLiteral("bridge ended: A: ")), qPrintable(Log));
}

void TstBridgeCommand::sigtermSummaryAndCaptures()
{
    const QByteArray Up = RandomBytes(1 << 20, 3), Down = RandomBytes(1 << 19, 4);
    QByteArray GotTcp;
    TcpPeerThread Peer([&](int &Fd) {
        GotTcp = readExactly(Fd, int(Up.size()));
        writeAll(Fd, Down);
        readUntilClosed(Fd);
    });
    PtyPair Device;
    const QString CaptureA = Path(QStringLiteral("a.cap")), CaptureB = Path(QStringLiteral("b.cap"));
    TBridgeRun Run({"serial:" + Device.slavePath() + ",115200",
                    "tcp:127.0.0.1:" + QString::number(Peer.port()), "--format", "none", "--capture-a",
                    CaptureA, "--capture-b", CaptureB});
    QVERIFY(Run.WaitForOutput(QStringLiteral("Setting ")));
    std::thread Writer([&] { Device.writeMaster(Up); });
    const QByteArray GotPty = Device.readMaster(int(Down.size()), 30000);
    Writer.join();
    QCOMPARE(GotPty.size(), Down.size());
    QVERIFY(TestCommon::waitUntil([&] { return GotTcp.size() == Up.size(); }, 30000) ||
            GotTcp.size() == Up.size());
    QVERIFY(Run.Terminate());
    Peer.join();
    QCOMPARE(Run.Process().exitCode(), 0);
    QVERIFY(GotTcp == Up);
    const QString Summary = QStringLiteral("A→B %1 bytes, B→A %2 bytes, ").arg(Up.size()).arg(Down.size());
    QVERIFY(Run.Errors().contains(Summary));
    QVERIFY(Run.Output().contains(QStringLiteral("bridge ended; ") + Summary));
    QFile A(CaptureA), B(CaptureB);
    QVERIFY(A.open(QIODevice::ReadOnly) && B.open(QIODevice::ReadOnly));
    QVERIFY(A.readAll() == Up);
    QVERIFY(B.readAll() == Down);
}

void TstBridgeCommand::rules_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QByteArrayList>("blocks");
    // What each block becomes at the peer (empty: dropped).
    QTest::addColumn<QByteArrayList>("arrivals");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<int>("minimumMs");
    QTest::newRow("delay") << "a2b:delay=300" << QByteArrayList{"AT\r"} << QByteArrayList{"AT\r"}
                           << QStringList{"A→B: 3 bytes delayed 300 ms"} << 300;
    // The bridge draws one number per block from a generator seeded with the rule's seed; the
    // same draws here tell which blocks go.
    const QByteArrayList Lines{"one\n",  "two\n", "three\n", "four\n",
                               "five\n", "six\n", "seven\n", "eight\n"};
    for (const auto &[Probability, Seed] : {std::pair{0.5, 11u}, std::pair{0.25, 7u}}) {
        QRandomGenerator Draws(Seed);
        QByteArrayList Arrivals;
        QStringList Events;
        for (const QByteArray &Line : Lines) {
            const bool Dropped = Draws.generateDouble() < Probability;
            Arrivals << (Dropped ? QByteArray() : Line);
            if (Dropped)
                Events << QStringLiteral("A→B: %1 bytes dropped (drop p=%2 seed %3)")
                              .arg(Line.size())
                              .arg(Probability)
                              .arg(Seed);
        }
        const QString Rule = QStringLiteral("a2b:drop=%1@%2").arg(Probability).arg(Seed);
        QTest::newRow(qPrintable(Rule)) << Rule << Lines << Arrivals << Events << 0;
    }
    QTest::newRow("replace") << "a2b:replace=OK/ERROR" << QByteArrayList{"OK\r\n", "NO CARRIER\r\n"}
                             << QByteArrayList{"ERROR\r\n", "NO CARRIER\r\n"}
                             << QStringList{"A→B: replace \"OK\" with \"ERROR\" (1×)"} << 0;
    QTest::newRow("inject") << "a2b:inject=\\r/\\n"
                            << QByteArrayList{"AT\r", "ATI\r"} << QByteArrayList{"AT\r\n", "ATI\r\n"}
                            << QStringList{"A→B: inject \"\\x0a\" after \"\\x0d\" (1×)",
                                           "A→B: inject \"\\x0a\" after \"\\x0d\" (1×)"}
                            << 0;
}

// One block at a time from a device to a TCP peer, each read on its own (the next is written only
// once the bridge has dealt with the last): the rule is seen in what arrives and in the log.
void TstBridgeCommand::rules()
{
    QFETCH(QString, rule);
    QFETCH(QByteArrayList, blocks);
    QFETCH(QByteArrayList, arrivals);
    QFETCH(QStringList, events);
    QFETCH(int, minimumMs);
    QVERIFY(blocks.size() == arrivals.size());
    PtyPair Device;
    TTcpSink Sink;
    TcpPeerThread Peer([&](int &Fd) { Sink.Run(Fd); });
    TBridgeRun Run(
        {"serial:" + Device.slavePath(), "tcp:127.0.0.1:" + QString::number(Peer.port()), "--rule", rule},
        15000);
    QVERIFY(Run.WaitForOutput(QStringLiteral("Setting ")));
    QByteArray Expected;
    qsizetype Dropped = 0;
    for (qsizetype Index = 0; Index < blocks.size(); ++Index) {
        QElapsedTimer Clock;
        Clock.start();
        QVERIFY(Device.writeMaster(blocks[Index]));
        if (arrivals[Index].isEmpty()) {
            ++Dropped;
            QVERIFY2(TestCommon::waitUntil(
                         [&] { return Run.Output().count(QStringLiteral("bytes dropped")) == Dropped; }),
                     qPrintable(Run.Output()));
        } else {
            Expected += arrivals[Index];
            QVERIFY2(TestCommon::waitUntil([&] { return Sink.Bytes().size() >= Expected.size(); }),
                     qPrintable(Run.Output()));
            QVERIFY(Clock.elapsed() >= minimumMs);
        }
    }
    QVERIFY(Run.Terminate());
    QCOMPARE(Run.Process().exitCode(), 0);
    Peer.join();
    QCOMPARE(Sink.Bytes(), Expected);
    const QString Log = Run.Output();
    qsizetype At = 0;
    for (const QString &Event : events) {
        At = Log.indexOf(Event, At);
        QVERIFY2(At >= 0, qPrintable(Event + QStringLiteral("\n") + Log));
        At += Event.size();
    }
    QCOMPARE(Log.count(QStringLiteral("bytes dropped")), Dropped);
}

QTEST_GUILESS_MAIN(TstBridgeCommand)
#include "tst_bridgecommand.moc"
