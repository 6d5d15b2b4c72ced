#include "LoopbackPeers.h"
#include "PtyPair.h"

#include "channels/HxuComPort.h"
#include "channels/HxuSockets.h"
#include "engine/HxuConnection.h"
#include "exchange/HxuExchangeRunner.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace LoopbackPeers;

namespace {

TExchangeFile ReadFile(const QByteArray &Text)
{
    TExchangeFile File;
    TExchangeError Error;
    if (!ReadExchangeText(Text, QStringLiteral("runner.yaml"), {}, File, Error))
        qFatal("%s", qPrintable(Error.Text()));
    return File;
}

// Holds the connection's I/O thread in a command until Release: what is posted meanwhile waits.
class TEngineGate
{
public:
    explicit TEngineGate(TConnection &Connection) : FConnection(Connection)
    {
        FConnection.Post([this](TChannel &) {
            FHeld = true;
            while (!FGo)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    }
    ~TEngineGate() { Release(); }

    bool Held() const { return FHeld; }
    void Release() { FGo = true; }
    // True once every command posted before this call has run.
    bool Drain()
    {
        auto Ran = std::make_shared<std::atomic<bool>>(false);
        FConnection.Post([Ran](TChannel &) { *Ran = true; });
        QElapsedTimer Clock;
        Clock.start();
        while (!*Ran && Clock.elapsed() < 5000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return *Ran;
    }

private:
    TConnection &FConnection;
    std::atomic<bool> FHeld{false};
    std::atomic<bool> FGo{false};
};

} // namespace

class TestExchangeRunner : public QObject
{
    Q_OBJECT

private slots:
    void lineCommandAfterTheRunEnds_data();
    void lineCommandAfterTheRunEnds();
    void destroyedWhileStepsRun();
    void stepsAndAnswersSeeTheGreeting();
    void answerThatMayMatchNothing();
};

void TestExchangeRunner::lineCommandAfterTheRunEnds_data()
{
    QTest::addColumn<bool>("destroy");
    QTest::newRow("runner destroyed") << true;
    QTest::newRow("run stopped") << false;
}

void TestExchangeRunner::lineCommandAfterTheRunEnds()
{
    // The flow step's command waits behind a held I/O thread while the run ends. When it comes
    // to run, the step is no longer running: the line keeps its flow control, and the command
    // touches nothing of a runner that is gone (the sanitizer sees any read of the freed step).
    QFETCH(bool, destroy);
    PtyPair Line;
    QVERIFY(Line.isValid());
    auto Port = std::make_unique<TComPort>(nullptr);
    Port->Connect(Line.slavePath() + QStringLiteral(",115200"));
    TConnection Connection(std::move(Port));
    TEngineGate Gate(Connection);
    QTRY_VERIFY(Gate.Held());

    const TExchangeFile File = ReadFile("steps:\n  - flow: rts-cts\n  - send: A\n");
    auto Runner = std::make_unique<TExchangeRunner>(File, &Connection);
    Runner->Start();
    QVERIFY(!Runner->IsFinished());
    if (destroy) {
        Runner.reset();
    } else {
        Runner->Stop();
        QVERIFY(Runner->IsFinished());
        QCOMPARE(Runner->Verdict(), TExchangeRunner::rvFailed);
        QCOMPARE(Runner->Reports().size(), size_t(2));
        QCOMPARE(Runner->Reports()[0].Message, QStringLiteral("stopped"));
        QVERIFY(Runner->Reports()[1].Skipped);
    }
    Gate.Release();
    QVERIFY(Gate.Drain());

    termios Tio{};
    QCOMPARE(::tcgetattr(Line.slaveFd(), &Tio), 0);
    QCOMPARE(Tio.c_cflag & CRTSCTS, tcflag_t(0));
    // Nor did the step after it send.
    QCOMPARE(Line.readMaster(1, 200), QByteArray());
}

void TestExchangeRunner::destroyedWhileStepsRun()
{
    // Sends and expectations advance on the I/O thread while the runner is destroyed on its own;
    // from then on the steps send nothing, and the connection serves others as before.
    std::atomic<qint64> Echoed{0};
    TcpPeerThread Peer([&Echoed](int &Fd) {
        char Buffer[4096];
        for (;;) {
            const ssize_t N = ::read(Fd, Buffer, sizeof Buffer);
            if (N <= 0 || !writeAll(Fd, QByteArray::fromRawData(Buffer, int(N))))
                return;
            Echoed += N;
        }
    });
    auto Socket = std::make_unique<TTcpSocket>(nullptr);
    Socket->Connect(QStringLiteral("127.0.0.1:%1").arg(Peer.port()));
    TConnection Connection(std::move(Socket));

    const TExchangeFile File =
        ReadFile("steps:\n  - repeat: 1000000\n    steps:\n      - send: ping\n      - expect: ping\n");
    for (int Round = 0; Round < 20; ++Round) {
        auto Runner = std::make_unique<TExchangeRunner>(File, &Connection);
        Runner->Start();
        const qint64 Before = Echoed;
        QTRY_VERIFY(Echoed >= Before + 40);
        Runner.reset();
    }
    // Nothing of the destroyed runners writes any more (the last one's send, queued before it
    // went, may still be on its way).
    QTest::qWait(100);
    const qint64 After = Echoed;
    QTest::qWait(200);
    QCOMPARE(Echoed.load(), After);

    // Echoes of the runners' sends may still wait in the socket (nothing is read while no one
    // subscribes; each runner took an echo of its predecessor as its own): the new subscriber
    // gets them before its own.
    QObject Context;
    auto Subscription = Connection.Subscribe(&Context, [] {});
    QVERIFY(Connection.Send("pong") != 0);
    QByteArray Received;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const TConnectionBatch::TData &Data : Subscription->Take().Data)
                Received += Data.Bytes;
            return Received.endsWith("pong");
        }(),
        5000);
    const QByteArray Before = Received.chopped(4);
    QVERIFY2(Before == QByteArray("ping").repeated(Before.size() / 4), Received.constData());
}

void TestExchangeRunner::stepsAndAnswersSeeTheGreeting()
{
    // The peer's greeting waits in the socket when the run starts: the steps and the answers
    // both see it, though they subscribe one after the other and the engine reads at once.
    for (int Round = 0; Round < 3; ++Round) {
        std::atomic<bool> Written{false};
        QByteArray Answer;
        TcpPeerThread Peer([&Written, &Answer](int &Fd) {
            writeAll(Fd, "hello\n");
            Written = true;
            Answer = readExactly(Fd, 3);
        });
        auto Socket = std::make_unique<TTcpSocket>(nullptr);
        Socket->Connect(QStringLiteral("127.0.0.1:%1").arg(Peer.port()));
        TConnection Connection(std::move(Socket));
        QTRY_VERIFY(Written);
        QTest::qWait(20);

        // Many answers before the one that matches: the answers take a while to set up, and
        // the engine would read the greeting meanwhile.
        QByteArray Text = "line-end: lf\nsteps:\n  - expect: hello\nfor: 300\nanswers:\n";
        for (int Other = 0; Other < 500; ++Other)
            Text += "  - when: {regex: 'other (\\d+) " + QByteArray::number(Other) + "'}\n    send: no\n";
        Text += "  - when: hello\n    send: hi\n";
        const TExchangeFile File = ReadFile(Text);
        TExchangeRunner Runner(File, &Connection);
        Runner.Start();
        QTRY_VERIFY(Runner.IsFinished());
        QCOMPARE(Runner.Verdict(), TExchangeRunner::rvPassed);
        // The peer waits for the answer until the connection ends.
        Connection.Close();
        Peer.join();
        QCOMPARE(Answer, QByteArray("hi\n"));
    }
}

// A `when` that matches an empty run of bytes only at some places (a lookahead) answers
// nothing there and never spins on the empty match; the connection's thread goes on serving
// the other answers.
void TestExchangeRunner::answerThatMayMatchNothing()
{
    QByteArray Answers;
    TcpPeerThread Peer([&Answers](int &Fd) {
        writeAll(Fd, "abx-");
        Answers = readUntilClosed(Fd);
    });
    auto Socket = std::make_unique<TTcpSocket>(nullptr);
    Socket->Connect(QStringLiteral("127.0.0.1:%1").arg(Peer.port()));
    TConnection Connection(std::move(Socket));
    const TExchangeFile File = ReadFile("line-end: lf\nfor: 500\nanswers:\n"
                                        "  - when: {regex: '(?=x)'}\n    send: empty\n"
                                        "  - when: '-'\n    send: dash\n");
    TExchangeRunner Runner(File, &Connection);
    Runner.Start();
    QTRY_VERIFY_WITH_TIMEOUT(Runner.IsFinished(), 5000);
    QCOMPARE(Runner.AnswersSent(), qint64(1));
    Connection.Close();
    Peer.join();
    QCOMPARE(Answers, QByteArray("dash\n"));
}

QTEST_GUILESS_MAIN(TestExchangeRunner)
#include "tst_hxuexchangerunner.moc"
