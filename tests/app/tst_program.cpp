// The program as users start it: its command line as a child process, and the connection named
// there opened through the real main window.
#include "LoopbackPeers.h"
#include "MsgBoxRecorder.h"
#include "PtyPair.h"
#include "TestCommon.h"

#include "app/HxuCommandLine.h"
#include "app/HxuStartConnection.h"
#include "app/Main.h"
#include "channels/HxuChannel.h"
#include "channels/HxuComPort.h"
#include "settings/HxuMisc.h"
#include "settings/HxuSettings.h"
#include "support/HxuVersion.h"
#include "tester/HxuFraSertavo.h"
#include "tester/HxuRecvStore.h"
#include "ui/HxuCmpStandard.h"
#include "ui/HxuVCL.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <termios.h>

namespace {

using TestCommon::RecordMsgBox;
using TestCommon::ShownMessages;

// Result of one run of the program. ExitCode stays -1 when the program did not finish in time or
// did not exit normally, so a row expecting 0 or 2 then fails.
struct TRun
{
    int ExitCode = -1;
    QByteArray Out, Err;
};

// Runs the program with no display at all: whatever ends here must end before any window exists.
TRun RunWithoutDisplay(const QStringList &Arguments)
{
    QProcess Program;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.remove(QStringLiteral("DISPLAY"));
    Env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Forcing the xcb platform with both display variables removed means any attempt to build the
    // GUI has no display to reach. Each expected exit code and output must therefore come from a
    // path that answers before a window is created.
    Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    Program.setProcessEnvironment(Env);
    Program.start(QStringLiteral(SERTAVO_PROGRAM), Arguments);
    TRun Run;
    // On a timeout the TRun goes back with ExitCode -1 and empty output, so every comparison of
    // the row fails.
    if (!Program.waitForFinished(60000))
        return Run;
    // A crash also yields -1, because exitCode() only has meaning for a normal exit.
    Run.ExitCode = Program.exitStatus() == QProcess::NormalExit ? Program.exitCode() : -1;
    Run.Out = Program.readAllStandardOutput();
    Run.Err = Program.readAllStandardError();
    return Run;
}

// Prepends a program name as the first argument, so ParseCommandLine sees the list as the real
// command line would give it. Only the connection part of the parse result is kept.
TStartConnection StartConnection(const QStringList &Arguments)
{
    return ParseCommandLine(QStringList{QStringLiteral("sertavo")} + Arguments).Connection;
}

} // namespace

class TstProgram : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void answersWithoutWindow_data();
    void answersWithoutWindow();
    void tcpArgumentOpensConnected();
    void serialArgumentOpensPortWithItsParameters();
    void serialArgumentOpensWithoutFlowControl_data();
    void serialArgumentOpensWithoutFlowControl();
    void failedStartConnectionIsShown();
    void windowIcon();
};

void TstProgram::initTestCase()
{
    // Routes the frame's message boxes to the recorder, so errors land in ShownMessages instead of
    // opening dialogs that would block.
    RegisterMsgBoxProcs(RecordMsgBox, nullptr, nullptr);
}

void TstProgram::init()
{
    // Clears the record before each test, so counts such as one shown message refer to the current
    // test alone.
    ShownMessages.clear();
}

void TstProgram::answersWithoutWindow_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    // The expected version line takes the build number from HxuProgramBuild, so the row follows
    // whichever build is running.
    QTest::newRow("version") << QStringList{"--version"} << 0
                             << QStringLiteral("Sertavo 1.3.1 Build %1\n").arg(HxuProgramBuild())
                             << QString();
    QTest::newRow("help") << QStringList{"--help"} << 0 << QStringLiteral("Usage: sertavo [options] [device]")
                          << QString();
    // Rejected arguments end with status 2, and only their message on standard error is compared.
    QTest::newRow("bad serial") << QStringList{"--serial", "/dev/ttyUSB0,9600,9"} << 2 << QString()
                                << QStringLiteral("sertavo: invalid data bits '9' (5 to 8)\n");
    QTest::newRow("unknown option") << QStringList{"--colour"} << 2 << QString()
                                    << QStringLiteral("sertavo: Unknown option 'colour'.\n");
}

void TstProgram::answersWithoutWindow()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);

    const TRun Run = RunWithoutDisplay(args);
    QCOMPARE(Run.ExitCode, exitCode);
    // startsWith allows trailing text; the help row, for instance, names only the usage line. The
    // isEmpty comparisons below then require that a stream expected to be empty stays empty.
    QVERIFY2(QString::fromLocal8Bit(Run.Out).startsWith(out), Run.Out.constData());
    QVERIFY2(QString::fromLocal8Bit(Run.Err).startsWith(err), Run.Err.constData());
    QCOMPARE(Run.Out.isEmpty(), out.isEmpty());
    QCOMPARE(Run.Err.isEmpty(), err.isEmpty());
}

void TstProgram::tcpArgumentOpensConnected()
{
    // The program itself, started as a user would, connects to the test's own server.
    std::atomic<bool> Accepted = false;
    // The peer sets Accepted as soon as it accepts, then drains the socket until it closes. That
    // happens only once the program is killed.
    LoopbackPeers::TcpPeerThread Peer([&Accepted](int &Socket) {
        Accepted = true;
        LoopbackPeers::readUntilClosed(Socket);
    });
    QProcess Program;
    Program.start(QStringLiteral(SERTAVO_PROGRAM),
                  {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(Peer.port())});
    const bool Connected = TestCommon::waitUntil([&Accepted] { return Accepted.load(); }, 60000);
    // State is sampled before the kill, so StillRunning shows the program stayed up after
    // connecting rather than exiting.
    const bool StillRunning = Program.state() == QProcess::Running;
    Program.kill();
    Program.waitForFinished(10000);
    // Joins only after the kill, because the peer reads until its socket closes.
    Peer.join();
    // Checked after cleanup so a failure leaves no child or peer thread behind; the child's
    // standard error becomes the failure message.
    QVERIFY2(Connected, Program.readAllStandardError().constData());
    QVERIFY(StillRunning);

    // The same through the main window: the frame is connected, as after a press of its button.
    LoopbackPeers::TcpPeerThread Second([](int &Socket) { LoopbackPeers::readUntilClosed(Socket); });
    {
        // The inner scope destroys the form, and with it the connection, before Second.join(),
        // which would otherwise wait in readUntilClosed.
        TFrmMain Form;
        Form.show();
        TFraSertavo *Frame = Form.FraSertavo;
        OpenStartConnection(Frame,
                            StartConnection({"--tcp", QStringLiteral("127.0.0.1:%1").arg(Second.port())}));
        QVERIFY(Frame->IsConnected());
        QCOMPARE(Frame->ChannelType(), ctTcp);
        QCOMPARE(Frame->BtnConnectTcp->text(), QStringLiteral("&Trennen"));
        QCOMPARE(Frame->EdtHost->text(), QStringLiteral("127.0.0.1"));
        // The port named on the command line is stored as the last TCP port, as if a user had
        // typed it.
        QCOMPARE(RegSettings->RdInteger(QStringLiteral("TCP Port\rLast Port")), int(Second.port()));
        // Also accepts no focus widget at all, since the window may not be active while the tests
        // run.
        QVERIFY(Frame->EdtSend->hasFocus() || !QApplication::focusWidget());
        Form.close();
    }
    Second.join();
    QVERIFY(ShownMessages.isEmpty());
}

void TstProgram::serialArgumentOpensPortWithItsParameters()
{
    // The pty's slave path acts as the serial device: the frame opens it, and the test reads and
    // writes the master.
    PtyPair Pty;
    QVERIFY(Pty.isValid());
    TFrmMain Form;
    Form.show();
    TFraSertavo *Frame = Form.FraSertavo;
    OpenStartConnection(Frame,
                        StartConnection({"--serial", Pty.slavePath() + QStringLiteral(",115200,7,e,2")}));
    QVERIFY2(Frame->IsConnected(), ShownMessages.isEmpty() ? "" : qPrintable(ShownMessages.first().Text));
    QCOMPARE(Frame->ChannelType(), ctRs232);
    QCOMPARE(Frame->BtnConnect->text(), QStringLiteral("&Trennen"));
    // The values reached the channel through the fields: the frame stored them as it connected.
    QCOMPARE(RegSettings->RdString(QStringLiteral("COM Port\rLast Port")), Pty.slavePath());
    QCOMPARE(RegSettings->RdString(QStringLiteral("COM Port\rLast BaudRate")), QStringLiteral("115200"));
    QCOMPARE(RegSettings->RdString(QStringLiteral("COM Port\rLast Bits")), QStringLiteral("7"));
    QCOMPARE(RegSettings->RdString(QStringLiteral("COM Port\rLast Parity")), QStringLiteral("E"));
    QCOMPARE(RegSettings->RdString(QStringLiteral("COM Port\rLast StopBits")), QStringLiteral("2"));
    Frame->SendOnChannel(QByteArrayLiteral("ping"));
    // The four bytes sent on the channel arrive at the master, so the port is really open and not
    // just marked connected.
    QCOMPARE(Pty.readMaster(4), QByteArrayLiteral("ping"));
    Form.close();
}

void TstProgram::serialArgumentOpensWithoutFlowControl_data()
{
    QTest::addColumn<QString>("fields"); // what follows the device on the command line
    QTest::addColumn<bool>("positional");
    // Rows give the device as a bare positional argument and after --serial with none, some or all
    // line fields. No row names a flow control, yet each must end with none.
    QTest::newRow("device alone") << QString() << true;
    QTest::newRow("--serial device") << QString() << false;
    QTest::newRow("--serial with baud") << QStringLiteral(",19200") << false;
    QTest::newRow("--serial every field") << QStringLiteral(",115200,8,N,1") << false;
}

void TstProgram::serialArgumentOpensWithoutFlowControl()
{
    QFETCH(QString, fields);
    QFETCH(bool, positional);
    // The window's last run used XON/XOFF, which would swallow the bytes 11 and 13 of binary data.
    {
        // A first window selects XON/XOFF and writes it to the settings, so the next window starts
        // with it, as the first check after it opens confirms.
        TFrmMain Before;
        Before.show();
        Before.FraSertavo->CmbFlow->setCurrentIndex(
            Before.FraSertavo->CmbFlow->findText(QStringLiteral("XON/XOFF")));
        RegSettings->WrString(QStringLiteral("COM Port\rLast Flow"), QStringLiteral("XON/XOFF"));
        Before.close();
    }
    PtyPair Pty;
    QVERIFY(Pty.isValid());
    TFrmMain Form;
    Form.show();
    TFraSertavo *Frame = Form.FraSertavo;
    QCOMPARE(Frame->CmbFlow->currentText(), QStringLiteral("XON/XOFF"));
    const QString Argument = Pty.slavePath() + fields;
    OpenStartConnection(Frame,
                        StartConnection(positional ? QStringList{Argument}
                                                   : QStringList{QStringLiteral("--serial"), Argument}));
    QVERIFY2(Frame->IsConnected(), ShownMessages.isEmpty() ? "" : qPrintable(ShownMessages.first().Text));
    QCOMPARE(Frame->ChannelType(), ctRs232);
    // The combo shows its display text, while the setting stores "None".
    QCOMPARE(Frame->CmbFlow->currentText(), QStringLiteral("Keine"));
    QCOMPARE(RegSettings->RdString(QStringLiteral("COM Port\rLast Flow")), QStringLiteral("None"));
    // The line itself has no software flow control: XON and XOFF from the peer arrive as data.
    termios Tio{};
    QCOMPARE(tcgetattr(Pty.slaveFd(), &Tio), 0);
    // Both IXON and IXOFF must be clear on the line the frame opened, read back through the slave
    // descriptor.
    QCOMPARE(Tio.c_iflag & (IXON | IXOFF), tcflag_t(0));
    // The split literals keep "a" and "z" from being read as further hex digits of the escapes
    // before them.
    QVERIFY(Pty.writeMaster(QByteArrayLiteral("\x11"
                                              "a\x13"
                                              "z")));
    // Waits for all four bytes. Getting them back unchanged and in order shows the control bytes
    // were not taken by the line.
    QVERIFY(TestCommon::waitUntil([Frame] { return Frame->RecvStore().Bytes().size() >= 4; }));
    QCOMPARE(Frame->RecvStore().Bytes(), QByteArrayLiteral("\x11"
                                                           "a\x13"
                                                           "z"));
    Form.close();
}

void TstProgram::failedStartConnectionIsShown()
{
    // No one listens on this port, so the connect is refused.
    const quint16 Port = LoopbackPeers::unusedPort();
    TFrmMain Form;
    Form.show();
    OpenStartConnection(Form.FraSertavo,
                        StartConnection({"--tcp", QStringLiteral("127.0.0.1:%1").arg(Port)}));
    QVERIFY(!Form.FraSertavo->IsConnected());
    // The failure is shown exactly once, and its text must mention the refusal.
    QCOMPARE(ShownMessages.size(), 1);
    QVERIFY2(ShownMessages.first().Text.contains(QStringLiteral("refused"), Qt::CaseInsensitive),
             qPrintable(ShownMessages.first().Text));
    Form.close();
}

void TstProgram::windowIcon()
{
    // Every size the build drew is in the program; a lost resource would leave the desktop's
    // generic icon on the window and the task bar.
    const QIcon Icon = AppIcon();
    // availableSizes lists only sizes the icon holds, so a scaled pixmap alone cannot satisfy the
    // check.
    const QList<QSize> Sizes = Icon.availableSizes();
    for (int Size : {16, 32, 48, 256}) {
        QVERIFY2(Sizes.contains(QSize(Size, Size)), qPrintable(QString::number(Size)));
        const QImage Image = Icon.pixmap(Size, Size).toImage();
        // The pixmap drawn at each size must have exactly that size.
        QCOMPARE(Image.size(), QSize(Size, Size));
        // The orange bar of the logo is there, not an empty picture.
        bool Orange = false;
        // Scans for one pixel with red near 238 and little blue; both loops stop at the first
        // match.
        for (int y = 0; y < Size && !Orange; ++y)
            for (int x = 0; x < Size && !Orange; ++x)
                Orange = qAbs(Image.pixelColor(x, y).red() - 238) < 20 && Image.pixelColor(x, y).blue() < 40;
        QVERIFY2(Orange, qPrintable(QString::number(Size)));
    }
}

// QTEST_MAIN creates a QApplication, which the TFrmMain windows need.
QTEST_MAIN(TstProgram)
#include "tst_program.moc"
