#include "channels/HxuComPort.h"
#include "settings/HxuWin32.h"

#include "PtyPair.h"
#include "RecordingLogger.h"
#include "Termios2Readback.h"

#include <QTest>

#include <cerrno>

// The serial channel on real pseudo-terminals: a pty pair played by the test, and socat as an
// independent peer. No test here opens a real serial port.
class TstHxuComPortPty : public QObject
{
    Q_OBJECT

private slots:
    void roundTripIsLoggedWithItsMarkers();
    void parametersReachTheLine();
    void secondPortOnTheSameDeviceIsRefused();
    void lostPeerEndsInTheReadError();
    void socatPeersTalk();
};

void TstHxuComPortPty::roundTripIsLoggedWithItsMarkers()
{
    PtyPair pty;
    QVERIFY(pty.isValid());
    auto *logger = new RecordingLogger;
    TComPort port(logger);
    port.Connect(pty.slavePath(), 9600, 8, paNone, sb1);
    QVERIFY(port.Connected());

    port.Send(QByteArray("ATZ\r\n"));
    QCOMPARE(pty.readMaster(5), QByteArray("ATZ\r\n"));

    QVERIFY(pty.writeMaster("\r\nOK\r\n"));
    // the whole reply queued first, so that one read (one log call) takes it
    QTRY_COMPARE(port.InQueue(), 6);
    QVERIFY(port.DataWaiting());
    QCOMPARE(port.RecvWait(2000), QByteArray("\r\nOK\r\n"));

    const QList<RecordingLogger::TEntry> expected = {
        {ltAction, "Opening Device " + pty.slavePath()},
        {ltAction, "Setting " + pty.slavePath() + " Parameters: 9600,8,N,1"},
        {ltSend, "ATZ^M^J"},
        {ltReceive, "^M^J"},
        {ltReceive, "OK^M^J"},
    };
    QCOMPARE(logger->Entries, expected);
    QCOMPARE(LogTypeMarks[ltSend], QLatin1StringView("S"));
    QCOMPARE(LogTypeMarks[ltReceive], QLatin1StringView("R"));

    port.Disconnect();
    QCOMPARE(logger->Entries.last(),
             RecordingLogger::TEntry({ltAction, "Closing Device " + pty.slavePath()}));
}

void TstHxuComPortPty::parametersReachTheLine()
{
    PtyPair pty;
    TComPort port(nullptr);
    port.Connect(pty.slavePath() + QStringLiteral(",1000000,8,s,2"));
    quint32 outputBaud = 0;
    quint32 inputBaud = 0;
    QVERIFY(ReadBackSpeeds(pty.slaveFd(), outputBaud, inputBaud));
    QCOMPARE(outputBaud, 1000000u);
    QCOMPARE(inputBaud, 1000000u);
    QVERIFY(port.GetDtrStatus());
    QVERIFY(port.GetRtsStatus());
    // a pty has no modem lines: the input lines read false, switching the outputs still works
    QVERIFY(!port.GetCtsStatus());
    port.SetDtrStatus(false);
    QVERIFY(!port.GetDtrStatus());
}

void TstHxuComPortPty::secondPortOnTheSameDeviceIsRefused()
{
    PtyPair pty;
    TComPort first(nullptr);
    first.Connect(pty.slavePath());
    auto *logger = new RecordingLogger;
    TComPort second(logger);
    const QString message = "Access denied, device " + pty.slavePath() + " is occupied";
    try {
        second.Connect(pty.slavePath());
        QFAIL("second open succeeded");
    } catch (const EComPortError &e) {
        QCOMPARE(e.Message(), message);
    }
    QVERIFY(!second.Connected());
    QCOMPARE(logger->linesOf(ltError), QStringList{message});

    // the first port is untouched and still carries data
    first.Send(QByteArray("still mine"));
    QCOMPARE(pty.readMaster(10), QByteArray("still mine"));
}

void TstHxuComPortPty::lostPeerEndsInTheReadError()
{
    PtyPair pty;
    auto *logger = new RecordingLogger;
    TComPort port(logger);
    port.Connect(pty.slavePath());
    pty.closeMaster();

    // what the frame's timer does: DataWaiting, then Recv
    QVERIFY(port.DataWaiting());
    QByteArray buffer;
    const QString message = "ComPort: Unable to read input queue: " + SysErrorText(EIO);
    try {
        port.Recv(buffer);
        QFAIL("no error raised");
    } catch (const EComPortError &e) {
        QCOMPARE(e.Message(), message);
    }
    QCOMPARE(port.LastError(), EIO);
    QCOMPARE(logger->linesOf(ltError), QStringList{message});
    QVERIFY_THROWS_EXCEPTION(EComPortError, port.RecvWait(100));
    QVERIFY_THROWS_EXCEPTION(EComPortError, port.Send(QByteArray("x")));
    port.Disconnect();
    QVERIFY(!port.Connected());
}

void TstHxuComPortPty::socatPeersTalk()
{
    SocatPtyPair socat;
    QVERIFY2(socat.start(), qPrintable(socat.error()));
    TComPort modem(nullptr);
    modem.Connect(socat.first() + QStringLiteral(",115200"));
    TComPort terminal(nullptr);
    terminal.Connect(socat.second() + QStringLiteral(",115200"));

    terminal.Send(QByteArray("ATZ\r"));
    QByteArray command;
    modem.Recv(command, QByteArray("\r"));
    QCOMPARE(command, QByteArray("ATZ\r"));

    modem.Send(QByteArray("\r\nOK\r\n"));
    QCOMPARE(terminal.RecvLine("\r\n", TCharset(), 2000), QByteArray("OK"));

    // every byte value survives the line
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    terminal.Send(all);
    QByteArray received;
    modem.Recv(received, 256);
    QCOMPARE(received, all);
}

QTEST_GUILESS_MAIN(TstHxuComPortPty)
#include "tst_hxucomportpty.moc"
