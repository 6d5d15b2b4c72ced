// The frame's serial extras end to end: flow control and the RTS box, the break key, a device that
// vanishes and returns, and a port list that follows ports coming and going. Pty pairs and a fake
// device tree of the test's own; the settings hive of the test's own folder.
#include "FakeSerialDevice.h"
#include "MsgBoxRecorder.h"
#include "PtyPair.h"
#include "TestCommon.h"
#include "X11Session.h"

#include "channels/HxuChannel.h"
#include "settings/HxuMisc.h"
#include "settings/HxuSettings.h"
#include "tester/HxuFraSertavo.h"
#include "ui/HxuCmpStandard.h"
#include "ui/HxuVCL.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <termios.h>

namespace {

using TestCommon::RecordMsgBox;
using TestCommon::ShownMessages;

bool MakeFile(const QString &Path, const QByteArray &Content = {})
{
    QDir().mkpath(QFileInfo(Path).path());
    QFile File(Path);
    return File.open(QIODevice::WriteOnly) && File.write(Content) == Content.size();
}

} // namespace

class TstFraSerial : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void rtsCtsIsStoredAndDrivesTheRtsBox();
    void outputLinesChosenBeforeOpen_data();
    void outputLinesChosenBeforeOpen();
    void breakKey();
    void deviceThatReturns();
    void focusAfterDisconnect();
    void focusUnderWindowManager();
    void focusThroughX11();
    void portListFollowsPorts();

private:
    QString LogText() const
    {
        return FFrame->LogStore().Text().replace(QLatin1String("\r\n"), QLatin1String("\n"));
    }
    void NewFrame();

    std::unique_ptr<TFraSertavo> FFrame;
};

void TstFraSerial::initTestCase()
{
    InitSettings(QStringLiteral("Software/Vorlix/Sertavo"), false, QString());
    QVERIFY(RegSettings);
    RegisterMsgBoxProcs(RecordMsgBox, nullptr, nullptr);
}

void TstFraSerial::init()
{
    for (const char *Section : {"COM Port", "TCP Port", "Send", "Log"})
        RegSettings->DelSection(QLatin1String(Section));
    ShownMessages.clear();
    NewFrame();
}

void TstFraSerial::cleanup()
{
    FFrame.reset();
}

void TstFraSerial::NewFrame()
{
    FFrame.reset();
    FFrame = std::make_unique<TFraSertavo>();
    FFrame->show();
    FFrame->Initialize(QString());
}

void TstFraSerial::rtsCtsIsStoredAndDrivesTheRtsBox()
{
    TFraSertavo &F = *FFrame;
    QCOMPARE(F.CmbFlow->currentText(), QStringLiteral("Keine"));
    QVERIFY(!F.ChkAutoReconnect->isChecked());
    PtyPair Pty;
    F.CmbComPort->setEditText(Pty.slavePath());
    F.CmbFlow->setCurrentIndex(F.CmbFlow->findText(QStringLiteral("RTS/CTS")));
    F.BtnConnect->click();
    QVERIFY2(F.IsConnected(), qPrintable(LogText()));
    QCOMPARE(RegSettings->RdString(QStringLiteral("COM Port\rLast Flow")), QStringLiteral("RTS/CTS"));
    QVERIFY2(LogText().contains(QStringLiteral(" Parameters: 9600,8,N,1,RTS/CTS\n")), qPrintable(LogText()));
    termios Tio{};
    QCOMPARE(::tcgetattr(Pty.slaveFd(), &Tio), 0);
    QVERIFY(Tio.c_cflag & CRTSCTS);
    // The driver drives RTS: the box shows so and is not the user's.
    QCOMPARE(F.ChkRts->checkState(), Qt::PartiallyChecked);
    QVERIFY(!F.ChkRts->isEnabled() && F.ChkDtr->isEnabled() && !F.CmbFlow->isEnabled());
    QVERIFY(!LogText().contains(QStringLiteral("Set RTS line")));

    F.BtnConnect->click();
    QVERIFY(!F.IsConnected());
    // Disconnected, the box is the user's choice for the next open again (raised by default).
    QCOMPARE(F.ChkRts->checkState(), Qt::Checked);
    QVERIFY(!F.ChkRts->isTristate() && F.ChkRts->isEnabled() && F.CmbFlow->isEnabled());
    NewFrame();
    QCOMPARE(FFrame->CmbFlow->currentText(), QStringLiteral("RTS/CTS"));
    // Without flow control the log line stays as it always was.
    FFrame->CmbComPort->setEditText(Pty.slavePath());
    FFrame->CmbFlow->setCurrentIndex(0);
    FFrame->BtnConnect->click();
    QVERIFY(LogText().contains(QStringLiteral(" Parameters: 9600,8,N,1\n")));
    QCOMPARE(RegSettings->RdString(QStringLiteral("COM Port\rLast Flow")), QStringLiteral("None"));
    QCOMPARE(FFrame->ChkRts->checkState(), Qt::Checked);
}

void TstFraSerial::outputLinesChosenBeforeOpen_data()
{
    QTest::addColumn<bool>("Dtr");
    QTest::addColumn<bool>("Rts");
    QTest::addColumn<bool>("AutoReconnect");
    QTest::newRow("both low") << false << false << true;
    QTest::newRow("DTR low") << false << true << false;
    QTest::newRow("RTS low") << true << false << true;
}

// A board that resets on DTR must not see the line rise when the user chose it low: the port
// opens with the chosen states, and the choice (with automatic reconnection) outlives the frame.
void TstFraSerial::outputLinesChosenBeforeOpen()
{
    QFETCH(bool, Dtr);
    QFETCH(bool, Rts);
    QFETCH(bool, AutoReconnect);
    auto Script = std::make_shared<FakeSerialScript>();
    FakeSerialDeviceInstaller Fake(Script);
    TFraSertavo *F = FFrame.get();
    // Chosen before any port is open, as a user clicks them.
    QVERIFY(F->ChkDtr->isVisible() && F->ChkDtr->isEnabled() && F->ChkRts->isEnabled());
    QVERIFY(F->ChkAutoReconnect->isVisible() && F->ChkAutoReconnect->isEnabled());
    if (!Dtr)
        F->ChkDtr->click();
    if (!Rts)
        F->ChkRts->click();
    if (AutoReconnect)
        F->ChkAutoReconnect->click();
    QCOMPARE(F->ChkDtr->isChecked(), Dtr);
    QCOMPARE(F->ChkRts->isChecked(), Rts);

    for (int Round = 0; Round < 2; ++Round) {
        Script->DtrRaises = Script->RtsRaises = 0;
        F->CmbComPort->setEditText(QStringLiteral("fake0"));
        F->BtnConnect->click();
        QVERIFY2(F->IsConnected(), qPrintable(LogText()));
        QCOMPARE(Script->DtrRaises, Dtr ? 1 : 0);
        QCOMPARE(Script->RtsRaises, Rts ? 1 : 0);
        QCOMPARE(Script->State.Dtr, Dtr);
        QCOMPARE(Script->State.Rts, Rts);
        QCOMPARE(F->ChkDtr->isChecked(), Dtr);
        QCOMPARE(F->ChkRts->isChecked(), Rts);
        F->BtnConnect->click();
        QVERIFY(!F->IsConnected());
        // A new frame (the next start) shows and uses the same choice.
        NewFrame();
        F = FFrame.get();
        QCOMPARE(F->ChkDtr->isChecked(), Dtr);
        QCOMPARE(F->ChkRts->isChecked(), Rts);
        QCOMPARE(F->ChkAutoReconnect->isChecked(), AutoReconnect);
    }
    QCOMPARE(RegSettings->RdBoolean(QStringLiteral("COM Port\rDTR")), Dtr);
    QCOMPARE(RegSettings->RdBoolean(QStringLiteral("COM Port\rRTS")), Rts);
    QVERIFY(ShownMessages.isEmpty());
}

void TstFraSerial::breakKey()
{
    TFraSertavo &F = *FFrame;
    F.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&F));
    PtyPair Pty;
    F.CmbComPort->setEditText(Pty.slavePath());
    F.BtnConnect->click();
    QVERIFY(F.IsConnected());
    QVERIFY(F.BtnBreak->isVisible() && F.BtnBreak->isEnabled());
    QTest::keyClick(F.EdtSend, Qt::Key_B, Qt::AltModifier);
    QVERIFY(
        TestCommon::waitUntil([&] { return LogText().contains(QStringLiteral(": Send break 250 ms\n")); }));
    QVERIFY(ShownMessages.isEmpty());
    F.BtnConnect->click();
    QVERIFY(!F.BtnBreak->isEnabled());
}

void TstFraSerial::deviceThatReturns()
{
    TFraSertavo &F = *FFrame;
    QTemporaryDir Dir;
    const QString Link = Dir.filePath(QStringLiteral("adapter"));
    auto First = std::make_unique<PtyPair>();
    QVERIFY(QFile::link(First->slavePath(), Link));
    F.ChkAutoReconnect->click();
    QVERIFY(RegSettings->RdBoolean(QStringLiteral("COM Port\rAuto Reconnect")));
    F.CmbComPort->setEditText(Link);
    F.BtnConnect->click();
    QVERIFY(F.IsConnected());

    First->closeMaster();
    QVERIFY(TestCommon::waitUntil([&] { return F.DeviceLost(); }));
    QVERIFY2(LogText().contains(QStringLiteral(": Device lost, waiting for it to return\n")),
             qPrintable(LogText()));
    // The connection stays, and so does the window: it keeps ticking while the link is dead.
    QTest::qWait(700);
    QVERIFY(F.IsConnected() && F.DeviceLost());
    QCOMPARE(F.BtnConnect->text(), QStringLiteral("&Trennen"));
    QVERIFY(!F.BtnBreak->isEnabled() && !F.ChkDtr->isEnabled());

    PtyPair Second;
    QVERIFY(QFile::remove(Link));
    QVERIFY(QFile::link(Second.slavePath(), Link));
    QVERIFY(TestCommon::waitUntil([&] { return !F.DeviceLost(); }, 3000));
    QVERIFY2(LogText().contains(QStringLiteral(": Device back\n")), qPrintable(LogText()));
    QVERIFY(F.BtnBreak->isEnabled() && F.ChkDtr->isEnabled());
    F.EdtSend->setText(QStringLiteral("again"));
    F.BtnSend->click();
    QCOMPARE(Second.readMaster(7), QByteArray("again\r\n"));
    QVERIFY(Second.writeMaster("reply"));
    QVERIFY(TestCommon::waitUntil([&] { return F.RecvBuf() == "reply"; }));
    QVERIFY(ShownMessages.isEmpty());
}

void TstFraSerial::portListFollowsPorts()
{
    // A small device tree: the tty class, a USB device with its strings, udev's stable names and a
    // /dev whose changes announce ports coming and going.
    QTemporaryDir Root;
    const QString Class = Root.filePath(QStringLiteral("class")),
                  ById = Root.filePath(QStringLiteral("by-id")), Dev = Root.filePath(QStringLiteral("dev"));
    const QString Usb = Root.filePath(QStringLiteral("devices/usb1/1-1"));
    QVERIFY(MakeFile(Usb + QStringLiteral("/manufacturer"), "FTDI\n"));
    QVERIFY(MakeFile(Usb + QStringLiteral("/product"), "FT232R USB UART\n"));
    QVERIFY(MakeFile(Usb + QStringLiteral("/serial"), "A1B2\n"));
    QVERIFY(QDir().mkpath(Usb + QStringLiteral("/1-1:1.0/ttyUSB0")));
    QVERIFY(QDir().mkpath(Class + QStringLiteral("/ttyUSB0")));
    QVERIFY(QFile::link(Usb + QStringLiteral("/1-1:1.0/ttyUSB0"), Class + QStringLiteral("/ttyUSB0/device")));
    QVERIFY(MakeFile(Dev + QStringLiteral("/ttyUSB0")));
    const QString Stable = ById + QStringLiteral("/usb-FTDI_FT232R_USB_UART_A1B2-if00-port0");
    QVERIFY(QDir().mkpath(ById));
    QVERIFY(QFile::link(Dev + QStringLiteral("/ttyUSB0"), Stable));

    TFraSertavo &F = *FFrame;
    F.CmbComPort->setEditText(Stable);
    F.SetPortListSources(Class, ById, Dev);
    const int Plain = F.CmbComPort->findText(QStringLiteral("ttyUSB0"));
    const int Named = F.CmbComPort->findText(Stable);
    QVERIFY(Plain >= 0 && Named >= 0);
    QCOMPARE(F.CmbComPort->itemData(Plain, Qt::ToolTipRole).toString(),
             QStringLiteral("FTDI FT232R USB UART, S/N A1B2"));
    QCOMPARE(F.CmbComPort->itemData(Named, Qt::ToolTipRole).toString(),
             QStringLiteral("FTDI FT232R USB UART, S/N A1B2 (ttyUSB0)"));
    QCOMPARE(F.CmbComPort->currentText(), Stable);
    // The list opens wide enough for the whole stable name, however narrow the field is.
    F.CmbComPort->setFixedWidth(80);
    F.CmbComPort->showPopup();
    QTRY_VERIFY(F.CmbComPort->view()->isVisible());
    const int NameWidth = F.CmbComPort->view()->fontMetrics().horizontalAdvance(Stable);
    QVERIFY2(
        F.CmbComPort->view()->viewport()->width() >= NameWidth,
        qPrintable(QStringLiteral("%1 < %2").arg(F.CmbComPort->view()->viewport()->width()).arg(NameWidth)));
    F.CmbComPort->hidePopup();

    // An adapter is plugged in, then the first one is pulled out: the list follows by itself.
    QVERIFY(QDir().mkpath(Root.filePath(QStringLiteral("devices/usb1/1-2/ttyACM0"))));
    QVERIFY(QDir().mkpath(Class + QStringLiteral("/ttyACM0")));
    QVERIFY(QFile::link(Root.filePath(QStringLiteral("devices/usb1/1-2/ttyACM0")),
                        Class + QStringLiteral("/ttyACM0/device")));
    QVERIFY(MakeFile(Dev + QStringLiteral("/ttyACM0")));
    QVERIFY(
        TestCommon::waitUntil([&] { return F.CmbComPort->findText(QStringLiteral("ttyACM0")) >= 0; }, 5000));
    QVERIFY(QDir(Class + QStringLiteral("/ttyUSB0")).removeRecursively());
    QVERIFY(QFile::remove(Stable));
    QVERIFY(QFile::remove(Dev + QStringLiteral("/ttyUSB0")));
    QVERIFY(
        TestCommon::waitUntil([&] { return F.CmbComPort->findText(QStringLiteral("ttyUSB0")) < 0; }, 5000));
    QVERIFY(F.CmbComPort->findText(Stable) < 0);
    // What the user picked stays in the field.
    QCOMPARE(F.CmbComPort->currentText(), Stable);
}

// The focus after a connection ends: never into the repeat interval, back to the send field when
// the connection takes data again, else to the connect button. While the device is away nothing
// can be sent.
void TstFraSerial::focusAfterDisconnect()
{
    TFraSertavo &F = *FFrame;
    F.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&F));
    QTemporaryDir Dir;
    const QString Link = Dir.filePath(QStringLiteral("adapter"));
    auto First = std::make_unique<PtyPair>();
    QVERIFY(QFile::link(First->slavePath(), Link));
    F.ChkAutoReconnect->click();
    F.CmbComPort->setEditText(Link);
    F.BtnConnect->click();
    QVERIFY(F.IsConnected());
    QTRY_COMPARE(QApplication::focusWidget(), F.EdtSend);

    // The device goes while the user types: the send controls are dead, the focus waits on the
    // connect button (now "Trennen"), and comes back to the send field with the device.
    First->closeMaster();
    QVERIFY(TestCommon::waitUntil([&] { return F.DeviceLost(); }));
    QVERIFY(!F.BtnSend->isEnabled() && !F.EdtSend->isEnabled() && !F.BtnSendFile->isEnabled());
    QTRY_COMPARE(QApplication::focusWidget(), F.BtnConnect);
    QVERIFY(!F.EdtRepeatMs->hasFocus());
    PtyPair Second;
    QVERIFY(QFile::remove(Link));
    QVERIFY(QFile::link(Second.slavePath(), Link));
    QVERIFY(TestCommon::waitUntil([&] { return !F.DeviceLost(); }, 3000));
    QVERIFY(F.BtnSend->isEnabled() && F.EdtSend->isEnabled());
    QTRY_COMPARE(QApplication::focusWidget(), F.EdtSend);

    // Disconnected while the focus is in the send field.
    QCOMPARE(QApplication::focusWidget(), F.EdtSend);
    F.BtnConnect->click();
    QVERIFY(!F.IsConnected());
    QTRY_COMPARE(QApplication::focusWidget(), F.BtnConnect);

    // The line goes for good, without automatic reconnection: the focus goes to the connect
    // button, where Enter connects again.
    F.ChkAutoReconnect->click();
    PtyPair Third;
    F.CmbComPort->setEditText(Third.slavePath());
    QTest::keyClick(F.BtnConnect, Qt::Key_Space);
    QVERIFY(F.IsConnected());
    QTRY_COMPARE(QApplication::focusWidget(), F.EdtSend);
    Third.closeMaster();
    QVERIFY(TestCommon::waitUntil([&] { return !F.IsConnected(); }, 5000));
    QTRY_COMPARE(QApplication::focusWidget(), F.BtnConnect);
    QVERIFY(!F.EdtRepeatMs->hasFocus());
    QVERIFY(ShownMessages.isEmpty());
}

void TstFraSerial::focusUnderWindowManager()
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        QSKIP("runs the X11 session itself");
    const QString Missing = TestCommon::x11SessionUnavailable();
    if (!Missing.isEmpty())
        QSKIP(qPrintable(Missing));
    QByteArray Output;
    const int Code = TestCommon::runInX11Session(
        {QCoreApplication::applicationFilePath(), QStringLiteral("focusThroughX11")}, Output);
    QVERIFY2(Code == 0 && Output.contains("PASS   : TstFraSerial::focusThroughX11()"), Output.constData());
}

// Only on the X server of focusUnderWindowManager: the same path with a real window manager.
void TstFraSerial::focusThroughX11()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("runs on the X server of focusUnderWindowManager");
    focusAfterDisconnect();
}

QTEST_MAIN(TstFraSerial)
#include "tst_hxufraserial.moc"
