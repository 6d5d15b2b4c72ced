// The RFC 2217 channel: its telnet decoder on tables of byte sequences, against small scripted
// terminal servers for what a real one will not do on request (refuse, answer wrongly, split an
// escape), and against a real ser2net serving a pty.
#include "channels/HxuConnectAddress.h"
#include "channels/HxuRfc2217.h"

#include "LoopbackPeers.h"
#include "RecordingLogger.h"
#include "Ser2NetServer.h"
#include "SocketErrorOf.h"
#include "Termios2Readback.h"

#include <QDeadlineTimer>
#include <QtTest>

#include <atomic>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

using namespace HxuTelnet;
using namespace LoopbackPeers;

namespace {

// Keeps the low 8 bits of each value, so telnet constants and plain numbers can be mixed in one
// list.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (const int v : values)
        result.append(char(quint8(v)));
    return result;
}

// Renders an event the way the decoder table expects: a negotiation as verb and option in decimal,
// a subnegotiation as SB, the option in decimal and the payload as space-separated hex, and
// anything else as CMD and its code. For example, IAC WILL BINARY becomes "251 0".
QString eventText(const TTelnetEvent &event)
{
    switch (event.Kind) {
    case TTelnetEvent::tkNegotiation:
        return QStringLiteral("%1 %2").arg(event.Command).arg(event.Option);
    case TTelnetEvent::tkSubnegotiation:
        return QStringLiteral("SB %1 %2")
            .arg(event.Option)
            .arg(QString::fromLatin1(event.Payload.toHex(' ')));
    case TTelnetEvent::tkCommand:
        break;
    }
    // Reached for tkCommand, and for any kind the switch does not return on.
    return QStringLiteral("CMD %1").arg(event.Command);
}

// All 256 byte values, then a run of 300 0xFF bytes that escaping doubles on the wire, then "tail"
// so that the bytes after the run are checked too.
QByteArray allBytes()
{
    QByteArray result;
    for (int i = 0; i < 256; ++i)
        result.append(char(i));
    return result + QByteArray(300, '\xFF') + "tail";
}

// Returns the message of an EChannelError the call throws. When the call returns normally it gives
// a fixed marker, so a missing error fails the comparison with a readable value.
QString errorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const EChannelError &e) {
        return e.Message();
    }
    return QStringLiteral("<nothing raised>");
}

// A terminal server of the test's own: agrees to BINARY and (unless told not to) COM-PORT, confirms
// every COM-PORT request with the value asked for (or with what Answer gives), and keeps the data
// bytes it receives. AfterConnect runs once the client's connect is through (its RTS request
// answered); the server then serves on until the client closes.
struct ScriptedServer
{
    // When false, the server answers DONT to the COM-PORT option, and the client takes that as a
    // refusal.
    bool OfferComPort = true;
    // Given a request code and its value, returns the reply value; a null array means no reply is
    // sent. When unset, each value is echoed back.
    std::function<QByteArray(quint8 command, const QByteArray &value)> Answer;
    std::function<void(int fd)> AfterConnect;
    // Held through a shared_ptr, so every copy of the struct appends to the same array.
    std::shared_ptr<QByteArray> Received = std::make_shared<QByteArray>();

    void operator()(int &fd) const
    {
        // The offers go out before anything is read: DO and WILL BINARY, then DO or DONT COM-PORT.
        writeAll(
            fd, bytes({IAC, DO, optBinary, IAC, WILL, optBinary, IAC, OfferComPort ? DO : DONT, optComPort}));
        // pending keeps bytes that are not yet parsed from one read to the next, so a command
        // split between two reads is completed on the next one.
        QByteArray pending;
        bool connected = false;
        for (;;) {
            // Runs at the top of the loop, after the reply that set connected has been written,
            // and only once, because connected is cleared.
            if (connected && AfterConnect) {
                AfterConnect(fd);
                connected = false;
            }
            char chunk[4096];
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            // A read of 0, or an error, ends the server; this is how the client's close stops it.
            if (n <= 0)
                return;
            pending.append(chunk, n);
            qsizetype i = 0;
            while (i < pending.size()) {
                // Bytes outside an IAC sequence are user data and go to Received.
                if (quint8(pending[i]) != IAC) {
                    Received->append(pending[i++]);
                    continue;
                }
                // A lone IAC at the end waits in pending for the next read.
                if (i + 1 >= pending.size())
                    break;
                const quint8 command = quint8(pending[i + 1]);
                // IAC IAC is one escaped 0xFF of data.
                if (command == IAC) {
                    Received->append('\xFF');
                    i += 2;
                } else if (command == SB) {
                    // A subnegotiation is handled only once its IAC SE has arrived. The option
                    // byte at i+2 is skipped, the byte at i+3 is the COM-PORT request code, and
                    // the bytes up to IAC SE are its value.
                    const qsizetype end = pending.indexOf(bytes({IAC, SE}), i);
                    if (end < 0)
                        break;
                    const quint8 request = quint8(pending[i + 3]);
                    const QByteArray value = pending.mid(i + 4, end - i - 4);
                    const QByteArray answer = Answer ? Answer(request, value) : value;
                    if (!answer.isNull())
                        writeAll(fd, ComPortRequest(quint8(request + ServerReplyOffset), answer));
                    // A cpSetControl request with value 10 marks the client's connect as through.
                    if (request == cpSetControl && value == bytes({10}))
                        connected = true;
                    i = end + 2;
                } else if (i + 2 < pending.size()) {
                    i += 3;
                } else {
                    break;
                }
            }
            // Drops what has been parsed and keeps the unfinished tail for the next read.
            pending.remove(0, i);
        }
    }
};

} // namespace

class TstHxuRfc2217 : public QObject
{
    Q_OBJECT

    std::shared_ptr<TLogRecord> Record;

    std::unique_ptr<TRfc2217Port> newPort()
    {
        // Each port logs into the current case's Record.
        return std::make_unique<TRfc2217Port>(new RecordingLogger(Record));
    }
    // Receives until Done or the time-out, collecting the bytes.
    static QByteArray receiveUntil(TRfc2217Port &port, const std::function<bool(const QByteArray &)> &done,
                                   int timeoutMs = 5000)
    {
        // Stops when done is true, when the port drops its connection, or at the deadline, reading
        // in 50 ms waits. A time-out simply returns what arrived, so the caller must compare.
        QByteArray all;
        const QDeadlineTimer deadline(timeoutMs);
        while (!done(all) && port.Connected() && !deadline.hasExpired())
            all += port.RecvWait(50);
        return all;
    }

private slots:
    void init() { Record = std::make_shared<TLogRecord>(); }

    void decoder_data();
    void decoder();
    void escape_data();
    void escape();
    void dataBytesCarried_data();
    void dataBytesCarried();

    void refusedComPort();
    void wrongAnswerIsAnError();
    void escapeSplitAcrossReads();
    void sendSomeCountsTheUsersBytes();

    void bytesRoundTrip_data();
    void bytesRoundTrip();
    void lineSettingsReachThePty_data();
    void lineSettingsReachThePty();
    void settingTheServerIgnores();
    void outputLinesReachTheDevice();
    void inputLinesFromNotifications_data();
    void inputLinesFromNotifications();
    void purgeAndBreak();
    void refusedConnection();
    void serverGoesAway();
    void openedFromConnectAddress();
};

void TstHxuRfc2217::decoder_data()
{
    // The chunks are fed in turn to one decoder, which shows the state it keeps between Feed
    // calls.
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("events");

    QTest::newRow("plain data") << QList<QByteArray>{"abc", "def"} << QByteArray("abcdef") << QStringList{};
    QTest::newRow("escaped 0xFF") << QList<QByteArray>{bytes({'a', IAC, IAC, 'b'})} << bytes({'a', 0xFF, 'b'})
                                  << QStringList{};
    QTest::newRow("escape split across reads") << QList<QByteArray>{bytes({'a', IAC}), bytes({IAC, 'b'})}
                                               << bytes({'a', 0xFF, 'b'}) << QStringList{};
    // The boundaries fall after the 1st, 3rd and 5th IAC, inside each of the three pairs.
    QTest::newRow("run of escaped 0xFF, split in every pair")
        << QList<QByteArray>{bytes({IAC}), bytes({IAC, IAC}), bytes({IAC, IAC}), bytes({IAC})}
        << bytes({0xFF, 0xFF, 0xFF}) << QStringList{};
    QTest::newRow("negotiations between data")
        << QList<QByteArray>{bytes({'x', IAC, WILL, optBinary, 'y', IAC, DO, optComPort})} << QByteArray("xy")
        << QStringList{"251 0", "253 44"};
    QTest::newRow("negotiation split after IAC and after the verb")
        << QList<QByteArray>{bytes({IAC}), bytes({DONT}), bytes({optEcho, 'z'})} << QByteArray("z")
        << QStringList{"254 1"};
    // Inside a subnegotiation, IAC IAC is also one 0xFF: the four IACs before IAC SE become two ff
    // bytes, and the request 101 prints as hex 65 in the payload.
    QTest::newRow("subnegotiation with an escaped 0xFF in its value")
        << QList<QByteArray>{bytes({IAC, SB, optComPort, 101, 0, 0, IAC, IAC, IAC, IAC, IAC, SE, 'k'})}
        << QByteArray("k") << QStringList{"SB 44 65 00 00 ff ff"};
    // Split after an IAC and before SE, the subnegotiation completes only with the last chunk and
    // brings no data.
    QTest::newRow("subnegotiation split at IAC and before SE")
        << QList<QByteArray>{bytes({IAC, SB, optComPort, 107}), bytes({0x30, IAC}), bytes({SE})}
        << QByteArray() << QStringList{"SB 44 6b 30"};
    // Command byte values with no IAC before them are ordinary data.
    QTest::newRow("data bytes that look like commands outside IAC")
        << QList<QByteArray>{bytes({SB, SE, WILL, DO, 0})} << bytes({SB, SE, WILL, DO, 0}) << QStringList{};
    // A two-byte command such as NOP becomes a command event, and the data on either side of it
    // stays joined.
    QTest::newRow("other commands are reported, not data")
        << QList<QByteArray>{bytes({'a', IAC, NOP, 'b'})} << QByteArray("ab") << QStringList{"CMD 241"};
}

void TstHxuRfc2217::decoder()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QByteArray, data);
    QFETCH(QStringList, events);

    TTelnetDecoder decoder;
    QByteArray gotData;
    std::vector<TTelnetEvent> gotEvents;
    for (const QByteArray &chunk : chunks)
        decoder.Feed(chunk, gotData, gotEvents);
    // Compared as hex so that a failure shows the byte values.
    QCOMPARE(gotData.toHex(' '), data.toHex(' '));
    QStringList gotTexts;
    for (const TTelnetEvent &event : gotEvents)
        gotTexts << eventText(event);
    QCOMPARE(gotTexts, events);
    // InCommand being false means the decoder ended outside any unfinished sequence, as every row
    // ends complete.
    QVERIFY(!decoder.InCommand());
}

void TstHxuRfc2217::escape_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("wire");
    // A zero byte passes through; only 0xFF is doubled.
    QTest::newRow("no 0xFF") << QByteArray("ab\0c", 4) << QByteArray("ab\0c", 4);
    QTest::newRow("one") << bytes({1, 0xFF, 2}) << bytes({1, 0xFF, 0xFF, 2});
    QTest::newRow("run at the end") << bytes({0xFE, 0xFF, 0xFF}) << bytes({0xFE, 0xFF, 0xFF, 0xFF, 0xFF});
}

void TstHxuRfc2217::escape()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, wire);
    QCOMPARE(Escape(data).toHex(' '), wire.toHex(' '));
    // and back through the decoder
    TTelnetDecoder decoder;
    QByteArray back;
    std::vector<TTelnetEvent> events;
    decoder.Feed(wire, back, events);
    QCOMPARE(back, data);
    QVERIFY(events.empty());
}

// wireSent is how many wire bytes the socket took, carried is how many user bytes those cover, and
// held tells whether the wire stopped between the two halves of an escaped 0xFF.
void TstHxuRfc2217::dataBytesCarried_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("wireSent");
    QTest::addColumn<int>("carried");
    QTest::addColumn<bool>("held");
    QTest::newRow("nothing went") << QByteArray("ab") << 0 << 0 << false;
    QTest::newRow("plain bytes, part") << QByteArray("abcd") << 3 << 3 << false;
    // 'a', 0xFF, 'b' is four bytes on the wire (a FF FF b). Three sent bytes cover 'a' and the
    // whole escape: two user bytes.
    QTest::newRow("escape whole") << bytes({'a', 0xFF, 'b'}) << 3 << 2 << false;
    // Two wire bytes end after the first FF. The 0xFF still counts as carried, and its second half
    // is held for later.
    QTest::newRow("first half of an escape") << bytes({'a', 0xFF, 'b'}) << 2 << 2 << true;
    QTest::newRow("first half of the first byte") << bytes({0xFF, 0xFF}) << 1 << 1 << true;
    // Three 0xFF are six wire bytes. Five cover two whole escapes and half of the third, so all
    // three count and the last half is held.
    QTest::newRow("run, odd wire count") << bytes({0xFF, 0xFF, 0xFF}) << 5 << 3 << true;
    QTest::newRow("all of it") << bytes({0xFF, 'x', 0xFF}) << 5 << 3 << false;
}

void TstHxuRfc2217::dataBytesCarried()
{
    QFETCH(QByteArray, data);
    QFETCH(int, wireSent);
    QFETCH(int, carried);
    QFETCH(bool, held);
    // secondHalfHeld starts as the opposite of the expected value, so the comparison shows that
    // DataBytesCarried sets it in every row.
    bool secondHalfHeld = !held;
    QCOMPARE(DataBytesCarried(data.constData(), qint32(data.size()), wireSent, secondHalfHeld), carried);
    QCOMPARE(secondHalfHeld, held);
}

void TstHxuRfc2217::refusedComPort()
{
    ScriptedServer script;
    script.OfferComPort = false;
    TcpPeerThread server(script);
    auto port = newPort();
    // The connect fails with the "Can't connect" line and the reason on a second line. The port is
    // left closed, and the same message is logged with the error mark E.
    const QString message =
        SocketErrorOf([&] { port->Connect(QStringLiteral("127.0.0.1:%1").arg(server.port())); });
    QCOMPARE(message, QStringLiteral("Can't connect to 127.0.0.1 [127.0.0.1]\r\n"
                                     "The server does not offer COM port control (RFC 2217)"));
    QVERIFY(!port->Connected());
    QVERIFY(!port->IsSocketValid());
    QVERIFY(Record->Lines.contains(QStringLiteral("E ") + message));
}

void TstHxuRfc2217::wrongAnswerIsAnError()
{
    ScriptedServer script;
    // Every request is confirmed as asked except the baud rate, whose answer the channel reports
    // as 9600 (see the message below) instead of the 115200 asked for.
    script.Answer = [](quint8 command, const QByteArray &value) {
        return command == cpSetBaudRate ? bytes({0, 0, 0x25, 0x80}) : value;
    };
    TcpPeerThread server(script);
    auto port = newPort();
    const QString prefix = QStringLiteral("RFC2217 127.0.0.1:%1: ").arg(server.port());
    // The error carries the channel's prefix of RFC2217 and host:port.
    QCOMPARE(errorOf([&] { port->Connect(QStringLiteral("127.0.0.1:%1,115200,8,N,1").arg(server.port())); }),
             prefix + QStringLiteral("Unable to set device parameters: baud rate 115200 not confirmed "
                                     "(the server answered 9600)"));
    // The connection stays, as a serial port stays open when its parameters are refused.
    QVERIFY(port->Connected());
    // After the failed 115200, Line() reports 9600, and a later change of data bits still takes
    // effect.
    port->SetDataBits(7);
    QCOMPARE(port->Line().DataBits, 7);
    QCOMPARE(port->Line().BaudRate, 9600);
}

// The server writes an escaped 0xFF in two pieces; the channel's reads, and the log, see the
// user's bytes only.
void TstHxuRfc2217::escapeSplitAcrossReads()
{
    ScriptedServer script;
    // The wire is "ab" FF, then FF c FF FF FF, then FF, with pauses so that each part is a
    // separate read on the client. Decoded, this gives a b FF c FF FF.
    script.AfterConnect = [](int fd) {
        writeAll(fd, bytes({'a', 'b', IAC}));
        ::usleep(200 * 1000);
        writeAll(fd, bytes({IAC, 'c', IAC, IAC, IAC}));
        ::usleep(200 * 1000);
        writeAll(fd, bytes({IAC}));
    };
    TcpPeerThread server(script);
    auto port = newPort();
    port->Connect(QStringLiteral("127.0.0.1:%1").arg(server.port()));
    const QByteArray expected = bytes({'a', 'b', 0xFF, 'c', 0xFF, 0xFF});
    const QByteArray got = receiveUntil(*port, [&](const QByteArray &all) { return all.size() >= 6; });
    QCOMPARE(got.toHex(' '), expected.toHex(' '));
    // The logged received entries, joined, equal the user bytes, so no wire escapes reach the log.
    QCOMPARE(Record->Received.join().toHex(' '), expected.toHex(' '));
    // the first read ended inside the escape: it delivered "ab" alone
    QCOMPARE(Record->Received.first(), QByteArray("ab"));
}

// What SendSome reports taken, and only that, reaches the server, also when the socket took half of
// an escaped 0xFF.
void TstHxuRfc2217::sendSomeCountsTheUsersBytes()
{
    ScriptedServer script;
    // A slow reader, so that the channel's socket is full again and again. It keeps the wire
    // bytes as they come and decodes them whole at the end.
    auto rawWire = std::make_shared<QByteArray>();
    // Reads in 997-byte pieces with a short pause after each, so the client's send buffer fills
    // up.
    script.AfterConnect = [rawWire](int fd) {
        char chunk[997];
        for (;;) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n <= 0)
                return;
            rawWire->append(chunk, n);
            ::usleep(300);
        }
    };
    TcpPeerThread server(script);
    auto port = newPort();
    port->Connect(QStringLiteral("127.0.0.1:%1").arg(server.port()));
    const int small = 4096;
    // A 4096-byte send buffer makes partial sends happen, including ones that end inside an
    // escape.
    QCOMPARE(::setsockopt(int(port->Handle()), SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);

    QByteArray data;
    for (int i = 0; i < 3000; ++i)
        data += QByteArray(i % 7 + 1, '\xFF') + QByteArray::number(i);
    qsizetype done = 0;
    const QDeadlineTimer deadline(60000);
    // The loop goes on until all user bytes are taken and no half escape is held. Once all are
    // taken, SendSome is called with no data so that the held second half can still go out.
    while ((done < data.size() || port->HeldOutput()) && !deadline.hasExpired()) {
        const qint32 taken = done < data.size()
                                 ? port->SendSome(data.constData() + done, qint32(data.size() - done))
                                 : port->SendSome(nullptr, 0);
        done += taken;
        // When nothing was taken, waits up to 100 ms for the socket to become writable instead of
        // spinning.
        if (taken == 0) {
            pollfd pfd{int(port->Handle()), POLLOUT, 0};
            ::poll(&pfd, 1, 100);
        }
    }
    QCOMPARE(done, data.size());
    QVERIFY(!port->HeldOutput());
    // The log shows each user byte once, in order.
    QCOMPARE(Record->Sent.join(), data);
    port->Disconnect();
    // join waits for the server thread, which ends when the close makes its read return 0, so
    // rawWire is complete.
    server.join();
    // the wire after the negotiation: decode it whole
    TTelnetDecoder decoder;
    QByteArray user;
    std::vector<TTelnetEvent> events;
    // rawWire holds only what AfterConnect read, which is everything after the negotiation, so
    // decoding it whole must give back the user bytes.
    decoder.Feed(*rawWire, user, events);
    QCOMPARE(user.size(), data.size());
    QVERIFY(user == data);
}

void TstHxuRfc2217::bytesRoundTrip_data()
{
    QTest::addColumn<bool>("ipv6");
    QTest::addColumn<QString>("host");
    QTest::newRow("IPv4") << false << "127.0.0.1";
    QTest::newRow("name") << false << "localhost";
    // The host is passed with brackets, so the colon before the port is not taken as part of it.
    QTest::newRow("IPv6 in brackets") << true << "[::1]";
}

void TstHxuRfc2217::bytesRoundTrip()
{
    QFETCH(bool, ipv6);
    QFETCH(QString, host);
    Ser2NetServer server;
    QVERIFY2(server.start(ipv6), qPrintable(server.error()));
    auto port = newPort();
    port->Connect(host + QStringLiteral(":%1").arg(server.port()));
    QVERIFY(port->Connected());
    const QByteArray data = allBytes();

    port->Send(data);
    // Every byte, including the 300-byte run of 0xFF, reaches the pty unescaped.
    QCOMPARE(server.pty().readMaster(int(data.size())).toHex(' '), data.toHex(' '));
    QCOMPARE(Record->Sent.join(), data);

    QVERIFY(server.pty().writeMaster(data));
    // Reads until all bytes have arrived, since the data comes back over several reads.
    const QByteArray got =
        receiveUntil(*port, [&](const QByteArray &all) { return all.size() >= data.size(); });
    QCOMPARE(got.toHex(' '), data.toHex(' '));
    QCOMPARE(Record->Received.join().toHex(' '), data.toHex(' '));
}

// The pty driver forces CS8 and clears PARENB whatever is set: the data bits and whether there is
// parity show in the server's confirmation only (a wrong one fails the connect); the speed, odd,
// mark/space and the stop bits reach the pty's termios.
void TstHxuRfc2217::lineSettingsReachThePty_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("parity");     // TComPort::TParity
    QTest::addColumn<int>("parityBits"); // PARODD | CMSPAR as the pty keeps them
    QTest::addColumn<bool>("twoStop");
    QTest::newRow("115200 8N1") << "115200,8,N,1" << 115200 << 8 << int(TComPort::paNone) << 0 << false;
    QTest::newRow("19200 7E2") << "19200,7,e,2" << 19200 << 7 << int(TComPort::paEven) << 0 << true;
    QTest::newRow("1200 6O1") << "1200,6,O,1" << 1200 << 6 << int(TComPort::paOdd) << int(PARODD) << false;
    // Mark parity keeps PARODD together with CMSPAR; space parity, in the next row, keeps CMSPAR
    // alone.
    QTest::newRow("57600 8M2") << "57600,8,M,2" << 57600 << 8 << int(TComPort::paMark) << int(PARODD | CMSPAR)
                               << true;
    QTest::newRow("a rate of no table, 5S1")
        << "12345,5,S,1" << 12345 << 5 << int(TComPort::paSpace) << int(CMSPAR) << false;
}

void TstHxuRfc2217::lineSettingsReachThePty()
{
    QFETCH(QString, line);
    QFETCH(int, baud);
    QFETCH(int, bits);
    QFETCH(int, parity);
    QFETCH(int, parityBits);
    QFETCH(bool, twoStop);
    Ser2NetServer server;
    QVERIFY2(server.start(), qPrintable(server.error()));
    auto port = newPort();
    // The line settings follow host:port after a comma.
    port->Connect(QStringLiteral("127.0.0.1:%1,%2").arg(server.port()).arg(line));
    QVERIFY(Record->HasLineStartingWith(
        QStringLiteral("A Setting 127.0.0.1:%1 Parameters: ").arg(server.port())));
    QCOMPARE(port->Line().BaudRate, baud);
    QCOMPARE(port->Line().DataBits, bits);
    QCOMPARE(int(port->Line().Parity), parity);

    quint32 out = 0, in = 0;
    QVERIFY(ReadBackSpeeds(server.pty().slaveFd(), out, in));
    QCOMPARE(out, quint32(baud));
    termios tio{};
    QCOMPARE(::tcgetattr(server.pty().slaveFd(), &tio), 0);
    // Masked to PARODD and CMSPAR, the only parity bits the pty keeps.
    QCOMPARE(int(tio.c_cflag & (PARODD | CMSPAR)), parityBits);
    QCOMPARE(bool(tio.c_cflag & CSTOPB), twoStop);

    // and one setting changed later on its own
    port->SetBaudRate(38400);
    QVERIFY(ReadBackSpeeds(server.pty().slaveFd(), out, in));
    QCOMPARE(out, 38400u);
    QCOMPARE(port->Line().BaudRate, 38400);
}

// ser2net does not answer a request for 1.5 stop bits: after the bounded wait that is an error in
// the serial channel's words.
void TstHxuRfc2217::settingTheServerIgnores()
{
    Ser2NetServer server;
    QVERIFY2(server.start(), qPrintable(server.error()));
    auto port = newPort();
    port->Connect(QStringLiteral("127.0.0.1:%1").arg(server.port()));
    QCOMPARE(
        errorOf([&] {
            // 5 bits with 1.5 stop bits is valid on its own, so here the error comes from waiting
            // for the server's confirmation of the stop bits.
            port->SetLine({9600, 5, TComPort::paNone, TComPort::sb15, TComPort::fcNone});
        }),
        QStringLiteral("RFC2217 127.0.0.1:%1: Unable to set device parameters: stop bits 1.5 not confirmed "
                       "(no answer from the server)")
            .arg(server.port()));
    // A combination no serial port has is refused before anything is asked.
    auto other = newPort();
    // 8 data bits with 1.5 stop bits is refused before connecting, and no socket is left behind.
    QCOMPARE(
        errorOf([&] { other->Connect(QStringLiteral("127.0.0.1:%1,9600,8,N,1.5").arg(server.port())); }),
        QStringLiteral("RFC2217 127.0.0.1:%1: Invalid parameter combination: 8 databits and 1.5 stopbits")
            .arg(server.port()));
    QVERIFY(!other->IsSocketValid());
}

void TstHxuRfc2217::outputLinesReachTheDevice()
{
    Ser2NetServer server;
    QVERIFY2(server.start(), qPrintable(server.error()));
    auto port = newPort();
    port->Connect(QStringLiteral("127.0.0.1:%1").arg(server.port()));
    // the states the server reported at connect are those of the device
    QCOMPARE(port->GetDtrStatus(), bool(server.modemLines() & TIOCM_DTR));
    QCOMPARE(port->GetRtsStatus(), bool(server.modemLines() & TIOCM_RTS));

    // DTR and RTS are driven opposite to each other over three rounds, so each line is seen both
    // on and off, and a stuck line fails.
    for (const bool on : {true, false, true}) {
        port->SetDtrStatus(on);
        QCOMPARE(bool(server.modemLines() & TIOCM_DTR), on);
        QCOMPARE(port->GetDtrStatus(), on);
        port->SetRtsStatus(!on);
        QCOMPARE(bool(server.modemLines() & TIOCM_RTS), !on);
        QCOMPARE(port->GetRtsStatus(), !on);
    }
    // Line changes are logged with the . mark. The first round sets DTR ON and RTS OFF, and the
    // middle round sets DTR OFF and RTS ON.
    QVERIFY(Record->Lines.contains(QStringLiteral(". Set DTR line OFF")));
    QVERIFY(Record->Lines.contains(QStringLiteral(". Set RTS line ON")));
}

void TstHxuRfc2217::inputLinesFromNotifications_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<QString>("expected"); // CTS DSR DCD RI as 0/1
    QTest::newRow("CTS") << int(TIOCM_CTS) << "1000";
    QTest::newRow("DSR") << int(TIOCM_DSR) << "0100";
    QTest::newRow("DCD") << int(TIOCM_CAR) << "0010";
    QTest::newRow("RI") << int(TIOCM_RNG) << "0001";
    QTest::newRow("all") << int(TIOCM_CTS | TIOCM_DSR | TIOCM_CAR | TIOCM_RNG) << "1111";
}

void TstHxuRfc2217::inputLinesFromNotifications()
{
    QFETCH(int, lines);
    QFETCH(QString, expected);
    Ser2NetServer server;
    QVERIFY2(server.start(), qPrintable(server.error()));
    auto port = newPort();
    port->Connect(QStringLiteral("127.0.0.1:%1").arg(server.port()));
    // Builds four digits in the order CTS, DSR, DCD, RI; for example "0100" for DSR alone.
    const auto states = [&] {
        return QStringLiteral("%1%2%3%4")
            .arg(int(port->GetCtsStatus()))
            .arg(int(port->GetDsrStatus()))
            .arg(int(port->GetDcdStatus()))
            .arg(int(port->GetRingStatus()));
    };
    QCOMPARE(states(), QStringLiteral("0000"));
    server.setInputLines(lines);
    // receiveUntil keeps reading so that the channel takes in the server's notification, until the
    // states match.
    receiveUntil(*port, [&](const QByteArray &) { return states() == expected; });
    QCOMPARE(states(), expected);
    server.setInputLines(0);
    receiveUntil(*port, [&](const QByteArray &) { return states() == QStringLiteral("0000"); });
    QCOMPARE(states(), QStringLiteral("0000"));
    // notifications are no data
    QVERIFY(Record->Received.isEmpty());
}

void TstHxuRfc2217::purgeAndBreak()
{
    Ser2NetServer server;
    QVERIFY2(server.start(), qPrintable(server.error()));
    auto port = newPort();
    port->Connect(QStringLiteral("127.0.0.1:%1").arg(server.port()));
    // For purge and break, only the log line is checked. Each flow mode is then set and read back.
    port->FlushInQueue();
    port->FlushOutQueue();
    port->SendBreak(50);
    QVERIFY(Record->Lines.contains(QStringLiteral("A Send break 50 ms")));
    for (const TComPort::TFlowControl flow : {TComPort::fcRtsCts, TComPort::fcXonXoff, TComPort::fcNone}) {
        port->SetFlowControl(flow);
        QCOMPARE(port->FlowControl(), flow);
    }
    // the data path still works after the requests
    port->Send(QByteArray("ok\xFF", 3));
    QCOMPARE(server.pty().readMaster(3), QByteArray("ok\xFF", 3));
}

void TstHxuRfc2217::refusedConnection()
{
    // A local port that nothing listens on.
    const quint16 unused = unusedPort();
    auto port = newPort();
    QCOMPARE(SocketErrorOf([&] { port->Connect(QStringLiteral("127.0.0.1:%1").arg(unused)); }),
             QStringLiteral("Can't connect to 127.0.0.1 [127.0.0.1]\r\nConnection refused"));
    QVERIFY(!port->Connected());
    // A peer with no port is refused with its own message.
    QCOMPARE(SocketErrorOf([&] { port->Connect(QStringLiteral("127.0.0.1")); }),
             QStringLiteral("No port specified"));
}

void TstHxuRfc2217::serverGoesAway()
{
    Ser2NetServer server;
    QVERIFY2(server.start(), qPrintable(server.error()));
    auto port = newPort();
    port->Connect(QStringLiteral("127.0.0.1:%1").arg(server.port()));
    // Stopping the server closes the connection from the far side.
    server.stop();
    // The end shows as a closed connection, or as a reset in the TCP channel's words.
    QString error;
    const QDeadlineTimer deadline(5000);
    // RecvWait is called until the channel notices the close. An ESocketsError is kept, and the
    // loop goes on.
    while (port->Connected() && !deadline.hasExpired()) {
        try {
            port->RecvWait(50);
        } catch (const ESocketsError &e) {
            error = e.Message();
        }
    }
    QVERIFY(!port->Connected());
    // The close is accepted either when seen quietly or as a reset in the TCP channel's
    // WSAECONNRESET wording.
    QVERIFY2(error.isEmpty() || error == QStringLiteral("WSAECONNRESET: Connection reset by peer"),
             qPrintable(error));
    // Once disconnected, a setting fails with the not-connected message under the channel's
    // prefix.
    QCOMPARE(errorOf([&] { port->SetBaudRate(9600); }),
             QStringLiteral("RFC2217 127.0.0.1:%1: Unable to set device parameters: Port is not connected.")
                 .arg(server.port()));
    // Disconnect after the loss still works and leaves no socket behind.
    port->Disconnect();
    QVERIFY(!port->IsSocketValid());
}


// The KIND:ADDRESS form the run and bridge commands take opens the channel: with a line the server
// is asked to use it, without one its own settings stay.
void TstHxuRfc2217::openedFromConnectAddress()
{
    Ser2NetServer server;
    QVERIFY2(server.start(), qPrintable(server.error()));
    const QString Setting = QStringLiteral("A Setting 127.0.0.1:%1 Parameters: ").arg(server.port());

    TConnectAddress Address;
    QCOMPARE(ParseConnectAddress(QStringLiteral("rfc2217:127.0.0.1:%1").arg(server.port()), Address), QString());
    std::unique_ptr<TChannel> Plain = OpenConnectAddress(Address, new RecordingLogger(Record));
    QVERIFY(Plain->Connected());
    // No Setting line is logged for an address without a line.
    QVERIFY(!Record->HasLineStartingWith(Setting));
    // Plain is closed before the second channel opens on the same server.
    Plain.reset();

    QCOMPARE(
        ParseConnectAddress(QStringLiteral("rfc2217:127.0.0.1:%1,19200,8,E,1").arg(server.port()), Address),
        QString());
    std::unique_ptr<TChannel> Channel = OpenConnectAddress(Address, new RecordingLogger(Record));
    QVERIFY(Channel->Connected());
    QVERIFY(Record->HasLineStartingWith(Setting));
    quint32 out = 0, in = 0;
    QVERIFY(ReadBackSpeeds(server.pty().slaveFd(), out, in));
    // The 19200 from the address reached the pty.
    QCOMPARE(out, 19200u);
    // The data begins with 0xFF and a zero byte, so both escaping and the passing of NUL are
    // checked on the device.
    const QByteArray Data("\xff\x00AT\r", 5);
    Channel->Send(Data);
    QCOMPARE(server.pty().readMaster(int(Data.size())).toHex(' '), Data.toHex(' '));
}

QTEST_GUILESS_MAIN(TstHxuRfc2217)
#include "tst_hxurfc2217.moc"
