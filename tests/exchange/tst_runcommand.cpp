/*
 * End-to-end tests that start the program's run command as a separate process against real peers.
 * The peers are redis-server, dnsmasq, a second copy of the program acting as a modem over a socat
 * pty pair, plain pty pairs, and in-process TCP peer threads. Run starts the program headless with
 * "run" plus the given arguments, waits for it, and returns its exit code and both output streams.
 * Write puts test files into the fixture's temporary directory, and WaitForErr polls a running
 * process for a marker text. The tests pin exit codes: 0 for a pass, 1 for a failed step, 2 for a
 * bad file or argument, 3 for a failed connection. They also check summary lines, JUnit and log
 * files, and serial line settings read back with tcgetattr.
 */
#include "LoopbackPeers.h"
#include "PtyPair.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <csignal>
#include <optional>
#include <termios.h>
#include <unistd.h>

namespace {

struct TRun
{
    // Stays -1 when the program did not finish in time or ended abnormally, so neither case can
    // pass for a real exit code.
    int Exit = -1;
    QString Out;
    QString Err;
};

// The program without a display: DISPLAY and the platform plugin unset.
QProcessEnvironment Headless()
{
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.remove(QStringLiteral("DISPLAY"));
    Env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    Env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return Env;
}

TRun Run(const QStringList &Arguments, int TimeoutMs = 30000)
{
    QProcess Program;
    Program.setProcessEnvironment(Headless());
    // SERTAVO_PROGRAM is a string macro naming the executable. "run" always comes first and the
    // test's own arguments follow it.
    Program.start(QStringLiteral(SERTAVO_PROGRAM), QStringList{QStringLiteral("run")} + Arguments);
    TRun Result;
    // On a time-out the process is killed and reaped, and Err says "did not finish" so Describe
    // shows why.
    if (!Program.waitForFinished(TimeoutMs)) {
        Program.kill();
        Program.waitForFinished();
        Result.Err = QStringLiteral("did not finish");
        return Result;
    }
    // A crash maps to -1, never to one of the exit codes 0 to 3 the tests compare against.
    Result.Exit = Program.exitStatus() == QProcess::NormalExit ? Program.exitCode() : -1;
    Result.Out = QString::fromLocal8Bit(Program.readAllStandardOutput());
    Result.Err = QString::fromLocal8Bit(Program.readAllStandardError());
    return Result;
}

// Returns an empty path when the file cannot be opened. The QFile closes when it goes out of scope
// after the name is taken, so the text is on disk before any Run reads it.
QString Write(const QTemporaryDir &Dir, const QString &Name, const QByteArray &Text)
{
    QFile File(Dir.filePath(Name));
    if (!File.open(QIODevice::WriteOnly))
        return QString();
    File.write(Text);
    return File.fileName();
}

// Waits until Process has printed Needle on its standard error (or on Channel).
bool WaitForErr(QProcess &Process, const QByteArray &Needle, QByteArray &Seen, int TimeoutMs = 15000,
                QProcess::ProcessChannel Channel = QProcess::StandardError)
{
    // Seen belongs to the caller and keeps growing across the loop. The needle is searched in the
    // whole text, so a marker split across two reads is still found, and the caller can show or
    // extend what was read.
    QElapsedTimer Clock;
    Clock.start();
    Process.setReadChannel(Channel);
    while (!Seen.contains(Needle) && Clock.elapsed() < TimeoutMs) {
        // Each wait is capped at 100 ms, so the overall time-out is checked at least that often
        // even when the process is silent.
        Process.waitForReadyRead(100);
        Seen += Process.readAll();
        // Once the process has exited no more output can come, so the answer is final and the loop
        // stops early.
        if (Process.state() == QProcess::NotRunning)
            return Seen.contains(Needle);
    }
    return Seen.contains(Needle);
}

QString Describe(const TRun &Result)
{
    // Used as the message of failed verifications, so a failure shows the exit code and both
    // streams.
    return QStringLiteral("exit %1\n--- stdout\n%2--- stderr\n%3")
        .arg(Result.Exit)
        .arg(Result.Out, Result.Err);
}

} // namespace

class TestRunCommand : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void redis();
    void modemOnAPtyPair();
    void dnsOverUdp();
    void malformed_data();
    void malformed();
    void connectionFails();
    void stoppedBySignal_data();
    void stoppedBySignal();
    void logHasTheOpeningLines();
    void greetingReachesStepsAndLog();
    void flowOnAnOpenSerialPort();
    void lineCommandOnTcp_data();
    void lineCommandOnTcp();
    void stepsAndAnswersShareTheConnection();

private:
    // One directory serves every test in the class. Tests reuse names such as bad.yaml, which each
    // data row overwrites.
    QTemporaryDir FDir;
};

void TestRunCommand::initTestCase()
{
    QVERIFY(FDir.isValid());
}

void TestRunCommand::redis()
{
    const quint16 Port = LoopbackPeers::unusedPort();
    QProcess Redis;
    Redis.start(QStringLiteral("redis-server"),
                {QStringLiteral("--port"), QString::number(Port), QStringLiteral("--bind"),
                 QStringLiteral("127.0.0.1"), QStringLiteral("--save"), QString(),
                 QStringLiteral("--appendonly"), QStringLiteral("no")});
    QVERIFY2(Redis.waitForStarted(), "redis-server is installed by scripts/bootstrap");
    const auto StopRedis = qScopeGuard([&Redis] {
        Redis.terminate();
        Redis.waitForFinished();
    });
    // Tries to connect up to 100 times, 50 ms apart (about 5 s), until the server accepts. The
    // probe is then closed before the real runs.
    int Probe = -1;
    for (int Try = 0; Try < 100 && Probe < 0; ++Try) {
        Probe = LoopbackPeers::connectTcp(Port);
        if (Probe < 0)
            QThread::msleep(50);
    }
    QVERIFY(Probe >= 0);
    ::close(Probe);

    // Eight steps in all: three sends, three expects and two checks, which the summary below
    // counts.
    const QString File = Write(FDir, QStringLiteral("redis.yaml"), R"(name: redis
line-end: crlf
steps:
  - send: PING
  - expect: "+PONG\r\n"
  - send: SET sertavo:key ${value}
  - expect: "+OK\r\n"
  - send: GET sertavo:key
  - expect: {regex: '\$\d+\r\n(?<got>[^\r]*)\r\n'}
  - check: ${got} == ${value}
  - check: ${got} == ${wanted}
)");
    const QString Connect = QStringLiteral("tcp:127.0.0.1:%1").arg(Port);
    // Both values come from --var. value goes into SET, and the regex capture got holds what GET
    // returned, so both checks compare hello42 with hello42.
    TRun Result =
        Run({File, QStringLiteral("--connect"), Connect, QStringLiteral("--var"),
             QStringLiteral("value=hello42"), QStringLiteral("--var"), QStringLiteral("wanted=hello42")});
    QVERIFY2(Result.Exit == 0, qPrintable(Describe(Result)));
    QVERIFY(Result.Out.contains(QLatin1String("8 steps, 8 passed, 0 failed")));
    // The value captured from GET is compared; another value fails the check with exit 1.
    Result = Run({File, QStringLiteral("--connect"), Connect, QStringLiteral("--var"),
                  QStringLiteral("value=hello42"), QStringLiteral("--var"), QStringLiteral("wanted=other")});
    QVERIFY2(Result.Exit == 1, qPrintable(Describe(Result)));
    QVERIFY2(Result.Out.contains(QLatin1String("check failed: 'hello42' == 'other'")),
             qPrintable(Result.Out));
}

void TestRunCommand::modemOnAPtyPair()
{
    // Two linked pseudo-terminals: the modem opens the first one and the test runs open the
    // second.
    SocatPtyPair Line;
    QVERIFY2(Line.start(), qPrintable(Line.error()));
    // The device: a second copy of the program with answers only.
    const QString Device = Write(FDir, QStringLiteral("modem.yaml"), R"(answers:
  - when: "AT\r"
    send: "\r\nOK\r\n"
  - when: "ATX\r"
    send: "\r\nERROR\r\n"
for: 8000
)");
    QProcess Modem;
    const auto StopModem = qScopeGuard([&Modem] {
        Modem.kill();
        Modem.waitForFinished();
    });
    Modem.setProcessEnvironment(Headless());
    Modem.start(QStringLiteral(SERTAVO_PROGRAM), {QStringLiteral("run"), Device, QStringLiteral("--connect"),
                                                  QStringLiteral("serial:%1,115200").arg(Line.first())});
    QByteArray ModemErr;
    // The test runs only after the modem reports its connection, so the first AT is not sent
    // before the modem listens.
    QVERIFY2(WaitForErr(Modem, "connected to", ModemErr), ModemErr.constData());
    const QString Connect = QStringLiteral("serial:%1,115200").arg(Line.second());

    // line-end cr makes the send "AT\r", which equals the modem's first when exactly.
    const QString Good =
        Write(FDir, QStringLiteral("at.yaml"), "line-end: cr\nsteps:\n  - send: AT\n  - expect: OK\n");
    const QString JUnit = FDir.filePath(QStringLiteral("at.xml"));
    TRun Result = Run({Good, QStringLiteral("--connect"), Connect, QStringLiteral("--junit"), JUnit});
    QVERIFY2(Result.Exit == 0, qPrintable(Describe(Result)));
    // The JUnit file is well-formed XML with one test case per step.
    QFile Xml(JUnit);
    QVERIFY(Xml.open(QIODevice::ReadOnly));
    QXmlStreamReader Reader(&Xml);
    int Cases = 0;
    while (!Reader.atEnd()) {
        if (Reader.readNext() == QXmlStreamReader::StartElement && Reader.name() == QLatin1String("testcase"))
            ++Cases;
    }
    QVERIFY2(!Reader.hasError(), qPrintable(Reader.errorString()));
    // Two cases, one for each step of at.yaml.
    QCOMPARE(Cases, 2);

    // ERROR instead of OK: exit 1, and the message shows what came.
    const QString Error = Write(FDir, QStringLiteral("atx.yaml"),
                                "line-end: cr\ntimeout: 1500\nsteps:\n  - send: ATX\n  - expect: OK\n");
    Result = Run({Error, QStringLiteral("--connect"), Connect});
    QVERIFY2(Result.Exit == 1, qPrintable(Describe(Result)));
    QVERIFY2(Result.Out.contains(QLatin1String("received instead: '^M^JERROR^M^J'")), qPrintable(Result.Out));

    // No answer at all: the time-out fails with exit 1.
    const QString Silent = Write(FDir, QStringLiteral("atq.yaml"),
                                 "line-end: cr\nsteps:\n  - send: ATQ\n  - expect: OK\n    timeout: 300\n");
    Result = Run({Silent, QStringLiteral("--connect"), Connect});
    QVERIFY2(Result.Exit == 1, qPrintable(Describe(Result)));
    QVERIFY2(Result.Out.contains(QLatin1String("timed out after 300 ms waiting for 'OK'")),
             qPrintable(Result.Out));

    // The modem's for: 8000 ends it by itself. It answered AT and ATX once each, and ATQ drew
    // nothing, hence 2 answers.
    QVERIFY(Modem.waitForFinished(20000));
    QCOMPARE(Modem.exitStatus(), QProcess::NormalExit);
    QCOMPARE(Modem.exitCode(), 0);
    QVERIFY2(Modem.readAllStandardOutput().contains("2 answers sent"),
             "the modem answered AT and ATX once each");
}

void TestRunCommand::dnsOverUdp()
{
    // A free port for dnsmasq to listen on with UDP.
    const quint16 Port = LoopbackPeers::unusedPort(true);
    QProcess Dns;
    Dns.start(QStringLiteral("dnsmasq"),
              {QStringLiteral("--no-daemon"), QStringLiteral("--conf-file=/dev/null"),
               QStringLiteral("--pid-file="), QStringLiteral("--port=%1").arg(Port),
               QStringLiteral("--listen-address=127.0.0.1"), QStringLiteral("--bind-interfaces"),
               QStringLiteral("--no-resolv"), QStringLiteral("--no-hosts"),
               QStringLiteral("--address=/test.local/10.1.2.3"), QStringLiteral("--log-facility=-"),
               QStringLiteral("--user=%1")
                   .arg(QString::fromLocal8Bit(qgetenv("USER").isEmpty() ? "root" : qgetenv("USER")))});
    QVERIFY2(Dns.waitForStarted(), "dnsmasq is installed by scripts/bootstrap (dnsmasq-base)");
    const auto StopDns = qScopeGuard([&Dns] {
        Dns.terminate();
        Dns.waitForFinished();
    });
    QByteArray DnsErr;
    // The query is sent only after the server reports it has started.
    QVERIFY2(WaitForErr(Dns, "started", DnsErr), DnsErr.constData());
    // A query for test.local, type A; the answer's header flags and TTL may be anything.
    const QString File = Write(FDir, QStringLiteral("dns.yaml"), R"(steps:
  - send: {hex: "12 34 01 00 00 01 00 00 00 00 00 00 04 74 65 73 74 05 6c 6f 63 61 6c 00 00 01 00 01"}
  - expect: {hex: "12 34 ?? ?? 00 01 00 01 00 00 00 00 04 74 65 73 74 05 6c 6f 63 61 6c 00 00 01 00 01 c0 0c 00 01 00 01 ?? ?? ?? ?? 00 04 0a 01 02 03"}
    strict: true
    timeout: 3000
)");
    const TRun Result =
        Run({File, QStringLiteral("--connect"), QStringLiteral("udp:127.0.0.1:%1").arg(Port)});
    // On failure the server's own log is appended to the message.
    QVERIFY2(Result.Exit == 0, qPrintable(Describe(Result) + QString::fromLocal8Bit(DnsErr)));
}

void TestRunCommand::malformed_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    const QStringList None;
    // Each expected message is a substring. The rows start at ":line:col" because the written
    // file's path comes before it.
    QTest::newRow("unknown key") << QByteArray("connect: tcp:127.0.0.1:1\nsteps:\n  - sned: x\n") << None
                                 << ":3:5: unknown key 'sned' in a step";
    QTest::newRow("bad regex") << QByteArray("connect: tcp:127.0.0.1:1\nsteps:\n  - expect: {regex: '(a'}\n")
                               << None << ":3:24: bad regex: missing closing parenthesis";
    // x* matches an empty run everywhere, so it is refused while reading. The lookahead in the
    // runner tests matches empty only at some places and is accepted.
    QTest::newRow("answer matching nothing")
        << QByteArray("connect: tcp:127.0.0.1:1\nanswers:\n  - when: {regex: 'x*'}\n    send: y\n") << None
        << ":3:20: when: the pattern also matches no bytes at all";
    QTest::newRow("missing variable") << QByteArray("connect: tcp:127.0.0.1:1\nsteps:\n  - send: ${nope}\n")
                                      << None << ":3:11: missing variable 'nope'";
    // A YAML syntax error is matched without a position.
    QTest::newRow("not yaml") << QByteArray("connect: tcp:127.0.0.1:1\nsteps: [\n") << None
                              << ": not a valid YAML file";
    // The address is checked while reading, at its place after "connect: ".
    QTest::newRow("bad connect") << QByteArray("connect: tcp:127.0.0.1\nsteps: []\n") << None
                                 << ":1:10: connect: no port";
    // Errors in command-line options are checked along with the file, and the process also exits 2
    // for them.
    QTest::newRow("bad --connect") << QByteArray("steps: []\n")
                                   << QStringList{QStringLiteral("--connect"), QStringLiteral("tcpx:1")}
                                   << "sertavo run: --connect:";
    QTest::newRow("bad --var") << QByteArray("steps: []\n")
                               << QStringList{QStringLiteral("--var"), QStringLiteral("novalue")}
                               << "--var needs NAME=VALUE";
    QTest::newRow("bad --log-format")
        << QByteArray("steps: []\n") << QStringList{QStringLiteral("--log-format"), QStringLiteral("hex4")}
        << "--log-format: 'hex4' is not text, hex8, hex16 or bin";
}

// Every row must give exit 2 with its message on standard error and no "connected to". The file
// and arguments are therefore refused before any connection is made.
void TestRunCommand::malformed()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const QString File = Write(FDir, QStringLiteral("bad.yaml"), text);
    const TRun Result = Run(QStringList{File} + arguments);
    QVERIFY2(Result.Exit == 2, qPrintable(Describe(Result)));
    QVERIFY2(Result.Err.contains(message), qPrintable(Result.Err));
    QVERIFY2(!Result.Err.contains(QLatin1String("connected to")), "nothing is sent for a wrong file");
    // A file that does not exist.
    const TRun Missing = Run({FDir.filePath(QStringLiteral("none.yaml"))});
    QCOMPARE(Missing.Exit, 2);
    QVERIFY(Missing.Err.contains(QLatin1String("none.yaml: file not found")));
}

void TestRunCommand::connectionFails()
{
    // Nothing listens on an unused port, so the TCP connect fails with exit 3. rfc2217 over the
    // same kind of address fails the same way.
    const QString File = Write(FDir, QStringLiteral("c.yaml"), "steps:\n  - send: x\n");
    TRun Result = Run({File, QStringLiteral("--connect"),
                       QStringLiteral("tcp:127.0.0.1:%1").arg(LoopbackPeers::unusedPort())});
    QVERIFY2(Result.Exit == 3, qPrintable(Describe(Result)));
    QVERIFY(Result.Err.contains(QLatin1String("connection failed")));
    Result = Run({File, QStringLiteral("--connect"),
                  QStringLiteral("rfc2217:127.0.0.1:%1").arg(LoopbackPeers::unusedPort())});
    QVERIFY2(Result.Exit == 3, qPrintable(Describe(Result)));
    QVERIFY(Result.Err.contains(QLatin1String("connection failed")));
}

void TestRunCommand::stoppedBySignal_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("device");
    // Device rows run an answers-only file as a TCP server until the signal. Test rows stop a run
    // waiting in an expectation.
    QTest::newRow("device, SIGTERM") << int(SIGTERM) << true;
    QTest::newRow("device, SIGINT") << int(SIGINT) << true;
    QTest::newRow("test, SIGTERM") << int(SIGTERM) << false;
    QTest::newRow("test, SIGINT") << int(SIGINT) << false;
}

void TestRunCommand::stoppedBySignal()
{
    QFETCH(int, signal);
    QFETCH(bool, device);
    // The test's peer accepts and says nothing, so that the run waits in its expectation; it
    // outlives the program, which the guard below kills first.
    std::optional<LoopbackPeers::TcpPeerThread> Silent;
    QProcess Program;
    // Declared after Silent, so this guard runs first when the scope ends. Killing the program
    // closes the peer's connection, which lets the peer's thread finish.
    const auto StopProgram = qScopeGuard([&Program] {
        Program.kill();
        Program.waitForFinished();
    });
    Program.setProcessEnvironment(Headless());
    const QString JUnit = FDir.filePath(QStringLiteral("stopped.xml"));
    // Removing an old report means the open below proves that this run wrote the report on its way
    // out.
    QFile::remove(JUnit);
    QByteArray Err, Out;
    int Client = -1;
    const auto CloseClient = qScopeGuard([&Client] {
        if (Client >= 0)
            ::close(Client);
    });
    if (device) {
        // A device simulator: answers alone, no `for:`, on a server port; it runs until killed.
        const QString File = Write(FDir, QStringLiteral("device.yaml"), R"(answers:
  - when: "ping\n"
    send: "pong\n"
)");
        const quint16 Port = LoopbackPeers::unusedPort();
        Program.start(QStringLiteral(SERTAVO_PROGRAM),
                      {QStringLiteral("run"), File, QStringLiteral("--connect"),
                       QStringLiteral("tcp-server:%1").arg(Port), QStringLiteral("--junit"), JUnit});
        // The test connects only after the server says it is waiting, so the connect cannot come
        // before the listen.
        QVERIFY2(WaitForErr(Program, "waiting for a client", Err), Err.constData());
        Client = LoopbackPeers::connectTcp(Port);
        QVERIFY(Client >= 0);
        // Two ping/pong rounds, which reappear below as "2 answers sent".
        for (int Round = 0; Round < 2; ++Round) {
            QVERIFY(LoopbackPeers::writeAll(Client, "ping\n"));
            QCOMPARE(LoopbackPeers::readExactly(Client, 5), QByteArray("pong\n"));
        }
    } else {
        // A test stopped in its first round's expectation: the other two rounds and the last
        // step did not run.
        Silent.emplace([](int &Fd) { LoopbackPeers::readUntilClosed(Fd); });
        const QString File = Write(FDir, QStringLiteral("stopped.yaml"), R"(steps:
  - repeat: 3
    steps:
      - send: hello
      - expect: never
        timeout: 60000
  - send: bye
)");
        Program.start(QStringLiteral(SERTAVO_PROGRAM),
                      {QStringLiteral("run"), File, QStringLiteral("--connect"),
                       QStringLiteral("tcp:127.0.0.1:%1").arg(Silent->port()), QStringLiteral("--junit"),
                       JUnit});
        // This pass line is the send inside the repeat in its first round. After it, the run sits
        // in the 60 s expect, where the signal finds it.
        QVERIFY2(WaitForErr(Program, "PASS 1.1#1", Out, 15000, QProcess::StandardOutput), Out.constData());
    }
    // The signal goes through kill(), not QProcess, so that SIGINT can be sent as well as SIGTERM.
    QVERIFY(::kill(pid_t(Program.processId()), signal) == 0);
    QVERIFY(Program.waitForFinished(15000));
    // A normal exit shows the program caught the signal and ended on its own rather than being
    // killed by it.
    QCOMPARE(Program.exitStatus(), QProcess::NormalExit);
    Out += Program.readAllStandardOutput();
    Err += Program.readAllStandardError();
    const QString Name = signal == SIGTERM ? QStringLiteral("SIGTERM") : QStringLiteral("SIGINT");
    QVERIFY2(Err.contains("stopped by " + Name.toLatin1()), Err.constData());
    QFile Xml(JUnit);
    QVERIFY2(Xml.open(QIODevice::ReadOnly), "the outputs are written on the way out");
    const QByteArray Report = Xml.readAll();
    // An answers-only run has no failing steps, so it exits 0 even when stopped.
    if (device) {
        QCOMPARE(Program.exitCode(), 0);
        QVERIFY2(Out.contains("0 steps, 0 passed, 0 failed, 2 answers sent"), Out.constData());
        return;
    }
    // A stopped test exits 1. The interrupted expect is the failure, and the two remaining rounds
    // and the last send are reported as two skips, matching the two skipped elements in the JUnit
    // file.
    QCOMPARE(Program.exitCode(), 1);
    QVERIFY2(Out.contains("FAIL 1.2#1  expect 'never'"), Out.constData());
    QVERIFY2(Out.contains("stopped"), Out.constData());
    QVERIFY2(Out.contains("SKIP    1  2 more rounds of repeat 3  not run"), Out.constData());
    QVERIFY2(Out.contains("SKIP    2  send 'bye'  not run"), Out.constData());
    QVERIFY2(Out.contains("2 steps, 1 passed, 1 failed, 2 not run"), Out.constData());
    QVERIFY2(Report.contains("skipped=\"2\"") && Report.count("<skipped") == 2, Report.constData());
}

void TestRunCommand::logHasTheOpeningLines()
{
    // The peer replies ok only when exactly hi\n arrives, so the expect passes only if the send
    // was correct.
    LoopbackPeers::TcpPeerThread Peer([](int &Fd) {
        if (LoopbackPeers::readExactly(Fd, 3) == "hi\n")
            LoopbackPeers::writeAll(Fd, "ok\n");
        LoopbackPeers::readUntilClosed(Fd);
    });
    const QString File =
        Write(FDir, QStringLiteral("log.yaml"), "line-end: lf\nsteps:\n  - send: hi\n  - expect: ok\n");
    const QString Log = FDir.filePath(QStringLiteral("run.log"));
    const TRun Result =
        Run({File, QStringLiteral("--connect"), QStringLiteral("tcp:127.0.0.1:%1").arg(Peer.port()),
             QStringLiteral("--log"), Log});
    QVERIFY2(Result.Exit == 0, qPrintable(Describe(Result)));
    QFile Text(Log);
    QVERIFY(Text.open(QIODevice::ReadOnly));
    const QList<QByteArray> Lines = Text.readAll().split('\n');
    const QByteArray Port = "Port " + QByteArray::number(Peer.port());
    // Returns the index of the first line that starts with Start and contains Part and Also, or
    // -1. Comparing indices then checks the order of the lines in the log.
    const auto Find = [&Lines](const QByteArray &Start, const QByteArray &Part, const QByteArray &Also = {}) {
        for (qsizetype Index = 0; Index < Lines.size(); ++Index) {
            if (Lines[Index].startsWith(Start) && Lines[Index].contains(Part) && Lines[Index].contains(Also))
                return Index;
        }
        return qsizetype(-1);
    };
    // The channel's own lines from before the connection took it, then the traffic, in order.
    const qsizetype Connecting = Find("A ", "Connecting to 127.0.0.1", Port);
    const qsizetype Connected = Find(". ", "Connected to 127.0.0.1", Port);
    const qsizetype Sent = Find("S ", "hi");
    const qsizetype Received = Find("R ", "ok");
    const QByteArray All = Lines.join('\n');
    QVERIFY2(Connecting >= 0 && Connected > Connecting, All.constData());
    QVERIFY2(Sent > Connected && Received > Sent, All.constData());
}

// The peer greets as soon as it accepts: the greeting waits in the socket before the run starts.
// The log file and the steps both get it.
void TestRunCommand::greetingReachesStepsAndLog()
{
    // The greeting is written as soon as the peer accepts, before the run can have subscribed to
    // the connection.
    LoopbackPeers::TcpPeerThread Peer([](int &Fd) {
        LoopbackPeers::writeAll(Fd, "hello there\n");
        LoopbackPeers::readUntilClosed(Fd);
    });
    const QString File =
        Write(FDir, QStringLiteral("greeting.yaml"), "timeout: 3000\nsteps:\n  - expect: hello there\n");
    const QString Log = FDir.filePath(QStringLiteral("greeting.log"));
    const TRun Result =
        Run({File, QStringLiteral("--connect"), QStringLiteral("tcp:127.0.0.1:%1").arg(Peer.port()),
             QStringLiteral("--log"), Log});
    QVERIFY2(Result.Exit == 0, qPrintable(Describe(Result)));
    QFile Text(Log);
    QVERIFY(Text.open(QIODevice::ReadOnly));
    const QByteArray All = Text.readAll();
    // The greeting must reach the log as well as the expect step, which passed given exit 0.
    QVERIFY2(All.contains("hello there"), All.constData());
}

void TestRunCommand::flowOnAnOpenSerialPort()
{
    PtyPair Line;
    QVERIFY(Line.isValid());
    // Each flow step is followed by a send and an expect. The program does not reach the next flow
    // step until the test has checked the line and replied.
    const QString File = Write(FDir, QStringLiteral("flow.yaml"), R"(steps:
  - flow: rts-cts
  - send: A
  - expect: a
  - flow: xon-xoff
  - send: B
  - expect: b
  - flow: none
  - send: C
  - expect: c
)");
    const QString Log = FDir.filePath(QStringLiteral("flow.log"));
    QProcess Program;
    const auto StopProgram = qScopeGuard([&Program] {
        Program.kill();
        Program.waitForFinished();
    });
    Program.setProcessEnvironment(Headless());
    Program.start(QStringLiteral(SERTAVO_PROGRAM),
                  {QStringLiteral("run"), File, QStringLiteral("--connect"),
                   QStringLiteral("serial:%1,115200").arg(Line.slavePath()), QStringLiteral("--log"), Log});
    // Each send follows its flow step: when it arrives, the line (read on the test's own
    // descriptor of the slave) has the flow control the step set, and nothing else.
    struct TPhase
    {
        char Sent;
        tcflag_t RtsCts;
        tcflag_t XonXoff;
    };
    // The expected bits after each flow step: CRTSCTS in c_cflag for rts-cts, IXON and IXOFF in
    // c_iflag for xon-xoff, and none of them for none.
    const TPhase Phases[] = {{'A', CRTSCTS, 0}, {'B', 0, IXON | IXOFF}, {'C', 0, 0}};
    for (const TPhase &Phase : Phases) {
        // Reading the sent letter on the master shows the flow step before it has already run.
        // tcgetattr on the test's own slave descriptor then sees the settings the program applied.
        QCOMPARE(Line.readMaster(1), QByteArray(1, Phase.Sent));
        termios Tio{};
        QCOMPARE(::tcgetattr(Line.slaveFd(), &Tio), 0);
        QCOMPARE(Tio.c_cflag & CRTSCTS, Phase.RtsCts);
        QCOMPARE(Tio.c_iflag & (IXON | IXOFF), Phase.XonXoff);
        // Replies with the lower-case letter, 'A' plus 32 giving 'a', so that the expect passes
        // and the program moves on.
        QVERIFY(Line.writeMaster(QByteArray(1, char(Phase.Sent + 'a' - 'A'))));
    }
    QVERIFY(Program.waitForFinished(15000));
    const QByteArray Out = Program.readAllStandardOutput() + Program.readAllStandardError();
    QVERIFY2(Program.exitCode() == 0, Out.constData());
    // Logged as the other line commands are, in the order they ran.
    QFile Text(Log);
    QVERIFY(Text.open(QIODevice::ReadOnly));
    const QByteArray All = Text.readAll();
    // The flow changes must appear in the log in the order the steps ran.
    const qsizetype RtsCts = All.indexOf("Set flow control RTS/CTS");
    const qsizetype XonXoff = All.indexOf("Set flow control XON/XOFF");
    const qsizetype None = All.indexOf("Set flow control None");
    QVERIFY2(RtsCts >= 0 && XonXoff > RtsCts && None > XonXoff, All.constData());
}

void TestRunCommand::lineCommandOnTcp_data()
{
    QTest::addColumn<QByteArray>("step");
    QTest::addColumn<QString>("message");
    // Each line command is refused on TCP as a failed step, with a message naming the serial line
    // it needs.
    QTest::newRow("flow") << QByteArray("flow: xon-xoff") << "flow xon-xoff needs a serial line";
    QTest::newRow("set") << QByteArray("set: {dtr: true}") << "needs a serial line";
    QTest::newRow("break") << QByteArray("break: 10") << "break 10 ms needs a serial line";
}

void TestRunCommand::lineCommandOnTcp()
{
    QFETCH(QByteArray, step);
    QFETCH(QString, message);
    LoopbackPeers::TcpPeerThread Peer([](int &Fd) { LoopbackPeers::readUntilClosed(Fd); });
    // The line command fails as a step; the run goes on to the step after it.
    const QString File = Write(FDir, QStringLiteral("line.yaml"),
                               "steps:\n  - " + step + "\n    on-fail: continue\n  - send: after\n");
    const TRun Result =
        Run({File, QStringLiteral("--connect"), QStringLiteral("tcp:127.0.0.1:%1").arg(Peer.port())});
    QVERIFY2(Result.Exit == 1, qPrintable(Describe(Result)));
    QVERIFY2(Result.Out.contains(message), qPrintable(Result.Out));
    QVERIFY2(Result.Out.contains(QLatin1String("2 steps, 1 passed, 1 failed")), qPrintable(Result.Out));
}

void TestRunCommand::stepsAndAnswersShareTheConnection()
{
    // The peer's "q" draws an answer while the steps send: the answer's bytes go out between
    // the steps' own, and every send step still passes once its bytes are written.
    LoopbackPeers::TcpPeerThread Peer([](int &Fd) {
        // The peer speaks first, so the answer to q and the first send step both go out early. The
        // four bytes read next may hold r\n and x\n in either order.
        LoopbackPeers::writeAll(Fd, "q\n");
        const QByteArray First = LoopbackPeers::readExactly(Fd, 4);
        if (!First.contains("r\n") || !First.contains("x\n"))
            return;
        // y, z and w happen only once both lines have arrived, so a missing answer or send leaves
        // the expects timing out.
        LoopbackPeers::writeAll(Fd, "y\n");
        if (LoopbackPeers::readExactly(Fd, 2) == "z\n")
            LoopbackPeers::writeAll(Fd, "w\n");
        LoopbackPeers::readUntilClosed(Fd);
    });
    const QString File = Write(FDir, QStringLiteral("shared.yaml"), R"(line-end: lf
timeout: 5000
steps:
  - send: x
  - expect: y
  - send: z
  - expect: w
answers:
  - when: "q\n"
    send: r
)");
    const TRun Result =
        Run({File, QStringLiteral("--connect"), QStringLiteral("tcp:127.0.0.1:%1").arg(Peer.port())});
    QVERIFY2(Result.Exit == 0, qPrintable(Describe(Result)));
    // All four steps pass and the single q drew exactly one answer.
    QVERIFY2(Result.Out.contains(QLatin1String("4 steps, 4 passed, 0 failed, 1 answers sent")),
             qPrintable(Result.Out));
}

QTEST_GUILESS_MAIN(TestRunCommand)
#include "tst_runcommand.moc"
