// The main window and the program's application object, on the offscreen platform.
#include "LoopbackPeers.h"
#include "MsgBoxRecorder.h"
#include "PtyPair.h"
#include "TestCommon.h"
#include "X11Session.h"

#include "app/HxuApplication.h"
#include "app/Main.h"
#include "channels/HxuChannel.h"
#include "platform/HxuRegistryHive.h"
#include "settings/HxuMisc.h"
#include "settings/HxuSettings.h"
#include "tester/HxuFraSertavo.h"
#include "tester/HxuLineView.h"
#include "ui/HxuCmpDropFilePanel.h"
#include "ui/HxuCmpStandard.h"
#include "ui/HxuFrmAbout.h"
#include "ui/HxuVCL.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

namespace {

using TestCommon::RecordMsgBox;
using TestCommon::ShownMessages;

const QString PlacementEntry = QStringLiteral("Forms\rFrmMain");

// The log pane's lines, each followed by CR LF.
QString LogPaneText(TFrmMain &Form)
{
    return Form.FraSertavo->LogStore().Text();
}

} // namespace

class TstFrmMain : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void settingsCreatedAtFirstShow();
    void header();
    void placementSavedAndRestored();
    void maximisedStoredAsState2();
    void plainSKeyAppendsSeparator();
    void failedSendShownAndProgramGoesOn();
    void closeDuringALongSendCancelsIt();
    void strayAltKeysTypeNothing_data();
    void strayAltKeysTypeNothing();
    void terminationSignalClosesTheWindow_data();
    void terminationSignalClosesTheWindow();
    void reopensWhereClosedUnderAWindowManager();
    void scaledStartKeepsTheWindowOnTheScreen_data();
    void scaledStartKeepsTheWindowOnTheScreen();
};

void TstFrmMain::initTestCase()
{
    // The hive of the test's own folder starts empty on every run, not with what the last run left.
    const QString ConfigDir = qEnvironmentVariable("SERTAVO_CONFIG_DIR");
    if (ConfigDir.contains(QStringLiteral("tst_main")))
        QDir(ConfigDir).removeRecursively();
    RegisterMsgBoxProcs(RecordMsgBox, nullptr, nullptr);
}

// Every slot starts from a shown-once program without a stored placement, whatever ran before.
void TstFrmMain::init()
{
    ShownMessages.clear();
    if (!RegSettings) {
        TFrmMain Form;
        Form.show();
        Form.close();
    }
    RegSettings->DelEntry(PlacementEntry);
    // The fields a slot filled in are not the next slot's.
    RegSettings->DelSection(QStringLiteral("TCP Port"));
}

// As at program start, whichever slots ran before: no settings stores yet.
void TstFrmMain::settingsCreatedAtFirstShow()
{
    RegSettings.reset();
    IniSettings.reset();
    TFrmMain Form;
    QVERIFY(!RegSettings);
    QCOMPARE(Form.windowTitle(), QStringLiteral("Vorlix Sertavo"));
    Form.show();
    QVERIFY(RegSettings);
    QCOMPARE(Form.windowTitle(), QStringLiteral("Vorlix Sertavo 1.3.1"));
    // The frame has been initialised: the log format was written back.
    QCOMPARE(RegSettings->RdString(QStringLiteral("Log\rData Format")), QStringLiteral("TXT"));
    QCOMPARE(Form.FraSertavo->CmbComPort->maxVisibleItems(), 30);
    Form.close();
}

void TstFrmMain::header()
{
    TFrmMain Form;
    Form.show();
    QCOMPARE(Form.Panel1->height(), 61);
    QCOMPARE(Form.Panel1->palette().color(QPalette::Window), QColor(Qt::white));
    QCOMPARE(Form.Label1->text(), QStringLiteral("Sertavo"));
    QCOMPARE(Form.ImgLogo->pixmap().size(), QSize(120, 23));
    QCOMPARE(Form.ImgLogo->geometry().right(), Form.width() - 21 - 1);
    QCOMPARE(Form.ImgLogo->cursor().shape(), Qt::PointingHandCursor);
    QSignalSpy Clicks(&Form, &TFrmMain::ImgLogoClicked);
    // Each click opens the about box for the product; it is closed here with Esc.
    QStringList Titles;
    for (QLabel *Clickable : {Form.ImgLogo, Form.Label1}) {
        QTimer::singleShot(0, &Form, [&Titles] {
            auto *Box = qobject_cast<TFrmAbout *>(QApplication::activeModalWidget());
            if (!Box)
                return;
            Titles << Box->LblAppTitle->text() + QLatin1Char(' ') +
                          Box->LblVersion->text().section(' ', 0, 0);
            QTest::keyClick(Box, Qt::Key_Escape);
        });
        QTest::mouseClick(Clickable, Qt::LeftButton);
    }
    QCOMPARE(Titles, QStringList(2, QStringLiteral("Sertavo 1.3.1")));
    QCOMPARE(Clicks.count(), 2);
    Form.close();
}

void TstFrmMain::placementSavedAndRestored()
{
    {
        TFrmMain Form;
        Form.show();
        Form.move(20, 30);
        Form.resize(760, 500);
        Form.close();
    }
    QCOMPARE(RegSettings->RdString(PlacementEntry), QStringLiteral("20,30,760,500,0,"));
    TFrmMain Again;
    Again.show();
    QCOMPARE(Again.pos(), QPoint(20, 30));
    QCOMPARE(Again.size(), QSize(760, 500));
    Again.close();
}

void TstFrmMain::maximisedStoredAsState2()
{
    RegSettings->WrString(PlacementEntry, QStringLiteral("30,40,760,500,0,"));
    {
        TFrmMain Form;
        Form.show();
        QCOMPARE(Form.pos(), QPoint(30, 40));
        Form.setWindowState(Qt::WindowMaximized);
        Form.close();
    }
    QCOMPARE(RegSettings->RdString(PlacementEntry).section(QLatin1Char(','), 4), QStringLiteral("2,"));
    TFrmMain Again;
    Again.show();
    QVERIFY(Again.windowState() & Qt::WindowMaximized);
    Again.close();
}

void TstFrmMain::plainSKeyAppendsSeparator()
{
    TFrmMain Form;
    Form.show();
    QVERIFY(QTest::qWaitForWindowActive(&Form));
    QWidget *Log = Form.FraSertavo->MmoLog;
    Log->setFocus();
    QTest::keyClick(Log, Qt::Key_S);
    QCOMPARE(LogPaneText(Form), QString(51, QLatin1Char('-')) + QStringLiteral("\r\n"));
    QTest::keyClick(Log, Qt::Key_Delete);
    QCOMPARE(LogPaneText(Form), QString());
    Form.close();
}

// A send that fails is shown by the application's error display once it has failed, after the
// click that queued it has long returned; the window keeps working meanwhile and afterwards.
void TstFrmMain::failedSendShownAndProgramGoesOn()
{
    TFrmMain Form;
    Form.show();
    QVERIFY(QTest::qWaitForWindowActive(&Form));
    TFraSertavo &F = *Form.FraSertavo;
    PtyPair Pty;
    F.CmbComPort->setEditText(Pty.slavePath());
    F.BtnConnect->click();
    QVERIFY(F.IsConnected());
    if (!F.PnlSendMultiline->isVisible())
        F.BtnSetMultiline->click();
    // Nobody reads the pty: it takes a few KB, then nothing.
    F.MmoSend->setPlainText(QString(256 * 1024, QLatin1Char('x')));
    QTest::mouseClick(F.BtnSend2, Qt::LeftButton);
    QVERIFY(ShownMessages.isEmpty());
    QVERIFY(F.Sending());
    QVERIFY(TestCommon::waitUntil([&] { return !ShownMessages.isEmpty(); }, 15000));
    QCOMPARE(ShownMessages.size(), 1);
    QVERIFY2(ShownMessages.first().Text.contains(QStringLiteral("Unable to send")),
             qPrintable(ShownMessages.first().Text));
    QCOMPARE(ShownMessages.first().Flags, HxuWin::MB_ICONERROR | HxuWin::MB_OK);
    // The settings of a failed send are not written.
    QCOMPARE(RegSettings->RdString(QStringLiteral("Send\rLast Multiline")), QString());
    // The program goes on: the next event is handled as usual.
    QTest::mouseClick(F.BtnConnect, Qt::LeftButton);
    QVERIFY(!F.IsConnected());
    QCOMPARE(ShownMessages.size(), 1);
    Form.close();
}

// Closing the window while a large send waits for a peer that takes nothing: the send is
// cancelled, the connection closes with the window, and the placement is saved.
void TstFrmMain::closeDuringALongSendCancelsIt()
{
    const qint64 Size = qint64(64) << 20;
    std::atomic<bool> Closed{false};
    std::atomic<qint64> Got{-1};
    LoopbackPeers::TcpPeerThread Peer([&](int &Fd) {
        while (!Closed)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Got = LoopbackPeers::readUntilClosed(Fd).size();
    });
    auto Release = qScopeGuard([&] { Closed = true; });
    {
        TFrmMain Form;
        Form.show();
        TFraSertavo &F = *Form.FraSertavo;
        F.EdtHost->setText(QStringLiteral("127.0.0.1"));
        F.EdtPort->SetAsInteger(Peer.port());
        F.BtnConnectTcp->click();
        QVERIFY(F.IsConnected());
        QVERIFY(F.SendOnChannel(QByteArray(Size, 's')) != 0);
        QTest::qWait(300);
        QVERIFY(F.Sending());
        Form.move(40, 50);
        Form.close();
    }
    Closed = true;
    Peer.join();
    QVERIFY2(Got >= 0 && Got < Size, qPrintable(QString::number(Got)));
    QVERIFY(RegSettings->RdString(PlacementEntry).startsWith(QStringLiteral("40,50,")));
    QVERIFY(ShownMessages.isEmpty());
}

// X11 hands an Alt+letter that no accelerator takes to the focused field, with the letter as text.
void TstFrmMain::strayAltKeysTypeNothing_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("connected");
    QTest::newRow("host field, not connected") << "EdtHost" << false;
    QTest::newRow("send field, connected") << "EdtSend" << true;
    QTest::newRow("multi-line send field, connected") << "MmoSend" << true;
}

void TstFrmMain::strayAltKeysTypeNothing()
{
    QFETCH(QString, field);
    QFETCH(bool, connected);
    TFrmMain Form;
    Form.show();
    QVERIFY(QTest::qWaitForWindowActive(&Form));
    TFraSertavo &F = *Form.FraSertavo;
    PtyPair Pty;
    if (connected) {
        F.CmbComPort->setEditText(Pty.slavePath());
        F.BtnConnect->click();
        QVERIFY(F.IsConnected());
    }
    // the mode the send composer was left in last is stored; take the one the row needs
    const bool Multiline = field == QLatin1String("MmoSend");
    if (F.PnlSendMultiline->isVisible() != Multiline)
        (Multiline ? F.BtnSetMultiline : F.BtnSetSingleLine)->click();
    auto *Field = Form.findChild<QWidget *>(field);
    QVERIFY(Field && Field->isVisible() && Field->isEnabled());
    Field->setFocus();
    const auto Text = [Field] {
        if (auto *Edit = qobject_cast<QLineEdit *>(Field))
            return Edit->text();
        return qobject_cast<QPlainTextEdit *>(Field)->toPlainText();
    };
    QTest::sendKeyEvent(QTest::Click, Field, Qt::Key_X, QStringLiteral("x"), Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Click, Field, Qt::Key_Q, QStringLiteral("q"), Qt::AltModifier);
    QTest::sendKeyEvent(QTest::Click, Field, Qt::Key_A, QStringLiteral("a"), Qt::AltModifier);
    QTest::sendKeyEvent(QTest::Click, Field, Qt::Key_Q, QStringLiteral("Q"),
                        Qt::AltModifier | Qt::ShiftModifier);
    QCOMPARE(Text(), QStringLiteral("x"));
    // AltGr typed as Ctrl+Alt on some keyboards still types, and an accelerator still works.
    QTest::sendKeyEvent(QTest::Click, Field, Qt::Key_At, QStringLiteral("@"),
                        Qt::ControlModifier | Qt::AltModifier);
    QCOMPARE(Text(), QStringLiteral("x@"));
    if (!connected) {
        QTest::keyClick(Field, Qt::Key_C, Qt::AltModifier);
        QVERIFY(F.CmbComPort->hasFocus());
    }
    Form.close();
}

void TstFrmMain::terminationSignalClosesTheWindow_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM (kill, log-out)") << int(SIGTERM);
    QTest::newRow("SIGHUP (terminal gone)") << int(SIGHUP);
    QTest::newRow("SIGINT (Ctrl+C)") << int(SIGINT);
}

// The program itself, as a child process on the offscreen platform with a hive of its own.
void TstFrmMain::terminationSignalClosesTheWindow()
{
    QFETCH(int, signal);
    QTemporaryDir Config;
    QVERIFY(Config.isValid());
    QProcess Program;
    Program.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert(QStringLiteral("SERTAVO_CONFIG_DIR"), Config.path());
    Program.setProcessEnvironment(Environment);
    Program.start(QStringLiteral(SERTAVO_PROGRAM), {});
    QVERIFY(Program.waitForStarted());
    // The hive appears when the window is shown; the handlers are in place before that, and a
    // signal that comes before the event loop runs waits for it.
    const QString Hive = Config.filePath(QStringLiteral("registry.sqlite"));
    QVERIFY(TestCommon::waitUntil([&] { return QFile::exists(Hive); }, 60000));
    QTest::qWait(300);
    QCOMPARE(::kill(pid_t(Program.processId()), signal), 0);
    QVERIFY(Program.waitForFinished(60000));
    QCOMPARE(Program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(Program.exitCode(), 0);

    const QByteArray Own = qgetenv("SERTAVO_CONFIG_DIR");
    qputenv("SERTAVO_CONFIG_DIR", QFile::encodeName(Config.path()));
    TRegistryHive Stored;
    const bool Found = Stored.OpenKey(QStringLiteral("Software\\Vorlix\\Sertavo\\Forms"), false);
    qputenv("SERTAVO_CONFIG_DIR", Own);
    QVERIFY(Found);
    QVERIFY(!Stored.ReadString(QStringLiteral("FrmMain")).value_or(QString()).isEmpty());
    QVERIFY(Stored.ReadInteger(QStringLiteral("FrmMain.SplHorz")).value_or(0) > 0);
}

// Closed by the window manager, reopened three times: where it was left, to the pixel, even
// after a move and a resize, and without creeping up by the title bar at every start.
void TstFrmMain::reopensWhereClosedUnderAWindowManager()
{
    const QString Missing = TestCommon::x11SessionUnavailable();
    if (!Missing.isEmpty())
        QSKIP(qPrintable(Missing));
    QTemporaryDir Config;
    QVERIFY(Config.isValid());
    QByteArray Output;
    const int Code = TestCommon::runInX11Session({QStringLiteral(SERTAVO_TEST_APP_DIR "/x11_placement.sh"),
                                                  QStringLiteral(SERTAVO_PROGRAM), Config.path()},
                                                 Output);
    QCOMPARE(Code, 0);
    QMap<QString, QString> Runs;
    for (const QString &Line : QString::fromUtf8(Output).split(QLatin1Char('\n')))
        Runs.insert(Line.section(QLatin1Char(' '), 0, 0), Line.section(QLatin1Char(' '), 1));
    QVERIFY2(Output.count("exit 0\n") == 3, Output.constData());
    QVERIFY2(!Runs.value(QStringLiteral("closed")).isEmpty(), Output.constData());
    QCOMPARE(Runs.value(QStringLiteral("closed")).section(' ', 2), QStringLiteral("1003 707"));
    QCOMPARE(Runs.value(QStringLiteral("second")), Runs.value(QStringLiteral("closed")));
    QCOMPARE(Runs.value(QStringLiteral("third")), Runs.value(QStringLiteral("closed")));
}

void TstFrmMain::scaledStartKeepsTheWindowOnTheScreen_data()
{
    QTest::addColumn<QString>("stored");
    // each stored on a large monitor at the normal scale
    QTest::newRow("beyond the right and bottom edges") << "700,450,1003,707,0,";
    QTest::newRow("above and left of the screen") << "-300,-200,871,602,0,";
    QTest::newRow("larger than the screen, on a monitor that is gone") << "1500,900,1800,1100,0,1";
}

// At twice the scale the screen has half the room it had when the placement was stored: the
// window opens wholly on the screen, frame included, and no smaller than it can be used.
void TstFrmMain::scaledStartKeepsTheWindowOnTheScreen()
{
    QFETCH(QString, stored);
    const QString Missing = TestCommon::x11SessionUnavailable();
    if (!Missing.isEmpty())
        QSKIP(qPrintable(Missing));
    QTemporaryDir Config;
    QVERIFY(Config.isValid());
    {
        const QByteArray Own = qgetenv("SERTAVO_CONFIG_DIR");
        qputenv("SERTAVO_CONFIG_DIR", QFile::encodeName(Config.path()));
        TRegistryHive Hive;
        const bool Written = Hive.OpenKey(QStringLiteral("Software\\Vorlix\\Sertavo\\Forms"), true) &&
                             Hive.WriteString(QStringLiteral("FrmMain"), stored) && Hive.Flush();
        qputenv("SERTAVO_CONFIG_DIR", Own);
        QVERIFY(Written);
    }
    QByteArray Output;
    // a 1920 x 1200 screen at twice the scale: 960 x 600 for the program
    const int Code = TestCommon::runInX11Session({QStringLiteral(SERTAVO_TEST_APP_DIR "/x11_scaled_start.sh"),
                                                  QStringLiteral(SERTAVO_PROGRAM), Config.path()},
                                                 Output, 120000, QStringLiteral("1920x1200"));
    QCOMPARE(Code, 0);
    QVERIFY2(Output.contains("exit 0\n"), Output.constData());
    QMap<QString, QList<int>> Lines;
    for (const QString &Line : QString::fromUtf8(Output).split(QLatin1Char('\n'))) {
        QList<int> Numbers;
        for (const QString &Field : Line.split(QLatin1Char(' ')).mid(1))
            Numbers << Field.toInt();
        Lines.insert(Line.section(QLatin1Char(' '), 0, 0), Numbers);
    }
    const QList<int> Screen = Lines.value(QStringLiteral("screen")),
                     Window = Lines.value(QStringLiteral("window")),
                     Frame = Lines.value(QStringLiteral("frame")),
                     Least = Lines.value(QStringLiteral("least"));
    QVERIFY2(Screen.size() == 2 && Window.size() == 2 && Frame.size() == 4 && Least.size() == 2,
             Output.constData());
    const QRect OnScreen(0, 0, Screen[0], Screen[1]);
    QVERIFY2(OnScreen.contains(QRect(Frame[0], Frame[1], Frame[2], Frame[3])), Output.constData());
    // usable: at least the least size the program sets, which itself fits the screen
    QVERIFY2(Window[0] >= Least[0] && Window[1] >= Least[1], Output.constData());
    QVERIFY2(Least[0] > 0 && Least[1] > 0, Output.constData());
}

int main(int argc, char **argv)
{
    TSertavoApplication App(argc, argv);
    TstFrmMain Test;
    return QTest::qExec(&Test, argc, argv);
}

#include "tst_main.moc"
