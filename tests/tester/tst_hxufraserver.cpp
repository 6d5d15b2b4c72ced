// The frame's TCP server end to end: real widgets on the offscreen platform, real clients (a plain
// socket and socat) on the loopback address, the settings hive of the test's own folder.
#include "LoopbackPeers.h"
#include "MsgBoxRecorder.h"
#include "TestCommon.h"

#include "channels/HxuChannel.h"
#include "settings/HxuMisc.h"
#include "settings/HxuSettings.h"
#include "tester/HxuFraSertavo.h"
#include "ui/HxuCmpStandard.h"
#include "ui/HxuVCL.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using TestCommon::RecordMsgBox;
using TestCommon::ShownMessages;

const QString Hyphens51(51, QLatin1Char('-'));

// Closes a client socket of the test when it goes out of scope.
struct TClient
{
    int Fd = -1;
    ~TClient()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
};

} // namespace

class TstFraServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void acceptEchoRefuseAndPeerClose();
    void refuseWhileServing_data();
    void refuseWhileServing();
    void socatClientAndUserDisconnect();
    void stopListeningFromKeyboard();
    void portBusy();

private:
    QString LogText() const
    {
        return FFrame->LogStore().Text().replace(QLatin1String("\r\n"), QLatin1String("\n"));
    }
    // Starts listening on Port (0: a free one) and returns the port listened on.
    quint16 Listen(int Port = 0);

    std::unique_ptr<TFraSertavo> FFrame;
};

void TstFraServer::initTestCase()
{
    InitSettings(QStringLiteral("Software/Vorlix/Sertavo"), false, QString());
    QVERIFY(RegSettings);
    RegisterMsgBoxProcs(RecordMsgBox, nullptr, nullptr);
}

void TstFraServer::init()
{
    for (const char *Section : {"COM Port", "TCP Port", "Send", "Log"})
        RegSettings->DelSection(QLatin1String(Section));
    ShownMessages.clear();
    FFrame = std::make_unique<TFraSertavo>();
    FFrame->show();
    FFrame->Initialize(QString());
}

void TstFraServer::cleanup()
{
    FFrame.reset();
}

quint16 TstFraServer::Listen(int Port)
{
    FFrame->EdtServerPort->SetAsInteger(Port);
    FFrame->BtnListenTcp->click();
    if (!FFrame->Listening())
        return 0;
    return quint16(FFrame->EdtServerPort->AsInteger());
}

namespace {

// The local port of a test client, as the server's log names it.
quint16 LocalPort(int Fd)
{
    sockaddr_storage Addr{};
    socklen_t Len = sizeof Addr;
    if (::getsockname(Fd, reinterpret_cast<sockaddr *>(&Addr), &Len) != 0)
        return 0;
    return Addr.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6 &>(Addr).sin6_port)
                                      : ntohs(reinterpret_cast<sockaddr_in &>(Addr).sin_port);
}

} // namespace

void TstFraServer::acceptEchoRefuseAndPeerClose()
{
    TFraSertavo &F = *FFrame;
    QVERIFY(F.PnlTcpServer->isVisible());
    QCOMPARE(F.BtnListenTcp->text(), QStringLiteral("&Warten"));
    const quint16 Port = Listen();
    QVERIFY2(Port != 0, qPrintable(LogText()));
    // Waiting for the client: only the server panel, nothing to send yet.
    QVERIFY2(LogText().contains(QStringLiteral("Listening on port %1\n").arg(Port)), qPrintable(LogText()));
    QVERIFY(!F.IsConnected());
    QVERIFY(!F.PnlComPort->isVisible() && !F.PnlTcpPort->isVisible() && !F.PnlUdpPort->isVisible());
    QCOMPARE(F.BtnListenTcp->text(), QStringLiteral("&Trennen"));
    QVERIFY(!F.EdtServerPort->isEnabled() && !F.EdtSend->isEnabled());
    QCOMPARE(RegSettings->RdInteger(QStringLiteral("TCP Port\rLast Server Port")), 0);

    TClient Client{LoopbackPeers::connectTcp(Port)};
    QVERIFY(Client.Fd >= 0);
    QVERIFY(TestCommon::waitUntil([&] { return F.IsConnected(); }));
    QCOMPARE(F.ChannelType(), ctTcpServer);
    QVERIFY2(LogText().contains(
                 QStringLiteral("Accepted connection from 127.0.0.1, Port %1\n").arg(LocalPort(Client.Fd))),
             qPrintable(LogText()));
    QVERIFY(F.EdtSend->isEnabled() && !F.PnlSignals->isVisible() && F.PnlTcpServer->isVisible());

    F.EdtSend->setText(QStringLiteral("hello"));
    F.BtnSend->click();
    QCOMPARE(LoopbackPeers::readExactly(Client.Fd, 7), QByteArray("hello\r\n"));
    QVERIFY(LoopbackPeers::writeAll(Client.Fd, "back\n"));
    QVERIFY(TestCommon::waitUntil([&] { return F.RecvBuf() == "back\n"; }));
    QVERIFY(LogText().contains(QStringLiteral(": back^J\n")));

    // The client closes: its connection ends with the separator, and the server listens on.
    ::close(Client.Fd);
    Client.Fd = -1;
    QVERIFY(TestCommon::waitUntil([&] { return !F.IsConnected(); }));
    QVERIFY(F.Listening());
    QVERIFY2(LogText().contains(Hyphens51 + QStringLiteral("\n")), qPrintable(LogText()));
    QVERIFY2(LogText().section(Hyphens51, -1).contains(QStringLiteral("Listening on port %1\n").arg(Port)),
             qPrintable(LogText()));
    QCOMPARE(F.BtnListenTcp->text(), QStringLiteral("&Trennen"));
    QVERIFY(!F.EdtServerPort->isEnabled() && !F.EdtSend->isEnabled());
    QVERIFY(!F.PnlComPort->isVisible() && !F.PnlTcpPort->isVisible() && !F.PnlUdpPort->isVisible());

    // The next client is taken without a word from the user.
    TClient Next{LoopbackPeers::connectTcp(Port)};
    QVERIFY(Next.Fd >= 0);
    QVERIFY(TestCommon::waitUntil([&] { return F.IsConnected(); }));
    QVERIFY(LoopbackPeers::writeAll(Next.Fd, "again\n"));
    QVERIFY(TestCommon::waitUntil([&] { return F.RecvBuf().endsWith("again\n"); }));
    QVERIFY(ShownMessages.isEmpty());
}

// A client that arrives while one is served is taken and closed at once, and the log names it;
// the served connection goes on undisturbed. Clients of both families reach the one listener.
void TstFraServer::refuseWhileServing_data()
{
    QTest::addColumn<bool>("ServedIpv6");
    QTest::addColumn<bool>("RefusedIpv6");
    QTest::newRow("v4 served, v6 refused") << false << true;
    QTest::newRow("v6 served, v4 refused") << true << false;
}

void TstFraServer::refuseWhileServing()
{
    QFETCH(bool, ServedIpv6);
    QFETCH(bool, RefusedIpv6);
    TFraSertavo &F = *FFrame;
    const quint16 Port = Listen();
    QVERIFY(Port != 0);
    TClient Served{LoopbackPeers::connectTcp(Port, ServedIpv6)};
    QVERIFY2(Served.Fd >= 0, strerror(errno));
    QVERIFY(TestCommon::waitUntil([&] { return F.IsConnected(); }));
    const QString ServedAddr = ServedIpv6 ? QStringLiteral("::1") : QStringLiteral("127.0.0.1");
    QVERIFY2(LogText().contains(QStringLiteral("Accepted connection from %1, Port %2\n")
                                    .arg(ServedAddr)
                                    .arg(LocalPort(Served.Fd))),
             qPrintable(LogText()));

    TClient Refused{LoopbackPeers::connectTcp(Port, RefusedIpv6)};
    QVERIFY2(Refused.Fd >= 0, strerror(errno));
    const QString RefusedPeer = RefusedIpv6 ? QStringLiteral("[::1]:%1").arg(LocalPort(Refused.Fd))
                                            : QStringLiteral("127.0.0.1:%1").arg(LocalPort(Refused.Fd));
    QVERIFY2(TestCommon::waitUntil([&] {
                 return LogText().contains(QStringLiteral("Refused connection from %1: a client is being served\n")
                                               .arg(RefusedPeer));
             }),
             qPrintable(LogText()));
    // The refused client sees its connection end, not a wait in the queue.
    QCOMPARE(LoopbackPeers::readUntilClosed(Refused.Fd), QByteArray());

    QVERIFY(LoopbackPeers::writeAll(Served.Fd, "still here\n"));
    QVERIFY(TestCommon::waitUntil([&] { return F.RecvBuf() == "still here\n"; }));
    QCOMPARE(F.ChannelType(), ctTcpServer);
    F.EdtSend->setText(QStringLiteral("ok"));
    F.BtnSend->click();
    QCOMPARE(LoopbackPeers::readExactly(Served.Fd, 4), QByteArray("ok\r\n"));
    QVERIFY(ShownMessages.isEmpty());
}

void TstFraServer::socatClientAndUserDisconnect()
{
    const QString Socat = TestCommon::findProgram(QStringLiteral("socat"));
    if (Socat.isEmpty())
        QSKIP("socat is not installed");
    TFraSertavo &F = *FFrame;
    const quint16 Port = Listen();
    QVERIFY(Port != 0);
    // socat echoes what it receives and ends when the frame closes the connection.
    QProcess Client;
    Client.start(Socat, {QStringLiteral("TCP:127.0.0.1:%1").arg(Port), QStringLiteral("EXEC:cat")});
    QVERIFY(Client.waitForStarted(5000));
    QVERIFY(TestCommon::waitUntil([&] { return F.IsConnected(); }, 10000));
    F.EdtSend->setText(QStringLiteral("ping"));
    F.BtnSend->click();
    QVERIFY(TestCommon::waitUntil([&] { return F.RecvBuf() == "ping\r\n"; }));

    F.BtnListenTcp->click();
    QVERIFY(!F.IsConnected() && !F.Listening());
    QVERIFY2(LogText().contains(QStringLiteral("Closing connection to 127.0.0.1 [127.0.0.1:")),
             qPrintable(LogText()));
    QVERIFY(LogText().trimmed().endsWith(Hyphens51));
    QVERIFY(TestCommon::waitUntil([&] { return Client.state() == QProcess::NotRunning; }, 10000));
}

void TstFraServer::stopListeningFromKeyboard()
{
    TFraSertavo &F = *FFrame;
    F.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&F));
    // Enter in the port field presses "Warten"; a chosen port is shown in the field.
    F.EdtServerPort->setFocus();
    QTest::keyClick(F.EdtServerPort, Qt::Key_Return);
    QVERIFY(F.Listening());
    QVERIFY(F.BtnListenTcp->isDefault());
    const quint16 Port = quint16(F.EdtServerPort->AsInteger());
    QVERIFY(Port != 0);
    // The window stays alive while it waits: the receive timer keeps ticking.
    QSignalSpy Ticks(F.Timer, &QTimer::timeout);
    QVERIFY(Ticks.wait(1000));

    F.BtnListenTcp->click();
    QVERIFY(!F.Listening() && !F.IsConnected());
    QVERIFY2(LogText().contains(QStringLiteral("Closing listener on port %1\n").arg(Port)),
             qPrintable(LogText()));
    QVERIFY(LogText().trimmed().endsWith(Hyphens51));
    errno = 0;
    TClient Late{LoopbackPeers::connectTcp(Port)};
    QCOMPARE(Late.Fd, -1);
    QCOMPARE(errno, ECONNREFUSED);
    QVERIFY(F.PnlComPort->isVisible() && F.BtnConnect->isEnabled() && F.EdtHost->isEnabled());
}

void TstFraServer::portBusy()
{
    // Another program listens on the port already.
    LoopbackPeers::TcpPeerThread Other([](int &) {});
    const quint16 Port = Other.port();
    QCOMPARE(Listen(Port), quint16(0));
    QCOMPARE(ShownMessages.size(), 1);
    QCOMPARE(ShownMessages.first().Text,
             QStringLiteral("Can't bind to port %1\r\nAddress already in use").arg(Port));
    QVERIFY(LogText().contains(QStringLiteral("Can't bind to port %1").arg(Port)));
    QCOMPARE(RegSettings->RdInteger(QStringLiteral("TCP Port\rLast Server Port")), int(Port));
    QVERIFY(FFrame->PnlComPort->isVisible() && FFrame->EdtServerPort->isEnabled());
    QCOMPARE(FFrame->BtnListenTcp->text(), QStringLiteral("&Warten"));
}

QTEST_MAIN(TstFraServer)
#include "tst_hxufraserver.moc"
