/*
 * Checks TChannel's shared behaviour through ScriptedChannel, a subclass whose lowest-level Recv
 * hands out queued chunks one per call and counts the calls. The tests cover how the channel owns
 * and replaces its logger, and how RaiseError and SetError log and throw. They also cover how the
 * counted, sequence and line receives built on that Recv loop, stop and buffer. Checking the
 * number of Recv calls shows where each loop stops reading and which chunks stay unread.
 */
#include "channels/HxuChannel.h"

#include "RecordingLogger.h"

#include <QTest>

// A channel whose receives hand out prepared chunks, one per call; an empty chunk is a call that
// finds nothing. When the chunks run out it behaves as configured by `whenDry`.
class ScriptedChannel : public TChannel
{
public:
    // What Recv does once the chunks and quiet calls are used up: drop the connection, set
    // FLastError to 121, or just return nothing again.
    enum TWhenDry
    {
        Disconnects,
        Fails,
        StaysQuiet
    };

    // Starts connected, so receives read at once without a Connect call. The using-declarations
    // below keep TChannel's other Recv overloads visible beside the overriding one, and make them,
    // Send and SetError public.
    explicit ScriptedChannel(TLogger *logger = nullptr) : TChannel(logger) { FConnected = true; }

    using TChannel::Recv;
    using TChannel::Send;
    using TChannel::SetError;

    QList<QByteArray> Chunks;
    TWhenDry WhenDry = Disconnects;
    qint32 Queued = 0;
    int RecvCalls = 0;
    // Number of empty calls allowed after the chunks run out, before the WhenDry action.
    int QuietCallsBeforeDry = 0;

    void Connect(const QString &) override { FConnected = true; }
    void Disconnect() override { FConnected = false; }
    void Send(const char *, qint32) override {}
    void Recv(QByteArray &Buffer) override
    {
        ++RecvCalls;
        Buffer.clear();
        if (!Chunks.isEmpty()) {
            Buffer = Chunks.takeFirst();
            return;
        }
        if (QuietCallsBeforeDry-- > 0)
            return;
        if (WhenDry == Disconnects)
            FConnected = false;
        else if (WhenDry == Fails)
            FLastError = 121;
    }
    QByteArray RecvWait(quint32) override
    {
        QByteArray chunk;
        Recv(chunk);
        return chunk;
    }
    qint32 InQueue() override { return Queued; }
    qint32 OutQueue() override { return 0; }
    void FlushOutQueue() override {}

    // Exposes TChannel's buffered partial line so tests can see what RecvLine left over.
    QByteArray lineBuffer() const { return FLineBuffer; }
};

class TstHxuChannel : public QObject
{
    Q_OBJECT

private slots:
    void destroyingTheChannelFreesItsLogger();
    void setLoggerReplacesAndFrees();
    void setLoggerWithItsOwnLoggerKeepsIt();
    void raiseErrorLogsThenRaisesTheChosenClass();
    void raiseErrorWithoutLogger();
    void setErrorRaisesOnlyForNonZero();

    void countedReceive_data();
    void countedReceive();
    void sequenceReceive_data();
    void sequenceReceive();
    void receivesDoNotReadWhenDisconnected();

    void recvLine_data();
    void recvLine();
    void flushInQueueDropsThePartialLine();
    void dataWaiting_data();
    void dataWaiting();
};

void TstHxuChannel::destroyingTheChannelFreesItsLogger()
{
    bool freed = false;
    {
        // The logger passed to the constructor belongs to the channel, which frees it when the
        // channel goes out of scope.
        ScriptedChannel channel(new RecordingLogger(&freed));
        QVERIFY(!freed);
    }
    QVERIFY(freed);
}

void TstHxuChannel::setLoggerReplacesAndFrees()
{
    bool firstFreed = false;
    bool secondFreed = false;
    ScriptedChannel channel(new RecordingLogger(&firstFreed));
    auto *second = new RecordingLogger(&secondFreed);
    // SetLogger frees the previous logger at once; setting nullptr frees the current one and
    // leaves the channel without a logger.
    channel.SetLogger(second);
    QVERIFY(firstFreed);
    QVERIFY(!secondFreed);
    QCOMPARE(channel.Logger(), second);
    channel.SetLogger(nullptr);
    QVERIFY(secondFreed);
    QCOMPARE(channel.Logger(), nullptr);
}

void TstHxuChannel::setLoggerWithItsOwnLoggerKeepsIt()
{
    bool freed = false;
    auto *logger = new RecordingLogger(&freed);
    ScriptedChannel channel(logger);
    // Setting the logger the channel already holds must not free it; the Log call afterwards shows
    // it is still in use.
    channel.SetLogger(logger);
    QVERIFY(!freed);
    channel.Log(QStringLiteral("still here"), ltInfo);
    QCOMPARE(logger->Entries.size(), 1);
}

void TstHxuChannel::raiseErrorLogsThenRaisesTheChosenClass()
{
    auto *logger = new RecordingLogger;
    ScriptedChannel channel(logger);
    // The non-ASCII character checks that what() carries the message as UTF-8.
    const QString message = QStringLiteral("Port kaputt: \u00e4");
    try {
        channel.RaiseError(EChannelErrorClass::Of<EComPortError>(), message);
        QFAIL("RaiseError returned");
    } catch (const EComPortError &e) {
        QCOMPARE(e.Message(), message);
        QCOMPARE(QByteArray(e.what()), message.toUtf8());
    }
    // The message is logged once as an error before the throw.
    QCOMPARE(logger->Entries, QList<RecordingLogger::TEntry>({{ltError, message}}));

    // the family is caught through its base, and the class is kept
    try {
        // The template form throws the named class; the casts show EUnexpectedReply is an
        // ESocketsError and an EChannelError but not an EComPortError.
        channel.RaiseError<EUnexpectedReply>(QStringLiteral("500"));
    } catch (const EChannelError &e) {
        QVERIFY(dynamic_cast<const ESocketsError *>(&e));
        QVERIFY(dynamic_cast<const EUnexpectedReply *>(&e));
        QVERIFY(!dynamic_cast<const EComPortError *>(&e));
    }
}

void TstHxuChannel::raiseErrorWithoutLogger()
{
    ScriptedChannel channel;
    // Without a logger nothing is written, yet the exception is still thrown.
    QVERIFY_THROWS_EXCEPTION(EChannelError, channel.RaiseError<EChannelError>(QStringLiteral("x")));
}

void TstHxuChannel::setErrorRaisesOnlyForNonZero()
{
    auto *logger = new RecordingLogger;
    ScriptedChannel channel(logger);
    channel.SetError(0);
    QCOMPARE(channel.LastError(), 0);
    QVERIFY(logger->Entries.isEmpty());
    try {
        // A nonzero code is stored before the throw, so LastError still reports it afterwards, and
        // the fixed message is also logged as an error.
        channel.SetError(10054);
        QFAIL("no error raised");
    } catch (const EChannelError &e) {
        QCOMPARE(e.Message(), QStringLiteral("Communications Error No. 10054"));
    }
    QCOMPARE(channel.LastError(), 10054);
    QCOMPARE(logger->linesOf(ltError), QStringList{QStringLiteral("Communications Error No. 10054")});
}

void TstHxuChannel::countedReceive_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<int>("whenDry");
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("recvCalls");

    // A count of zero or below reads nothing and still clears the stale buffer.
    QTest::newRow("count 0 reads nothing") << QList<QByteArray>{"abc"} << 0 << 0 << QByteArray() << 0;
    QTest::newRow("negative count") << QList<QByteArray>{"abc"} << 0 << -1 << QByteArray() << 0;
    // The loop reads until at least count bytes have arrived and keeps the whole last chunk: 3
    // bytes, then 4, give 7 for a count of 5, and "late" stays unread after two calls.
    QTest::newRow("3 then 4 for 5 gives all 7")
        << QList<QByteArray>{"abc", "defg", "late"} << 0 << 5 << QByteArray("abcdefg") << 2;
    // Empty reads do not end the loop: five calls gather the three bytes.
    QTest::newRow("empty polls in between")
        << QList<QByteArray>{"", "ab", "", "", "c"} << 0 << 3 << QByteArray("abc") << 5;
    // Once the chunks run out, a disconnect or a nonzero FLastError stops the loop with what it
    // has. FLastError is set directly here, so nothing is thrown.
    QTest::newRow("disconnect ends it")
        << QList<QByteArray>{"ab"} << int(ScriptedChannel::Disconnects) << 5 << QByteArray("ab") << 2;
    QTest::newRow("failure ends it") << QList<QByteArray>{"ab"} << int(ScriptedChannel::Fails) << 5
                                     << QByteArray("ab") << 2;
}

void TstHxuChannel::countedReceive()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(int, whenDry);
    QFETCH(int, count);
    QFETCH(QByteArray, expected);
    QFETCH(int, recvCalls);
    ScriptedChannel channel;
    channel.Chunks = chunks;
    channel.WhenDry = ScriptedChannel::TWhenDry(whenDry);
    QByteArray buffer("stale");
    channel.Recv(buffer, count);
    QCOMPARE(buffer, expected);
    QCOMPARE(channel.RecvCalls, recvCalls);
}

void TstHxuChannel::sequenceReceive_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QByteArray>("sequence");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("recvCalls");

    // An empty sequence returns at once with an empty buffer and no read.
    QTest::newRow("empty sequence reads nothing")
        << QList<QByteArray>{"OK"} << QByteArray() << QByteArray() << 0;
    // The sequence may span chunks. The chunk that completes it is kept whole, so RING follows,
    // and "more" stays unread after three calls.
    QTest::newRow("sequence split over chunks, tail kept")
        << QList<QByteArray>{"AT\r\nO", "K\r", "\nRING", "more"} << QByteArray("OK\r\n")
        << QByteArray("AT\r\nOK\r\nRING") << 3;
    // Embedded zero bytes count as data, and the match may start partway into the buffer: \0\x01
    // is found as the last two of the three bytes.
    QTest::newRow("zero bytes in data") << QList<QByteArray>{QByteArray("\0\0", 2), QByteArray("\x01", 1)}
                                        << QByteArray("\0\x01", 2) << QByteArray("\0\0\x01", 3) << 2;
    // If the sequence never arrives, the loop ends at the disconnect and returns the bytes read.
    QTest::newRow("never comes") << QList<QByteArray>{"abc"} << QByteArray("xyz") << QByteArray("abc") << 2;
}

void TstHxuChannel::sequenceReceive()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QByteArray, sequence);
    QFETCH(QByteArray, expected);
    QFETCH(int, recvCalls);
    ScriptedChannel channel;
    channel.Chunks = chunks;
    QByteArray buffer;
    channel.Recv(buffer, sequence);
    QCOMPARE(buffer, expected);
    QCOMPARE(channel.RecvCalls, recvCalls);
}

void TstHxuChannel::receivesDoNotReadWhenDisconnected()
{
    ScriptedChannel channel;
    channel.Chunks = {"abc"};
    channel.Disconnect();
    QByteArray buffer("stale");
    channel.Recv(buffer, 3);
    QVERIFY(buffer.isEmpty());
    channel.Recv(buffer, QByteArray("b"));
    QVERIFY(buffer.isEmpty());
    QCOMPARE(channel.RecvCalls, 0);
}

void TstHxuChannel::recvLine_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QByteArray>("terminator");
    QTest::addColumn<QList<int>>("ignore");
    QTest::addColumn<QList<QByteArray>>("lines"); // results of successive calls
    QTest::addColumn<QByteArray>("leftOver");

    // The partial de stays in the line buffer, and a call that ends without a terminator returns
    // empty.
    QTest::newRow("CR LF, rest waits for its terminator")
        << QList<QByteArray>{"abc\r\nde"} << QByteArray("\r\n") << QList<int>{}
        << QList<QByteArray>{"abc", ""} << QByteArray("de");
    // The empty chunk ends the second call with an empty result, so f\r\n is only read by the
    // third call, which joins it to the buffered de.
    QTest::newRow("rest completed later")
        << QList<QByteArray>{"abc\r\nde", "", "f\r\n"} << QByteArray("\r\n") << QList<int>{}
        << QList<QByteArray>{"abc", "", "def"} << QByteArray();
    // A read that brings data keeps the call going until the split terminator is complete; the
    // second line then comes from the buffer.
    QTest::newRow("terminator split over chunks")
        << QList<QByteArray>{"ab\r", "\ncd\r\n"} << QByteArray("\r\n") << QList<int>{}
        << QList<QByteArray>{"ab", "cd"} << QByteArray();
    QTest::newRow("empty lines are skipped, also when buffered")
        << QList<QByteArray>{"\r\n\r\nabc\r\n"} << QByteArray("\r\n") << QList<int>{}
        << QList<QByteArray>{"abc", ""} << QByteArray();
    // Bytes in the ignore set are dropped unless they form the terminator: CR still ends lines
    // while LF is removed, so a\nb\r gives ab.
    QTest::newRow("ignore set keeps the terminator")
        << QList<QByteArray>{"a\nb\rc\n\r"} << QByteArray("\r") << QList<int>{13, 10}
        << QList<QByteArray>{"ab", "c"} << QByteArray();
    QTest::newRow("ignored bytes never reach the line")
        << QList<QByteArray>{QByteArray("\0x\0y;", 5)} << QByteArray(";") << QList<int>{0}
        << QList<QByteArray>{"xy"} << QByteArray();
    // With an empty terminator no line is ever cut: the one call reads both chunks into the buffer
    // and returns empty.
    QTest::newRow("empty terminator only accumulates")
        << QList<QByteArray>{"abc", "def"} << QByteArray() << QList<int>{} << QList<QByteArray>{""}
        << QByteArray("abcdef");
}

void TstHxuChannel::recvLine()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QByteArray, terminator);
    QFETCH(QList<int>, ignore);
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QByteArray, leftOver);
    ScriptedChannel channel;
    channel.Chunks = chunks;
    // Staying quiet when dry keeps the connection up, so later RecvLine calls still read.
    channel.WhenDry = ScriptedChannel::StaysQuiet;
    TCharset ignoreSet;
    for (int c : ignore)
        ignoreSet.Include(c);
    for (const QByteArray &line : lines)
        QCOMPARE(channel.RecvLine(terminator, ignoreSet, 10), line);
    QCOMPARE(channel.lineBuffer(), leftOver);
}

void TstHxuChannel::flushInQueueDropsThePartialLine()
{
    ScriptedChannel channel;
    channel.WhenDry = ScriptedChannel::StaysQuiet;
    channel.Chunks = {"abc\r\nde", "", "f\r\n"};
    QCOMPARE(channel.RecvLine("\r\n", {}, 10), QByteArray("abc"));
    QCOMPARE(channel.RecvLine("\r\n", {}, 10), QByteArray());
    // FlushInQueue also discards the buffered de, so the next line is just f.
    channel.FlushInQueue();
    QCOMPARE(channel.RecvLine("\r\n", {}, 10), QByteArray("f"));
}

void TstHxuChannel::dataWaiting_data()
{
    QTest::addColumn<int>("queued");
    QTest::addColumn<bool>("waiting");
    // An InQueue of -1 counts as no data, the same as 0.
    QTest::newRow("unavailable") << -1 << false;
    QTest::newRow("empty") << 0 << false;
    QTest::newRow("bytes") << 3 << true;
}

void TstHxuChannel::dataWaiting()
{
    QFETCH(int, queued);
    QFETCH(bool, waiting);
    ScriptedChannel channel;
    channel.Queued = queued;
    QCOMPARE(channel.DataWaiting(), waiting);
}

QTEST_GUILESS_MAIN(TstHxuChannel)
#include "tst_hxuchannel.moc"
