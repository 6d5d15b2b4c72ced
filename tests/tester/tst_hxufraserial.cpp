// The frame's serial extras end to end: flow control and the RTS box, the break key, a device that
// vanishes and returns, and a port list that follows ports coming and going. Pty pairs and a fake
// device tree of the test's own; the settings hive of the test's own folder.
#include "MsgBoxRecorder.h"
#include "PtyPair.h"
#include "TestCommon.h"

#include "channels/HxuChannel.h"
#include "settings/HxuMisc.h"
#include "settings/HxuSettings.h"
#include "tester/HxuFraSertavo.h"
#include "ui/HxuVCL.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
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
    void breakKey();
    void deviceThatReturns();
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
    QVERIFY2(F.Channel(), qPrintable(LogText()));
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
    QVERIFY(!F.Channel());
    QCOMPARE(F.ChkRts->checkState(), Qt::Unchecked);
    QVERIFY(!F.ChkRts->isTristate() && F.CmbFlow->isEnabled());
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

void TstFraSerial::breakKey()
{
    TFraSertavo &F = *FFrame;
    F.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&F));
    PtyPair Pty;
    F.CmbComPort->setEditText(Pty.slavePath());
    F.BtnConnect->click();
    QVERIFY(F.Channel());
    QVERIFY(F.BtnBreak->isVisible() && F.BtnBreak->isEnabled());
    QTest::keyClick(F.EdtSend, Qt::Key_B, Qt::AltModifier);
    QVERIFY(
        TestCommon::waitUntil([&] { return LogText().contains(QStringLiteral(": Send break 250 ms\n")); }));
    QVERIFY(ShownMessages.isEmpty());
    F.BtnConnect->click();
    QVERIFY(!F.BtnBreak->isVisible());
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
    QVERIFY(F.Channel());

    First->closeMaster();
    QVERIFY(TestCommon::waitUntil([&] { return F.DeviceLost(); }));
    QVERIFY2(LogText().contains(QStringLiteral(": Device lost, waiting for it to return\n")),
             qPrintable(LogText()));
    // The connection stays, and so does the window: it keeps ticking while the link is dead.
    QTest::qWait(700);
    QVERIFY(F.Channel() && F.DeviceLost());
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

QTEST_MAIN(TstFraSerial)
#include "tst_hxufraserial.moc"
