#include "EngineFixture.h"
#include "LoopbackPeers.h"
#include "PtyPair.h"

#include "channels/HxuComPort.h"
#include "channels/HxuSockets.h"
#include "channels/HxuUdp.h"
#include "engine/HxuConnection.h"
#include "logging/HxuLogger.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace LoopbackPeers;

QByteArray Pattern(qint64 Size, quint32 Seed)
{
    QByteArray Bytes(Size, Qt::Uninitialized);
    char *Out = Bytes.data();
    quint32 X = Seed * 2654435761u + 1;
    for (qint64 i = 0; i < Size; ++i) {
        X = X * 1103515245u + 12345u;
        Out[i] = char(X >> 16);
    }
    return Bytes;
}

QByteArray TextLines(qint64 Size)
{
    QByteArray Bytes;
    Bytes.reserve(Size);
    for (int Line = 0; Bytes.size() < Size; ++Line)
        Bytes += "line " + QByteArray::number(Line) + " of the text sent while the peer talks\r\n";
    Bytes.truncate(Size);
    return Bytes;
}

double ProcessCpuSeconds()
{
    rusage Usage{};
    ::getrusage(RUSAGE_SELF, &Usage);
    return double(Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec) +
           double(Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1e6;
}

namespace {

// Blocks of a data type logged as text: every line of a block but its last is full (101
// characters), so the short lines count the blocks whose size is no multiple of 101.
// A peer that writes Data once Go is set. Tests open it after every consumer has subscribed: a
// subscriber gets only what is read after it joined.
TcpPeerThread::TScript WriteWhenOpen(const std::atomic<bool> &Go, const QByteArray &Data)
{
    return [&Go, &Data](int &Fd) {
        while (!Go)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        writeAll(Fd, Data);
    };
}

int CountBlocks(const Collector &Sink, TLogType Type)
{
    int Blocks = 0;
    for (qsizetype i = 0; i < Sink.Log.size(); ++i) {
        const QString &Line = Sink.Log.at(i);
        if (Sink.LogTypes.at(i) == Type && Line.size() - (Line.indexOf(QStringLiteral(": ")) + 2) < 101)
            ++Blocks;
    }
    return Blocks;
}

std::unique_ptr<TTcpSocket> ConnectTcp(quint16 Port, bool Ipv6 = false)
{
    auto Socket = std::make_unique<TTcpSocket>(new SettingsLogger);
    Socket->Connect((Ipv6 ? QStringLiteral("[::1]:") : QStringLiteral("127.0.0.1:")) + QString::number(Port));
    return Socket;
}

// Echoes everything until the client closes.
void EchoScript(int &Fd)
{
    char Buffer[65536];
    for (;;) {
        const ssize_t N = ::read(Fd, Buffer, sizeof Buffer);
        if (N <= 0)
            return;
        if (!writeAll(Fd, QByteArray::fromRawData(Buffer, int(N))))
            return;
    }
}

// Reads at about BytesPerSecond (in tenths of a second), counting what came, until the client
// closes or Stop is set.
struct SlowReader
{
    qint64 BytesPerSecond;
    std::atomic<qint64> Read{0};
    std::atomic<bool> Stop{false};
    QByteArray Data;

    void Run(int Fd, qint64 Expected)
    {
        const qint64 Slice = qMax<qint64>(1, BytesPerSecond / 10);
        QByteArray Buffer(Slice, Qt::Uninitialized);
        auto Next = std::chrono::steady_clock::now();
        while (!Stop && Read < Expected) {
            Next += std::chrono::milliseconds(100);
            qint64 Got = 0;
            while (Got < Slice && Read + Got < Expected && !Stop) {
                // a send that ended early must not leave the reader waiting for ever
                pollfd Ready{Fd, POLLIN, 0};
                if (::poll(&Ready, 1, 200) == 0)
                    continue;
                const ssize_t N = ::read(Fd, Buffer.data(), size_t(Slice - Got));
                if (N <= 0)
                    return;
                Data.append(Buffer.constData(), N);
                Got += N;
            }
            Read += Got;
            std::this_thread::sleep_until(Next);
        }
    }
};

} // namespace

class TestConnection : public QObject
{
    Q_OBJECT

private slots:
    void tcpEchoFullDuplex();
    void ptyDuplex_data();
    void ptyDuplex();
    void cancelMidSend();
    void failuresAloneAreReported();
    void closeDuringStuckSendEndsAtOnce();
    void udpIpv6AfterIpv4();
    void xoffHeldThenXon();
    void closeWhileHeldEndsAtOnce();
    void slowTcpReaderTakesTheSend();
    void backpressureLosesNothing();
    void sendsGoOnWhileReadingIsHeld_data();
    void sendsGoOnWhileReadingIsHeld();
    void dropOldestKeepsTheNewest();
    void stopClosesOnlyThatMailbox();
    void logKeepsOneBlockPerSend();
    void peerCloseEndsTheConnection();
    void readyOnTheEngineThreadAnswersAlone();
    void sendQueueBound();
    void commandsRunInOrderAndReportLines();
    void idleCostsNothing();
};

void TestConnection::tcpEchoFullDuplex()
{
    // The peer echoes as it reads; it stops reading while we do not read its echo, so a send that
    // does not receive meanwhile would stall half-way.
    TcpPeerThread Peer(EchoScript);
    TConnection Connection(ConnectTcp(Peer.port()));
    Collector Sink(Connection, {});
    SendWatch Watch(Connection);
    const QByteArray Data = Pattern((64 << 20) / VolumeDivisor);
    QVERIFY(Connection.Send(Data) != 0);
    QTRY_COMPARE_WITH_TIMEOUT(Watch.Finished, 1, 120000);
    QCOMPARE(Watch.LastResult, TSendResult::srDone);
    QTRY_COMPARE_WITH_TIMEOUT(Sink.Received.size(), Data.size(), 60000);
    QVERIFY(Sink.Received == Data);
    QCOMPARE(Connection.QueuedBytes(), 0);
}

void TestConnection::ptyDuplex_data()
{
    QTest::addColumn<qint64>("readRate");
    QTest::addColumn<qint64>("sendSize");
    // A pty takes a few KB before it makes the writer wait; the rest goes at the reader's pace,
    // in waits far longer than the stall bound.
    QTest::newRow("9600 baud reader, 12 KB") << qint64(960) << qint64(12 * 1024);
    QTest::newRow("faster reader, 100 KB") << qint64(9600) << qint64(100 * 1024);
}

void TestConnection::ptyDuplex()
{
    QFETCH(qint64, readRate);
    QFETCH(qint64, sendSize);
    PtyPair Pty;
    QVERIFY(Pty.isValid());
    auto Port = std::make_unique<TComPort>(nullptr);
    Port->Connect(Pty.slavePath() + QStringLiteral(",9600"));
    TConnection Connection(std::move(Port));
    Collector Sink(Connection, {});
    SendWatch Watch(Connection);

    // The device reads at its line's pace and writes all the while.
    const QByteArray Text = TextLines(sendSize);
    SlowReader Reader{readRate, {}, {}, {}};
    std::atomic<bool> Writing{true};
    QByteArray Written;
    std::thread Device([&] {
        std::thread Talk([&] {
            const QByteArray Chunk = Pattern(64, 7);
            while (Writing) {
                if (!Pty.writeMaster(Chunk))
                    return;
                Written += Chunk;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        Reader.Run(Pty.masterFd(), Text.size());
        Writing = false;
        Talk.join();
    });
    QVERIFY(Connection.Send(Text) != 0);
    QTRY_COMPARE_WITH_TIMEOUT(Watch.Finished, 1, 150000);
    QTRY_VERIFY_WITH_TIMEOUT(Reader.Read == Text.size() || Watch.LastResult != TSendResult::srDone, 60000);
    Reader.Stop = true;
    Device.join();
    QCOMPARE(Watch.LastResult, TSendResult::srDone);
    QCOMPARE(Reader.Data.size(), Text.size());
    QVERIFY(Reader.Data == Text);
    QTRY_COMPARE_WITH_TIMEOUT(Sink.Received.size(), Written.size(), 5000);
    QVERIFY(Sink.Received == Written);
}

void TestConnection::cancelMidSend()
{
    // A peer that takes a little and then nothing: the send waits, cancelled it ends at once.
    std::atomic<bool> Release{false};
    TcpPeerThread Peer([&](int &Fd) {
        while (!Release)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        readUntilClosed(Fd);
    });
    TConnection Connection(ConnectTcp(Peer.port()), TConnectionOptions{60000, qint64(256) << 20});
    SendWatch Watch(Connection);
    const quint64 Id = Connection.Send(Pattern((64 << 20) / VolumeDivisor));
    const quint64 Queued = Connection.Send(QByteArray("behind it"));
    QVERIFY(Id != 0 && Queued != 0);
    QTRY_VERIFY(Watch.LastWritten > 0);
    QTest::qWait(200);
    QElapsedTimer Timer;
    Timer.start();
    Connection.Cancel(Id);
    QTRY_COMPARE_WITH_TIMEOUT(Watch.Finished, 1, 1000);
    QCOMPARE(Watch.LastId, Id);
    QCOMPARE(Watch.LastResult, TSendResult::srCancelled);
    QVERIFY(Timer.elapsed() < 1000);
    // the next send goes on; the connection stays
    QVERIFY(!Connection.IsEnded());
    Release = true;
    QTRY_COMPARE(Watch.Finished, 2);
    QCOMPARE(Watch.LastId, Queued);
    QCOMPARE(Watch.LastResult, TSendResult::srDone);
}

// A sender that sees its bytes written elsewhere asks to hear only of a send that did not get
// through: a done send costs the owner nothing, a cancelled one is told.
void TestConnection::failuresAloneAreReported()
{
    std::atomic<bool> Release{false};
    QByteArray PeerSaw;
    TcpPeerThread Peer([&](int &Fd) {
        while (!Release)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        PeerSaw = readUntilClosed(Fd);
    });
    TConnection Connection(ConnectTcp(Peer.port()), TConnectionOptions{60000, qint64(256) << 20});
    SendWatch Watch(Connection);
    QVERIFY(Connection.Send(QByteArray("first"), TSendReport::Failures) != 0);
    const quint64 Stuck = Connection.Send(Pattern((64 << 20) / VolumeDivisor), TSendReport::Failures);
    QVERIFY(Stuck != 0);
    QTest::qWait(300);
    const int ProgressBefore = Watch.Progress;
    Connection.Cancel(Stuck);
    Release = true;
    QCOMPARE(ProgressBefore, 0);
    QTRY_COMPARE(Watch.Finished, 1);
    QCOMPARE(Watch.LastId, Stuck);
    QCOMPARE(Watch.LastResult, TSendResult::srCancelled);
    QTest::qWait(100);
    Connection.Close();
    QTRY_VERIFY(Watch.Ended);
    Peer.join();
    QVERIFY(PeerSaw.startsWith("first"));
    QCOMPARE(Watch.Finished, 1);
}

void TestConnection::closeDuringStuckSendEndsAtOnce()
{
    std::atomic<bool> Release{false};
    QByteArray PeerSaw;
    TcpPeerThread Peer([&](int &Fd) {
        while (!Release)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        PeerSaw = readUntilClosed(Fd);
    });
    auto Connection = std::make_unique<TConnection>(ConnectTcp(Peer.port()));
    SendWatch Watch(*Connection);
    Connection->Send(Pattern((128 << 20) / VolumeDivisor));
    QTRY_VERIFY(Watch.LastWritten > 0);
    QTest::qWait(300);
    QElapsedTimer Timer;
    Timer.start();
    Connection.reset();
    QVERIFY2(Timer.elapsed() < 1000, qPrintable(QString::number(Timer.elapsed())));
    // the socket is closed: the peer reads to its end
    Release = true;
    Peer.join();
    QVERIFY(PeerSaw.size() > 0);
}

void TestConnection::udpIpv6AfterIpv4()
{
    UdpPeer Peer4;
    UdpPeer Peer6(true);
    auto Client = std::make_unique<TUdpClient>(nullptr);
    Client->Connect(QStringLiteral("127.0.0.1,") + QString::number(Peer4.port()));
    TConnection Connection(std::move(Client));
    Collector Sink(Connection, {});
    SendWatch Watch(Connection);

    QVERIFY(Connection.Send("to four") != 0);
    quint16 From = 0;
    QCOMPARE(Peer4.receive(5000, &From), QByteArray("to four"));
    QVERIFY(Peer4.sendTo(From, "four answers"));
    QTRY_COMPARE(Sink.Received, QByteArray("four answers"));

    // The channel now sends to an IPv6 peer: it replaces its socket, the engine must wait on it.
    const quint16 Port6 = Peer6.port();
    Connection.Post([Port6](TChannel &Channel) {
        static_cast<TUdpClient &>(Channel).SendDatagram(QStringLiteral("::1"), Port6, "to six");
    });
    QCOMPARE(Peer6.receive(5000, &From), QByteArray("to six"));
    const double Before = ProcessCpuSeconds();
    QVERIFY(Peer6.sendTo(From, "six answers"));
    QTRY_COMPARE_WITH_TIMEOUT(Sink.Received, QByteArray("four answerssix answers"), 2000);
    // no thread spins on the closed descriptor meanwhile
    QThread::msleep(1000);
    QVERIFY2(ProcessCpuSeconds() - Before < 0.2, qPrintable(QString::number(ProcessCpuSeconds() - Before)));
}

void TestConnection::xoffHeldThenXon()
{
    PtyPair Pty;
    QVERIFY(Pty.isValid());
    auto Port = std::make_unique<TComPort>(nullptr);
    Port->Connect(Pty.slavePath() + QStringLiteral(",9600,8,N,1,XON/XOFF"));
    TConnection Connection(std::move(Port), TConnectionOptions{500, qint64(256) << 20});
    SendWatch Watch(Connection);

    QVERIFY(Pty.writeMaster(QByteArray(1, '\x13')));
    QThread::msleep(100);
    // more than the pty holds, so that the send must wait for the peer
    const QByteArray Text = TextLines(200 * 1024);
    QVERIFY(Connection.Send(Text) != 0);
    const QByteArray Typed("typed meanwhile\r\n");
    QVERIFY(Connection.Send(Typed) != 0);
    QTRY_VERIFY_WITH_TIMEOUT(Watch.Held, 3000);
    // held far beyond the stall bound: nothing fails
    QTest::qWait(2500);
    QCOMPARE(Watch.Finished, 0);
    QVERIFY(!Connection.IsEnded());

    QVERIFY(Pty.writeMaster(QByteArray(1, '\x11')));
    const QByteArray Got = Pty.readMaster(int(Text.size() + Typed.size()), 20000);
    QCOMPARE(Got.size(), Text.size() + Typed.size());
    QVERIFY(Got == Text + Typed);
    QTRY_COMPARE(Watch.Finished, 2);
    QCOMPARE(Watch.LastResult, TSendResult::srDone);
    QTRY_VERIFY(!Watch.Held);
}

void TestConnection::closeWhileHeldEndsAtOnce()
{
    PtyPair Pty;
    QVERIFY(Pty.isValid());
    auto Port = std::make_unique<TComPort>(nullptr);
    Port->Connect(Pty.slavePath() + QStringLiteral(",9600,8,N,1,XON/XOFF"));
    auto Connection =
        std::make_unique<TConnection>(std::move(Port), TConnectionOptions{300, qint64(256) << 20});
    SendWatch Watch(*Connection);
    QVERIFY(Pty.writeMaster(QByteArray(1, '\x13')));
    QThread::msleep(100);
    Connection->Send(TextLines(200 * 1024));
    QTRY_VERIFY_WITH_TIMEOUT(Watch.Held, 3000);
    QElapsedTimer Timer;
    Timer.start();
    Connection.reset();
    QVERIFY2(Timer.elapsed() < 1000, qPrintable(QString::number(Timer.elapsed())));
}

void TestConnection::slowTcpReaderTakesTheSend()
{
    // A peer with a small window reading 300 KB/s: the send's descriptor stays unwritable for
    // seconds at a time while the queue drains, far beyond the stall bound.
    SlowReader Reader{300 * 1024, {}, {}, {}};
    const QByteArray Data = Pattern(2 << 20, 3);
    TcpPeerThread Peer([&](int &Fd) {
        const int Small = 64 * 1024;
        ::setsockopt(Fd, SOL_SOCKET, SO_RCVBUF, &Small, sizeof Small);
        Reader.Run(Fd, Data.size());
    });
    TConnection Connection(ConnectTcp(Peer.port()), TConnectionOptions{100, qint64(256) << 20});
    SendWatch Watch(Connection);
    QVERIFY(Connection.Send(Data) != 0);
    QTRY_COMPARE_WITH_TIMEOUT(Watch.Finished, 1, 120000);
    QCOMPARE(Watch.LastResult, TSendResult::srDone);
    Peer.join();
    QVERIFY(Reader.Data == Data);
}

void TestConnection::backpressureLosesNothing()
{
    const QByteArray Data = Pattern((24 << 20) / VolumeDivisor, 5);
    std::atomic<bool> Go{false};
    TcpPeerThread Peer(WriteWhenOpen(Go, Data));
    TConnection Connection(ConnectTcp(Peer.port()));
    const qint64 Bound = 1 << 20;
    Collector Stuck(Connection, {true, false, false, false, Bound, TAtBound::Backpressure}, false);
    // another consumer with room of its own is held back too, but loses nothing either
    Collector Other(Connection, {});
    Go = true;
    QTest::qWait(1000);
    // one read beyond the bound at most, and a read takes what the socket holds (its buffer grows
    // to a few MB while nobody reads)
    QVERIFY2(Stuck.Subscription->Waiting() <= Bound + (8 << 20),
             qPrintable(QString::number(Stuck.Subscription->Waiting())));
    QVERIFY(Other.Received.size() < Data.size());
    Stuck.SetAutoTake(true);
    QTRY_COMPARE_WITH_TIMEOUT(Stuck.Received.size(), Data.size(), 30000);
    QVERIFY(Stuck.Received == Data);
    QTRY_COMPARE(Other.Received.size(), Data.size());
    QTRY_VERIFY(Stuck.Ended);
    QCOMPARE(Stuck.EndError, QString());
}

void TestConnection::sendsGoOnWhileReadingIsHeld_data()
{
    QTest::addColumn<bool>("sent");
    QTest::addColumn<bool>("holdsSend");
    // Writing puts nothing into a mailbox of received bytes alone: the send goes on while that
    // mailbox is full, as a consumer needs that takes only once the other direction has moved.
    QTest::newRow("received only") << false << false;
    // A mailbox that takes the sent blocks would grow with every write: it holds the send too.
    QTest::newRow("sent blocks too") << true << true;
}

void TestConnection::sendsGoOnWhileReadingIsHeld()
{
    QFETCH(bool, sent);
    QFETCH(bool, holdsSend);
    const QByteArray Incoming = Pattern(8 << 20, 11), Outgoing = Pattern(4 << 20, 12);
    QByteArray Arrived;
    // The peer writes all the while (we hold it at the mailbox's bound) and reads what we send.
    TcpPeerThread Peer([&](int &Fd) {
        std::thread Writer([&] { writeAll(Fd, Incoming); });
        Arrived = readExactly(Fd, int(Outgoing.size()));
        ::shutdown(Fd, SHUT_RDWR); // a writer held by our stopped reading lets go
        Writer.join();
    });
    TConnection Connection(ConnectTcp(Peer.port()));
    SendWatch Watch(Connection);
    const qint64 Bound = 1 << 20;
    Collector Held(Connection, {true, sent, false, false, Bound, TAtBound::Backpressure}, false);
    QTRY_VERIFY_WITH_TIMEOUT(Held.Subscription->Waiting() >= Bound, 10000);
    QVERIFY(Connection.Send(Outgoing) != 0);
    if (holdsSend) {
        QTest::qWait(1000);
        QCOMPARE(Watch.Finished, 0);
        Held.SetAutoTake(true);
    }
    QTRY_COMPARE_WITH_TIMEOUT(Watch.Finished, 1, 30000);
    QCOMPARE(Watch.LastResult, TSendResult::srDone);
    Peer.join();
    QVERIFY(Arrived == Outgoing);
}

void TestConnection::dropOldestKeepsTheNewest()
{
    const QByteArray Data = Pattern((8 << 20) / VolumeDivisor, 6);
    std::atomic<bool> Go{false};
    TcpPeerThread Peer(WriteWhenOpen(Go, Data));
    TConnection Connection(ConnectTcp(Peer.port()));
    const qint64 Bound = 256 * 1024;
    Collector Slow(Connection, {true, false, false, false, Bound, TAtBound::DropOldest}, false);
    Collector Fast(Connection, {});
    Go = true;
    // the slow one does not hold the engine: the fast one gets everything meanwhile
    QTRY_COMPARE_WITH_TIMEOUT(Fast.Received.size(), Data.size(), 30000);
    QTRY_VERIFY(Fast.Ended);
    QVERIFY(Slow.Subscription->Waiting() <= Bound);
    Slow.TakeNow();
    QVERIFY(Slow.Dropped > 0);
    QCOMPARE(Slow.Dropped + Slow.Received.size(), Data.size());
    QVERIFY(Slow.Received == Data.right(Slow.Received.size()));
    QVERIFY(Slow.Ended);
}

void TestConnection::stopClosesOnlyThatMailbox()
{
    const QByteArray Data = Pattern(4 << 20, 8);
    std::atomic<bool> Go{false};
    TcpPeerThread Peer(WriteWhenOpen(Go, Data));
    TConnection Connection(ConnectTcp(Peer.port()));
    const qint64 Bound = 128 * 1024;
    Collector Capture(Connection, {true, false, false, false, Bound, TAtBound::Stop}, false);
    Collector Fast(Connection, {});
    Go = true;
    QTRY_COMPARE_WITH_TIMEOUT(Fast.Received.size(), Data.size(), 30000);
    Capture.TakeNow();
    QVERIFY(Capture.Stopped);
    QVERIFY(Capture.Received.size() <= Bound);
    // what it kept is the start of the stream, whole
    QVERIFY(Capture.Received == Data.left(Capture.Received.size()));
    Capture.TakeNow();
    QVERIFY(Capture.Received.size() <= Bound);
    QVERIFY(!Capture.DataAfterStop);
}

void TestConnection::logKeepsOneBlockPerSend()
{
    TcpPeerThread Peer(EchoScript);
    auto Socket = ConnectTcp(Peer.port());
    Socket->Logger()->SetLogDataFormat(lfText);
    Socket->Logger()->SetLogDateOptions({ldTime, ldTimeMillisec});
    TConnection Connection(std::move(Socket));
    Collector Sink(Connection, {true, false, true, false, qint64(64) << 20, TAtBound::Backpressure});
    SendWatch Watch(Connection);

    const QByteArray Small(10 * 1024, 'x');
    QVERIFY(Connection.Send(Small) != 0);
    QTRY_COMPARE(Watch.Finished, 1);
    QTRY_COMPARE(Sink.Received.size(), Small.size());
    QTest::qWait(100);
    QCOMPARE(CountBlocks(Sink, ltSend), 1);

    const QByteArray Large(200 * 1024, 'y');
    QVERIFY(Connection.Send(Large) != 0);
    QTRY_COMPARE(Watch.Finished, 2);
    QTRY_COMPARE(Sink.Received.size(), Small.size() + Large.size());
    QTest::qWait(100);
    // 64 KB blocks at most, each a whole one: 65536 and 8192 are no multiples of 101
    const int SendBlocks = CountBlocks(Sink, ltSend) - 1;
    QVERIFY2(SendBlocks >= 1 && SendBlocks <= 4, qPrintable(QString::number(SendBlocks)));
    // every line's time is in order with the lines around it
    QString Previous;
    for (const QString &Line : Sink.Log) {
        const QString Time = Line.left(12);
        QVERIFY2(Previous <= Time, qPrintable(Previous + QStringLiteral(" > ") + Time));
        Previous = Time;
    }
    QVERIFY(!Sink.TimeWentBack);
}

void TestConnection::peerCloseEndsTheConnection()
{
    TcpPeerThread Peer([](int &Fd) { writeAll(Fd, "bye"); });
    TConnection Connection(ConnectTcp(Peer.port()));
    Collector Sink(Connection, {});
    SendWatch Watch(Connection);
    QTRY_VERIFY(Sink.Ended);
    QCOMPARE(Sink.Received, QByteArray("bye"));
    QCOMPARE(Sink.EndError, QString());
    QTRY_VERIFY(Watch.Ended);
    QVERIFY(Connection.IsEnded());
    QCOMPARE(Connection.Send("late"), quint64(0));
    // a subscriber that comes late learns the end at once
    Collector Late(Connection, {});
    QTRY_VERIFY(Late.Ended);
}

void TestConnection::readyOnTheEngineThreadAnswersAlone()
{
    // The peer asks and waits for the answer while the test's thread runs no event loop: only a
    // Ready on the I/O thread can answer it.
    QByteArray Answer;
    TcpPeerThread Peer([&Answer](int &Fd) {
        const timeval Limit{10, 0};
        ::setsockopt(Fd, SOL_SOCKET, SO_RCVTIMEO, &Limit, sizeof Limit);
        writeAll(Fd, "q1");
        Answer = readExactly(Fd, 2);
    });
    TConnection Connection(ConnectTcp(Peer.port()));
    SendWatch Watch(Connection);
    std::atomic<QThread *> ReadyThread{nullptr};
    std::shared_ptr<TSubscription> Subscription;
    std::mutex Lock;
    QByteArray Seen;
    const auto Answerer = [&] {
        const std::lock_guard Guard(Lock);
        if (!Subscription)
            return;
        ReadyThread = QThread::currentThread();
        for (const auto &Data : Subscription->Take().Data)
            Seen += Data.Bytes;
        if (Seen == "q1")
            Connection.Send("a1", TSendReport::None);
    };
    TSubscriptionOptions Options;
    Options.OnEngineThread = true;
    {
        const std::lock_guard Guard(Lock);
        Subscription = Connection.Subscribe(&Connection, Answerer, Options);
    }
    Answerer();
    Peer.join();
    QCOMPARE(Answer, QByteArray("a1"));
    QVERIFY(ReadyThread.load() != nullptr && ReadyThread.load() != QThread::currentThread());
    // a send without Report tells the owner nothing
    QTest::qWait(100);
    QCOMPARE(Watch.Finished, 0);
    QCOMPARE(Watch.Progress, 0);
    // after Cancel, Ready no longer runs
    Subscription->Cancel();
    ReadyThread = nullptr;
    Connection.Close();
    QTRY_VERIFY(Watch.Ended);
    QCOMPARE(ReadyThread.load(), nullptr);
}

void TestConnection::sendQueueBound()
{
    std::atomic<bool> Release{false};
    TcpPeerThread Peer([&](int &Fd) {
        while (!Release)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        readUntilClosed(Fd);
    });
    TConnection Connection(ConnectTcp(Peer.port()), TConnectionOptions{60000, 1 << 20});
    QVERIFY(Connection.Send(QByteArray(600 * 1024, 'a')) != 0);
    QVERIFY(Connection.Send(QByteArray(400 * 1024, 'b')) != 0);
    QVERIFY(Connection.QueuedBytes() <= 1 << 20);
    // beyond the bound a send is refused, not queued
    QCOMPARE(Connection.Send(QByteArray((1 << 20) + 1, 'c')), quint64(0));
    QVERIFY(Connection.QueuedBytes() <= 1 << 20);
    Release = true;
}

void TestConnection::commandsRunInOrderAndReportLines()
{
    PtyPair Pty;
    QVERIFY(Pty.isValid());
    auto Port = std::make_unique<TComPort>(new SettingsLogger);
    Port->Connect(Pty.slavePath() + QStringLiteral(",9600"));
    TConnection Connection(std::move(Port));
    Collector Sink(Connection, {true, false, true, true, qint64(8) << 20, TAtBound::Backpressure});
    QStringList Failures;
    connect(&Connection, &TConnection::CommandFailed, this, [&](const QString &Error) { Failures << Error; });

    // a pty has no modem lines; the output lines are those last set
    Connection.RequestLines();
    QTRY_VERIFY(Sink.LineBatches > 0);
    QVERIFY(Sink.Lines.Dtr && Sink.Lines.Rts);
    // A command waits for the sends queued before it, however long they take.
    QVERIFY(Connection.Send(QByteArray(64 * 1024, 'b')) != 0);
    Connection.Post([](TChannel &Channel) { static_cast<TComPort &>(Channel).SetDtrStatus(false); });
    Connection.Post([](TChannel &Channel) { Channel.RaiseError<EComPortError>(QStringLiteral("refused")); });
    QVERIFY(Connection.Send("after the commands") != 0);
    QCOMPARE(Pty.readMaster(64 * 1024 + 18), QByteArray(64 * 1024, 'b') + "after the commands");
    QTRY_COMPARE(Failures, QStringList{QStringLiteral("refused")});
    QTRY_VERIFY(!Sink.Lines.Dtr);
    QVERIFY(Sink.Lines.Rts);
    // the command's lines are logged in order, and the connection goes on after a failed one
    QTRY_VERIFY(Sink.Log.size() >= 4);
    const QString Log = Sink.Log.join(QLatin1Char('\n'));
    QVERIFY(Log.indexOf(QStringLiteral("bbbb")) < Log.indexOf(QStringLiteral("Set DTR line OFF")));
    QVERIFY(Log.indexOf(QStringLiteral("Set DTR line OFF")) < Log.indexOf(QStringLiteral("refused")));
    QVERIFY(!Connection.IsEnded());
}

void TestConnection::idleCostsNothing()
{
    TcpPeerThread TcpPeer([](int &Fd) { readUntilClosed(Fd); });
    TConnection Tcp(ConnectTcp(TcpPeer.port()));
    PtyPair Pty;
    QVERIFY(Pty.isValid());
    auto Port = std::make_unique<TComPort>(nullptr);
    Port->Connect(Pty.slavePath() + QStringLiteral(",115200"));
    TConnection Serial(std::move(Port));
    UdpPeer Peer;
    auto Client = std::make_unique<TUdpClient>(nullptr);
    Client->Connect(QStringLiteral("127.0.0.1,") + QString::number(Peer.port()));
    TConnection Udp(std::move(Client));
    Collector A(Tcp, {}), B(Serial, {}), C(Udp, {});
    QTest::qWait(200);
    // Without the event loop: the test thread sleeps, and what is used is the engines'.
    const double Before = ProcessCpuSeconds();
    QThread::sleep(5);
    const double Used = ProcessCpuSeconds() - Before;
    QVERIFY2(Used < 0.05, qPrintable(QStringLiteral("%1 CPU s in 5 s").arg(Used)));
    QVERIFY(!Tcp.IsEnded() && !Serial.IsEnded() && !Udp.IsEnded());
}

QTEST_GUILESS_MAIN(TestConnection)
#include "tst_hxuconnection.moc"
