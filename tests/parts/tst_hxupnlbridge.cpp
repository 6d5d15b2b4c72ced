// The window's bridge part end to end: real widgets on the offscreen platform, found by name; a pty
// pair and a TCP peer of the test's own as the two sides; the settings hive of the test's own folder.
#include "LoopbackPeers.h"
#include "MsgBoxRecorder.h"
#include "PtyPair.h"
#include "TestCommon.h"

#include "app/Main.h"
#include "lang/HxuDmLang.h"
#include "parts/HxuPnlBridge.h"
#include "settings/HxuMisc.h"
#include "settings/HxuSettings.h"
#include "tester/HxuFraSertavo.h"
#include "tester/HxuLineView.h"
#include "ui/HxuCmpStandard.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>
#include <unistd.h>

namespace {

using TestCommon::RecordMsgBox;
using TestCommon::ShownMessages;
using TestCommon::waitUntil;

template <typename T> T *Control(QWidget *Part, const char *Name)
{
    T *Found = Part->findChild<T *>(QLatin1String(Name));
    if (!Found)
        qFatal("no control %s", Name);
    return Found;
}

QByteArray Pattern(int Size, int Seed)
{
    QByteArray Bytes(Size, Qt::Uninitialized);
    for (int Index = 0; Index < Size; ++Index)
        Bytes[Index] = char((Index * 7 + Seed + Index / 256) & 0xFF);
    return Bytes;
}

QByteArray ReadFile(const QString &Path)
{
    QFile File(Path);
    // A missing file yields "<missing>" instead of empty bytes, so a comparison with expected data
    // fails visibly.
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray("<missing>");
}

// Runs Blocking on a thread of its own while the event loop runs here, where the bridge works.
template <typename F> void WhileLoopRuns(F Blocking)
{
    std::atomic<bool> Done{false};
    std::thread Worker([&] {
        Blocking();
        Done = true;
    });
    // waitUntil keeps the event loop turning, so the bridge can move the bytes that the blocking
    // call waits for.
    waitUntil([&] { return Done.load(); }, 120000);
    Worker.join();
}

// The rows of the image in which a pixel has exactly this colour.
QList<int> RowsWith(const QImage &Image, const QColor &Colour)
{
    QList<int> Rows;
    for (int Y = 0; Y < Image.height(); ++Y)
        for (int X = 0; X < Image.width(); ++X)
            if (Image.pixelColor(X, Y).rgb() == Colour.rgb()) {
                // The break lists each row once, in increasing Y order, which the above/below
                // check relies on.
                Rows << Y;
                break;
            }
    return Rows;
}

} // namespace

class TstPnlBridge : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void bridgesPtyAndTcpPeerBothWays();
    void failingSideEndsTheBridge_data();
    void failingSideEndsTheBridge();
    void reconnectWaitsForTheSide();
    void refusedWhileTheOtherHoldsConnections();
    void rememberedAndTranslated();

private:
    QString LogText() const { return Control<THxcLineView>(FPart.get(), "MmoBridgeLog")->Text(); }
    bool Start(const QString &A, const QString &B);
    QPushButton *StartButton() const { return Control<QPushButton>(FPart.get(), "BtnBridgeStart"); }

    std::unique_ptr<TPnlBridge> FPart;
};

void TstPnlBridge::initTestCase()
{
    InitSettings(QStringLiteral("Software/Vorlix/Sertavo"), false, QString());
    QVERIFY(RegSettings);
    RegisterMsgBoxProcs(RecordMsgBox, nullptr, nullptr);
}

void TstPnlBridge::init()
{
    // All four sections are cleared so that each test starts from default sides, options, log
    // format and port settings.
    for (const char *Section : {"Bridge", "Log", "COM Port", "TCP Port"})
        RegSettings->DelSection(QLatin1String(Section));
    ShownMessages.clear();
    // The text checks in the tests compare against language 1 (for example "&Starten");
    // rememberedAndTranslated switches to 2 and back again.
    DmLangHxu()->LangDisp->SetActiveLanguage(1);
    FPart = std::make_unique<TPnlBridge>();
    FPart->resize(1000, 700);
    FPart->show();
    FPart->Initialize(QString());
}

void TstPnlBridge::cleanup()
{
    FPart.reset();
}

bool TstPnlBridge::Start(const QString &A, const QString &B)
{
    Control<QLineEdit>(FPart.get(), "EdtBridgeA")->setText(A);
    Control<QLineEdit>(FPart.get(), "EdtBridgeB")->setText(B);
    StartButton()->click();
    // The running state is read straight after the click, so a start that succeeds or fails is
    // already settled when click() returns.
    return FPart->IsRunning();
}

// A pty as side A, a TCP peer as side B: a request and its answer show as two lines in their
// directions' colours; then both sides send at once and every byte arrives as it was sent, in the
// counters, the capture files and the log file too.
void TstPnlBridge::bridgesPtyAndTcpPeerBothWays()
{
    PtyPair Pty;
    QVERIFY(Pty.isValid());
    // FromA is 6 + 49152 = 49158 bytes and FromB is 6 + 40960 = 40966 bytes; the first six bytes
    // of each are the request and the answer.
    const QByteArray FromA = "ping\r\n" + Pattern(48 * 1024, 1);
    const QByteArray FromB = "pong\r\n" + Pattern(40 * 1024, 2);
    std::atomic<bool> AskSeen{false}, Bulk{false};
    QByteArray PeerGot;
    LoopbackPeers::TcpPeerThread Peer([&](int &Fd) {
        // the answer follows the request; the bulk goes both ways at once when the test says so
        if (LoopbackPeers::readExactly(Fd, 6) != "ping\r\n")
            return;
        AskSeen = true;
        LoopbackPeers::writeAll(Fd, FromB.left(6));
        // The peer holds back the bulk until the test has checked the lines and the colours.
        while (!Bulk)
            ::usleep(1000);
        // Writing on a second thread while reading lets both directions flow at once, so neither
        // side stalls on a full socket buffer.
        std::thread Writer([&] { LoopbackPeers::writeAll(Fd, FromB.mid(6)); });
        PeerGot = LoopbackPeers::readExactly(Fd, int(FromA.size()) - 6);
        Writer.join();
        // the bridge ends the connection, not the peer
        LoopbackPeers::readUntilClosed(Fd);
    });
    QTemporaryDir Dir;
    const QString CaptureA = Dir.filePath(QStringLiteral("a.bin")),
                  CaptureB = Dir.filePath(QStringLiteral("b.bin"));
    const QString LogFile = Dir.filePath(QStringLiteral("bridge.log"));
    Control<QLineEdit>(FPart.get(), "EdtBridgeCaptureA")->setText(CaptureA);
    Control<QLineEdit>(FPart.get(), "EdtBridgeCaptureB")->setText(CaptureB);
    Control<QLineEdit>(FPart.get(), "EdtBridgeLogFile")->setText(LogFile);
    QVERIFY2(Start(QStringLiteral("serial:%1,115200").arg(Pty.slavePath()),
                   QStringLiteral("tcp:127.0.0.1:%1").arg(Peer.port())),
             qPrintable(LogText()));
    QCOMPARE(StartButton()->text(), QStringLiteral("&Stoppen"));
    QVERIFY(!Control<QLineEdit>(FPart.get(), "EdtBridgeA")->isEnabled());

    // the bridge goes before the peers, also when a check fails on the way
    const auto StopFirst = qScopeGuard([&] {
        Bulk = true;
        FPart.reset();
    });
    QVERIFY(Pty.writeMaster(FromA.left(6)));
    QByteArray Answer;
    // readMaster blocks until six bytes arrive, so it runs on a worker thread while the event loop
    // drives the bridge here.
    WhileLoopRuns([&] { Answer = Pty.readMaster(6); });
    QCOMPARE(Answer, FromB.left(6));
    auto *View = Control<THxcLineView>(FPart.get(), "MmoBridgeRecv");
    QVERIFY(waitUntil([&] {
        // The view is refreshed before each count, so lines that arrived since the last poll show
        // up.
        View->Refresh();
        return View->LineCount() == 2;
    }));
    QCOMPARE(View->LineText(0), QStringLiteral("ping"));
    QCOMPARE(View->LineText(1), QStringLiteral("pong"));
    // Drawn without smoothing, every text pixel has its line's colour exactly.
    QFont Font = View->font();
    // Without antialiasing, every text pixel carries the exact direction colour that RowsWith
    // compares against.
    Font.setStyleStrategy(QFont::NoAntialias);
    View->setFont(Font);
    const QImage Image = View->viewport()->grab().toImage();
    const QList<int> RowsAtoB = RowsWith(Image, TPnlBridge::DirectionColour(TBridgeDirection::AtoB));
    const QList<int> RowsBtoA = RowsWith(Image, TPnlBridge::DirectionColour(TBridgeDirection::BtoA));
    QVERIFY(!RowsAtoB.isEmpty());
    QVERIFY(!RowsBtoA.isEmpty());
    QVERIFY2(RowsAtoB.last() < RowsBtoA.first(),
             "the request's line is drawn above the answer's, each in its colour");
    // Distinct colours are what make the two row lists above mean anything.
    QVERIFY(TPnlBridge::DirectionColour(TBridgeDirection::AtoB) !=
            TPnlBridge::DirectionColour(TBridgeDirection::BtoA));

    // The log format changes at once, and is the tester's too.
    FPart->findChild<QAction *>(QStringLiteral("MnuBridgeHexdump8"))->trigger();
    // The hexdump action writes HX8 into the tester's log setting at once, not only when the
    // bridge stops.
    QCOMPARE(RegSettings->RdString(QStringLiteral("Log\rData Format")), QStringLiteral("HX8"));

    Bulk = true;
    QByteArray PtyGot;
    std::atomic<bool> MasterDone{false};
    std::thread Master([&] {
        std::thread Writer([&] { Pty.writeMaster(FromA.mid(6)); });
        // The master reads the 40960 bulk bytes of FromB while its own writer sends FromA's bulk,
        // with up to 60 s allowed.
        PtyGot = Pty.readMaster(int(FromB.size()) - 6, 60000);
        Writer.join();
        MasterDone = true;
    });
    const auto Counter = [&](const char *Name) { return Control<QLabel>(FPart.get(), Name)->text(); };
    // The counters must reach the full sizes: "A→B: 49158 Bytes" and "B→A: 40966 Bytes".
    const QString WantAtoB = QStringLiteral("A→B: %1 Bytes").arg(FromA.size());
    const QString WantBtoA = QStringLiteral("B→A: %1 Bytes").arg(FromB.size());
    const bool Counted = waitUntil(
        [&] { return Counter("LblBridgeAtoB") == WantAtoB && Counter("LblBridgeBtoA") == WantBtoA; }, 60000);
    // The master thread is joined before any check can return, since destroying a joinable
    // std::thread terminates the program.
    waitUntil([&] { return MasterDone.load(); }, 60000);
    Master.join();
    QVERIFY2(Counted, qPrintable(Counter("LblBridgeAtoB") + QLatin1Char(' ') + Counter("LblBridgeBtoA")));
    QCOMPARE(FPart->Forwarded(TBridgeDirection::AtoB), FromA.size());
    QCOMPARE(FPart->Forwarded(TBridgeDirection::BtoA), FromB.size());
    QVERIFY(PtyGot == FromB.mid(6));

    QVERIFY(FPart->IsRunning());
    // A second click on the same button stops the bridge, and its text turns back to "&Starten".
    StartButton()->click();
    QVERIFY(!FPart->IsRunning());
    QCOMPARE(StartButton()->text(), QStringLiteral("&Starten"));
    // The peer ends only once the bridge has closed the connection, so the join also waits while
    // the event loop runs.
    WhileLoopRuns([&] { Peer.join(); });
    QVERIFY(AskSeen);
    QVERIFY(PeerGot == FromA.mid(6));
    // Each capture file holds its own side's bytes whole, request and bulk included.
    QVERIFY(ReadFile(CaptureA) == FromA);
    QVERIFY(ReadFile(CaptureB) == FromB);
    const QString Logged = QString::fromUtf8(ReadFile(LogFile));
    QVERIFY2(Logged.contains(QStringLiteral(": A→B ")) && Logged.contains(QStringLiteral(": B→A ")),
             qPrintable(Logged.left(400)));
    QVERIFY(Logged.contains(QStringLiteral("  ping^M^J")));
    // In the eight-byte hexdump these are the first eight bytes of Pattern(…, 1).
    QVERIFY2(Logged.contains(QStringLiteral("  01 08 0F 16 1D 24 2B 32  ")), qPrintable(Logged.left(1000)));
    QVERIFY(Logged.contains(QStringLiteral("* stopped on request")));
    // the file holds the pane's lines
    QVERIFY(Logged.trimmed().endsWith(LogText().split(QLatin1Char('\n')).last()));
}

void TstPnlBridge::failingSideEndsTheBridge_data()
{
    QTest::addColumn<QString>("How");
    QTest::addColumn<QString>("Ending");
    QTest::newRow("the pty's other end goes away") << "pty"
                                                   << "bridge ended: A: ";
    QTest::newRow("the TCP peer resets the connection") << "reset"
                                                        << "bridge ended: B: ";
    QTest::newRow("the TCP peer cannot be reached") << "refused"
                                                    << "bridge ended: B: ";
}

// The error is in the log and beside the start button; the bridge no longer runs.
void TstPnlBridge::failingSideEndsTheBridge()
{
    QFETCH(QString, How);
    QFETCH(QString, Ending);
    PtyPair Pty;
    QVERIFY(Pty.isValid());
    std::atomic<bool> Reset{false};
    LoopbackPeers::TcpPeerThread Peer([&](int &Fd) {
        // In the reset case the peer waits until the test lets it reset the connection; in the
        // other cases it just waits for the close.
        while (How == QLatin1String("reset") && !Reset)
            ::usleep(1000);
        if (How == QLatin1String("reset"))
            LoopbackPeers::closeWithReset(Fd);
        else
            LoopbackPeers::readUntilClosed(Fd);
    });
    // Setting Reset frees a peer that is still waiting before the bridge is destroyed.
    const auto StopFirst = qScopeGuard([&] {
        Reset = true;
        FPart.reset();
    });
    // In the refused case the port has no listener, so side B fails while the bridge is starting.
    const quint16 Port = How == QLatin1String("refused") ? LoopbackPeers::unusedPort() : Peer.port();
    const bool Started =
        Start(QStringLiteral("serial:%1").arg(Pty.slavePath()), QStringLiteral("tcp:127.0.0.1:%1").arg(Port));
    if (How == QLatin1String("refused")) {
        QVERIFY(!Started);
        // A failed start shows exactly one message box; a bridge that ends while running shows
        // none.
        QCOMPARE(ShownMessages.size(), 1);
        QVERIFY2(
            ShownMessages[0].Text.startsWith(QStringLiteral("Die Brücke konnte nicht gestartet werden: B: ")),
            qPrintable(ShownMessages[0].Text));
    } else {
        QVERIFY2(Started, qPrintable(LogText()));
        if (How == QLatin1String("pty"))
            Pty.closeMaster();
        // In the pty case the flag changes nothing for the peer, which is then only waiting for
        // the close.
        Reset = true;
        QVERIFY2(waitUntil([&] { return !FPart->IsRunning(); }), qPrintable(LogText()));
        QVERIFY(ShownMessages.isEmpty());
    }
    const QString Log = LogText();
    const qsizetype At = Log.indexOf(Ending);
    QVERIFY2(At >= 0, qPrintable(Log));
    // the reason follows the side's letter
    QVERIFY2(Log.size() > At + Ending.size() + 3 && Log.at(At + Ending.size()) != QLatin1Char(';'),
             qPrintable(Log));
    const QString State = Control<QLabel>(FPart.get(), "LblBridgeState")->text();
    // The state label carries the same side letter, "A: " or "B: ", after "Beendet: ".
    QVERIFY2(
        State.startsWith(QStringLiteral("Beendet: ") + Ending.mid(QStringLiteral("bridge ended: ").size())),
        qPrintable(State));
    QCOMPARE(StartButton()->text(), QStringLiteral("&Starten"));
    QVERIFY(Control<QLineEdit>(FPart.get(), "EdtBridgeA")->isEnabled());
}

// With "Automatisch neu verbinden" a side that ends is waited for and the bridge goes on with it.
void TstPnlBridge::reconnectWaitsForTheSide()
{
    PtyPair Pty;
    QVERIFY(Pty.isValid());
    // The first peer resets its connection as soon as it is accepted, which ends side B right
    // after the start.
    LoopbackPeers::TcpPeerThread First([](int &Fd) { LoopbackPeers::closeWithReset(Fd); });
    Control<QCheckBox>(FPart.get(), "ChkBridgeReconnect")->setChecked(true);
    QVERIFY(Start(QStringLiteral("serial:%1").arg(Pty.slavePath()),
                  QStringLiteral("tcp:127.0.0.1:%1").arg(First.port())));
    QVERIFY2(waitUntil([&] { return LogText().contains(QStringLiteral("waiting for it to return")); }),
             qPrintable(LogText()));
    // After another 50 ms the bridge is still running, waiting for side B to come back instead of
    // ending.
    QTest::qWait(50);
    QVERIFY(FPart->IsRunning());
    StartButton()->click();
    QVERIFY(!FPart->IsRunning());
    // A stop by hand leaves the state label without a reason.
    QCOMPARE(Control<QLabel>(FPart.get(), "LblBridgeState")->text(), QStringLiteral("Beendet."));
}

// The tester and the bridge may name the same port: while one holds connections the other refuses
// to open any, with a message that says why.
void TstPnlBridge::refusedWhileTheOtherHoldsConnections()
{
    // This test uses the main form, which holds the tester frame and a bridge part of its own, so
    // the test's part is dropped first.
    FPart.reset();
    TFrmMain Form;
    Form.show();
    TFraSertavo *Frame = Form.findChild<TFraSertavo *>();
    auto *Part = Form.findChild<TPnlBridge *>();
    QVERIFY(Frame && Part);
    PtyPair Pty;
    QVERIFY(Pty.isValid());
    LoopbackPeers::TcpPeerThread Peer([](int &Fd) { LoopbackPeers::readUntilClosed(Fd); });
    // The guard stops whichever side still holds connections when the test leaves, also when it
    // leaves early.
    const auto StopFirst = qScopeGuard([&] {
        if (Part->IsRunning())
            Part->findChild<QPushButton *>(QStringLiteral("BtnBridgeStart"))->click();
        if (Frame->IsConnected())
            Frame->findChild<QPushButton *>(QStringLiteral("BtnConnectTcp"))->click();
    });

    Control<QLineEdit>(Frame, "EdtHost")->setText(QStringLiteral("127.0.0.1"));
    Control<THxcIntEdit>(Frame, "EdtPort")->SetAsInteger(Peer.port());
    Control<QPushButton>(Frame, "BtnConnectTcp")->click();
    QVERIFY(Frame->IsConnected());

    // The mode action shows the bridge part and hides the tester frame.
    Form.findChild<QAction *>(QStringLiteral("ActBridgeMode"))->trigger();
    QVERIFY(Part->isVisible());
    QVERIFY(!Frame->isVisible());
    Control<QLineEdit>(Part, "EdtBridgeA")->setText(QStringLiteral("serial:") + Pty.slavePath());
    Control<QLineEdit>(Part, "EdtBridgeB")->setText(QStringLiteral("tcp:127.0.0.1:%1").arg(Peer.port()));
    ShownMessages.clear();
    Control<QPushButton>(Part, "BtnBridgeStart")->click();
    QVERIFY(!Part->IsRunning());
    QCOMPARE(ShownMessages.size(), 1);
    QVERIFY2(ShownMessages[0].Text.startsWith(QStringLiteral("Der Tester ist verbunden")),
             qPrintable(ShownMessages[0].Text));
    // The refused start writes nothing to the bridge log.
    QVERIFY(Control<THxcLineView>(Part, "MmoBridgeLog")->Text().isEmpty());

    // the other way round
    Form.findChild<QAction *>(QStringLiteral("ActBridgeMode"))->trigger();
    QVERIFY(Frame->isVisible());
    Control<QPushButton>(Frame, "BtnConnectTcp")->click();
    QVERIFY(!Frame->IsConnected());
    Control<QPushButton>(Part, "BtnBridgeStart")->click();
    QVERIFY(Part->IsRunning());
    ShownMessages.clear();
    // Connecting over TCP, connecting otherwise and listening are each refused while the bridge
    // runs, one message box each.
    for (const char *Button : {"BtnConnectTcp", "BtnConnect", "BtnListenTcp"}) {
        Control<QPushButton>(Frame, Button)->click();
        QVERIFY2(!Frame->IsConnected() && !Frame->Listening(), Button);
    }
    QCOMPARE(ShownMessages.size(), 3);
    for (const auto &Message : ShownMessages)
        QVERIFY2(Message.Text.startsWith(QStringLiteral("Die Brücke läuft")), qPrintable(Message.Text));
    QVERIFY(Part->IsRunning());
}

// The sides and options come back in a new window; the texts follow the window's language.
void TstPnlBridge::rememberedAndTranslated()
{
    LoopbackPeers::TcpPeerThread Peer([](int &Fd) { LoopbackPeers::readUntilClosed(Fd); });
    const auto StopFirst = qScopeGuard([this] { FPart.reset(); });
    const QString B = QStringLiteral("tcp:127.0.0.1:%1").arg(Peer.port());
    Control<QCheckBox>(FPart.get(), "ChkBridgeLines")->setChecked(false);
    Control<QLineEdit>(FPart.get(), "EdtBridgeRules")
        ->setText(QStringLiteral("a2b:delay=5  b2a:replace=OK/ERR"));
    // Side A listens on an unused port, so the bridge starts without waiting for a client.
    const QString A = QStringLiteral("tcp-server:%1").arg(LoopbackPeers::unusedPort());
    QVERIFY2(Start(A, B), qPrintable(LogText()));
    QVERIFY(LogText().contains(QStringLiteral("* A→B rule: delay 5 ms")));
    StartButton()->click();

    // the tester's log pane stored binary dumps meanwhile
    RegSettings->WrString(QStringLiteral("Log\rData Format"), QStringLiteral("B01"));
    // A second part is built from the settings while FPart still exists.
    TPnlBridge Again;
    Again.Initialize(QString());
    QVERIFY(Again.findChild<QAction *>(QStringLiteral("MnuBridgeBinDump1"))->isChecked());
    QCOMPARE(Control<QLineEdit>(&Again, "EdtBridgeA")->text(), A);
    QCOMPARE(Control<QLineEdit>(&Again, "EdtBridgeB")->text(), B);
    QCOMPARE(Control<QLineEdit>(&Again, "EdtBridgeRules")->text(),
             QStringLiteral("a2b:delay=5 b2a:replace=OK/ERR"));
    QVERIFY(!Control<QCheckBox>(&Again, "ChkBridgeLines")->isChecked());
    // The reconnect option was never checked in this test and its section was cleared in init, so
    // it comes back off.
    QVERIFY(!Control<QCheckBox>(&Again, "ChkBridgeReconnect")->isChecked());

    // Switching the language retitles both parts at once, FPart's state label included.
    DmLangHxu()->LangDisp->SetActiveLanguage(2);
    QCOMPARE(Control<QPushButton>(&Again, "BtnBridgeStart")->text(), QStringLiteral("&Start"));
    QCOMPARE(Again.ActBridgeMode->text(), QStringLiteral("&Bridge"));
    QCOMPARE(Control<QLabel>(&Again, "LblBridgeAtoB")->text(), QStringLiteral("A→B: 0 bytes"));
    QCOMPARE(Control<QLabel>(FPart.get(), "LblBridgeState")->text(), QStringLiteral("Ended."));
    DmLangHxu()->LangDisp->SetActiveLanguage(1);
    QCOMPARE(Control<QPushButton>(&Again, "BtnBridgeStart")->text(), QStringLiteral("&Starten"));
}

QTEST_MAIN(TstPnlBridge)
#include "tst_hxupnlbridge.moc"
