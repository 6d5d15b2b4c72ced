// The tester frame end to end: real widgets on the offscreen platform, real channels against a pty
// pair and loopback peers, the real settings hive of the test's own folder.
#include "LoopbackPeers.h"
#include "MsgBoxRecorder.h"
#include "PtyPair.h"
#include "TestCommon.h"

#include "channels/HxuChannel.h"
#include "logging/HxuMemoLogger.h"
#include "platform/HxuRegistryHive.h"
#include "settings/HxuMisc.h"
#include "settings/HxuSettings.h"
#include "tester/HxuFraSertavo.h"
#include "tester/HxuLineView.h"
#include "ui/HxuCmpDropFilePanel.h"
#include "ui/HxuCmpStandard.h"
#include "ui/HxuVCL.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using TestCommon::RecordMsgBox;
using TestCommon::ShownMessages;

// Fifty-one hyphens: the separator line the frame writes into the log. A normal disconnect ends
// with it (serialRoundTrip, tcpEchoAndPeerClose), and so does each Ctrl+S in the log pane
// (logPaneKeys); receiveErrorEndsSilently checks that it never appears.
const QString Hyphens51(51, QLatin1Char('-'));

// A view's text as a plain text control gives it: lines separated by line feeds.
QString ViewText(const THxcLineView *View)
{
    // The view turns each received line break into a single line feed, so a CR LF pair that
    // arrived compares as "\n" here, as receiveViewLineBreaks shows.
    return View->Text();
}

// A view's selection as a text cursor gives it: a paragraph separator after each selected line.
QString SelectedParagraphs(const THxcLineView *View)
{
    // The separator goes after every selected line, the last included. Two selected lines
    // therefore give line, U+2029, line, U+2029, which is what logPaneKeys expects after Ctrl+A.
    return View->SelectedText(QString(QChar::ParagraphSeparator));
}

} // namespace

// Each private slot is one case that Qt Test runs in turn. A slot with the suffix _data fills a
// table of rows, and the slot of the same name without the suffix runs once per row and reads the
// columns with QFETCH.
class TstFraSertavo : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before any case. init and cleanup run around every single case, so each case gets
    // its own frame built over emptied settings sections.
    void initTestCase();
    void init();
    void cleanup();

    void defaultsWithoutSettings();
    void storedValuesNormalised_data();
    void storedValuesNormalised();
    void validationMessages_data();
    void validationMessages();
    void failedConnectKeepsParameters();
    void serialRoundTrip();
    void singleLineBytes_data();
    void singleLineBytes();
    void hexErrorSelectsPair_data();
    void hexErrorSelectsPair();
    void multilineSendAndStore();
    void pasteMakesCrLf();
    void receiveViewLineBreaks_data();
    void receiveViewLineBreaks();
    void tcpEchoAndPeerClose();
    void udpEcho();
    void receiveErrorEndsSilently();
    void serialHangupEndsSilently();
    void profilePrefix();
    void restackAfterDisconnect();
    void settingsSurviveNewFrame();
    void logFormatMenu_data();
    void logFormatMenu();
    void hexBoxSwitchesLogFormat();
    void defaultButtonFollowsFocus();
    void logPaneKeys();
    void logTrimNotice();
    void heldHiveDoesNotHoldTheWindow();
    void udpFloodWhileUiBlockedLosesNothing();
    void ptyFloodGoesOnWhileUiBlocked();
    void sendToStalledPeerRaisesWhileWindowRepaints();
    void controlBytesInCaretNotation();
    void viewLimitKeepsTheNewest();
    void textDecodingMenu();
    void udpPortUnreachableIsLogged();

private:
    // Destroys the current frame before building the next, so a frame built here reads whatever
    // the previous cases and steps stored.
    void NewFrame();
    // A failing QVERIFY2 inside these helpers returns from the helper only. The calling case goes
    // on and then fails at its next check of the connection.
    void ConnectSerial(const PtyPair &Pty);
    void ConnectTcp(int Port);
    // The UDP channel to Port, with Host typed as a user types it.
    void ConnectUdp(int Port, const QString &Host = QStringLiteral("127.0.0.1"));
    // The pane's lines, each followed by a line feed.
    QString LogText() const
    {
        // The store separates lines with CR LF, as the copy-all clipboard text in logPaneKeys
        // shows. Turning them into line feeds lets the cases match "\n" and use ^...$ anchors in
        // multiline regular expressions.
        return FFrame->LogStore().Text().replace(QLatin1String("\r\n"), QLatin1String("\n"));
    }
    // Entry names join a section path and a value name with a carriage return, as in "COM
    // Port\rLast Port". A profile prefix adds backslash-separated parts in front of them.
    QString Stored(const QString &Entry) const { return RegSettings->RdString(Entry); }

    // Owned by the test object. cleanup and NewFrame reset it, so no frame outlives its case.
    std::unique_ptr<TFraSertavo> FFrame;
};

void TstFraSertavo::initTestCase()
{
    // One settings object serves the whole run. init clears its sections instead of creating a new
    // one for each case.
    InitSettings(QStringLiteral("Software/Vorlix/Sertavo"), false, QString());
    QVERIFY(RegSettings);
    // The recorder is registered before the first frame exists. Every message the frame would show
    // then lands in ShownMessages with its text and flags, where the cases count and compare them.
    RegisterMsgBoxProcs(RecordMsgBox, nullptr, nullptr);
}

void TstFraSertavo::init()
{
    // Every case starts from an empty profile.
    for (const char *Section : {"COM Port", "TCP Port", "Send", "Log", "Receive"})
        RegSettings->DelSection(QLatin1String(Section));
    // Cleared before each case, so checks such as a size of 1 count only the messages of the
    // current case.
    ShownMessages.clear();
    // Built after the sections are deleted, so every case starts from the frame's own defaults.
    NewFrame();
}

void TstFraSertavo::cleanup()
{
    // Destroys the frame at the end of each case, with any connection it still holds.
    FFrame.reset();
}

void TstFraSertavo::NewFrame()
{
    // The old frame is gone before the new one is built, so two frames never exist at the same
    // time here.
    FFrame.reset();
    FFrame = std::make_unique<TFraSertavo>();
    // Initialize gets the settings prefix. An empty prefix means the top-level sections, while
    // profilePrefix passes "Profiles/A" and finds its entries under "Profiles\A\".
    FFrame->show();
    FFrame->Initialize(QString());
}

void TstFraSertavo::ConnectSerial(const PtyPair &Pty)
{
    // The slave side of the pty stands in the port field as a device path a user could type. The
    // master side is what the cases read and write.
    FFrame->CmbComPort->setEditText(Pty.slavePath());
    FFrame->BtnConnect->click();
    QVERIFY2(FFrame->IsConnected(), qPrintable(LogText()));
}

void TstFraSertavo::ConnectTcp(int Port)
{
    // The host is fixed to the loopback address, and the port comes from the peer the case
    // started.
    FFrame->EdtHost->setText(QStringLiteral("127.0.0.1"));
    FFrame->EdtPort->SetAsInteger(Port);
    FFrame->BtnConnectTcp->click();
    QVERIFY2(FFrame->IsConnected(), qPrintable(LogText()));
}

void TstFraSertavo::ConnectUdp(int Port, const QString &Host)
{
    FFrame->EdtUdpHost->setText(Host);
    FFrame->EdtUdpPort->SetAsInteger(Port);
    FFrame->BtnConnectUdp->click();
    QVERIFY2(FFrame->IsConnected(), qPrintable(LogText()));
}

void TstFraSertavo::defaultsWithoutSettings()
{
    TFraSertavo &F = *FFrame;
    QCOMPARE(F.CmbComPort->currentText(), QString());
    QCOMPARE(F.CmbBaudRate->currentText(), QStringLiteral("9600"));
    QCOMPARE(F.CmbBits->currentText(), QStringLiteral("8"));
    QCOMPARE(F.CmbParity->currentText(), QStringLiteral("None"));
    QCOMPARE(F.CmbStopBits->currentText(), QStringLiteral("1"));
    QCOMPARE(F.EdtHost->text(), QString());
    QCOMPARE(F.EdtPort->text(), QString());
    QCOMPARE(F.EdtUdpPort->text(), QString());
    QVERIFY(F.ChkSendCR->isChecked() && F.ChkSendLF->isChecked());
    QVERIFY(F.ChkCaretAsCtrl->isChecked() && F.ChkCaretAsCtrl2->isChecked());
    QVERIFY(!F.ChkHex->isChecked());
    QVERIFY(F.PnlSend->isVisible() && !F.PnlSendMultiline->isVisible());
    QVERIFY(F.MnuPlainText->isChecked());
    // The Log section was deleted in init, yet the entry exists: building the frame stores the log
    // format it chose.
    QCOMPARE(Stored(QStringLiteral("Log\rData Format")), QStringLiteral("TXT"));
    // Disconnected state.
    QVERIFY(!F.EdtSend->isEnabled() && !F.BtnSend->isEnabled());
    // The output lines are chosen before a port opens; both are raised by default.
    QVERIFY(F.PnlSignals->isVisible() && F.ChkRts->isEnabled() && F.ChkDtr->isEnabled());
    QVERIFY(F.ChkRts->isChecked() && F.ChkDtr->isChecked() && !F.BtnBreak->isEnabled());
    // An en dash stands for "no state" while disconnected. serialRoundTrip sees a middle dot once
    // a pty is open, since a pty reports no modem lines.
    QCOMPARE(F.LblCts->text(), QStringLiteral("\u2013"));
    // The ampersand marks the Alt mnemonic. The serial button uses V and the TCP button uses e, so
    // the two never share a key.
    QCOMPARE(F.BtnConnect->text(), QStringLiteral("&Verbinden"));
    QCOMPARE(F.BtnConnectTcp->text(), QStringLiteral("V&erbinden"));
    // Fourteen fixed baud rates are offered. Any other number can still be typed, as the 250000 in
    // failedConnectKeepsParameters shows.
    QCOMPARE(F.CmbBaudRate->count(), 14);
    // The second stop-bits entry is shown as one and a half but stored as "1.5", as
    // failedConnectKeepsParameters reads it back.
    QCOMPARE(F.CmbStopBits->itemText(1), QStringLiteral("1\u00bd"));
}

void TstFraSertavo::storedValuesNormalised_data()
{
    QTest::addColumn<QString>("bits");
    QTest::addColumn<QString>("parity");
    QTest::addColumn<QString>("stopBits");
    QTest::addColumn<int>("bitsIndex");
    QTest::addColumn<QString>("parityText");
    QTest::addColumn<QString>("stopBitsText");
    // Index 2 of the bits list is "7", because index 0 is "5" (settingsSurviveNewFrame). The
    // lower-case "e" is read as Even, and the stored "1.5" selects the "1½" entry.
    QTest::newRow("lower-case even, 1.5") << "7"
                                          << "e"
                                          << "1.5" << 2 << "Even"
                                          << "1\u00bd";
    // Values that are not known fall back to defaults: parity "X" gives None and stop bits "3"
    // give "1". Data bits "5" still select index 0.
    QTest::newRow("unknown parity, stop bits 3") << "5"
                                                 << "X"
                                                 << "3" << 0 << "None"
                                                 << "1";
    // "9" matches no entry, so the bits box is left with nothing selected (index -1), while "M"
    // and "2" are read as usual.
    QTest::newRow("nine data bits select nothing") << "9"
                                                   << "M"
                                                   << "2" << -1 << "Mark"
                                                   << "2";
}

void TstFraSertavo::storedValuesNormalised()
{
    QFETCH(QString, bits);
    QFETCH(QString, parity);
    QFETCH(QString, stopBits);
    QFETCH(int, bitsIndex);
    QFETCH(QString, parityText);
    QFETCH(QString, stopBitsText);
    // Written before NewFrame, so the new frame reads these raw values and shows them normalised.
    RegSettings->WrString(QStringLiteral("COM Port\rLast Bits"), bits);
    RegSettings->WrString(QStringLiteral("COM Port\rLast Parity"), parity);
    RegSettings->WrString(QStringLiteral("COM Port\rLast StopBits"), stopBits);
    NewFrame();
    QCOMPARE(FFrame->CmbBits->currentIndex(), bitsIndex);
    QCOMPARE(FFrame->CmbParity->currentText(), parityText);
    QCOMPARE(FFrame->CmbStopBits->currentText(), stopBitsText);
}

void TstFraSertavo::validationMessages_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("baud");
    QTest::addColumn<int>("bitsIndex");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("message");
    // Two blanks count as no port at all, so the port field is trimmed before it is checked.
    QTest::newRow("no port") << "BtnConnect"
                             << "  "
                             << "9600" << 3 << ""
                             << "Bitte den COM-Port angeben.";
    QTest::newRow("baud not a number") << "BtnConnect"
                                       << "ttyX"
                                       << "fast" << 3 << ""
                                       << "Bitte die Baudrate angeben.";
    // Zero and a negative number are refused with the same text as a non-number: the baud rate
    // must be a positive integer.
    QTest::newRow("baud zero") << "BtnConnect"
                               << "ttyX"
                               << "0" << 3 << ""
                               << "Bitte die Baudrate angeben.";
    QTest::newRow("baud negative") << "BtnConnect"
                                   << "ttyX"
                                   << "-9600" << 3 << ""
                                   << "Bitte die Baudrate angeben.";
    // Index -1 leaves the bits box empty, which is refused before any port is opened.
    QTest::newRow("no data bits") << "BtnConnect"
                                  << "ttyX"
                                  << "9600" << -1 << ""
                                  << "Bitte die Bits/Byte angeben.";
    // A host of one blank is refused like an empty one. The port column is left empty, since the
    // TCP fields do not use it.
    QTest::newRow("no TCP host") << "BtnConnectTcp"
                                 << ""
                                 << "" << 3 << " "
                                 << "Bitte den Host (Name oder IP-Adresse) angeben.";
    // With a host given, the empty port field of a fresh frame is what gets refused.
    QTest::newRow("no TCP port") << "BtnConnectTcp"
                                 << ""
                                 << "" << 3 << "localhost"
                                 << "Bitte die Port-Nummer (dezimal) angeben.";
    QTest::newRow("no UDP host") << "BtnConnectUdp"
                                 << ""
                                 << "" << 3 << ""
                                 << "Bitte den Host (Name oder IP-Adresse) angeben.";
    QTest::newRow("no UDP port") << "BtnConnectUdp"
                                 << ""
                                 << "" << 3 << "localhost"
                                 << "Bitte die Port-Nummer (dezimal) angeben.";
}

void TstFraSertavo::validationMessages()
{
    QFETCH(QString, button);
    QFETCH(QString, port);
    QFETCH(QString, baud);
    QFETCH(int, bitsIndex);
    QFETCH(QString, host);
    QFETCH(QString, message);
    TFraSertavo &F = *FFrame;
    F.CmbComPort->setEditText(port);
    F.CmbBaudRate->setEditText(baud);
    F.CmbBits->setCurrentIndex(bitsIndex);
    F.EdtHost->setText(host);
    F.EdtUdpHost->setText(host);
    // The button is looked up by object name, so the row's string must equal the widget's
    // objectName exactly.
    F.findChild<QPushButton *>(button)->click();
    QCOMPARE(ShownMessages.size(), 1);
    QCOMPARE(ShownMessages.first().Text, message);
    // Each refusal is a warning with a single OK button.
    QCOMPARE(ShownMessages.first().Flags, HxuWin::MB_ICONWARNING | HxuWin::MB_OK);
    QVERIFY(!F.IsConnected());
    // Nothing is written for refused input.
    QCOMPARE(Stored(QStringLiteral("COM Port\rLast Port")), QString());
    QCOMPARE(Stored(QStringLiteral("TCP Port\rLast Host")), QString());
    QCOMPARE(Stored(QStringLiteral("TCP Port\rLast UDP Host")), QString());
}

void TstFraSertavo::failedConnectKeepsParameters()
{
    TFraSertavo &F = *FFrame;
    // The blanks around the path are trimmed before the path is stored. The path itself cannot be
    // opened, so the open fails after the input has passed validation.
    F.CmbComPort->setEditText(QStringLiteral(" /nonexistent/ttyNone "));
    F.CmbBaudRate->setEditText(QStringLiteral("250000"));
    F.CmbBits->setCurrentIndex(F.CmbBits->findText(QStringLiteral("7")));
    // Parity is stored by its first letter, so Space is stored as "S".
    F.CmbParity->setCurrentIndex(F.CmbParity->findText(QStringLiteral("Space")));
    F.CmbStopBits->setCurrentIndex(1);
    F.BtnConnect->click();
    QVERIFY(!F.IsConnected());
    QCOMPARE(ShownMessages.size(), 1);
    QCOMPARE(ShownMessages.first().Flags, HxuWin::MB_ICONWARNING | HxuWin::MB_OK);
    // The channel logged the same message as an error line before the frame showed it.
    QVERIFY2(LogText().contains(QStringLiteral("E ")), qPrintable(LogText()));
    // Only the first line of the shown message is compared, trimmed, because the log holds it as
    // one error line.
    QVERIFY(LogText().contains(ShownMessages.first().Text.section(QLatin1Char('\n'), 0, 0).trimmed()));
    // A failed open still stores every parameter, so the next start offers the same choice again.
    QCOMPARE(Stored(QStringLiteral("COM Port\rLast Port")), QStringLiteral("/nonexistent/ttyNone"));
    QCOMPARE(Stored(QStringLiteral("COM Port\rLast BaudRate")), QStringLiteral("250000"));
    QCOMPARE(Stored(QStringLiteral("COM Port\rLast Bits")), QStringLiteral("7"));
    QCOMPARE(Stored(QStringLiteral("COM Port\rLast Parity")), QStringLiteral("S"));
    QCOMPARE(Stored(QStringLiteral("COM Port\rLast StopBits")), QStringLiteral("1.5"));
    QVERIFY(F.CmbComPort->isEnabled());
}

void TstFraSertavo::serialRoundTrip()
{
    PtyPair Pty;
    QVERIFY(Pty.isValid());
    ConnectSerial(Pty);
    TFraSertavo &F = *FFrame;
    QCOMPARE(F.ChannelType(), ctRs232);
    QCOMPARE(F.BtnConnect->text(), QStringLiteral("&Trennen"));
    QVERIFY(F.PnlSignals->isVisible() && !F.PnlTcpPort->isVisible() && !F.PnlUdpPort->isVisible());
    QVERIFY(!F.BtnConnectTcp->isEnabled());
    // On a platform where no window gets active, there may be no focus widget at all. In that case
    // the check accepts none.
    QVERIFY(F.EdtSend->hasFocus() || QApplication::focusWidget() == nullptr);
    QVERIFY(F.ChkRts->isChecked() && F.ChkDtr->isChecked());

    F.EdtSend->setText(QStringLiteral("ATZ"));
    F.BtnSend->click();
    // With CR and LF both on by default, "ATZ" goes out followed by CR LF.
    QCOMPARE(Pty.readMaster(5), QByteArray("ATZ\r\n"));
    Pty.writeMaster("OK\r\n");
    // The received "OK\r\n" shows as one line followed by a single line feed.
    QVERIFY(TestCommon::waitUntil([&] { return ViewText(F.MmoRecv) == QStringLiteral("OK\n"); }));
    // The input line labels are polled on each tick; a pty has no modem lines.
    QCOMPARE(F.LblCts->text(), QStringLiteral("\u00b7"));

    const QString Log = LogText();
    QVERIFY2(Log.contains(QStringLiteral("Opening Device")), qPrintable(Log));
    QVERIFY2(Log.contains(QStringLiteral("Parameters: 9600,8,N,1")), qPrintable(Log));
    // A sent block is logged as "S ", a time with milliseconds, and the bytes with CR and LF in
    // caret notation (^M^J).
    QVERIFY2(Log.contains(QRegularExpression(QStringLiteral("^S \\d\\d:\\d\\d:\\d\\d\\.\\d{3}: ATZ\\^M\\^J$"),
                                             QRegularExpression::MultilineOption)),
             qPrintable(Log));
    QVERIFY2(Log.contains(QRegularExpression(QStringLiteral("^R .*: OK\\^M\\^J$"),
                                             QRegularExpression::MultilineOption)),
             qPrintable(Log));
    // QTRY_COMPARE retries because the last sent text reaches the settings some time after the
    // send, not within the click.
    QTRY_COMPARE(Stored(QStringLiteral("Send\rLast")), QStringLiteral("ATZ"));

    // Clicking RTS while connected changes the live line, and the change appears in the log.
    F.ChkRts->click();
    QVERIFY(!F.ChkRts->isChecked());
    QVERIFY(TestCommon::waitUntil([&] { return LogText().contains(QStringLiteral("Set RTS line OFF")); }));

    F.BtnConnect->click();
    QVERIFY(!F.IsConnected());
    QVERIFY(LogText().trimmed().endsWith(Hyphens51));
    QCOMPARE(F.LblCts->text(), QStringLiteral("\u2013"));
    // RTS lowered by hand is the choice for the next open.
    QVERIFY(!F.ChkRts->isChecked() && F.ChkRts->isEnabled());
    // The lowered RTS is stored as 0, and the next open starts with it.
    QVERIFY(!Stored(QStringLiteral("COM Port\rRTS")).toInt());
}

void TstFraSertavo::singleLineBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("cr");
    QTest::addColumn<bool>("lf");
    QTest::addColumn<bool>("caret");
    QTest::addColumn<bool>("hex");
    QTest::addColumn<QByteArray>("bytes");
    // CR and LF both on: "ABC" is followed by CR LF.
    QTest::newRow("CR and LF") << "ABC" << true << true << true << false << QByteArray("ABC\r\n");
    QTest::newRow("no endings") << "ABC" << false << false << true << false << QByteArray("ABC");
    // A caret and a letter give the letter's code minus 64: 'C' is 67, so the byte sent is 3.
    QTest::newRow("caret C") << "^C" << false << false << true << false << QByteArray("\x03");
    // With the caret box off, "^C" goes out as its two characters, followed by the LF ending only.
    QTest::newRow("caret box off") << "^C" << false << true << false << false << QByteArray("^C\n");
    // A caret before a caret is sent as itself. The following "^A" then becomes 65 minus 64, which
    // is 1.
    QTest::newRow("caret caret A") << "^^A" << false << false << true << false << QByteArray("^\x01");
    // '@' is 64, so "^@" sends a single zero byte.
    QTest::newRow("caret at sign") << "^@" << false << false << true << false << QByteArray(1, '\0');
    // Hex digits are read in either case: "0d0A41" gives CR, LF and 'A', and then the CR LF ending
    // is added as well.
    QTest::newRow("hex with endings") << "0d0A41" << true << true << true << true << QByteArray("\r\nA\r\n");
    // In hex mode the caret option plays no part: 5E is sent as the byte '^'.
    QTest::newRow("hex caret is a byte") << "5E" << false << false << true << true << QByteArray("^");
    // The text is sent as UTF-8: two bytes for ä and three for the euro sign.
    QTest::newRow("locale character set")
        << "\u00e4\u20ac" << false << false << true << false << QByteArray("\xc3\xa4\xe2\x82\xac");
}

void TstFraSertavo::singleLineBytes()
{
    QFETCH(QString, text);
    QFETCH(bool, cr);
    QFETCH(bool, lf);
    QFETCH(bool, caret);
    QFETCH(bool, hex);
    QFETCH(QByteArray, bytes);
    PtyPair Pty;
    ConnectSerial(Pty);
    TFraSertavo &F = *FFrame;
    F.EdtSend->setText(text);
    F.ChkSendCR->setChecked(cr);
    F.ChkSendLF->setChecked(lf);
    F.ChkCaretAsCtrl->setChecked(caret);
    // Toggled by a click only when the state differs. The click also switches the log format, as
    // hexBoxSwitchesLogFormat shows.
    if (F.ChkHex->isChecked() != hex)
        F.ChkHex->click();
    F.BtnSend->click();
    QCOMPARE(Pty.readMaster(int(bytes.size())), bytes);
    QTRY_COMPARE(Stored(QStringLiteral("Send\rLast")), text);
    // The hex and CR choices are stored with the send, next to the text itself.
    QCOMPARE(RegSettings->RdBoolean(QStringLiteral("Send\rSend Hex")), hex);
    QCOMPARE(RegSettings->RdBoolean(QStringLiteral("Send\rCR")), cr);
}

void TstFraSertavo::hexErrorSelectsPair_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<QString>("selected");
    const QString Wrong = QStringLiteral("Fehler im Hex-String: falsche Zeichen enthalten");
    // Hex is read in pairs from the start. "41 42" splits into "41", " 4" and "2", and the pair at
    // index 2 holds a blank, so those two characters are selected.
    QTest::newRow("blank") << "41 42" << Wrong << 2 << " 4";
    // "414" leaves a lone "4" at index 2 after the first pair, which is reported as too short.
    QTest::newRow("too short") << "414" << QStringLiteral("Fehler im Hex-String: zu kurz") << 2 << "4";
    // 'G' is no hex digit, so the very first pair, starting at 0, is selected.
    QTest::newRow("G") << "4G" << Wrong << 0 << "4G";
}

void TstFraSertavo::hexErrorSelectsPair()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(int, selStart);
    QFETCH(QString, selected);
    PtyPair Pty;
    ConnectSerial(Pty);
    TFraSertavo &F = *FFrame;
    F.ChkHex->click();
    F.EdtSend->setText(text);
    F.BtnSend->click();
    QCOMPARE(ShownMessages.size(), 1);
    QCOMPARE(ShownMessages.first().Text, message);
    QCOMPARE(F.EdtSend->selectionStart(), selStart);
    QCOMPARE(F.EdtSend->selectedText(), selected);
    QVERIFY(F.EdtSend->hasFocus() || QApplication::focusWidget() == nullptr);
    // Nothing reaches the master side: the text was refused before any byte went out.
    QCOMPARE(Pty.readMaster(1, 300), QByteArray());
    // Refused text is not stored as the last sent text.
    QCOMPARE(Stored(QStringLiteral("Send\rLast")), QString());
}

void TstFraSertavo::multilineSendAndStore()
{
    PtyPair Pty;
    ConnectSerial(Pty);
    TFraSertavo &F = *FFrame;
    F.BtnSetMultiline->click();
    QVERIFY(F.PnlSendMultiline->isVisible() && !F.PnlSend->isVisible());
    // The choice of panel is stored under a further part of the entry name and reads false once
    // the multi-line panel is chosen.
    QCOMPARE(RegSettings->RdBoolean(QStringLiteral("Send\rSingle Line\r1")), false);
    F.MmoSend->setPlainText(QStringLiteral("\n   A^M  \n     B\n\n"));
    F.BtnSend2->click();
    // Sent unchanged but for the caret escape; the endings options play no part.
    QCOMPARE(Pty.readMaster(18), QByteArray("\r\n   A\r  \r\n     B\r\n\r\n"));
    F.ChkCaretAsCtrl2->setChecked(false);
    F.MmoSend->setPlainText(QStringLiteral("A\nB"));
    F.BtnSend2->click();
    // With caret notation off, the line feed still becomes CR LF, and no ending follows the last
    // line.
    QCOMPARE(Pty.readMaster(4), QByteArray("A\r\nB"));

    F.MmoSend->setPlainText(QStringLiteral("\n   A^M  \n     B\n\n"));
    F.BtnSend2->click();
    Pty.readMaster(18);
    NewFrame();
    QVERIFY(FFrame->PnlSendMultiline->isVisible());
    // The stored text is tidied: blank lines at the start and end are dropped, trailing blanks go,
    // and the indentation common to all lines is removed. Three of the five blanks before B go,
    // which leaves two.
    QCOMPARE(FFrame->MmoSend->toPlainText(), QStringLiteral("A^M\n  B"));
    QVERIFY(!FFrame->ChkCaretAsCtrl2->isChecked());
    // Only the multi-line caret box was cleared, yet the new frame shows both boxes cleared: the
    // two follow each other.
    QVERIFY(!FFrame->ChkCaretAsCtrl->isChecked());
}

void TstFraSertavo::pasteMakesCrLf()
{
    PtyPair Pty;
    ConnectSerial(Pty);
    TFraSertavo &F = *FFrame;
    F.BtnSetMultiline->click();
    QApplication::clipboard()->setText(QStringLiteral("one\ntwo\rthree"));
    F.BtnPaste->click();
    F.ChkCaretAsCtrl2->setChecked(false);
    F.BtnSend2->click();
    // A lone LF and a lone CR from the clipboard both become CR LF when pasted.
    QCOMPARE(Pty.readMaster(17), QByteArray("one\r\ntwo\r\nthree"));
}

// Both ways of showing a control byte: the control pictures where the view's font has them, caret
// notation where it has none. The case chooses the way itself, whatever fonts this machine has.
void TstFraSertavo::receiveViewLineBreaks_data()
{
    QTest::addColumn<bool>("pictures");
    QTest::addColumn<QString>("nul"); // how the NUL byte shows
    QTest::newRow("control pictures") << true << QStringLiteral("\u2400");
    QTest::newRow("caret notation") << false << QStringLiteral("^@");
}

void TstFraSertavo::receiveViewLineBreaks()
{
    QFETCH(bool, pictures);
    QFETCH(QString, nul);
    PtyPair Pty;
    ConnectSerial(Pty);
    TFraSertavo &F = *FFrame;
    // Sets the way of showing control bytes directly, so the row does not depend on the fonts of
    // this machine.
    F.RecvStore().SetControlPictures(pictures);
    // Chunks arrive on separate ticks: a CR LF pair and a two-byte character are split.
    const QList<QByteArray> Chunks = {"A\r", "\nB\n", "C\rD\n\rE\xc3", QByteArray("\xa4\x00Z", 3)};
    for (const QByteArray &Chunk : Chunks) {
        // Waiting until RecvBuf has grown by the chunk's size keeps the chunks apart. If the next
        // chunk were written earlier, both could be read at once and the split would go untested.
        const qsizetype Before = F.RecvBuf().size();
        Pty.writeMaster(Chunk);
        QVERIFY(TestCommon::waitUntil([&] { return F.RecvBuf().size() == Before + Chunk.size(); }));
    }
    // The CR that ends one chunk and the LF that starts the next make one break. "\n\r" between D
    // and E makes two, which shows as an empty line. The bytes C3 and A4, though split across
    // chunks, join into ä.
    QCOMPARE(ViewText(F.MmoRecv), QStringLiteral("A\nB\nC\nD\n\nE\u00e4%1Z").arg(nul));
    QVERIFY(!F.MmoRecv->HasSelection());
    QVERIFY(F.MmoRecv->CaretAtEnd());

    F.BtnCopyRecv->click();
    // Copying gives CR LF between lines, whatever broke the lines on the wire.
    QCOMPARE(QApplication::clipboard()->text(),
             QStringLiteral("A\r\nB\r\nC\r\nD\r\n\r\nE\u00e4%1Z").arg(nul));
    F.BtnClearRecv->click();
    QCOMPARE(ViewText(F.MmoRecv), QString());
    Pty.writeMaster("\nX");
    QVERIFY(TestCommon::waitUntil([&] { return !ViewText(F.MmoRecv).isEmpty(); }));
    // After clearing, a leading LF still shows as a break, and RecvBuf holds only the bytes that
    // came after the clear.
    QCOMPARE(ViewText(F.MmoRecv), QStringLiteral("\nX"));
    QCOMPARE(F.RecvBuf(), QByteArray("\nX"));
}

void TstFraSertavo::tcpEchoAndPeerClose()
{
    // The peer echoes one line, then closes.
    LoopbackPeers::TcpPeerThread Peer(
        [](int &Socket) { LoopbackPeers::writeAll(Socket, LoopbackPeers::readExactly(Socket, 7)); });
    ConnectTcp(Peer.port());
    TFraSertavo &F = *FFrame;
    QCOMPARE(F.ChannelType(), ctTcp);
    QVERIFY(!F.PnlComPort->isVisible() && !F.PnlSignals->isVisible() && F.PnlTcpPort->isVisible());
    QCOMPARE(F.BtnConnectTcp->text(), QStringLiteral("&Trennen"));
    QCOMPARE(Stored(QStringLiteral("TCP Port\rLast Host")), QStringLiteral("127.0.0.1"));
    QCOMPARE(RegSettings->RdInteger(QStringLiteral("TCP Port\rLast Port")), int(Peer.port()));

    F.EdtSend->setText(QStringLiteral("hello"));
    F.BtnSend->click();
    // The peer closing its end is what ends the connection here. Nothing is clicked.
    QVERIFY(TestCommon::waitUntil([&] { return !F.IsConnected(); }));
    QCOMPARE(F.RecvBuf(), QByteArray("hello\r\n"));
    // A close by the peer ends with the separator line, unlike the reset in
    // receiveErrorEndsSilently.
    QVERIFY2(LogText().trimmed().endsWith(Hyphens51), qPrintable(LogText()));
    QVERIFY(F.PnlComPort->isVisible() && F.PnlUdpPort->isVisible());
    QCOMPARE(F.BtnConnectTcp->text(), QStringLiteral("V&erbinden"));
}

void TstFraSertavo::udpEcho()
{
    LoopbackPeers::UdpPeer Peer;
    TFraSertavo &F = *FFrame;
    // The blanks around the host are trimmed before it is stored.
    ConnectUdp(Peer.port(), QStringLiteral(" 127.0.0.1 "));
    QCOMPARE(F.ChannelType(), ctUdp);
    QCOMPARE(Stored(QStringLiteral("TCP Port\rLast UDP Host")), QStringLiteral("127.0.0.1"));
    QCOMPARE(RegSettings->RdInteger(QStringLiteral("TCP Port\rLast UDP Port")), int(Peer.port()));
    for (const char *Text : {"one", "two", "three"}) {
        F.EdtSend->setText(QLatin1String(Text));
        F.BtnSend->click();
        // The reply goes back to the port the datagram came from, which is the frame's own source
        // port.
        quint16 From = 0;
        const QByteArray Datagram = Peer.receive(2000, &From);
        QCOMPARE(Datagram, QByteArray(Text) + "\r\n");
        QVERIFY(Peer.sendTo(From, Datagram));
    }
    // 17 bytes: "one\r\n" is 5, "two\r\n" is 5 and "three\r\n" is 7.
    QVERIFY(TestCommon::waitUntil([&] { return F.RecvBuf().size() == 17; }));
    QCOMPARE(ViewText(F.MmoRecv), QStringLiteral("one\ntwo\nthree\n"));
}

void TstFraSertavo::receiveErrorEndsSilently()
{
    LoopbackPeers::TcpPeerThread Peer([](int &Socket) {
        LoopbackPeers::readExactly(Socket, 7);
        // A reset instead of an orderly close makes the frame's receive fail with an error, not
        // see a normal end.
        LoopbackPeers::closeWithReset(Socket);
    });
    ConnectTcp(Peer.port());
    TFraSertavo &F = *FFrame;
    F.EdtSend->setText(QStringLiteral("hello"));
    F.BtnSend->click();
    QVERIFY(TestCommon::waitUntil([&] { return !F.IsConnected(); }));
    // The channel logged the error; the frame adds neither a message nor a separator line.
    QVERIFY2(LogText().contains(QStringLiteral("\nE ")), qPrintable(LogText()));
    QVERIFY(!LogText().contains(Hyphens51));
    QVERIFY(ShownMessages.isEmpty());
    // After the failure the serial panel is shown again and the TCP host field can be edited.
    QVERIFY(F.PnlComPort->isVisible() && F.EdtHost->isEnabled());
}

void TstFraSertavo::serialHangupEndsSilently()
{
    // The other end of the line goes away (a USB adapter pulled out): the port must not sit
    // there looking connected; the read error ends the connection like any receive failure.
    auto Pty = std::make_unique<PtyPair>();
    ConnectSerial(*Pty);
    TFraSertavo &F = *FFrame;
    QVERIFY(Pty->writeMaster("last words\r\n"));
    // The received data is taken in before the master closes, so the hangup is the only thing left
    // to end the connection.
    QVERIFY(TestCommon::waitUntil([&] { return F.RecvBuf() == "last words\r\n"; }));
    Pty->closeMaster();
    QVERIFY2(TestCommon::waitUntil([&] { return !F.IsConnected(); }), qPrintable(LogText()));
    QVERIFY2(LogText().contains(QStringLiteral("E ")), qPrintable(LogText()));
    QVERIFY(ShownMessages.isEmpty());
    QVERIFY(F.PnlComPort->isVisible());
}

void TstFraSertavo::profilePrefix()
{
    // The assignment builds the new frame before the one from init is destroyed. This frame is
    // never shown; only the paths it writes under matter here.
    FFrame = std::make_unique<TFraSertavo>();
    FFrame->Initialize(QStringLiteral("Profiles/A"));
    // The prefix "Profiles/A" appears with backslashes in front of the section name.
    QCOMPARE(Stored(QStringLiteral("Profiles\\A\\Log\rData Format")), QStringLiteral("TXT"));
    FFrame->CmbComPort->setEditText(QStringLiteral("/nonexistent/ttyP"));
    // The path cannot be opened, but the port is stored anyway, under the prefix and nowhere else.
    FFrame->BtnConnect->click();
    QCOMPARE(Stored(QStringLiteral("Profiles\\A\\COM Port\rLast Port")), QStringLiteral("/nonexistent/ttyP"));
    QCOMPARE(Stored(QStringLiteral("COM Port\rLast Port")), QString());
    // init does not clear "Profiles", so the case removes it itself.
    RegSettings->DelSection(QStringLiteral("Profiles"));
}

void TstFraSertavo::restackAfterDisconnect()
{
    LoopbackPeers::UdpPeer Peer;
    TFraSertavo &F = *FFrame;
    ConnectUdp(Peer.port());
    // While UDP is connected, the serial and TCP panels are hidden.
    QVERIFY(!F.PnlComPort->isVisible() && !F.PnlTcpPort->isVisible());
    F.BtnConnectUdp->click();
    QVERIFY(!F.IsConnected());
    // After the disconnect, the panels must stand again in the order serial, TCP, UDP, send.
    const int Com = F.PnlComPort->y(), Tcp = F.PnlTcpPort->y(), Udp = F.PnlUdpPort->y(),
              Send = F.PnlSend->y();
    QVERIFY2(Com < Tcp && Tcp < Udp && Udp < Send,
             qPrintable(QStringLiteral("%1 %2 %3 %4").arg(Com).arg(Tcp).arg(Udp).arg(Send)));
}

void TstFraSertavo::settingsSurviveNewFrame()
{
    TFraSertavo &F = *FFrame;
    LoopbackPeers::UdpPeer Peer;
    ConnectUdp(Peer.port(), QStringLiteral("localhost"));
    F.ChkSendLF->setChecked(false);
    // Clicking the hex box also switches the log format to HX8, which the new frame shows as
    // MnuHexdump8.
    F.ChkHex->click();
    F.EdtSend->setText(QStringLiteral("4142"));
    F.BtnSend->click();
    F.BtnConnectUdp->click();
    F.CmbComPort->setEditText(QStringLiteral("/nonexistent/ttyZ"));
    F.CmbBits->setCurrentIndex(0);
    // The open fails for this path, but the port and the bits choice (index 0, "5") are stored for
    // the next frame.
    F.BtnConnect->click();

    NewFrame();
    TFraSertavo &G = *FFrame;
    QCOMPARE(G.EdtUdpHost->text(), QStringLiteral("localhost"));
    QCOMPARE(G.EdtUdpPort->AsInteger(), int(Peer.port()));
    QCOMPARE(G.EdtSend->text(), QStringLiteral("4142"));
    QVERIFY(G.ChkHex->isChecked() && !G.ChkSendLF->isChecked() && G.ChkSendCR->isChecked());
    QVERIFY(G.MnuHexdump8->isChecked());
    QCOMPARE(G.CmbComPort->currentText(), QStringLiteral("/nonexistent/ttyZ"));
    QCOMPARE(G.CmbBits->currentText(), QStringLiteral("5"));
}

void TstFraSertavo::logFormatMenu_data()
{
    QTest::addColumn<QString>("storedCode");
    QTest::addColumn<QString>("checkedItem");
    QTest::addColumn<QString>("normalised");
    QTest::newRow("none stored") << ""
                                 << "MnuPlainText"
                                 << "TXT";
    // The stored code is read in any case. "hx4" lands on MnuHexdump8 and is written back as
    // "HX8".
    QTest::newRow("hx4 lower case") << "hx4"
                                    << "MnuHexdump8"
                                    << "HX8";
    // An unknown code falls back to plain text, and "TXT" is stored in its place.
    QTest::newRow("unknown code") << "XYZ"
                                  << "MnuPlainText"
                                  << "TXT";
    QTest::newRow("H16") << "H16"
                         << "MnuHexdump16"
                         << "H16";
    QTest::newRow("B01") << "B01"
                         << "MnuBinDump1"
                         << "B01";
}

void TstFraSertavo::logFormatMenu()
{
    QFETCH(QString, storedCode);
    QFETCH(QString, checkedItem);
    QFETCH(QString, normalised);
    RegSettings->WrString(QStringLiteral("Log\rData Format"), storedCode);
    NewFrame();
    TFraSertavo &F = *FFrame;
    // Exactly one of the four items is checked: the one named in the row.
    for (QAction *Item : {F.MnuPlainText, F.MnuHexdump8, F.MnuHexdump16, F.MnuBinDump1})
        QCOMPARE(Item->isChecked(), Item->objectName() == checkedItem);
    // The frame writes back the normalised code as soon as it is built.
    QCOMPARE(Stored(QStringLiteral("Log\rData Format")), normalised);

    // A choice while connected changes the next data block only.
    PtyPair Pty;
    ConnectSerial(Pty);
    F.MnuPlainText->trigger();
    F.EdtSend->setText(QStringLiteral("ab"));
    F.BtnSend->click();
    F.MnuBinDump1->trigger();
    // The menu choice is stored at once, while the "ab" block that was sent before it is still
    // logged as text.
    QCOMPARE(Stored(QStringLiteral("Log\rData Format")), QStringLiteral("B01"));
    QVERIFY(F.MnuBinDump1->isChecked() && !F.MnuPlainText->isChecked());
    QVERIFY(TestCommon::waitUntil([&] { return LogText().contains(QStringLiteral(": ab^M^J")); }));
    const QString Before = LogText();
    F.BtnSend->click();
    QVERIFY(TestCommon::waitUntil([&] { return LogText().size() > Before.size(); }));
    const QString Added = LogText().mid(Before.size());
    // The next send is logged in the new format: 'a' is 0x61, which in binary is 01100001.
    QVERIFY2(Added.contains(QStringLiteral("01100001")), qPrintable(Added));
}

void TstFraSertavo::hexBoxSwitchesLogFormat()
{
    PtyPair Pty;
    ConnectSerial(Pty);
    TFraSertavo &F = *FFrame;
    F.ChkHex->click();
    // Turning hex on switches the log from text to HX8 and disables the caret option, which does
    // not apply to hex.
    QVERIFY(F.MnuHexdump8->isChecked());
    QVERIFY(!F.ChkCaretAsCtrl->isEnabled());
    F.ChkHex->click();
    QVERIFY(F.MnuPlainText->isChecked());
    F.MnuHexdump16->trigger();
    F.ChkHex->click();
    // With H16 chosen by hand, turning hex on keeps H16, while turning it off goes back to plain
    // text each time.
    QVERIFY(F.MnuHexdump16->isChecked());
    F.ChkHex->click();
    QVERIFY(F.MnuPlainText->isChecked());
    QCOMPARE(Stored(QStringLiteral("Log\rData Format")), QStringLiteral("TXT"));
}

void TstFraSertavo::defaultButtonFollowsFocus()
{
    TFraSertavo &F = *FFrame;
    F.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&F));
    // Enter in the TCP host field presses the TCP connect button: the validation message shows.
    F.EdtHost->setFocus();
    // Enter in the TCP host field presses the TCP connect button, whose validation message then
    // shows.
    QTest::keyClick(F.EdtHost, Qt::Key_Return);
    QCOMPARE(ShownMessages.size(), 1);
    QCOMPARE(ShownMessages.first().Text, QStringLiteral("Bitte den Host (Name oder IP-Adresse) angeben."));
    QVERIFY(F.BtnConnectTcp->isDefault() && !F.BtnConnect->isDefault());
    // The multi-line panel's button shows as a default button whichever field has the focus.
    QVERIFY(F.BtnSend2->isDefault());
    // Enter in a serial field presses the serial connect button.
    F.CmbComPort->setEditText(QString());
    F.CmbBits->setFocus();
    // The port field is emptied first, so Enter here shows the serial validation message as the
    // second message.
    QTest::keyClick(F.CmbBits, Qt::Key_Return);
    QCOMPARE(ShownMessages.size(), 2);
    QCOMPARE(ShownMessages.last().Text, QStringLiteral("Bitte den COM-Port angeben."));

    // Connected, Enter in the send field sends; Alt+S presses the send button as well.
    PtyPair Pty;
    ConnectSerial(Pty);
    QTest::keyClicks(F.EdtSend, QStringLiteral("X"));
    QTest::keyClick(F.EdtSend, Qt::Key_Return);
    // Enter in the send field sends "X" with the default CR LF ending.
    QCOMPARE(Pty.readMaster(3), QByteArray("X\r\n"));
    QVERIFY(F.BtnSend->isDefault());
    // A mnemonic "clicks" its button visibly, so the press completes in the event loop.
    QTest::keyClick(F.EdtSend, Qt::Key_S, Qt::AltModifier);
    QByteArray Sent;
    // The bytes are collected over several reads until three have arrived, since the mnemonic's
    // press completes later in the event loop.
    QVERIFY(TestCommon::waitUntil([&] { return (Sent += Pty.readMaster(3, 10)).size() >= 3; }));
    QCOMPARE(Sent, QByteArray("X\r\n"));
    // Alt+C goes to the port field's label, which hands the focus on to the field.
    F.BtnConnect->click();
    QTest::keyClick(F.EdtSend, Qt::Key_C, Qt::AltModifier);
    // Disconnected, the send field is disabled. Alt+C then moves the focus to the port field
    // through its label.
    QVERIFY(F.CmbComPort->hasFocus());
    QVERIFY(F.BtnSend2->isDefault());
}

// The line limit drops the oldest lines: the pane says how many at its top edge, outside the
// text, and the lines that stay are exactly the ones logged.
void TstFraSertavo::logTrimNotice()
{
    TFraSertavo &F = *FFrame;
    QVERIFY(!F.LblLogDropped->isVisible());
    // A logger that writes straight into the frame's log store, with the same line limit the frame
    // uses.
    TMemoLogger Logger(&F.LogStore(), TFraSertavo::MemoLoggerMaxLines);
    // Empty date options leave only the level mark, so lines read ". line N".
    Logger.SetLogDateOptions(TLogDateOptions{});
    const int Written = TFraSertavo::MemoLoggerMaxLines + 2;
    for (int i = 1; i <= Written; ++i)
        Logger.Log(QStringLiteral("line %1").arg(i), ltInfo);
    QTRY_VERIFY(F.LblLogDropped->isVisible());
    QVERIFY2(F.LblLogDropped->text().contains(QStringLiteral(" 10000 ")),
             qPrintable(F.LblLogDropped->text()));
    // The label sits wholly above the text area, so it never covers a logged line.
    QVERIFY(F.LblLogDropped->geometry().bottom() <= F.MmoLog->geometry().top());
    F.MmoLog->Refresh();
    QCOMPARE(F.MmoLog->LineText(0), QStringLiteral(". line 10001"));
    QCOMPARE(F.LogStore().LineCount(), qsizetype(Written - 10000));
    QVERIFY(!F.LogStore().Text().contains(QStringLiteral("10000")));

    F.MnuLogClear->trigger();
    // Clearing the log also hides the notice.
    QTRY_VERIFY(!F.LblLogDropped->isVisible());
}

void TstFraSertavo::logPaneKeys()
{
    TFraSertavo &F = *FFrame;
    F.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&F));
    F.MmoLog->setFocus();
    // Ctrl+S in the pane adds a separator line. A second press adds another.
    QTest::keyClick(F.MmoLog, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(LogText(), Hyphens51 + QLatin1Char('\n'));
    QTest::keyClick(F.MmoLog, Qt::Key_S, Qt::ControlModifier);
    // Copying all joins the lines with CR LF, the last line included.
    F.MnuLogCopyAll->trigger();
    QCOMPARE(QApplication::clipboard()->text(),
             Hyphens51 + QStringLiteral("\r\n") + Hyphens51 + QStringLiteral("\r\n"));
    // Ctrl+A marks the whole pane.
    QTest::keyClick(F.MmoLog, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(SelectedParagraphs(F.MmoLog),
             Hyphens51 + QChar::ParagraphSeparator + Hyphens51 + QChar::ParagraphSeparator);
    // Delete removes the whole selection, which leaves the pane empty.
    QTest::keyClick(F.MmoLog, Qt::Key_Delete);
    QCOMPARE(LogText(), QString());
}

// Another program (a second instance, a backup tool) holds the hive's write lock while the frame
// starts and sends. Every settings write that waited for it would hold the window for a whole
// busy time-out; none may.
void TstFraSertavo::heldHiveDoesNotHoldTheWindow()
{
    // Pending writes go to the hive before the holder takes the lock, so later writes are the ones
    // that meet the held lock.
    RegSettings->Flush();
    QProcess Holder;
    Holder.start(QStringLiteral(HIVE_WRITER), {QStringLiteral("hold")});
    // Waits, up to 10 seconds per wait, until the holder has written a whole line.
    while (!Holder.canReadLine() && Holder.waitForReadyRead(10000)) {
    }
    // "held" is the holder's sign that it now owns the lock.
    QCOMPARE(Holder.readLine(), QByteArray("held\n"));

    QElapsedTimer Clock;
    Clock.start();
    NewFrame();
    // Building the frame must take less than one busy time-out, even though its settings writes
    // meet the held lock.
    QVERIFY2(Clock.elapsed() < TRegistryHive::BusyTimeoutMs, qPrintable(QString::number(Clock.elapsed())));
    TFraSertavo &F = *FFrame;
    LoopbackPeers::UdpPeer Peer;
    ConnectUdp(Peer.port());
    F.EdtSend->setText(QStringLiteral("held"));
    Clock.restart();
    F.BtnSend->click();
    QVERIFY2(Clock.elapsed() < TRegistryHive::BusyTimeoutMs, qPrintable(QString::number(Clock.elapsed())));
    QCOMPARE(Peer.receive(2000), QByteArray("held\r\n"));
    // The window's next tick comes on time.
    bool Ticked = false;
    // A zero-delay timer fires on the next pass of the event loop, so Ticked proves the loop is
    // running.
    QTimer::singleShot(0, [&] { Ticked = true; });
    QVERIFY(TestCommon::waitUntil([&] { return Ticked; }));
    // The value is read through RegSettings, which already has it while the hive is still held.
    QTRY_COMPARE(Stored(QStringLiteral("Send\rLast")), QStringLiteral("held"));

    // Once the hive is free the values reach it, for the next start to find.
    Holder.closeWriteChannel();
    QVERIFY(Holder.waitForFinished());
    RegSettings->Flush();
    TRegistrySettings NextStart(QStringLiteral("Software/Vorlix/Sertavo"));
    // This reader only reads. Write-back is off so that it adds no writes of its own.
    NextStart.SetWriteBack(false);
    QCOMPARE(NextStart.RdString(QStringLiteral("Send\rLast")), QStringLiteral("held"));
    QCOMPARE(NextStart.RdString(QStringLiteral("TCP Port\rLast UDP Host")), QStringLiteral("127.0.0.1"));
}

// Datagrams are dropped by the system once its receive buffer is full: they must be taken in
// while the UI thread does something else for a whole second.
void TstFraSertavo::udpFloodWhileUiBlockedLosesNothing()
{
    LoopbackPeers::UdpPeer Peer;
    TFraSertavo &F = *FFrame;
    ConnectUdp(Peer.port());
    F.EdtSend->setText(QStringLiteral("hello"));
    F.BtnSend->click();
    quint16 From = 0;
    // The first exchange tells the peer the frame's source port, which the flood is aimed at.
    QVERIFY(!Peer.receive(2000, &From).isNull());

    // 300 KB in 0.9 s: well beyond what the system's default receive buffer holds of 1 KB datagrams
    // (about 120), at a rate the intake keeps up with on a busy machine.
    const int Count = 300;
    QByteArray Expected;
    std::thread Sender([&] {
        for (int i = 0; i < Count; ++i) {
            Peer.sendTo(From, QByteArray::number(i).rightJustified(8, '0') + QByteArray(990, 'x') + "\r\n");
            std::this_thread::sleep_for(std::chrono::microseconds(3000));
        }
    });
    for (int i = 0; i < Count; ++i)
        Expected += QByteArray::number(i).rightJustified(8, '0') + QByteArray(990, 'x') + "\r\n";
    // The UI thread sleeps through the flood, so the datagrams have to be taken in elsewhere.
    QThread::msleep(1000); // the UI thread is busy
    Sender.join();
    QVERIFY2(TestCommon::waitUntil([&] { return F.RecvBuf().size() >= Expected.size(); }, 10000),
             qPrintable(QString::number(F.RecvBuf().size())));
    // Exact equality: no datagram lost, doubled or reordered.
    QCOMPARE(F.RecvBuf(), Expected);
    // The index of the last datagram, 299, is logged.
    QVERIFY(LogText().contains(QStringLiteral(": 00000299xxx")));
}

// A writer into the pty gets rid of its bytes while the window is blocked: a serial line would
// otherwise overrun its driver's buffer.
void TstFraSertavo::ptyFloodGoesOnWhileUiBlocked()
{
    PtyPair Pty;
    ConnectSerial(Pty);
    TFraSertavo &F = *FFrame;
    QByteArray Flood;
    // Each line is the index padded with dots to 78 characters plus CR LF, 80 bytes. The loop
    // stops at 256 KiB, after 3277 lines, or 262,160 bytes.
    for (int i = 0; Flood.size() < 256 * 1024; ++i)
        Flood += QByteArray::number(i).rightJustified(78, '.') + "\r\n";
    std::atomic<bool> Written{false};
    std::thread Writer([&] {
        Pty.writeMaster(Flood);
        Written = true;
    });
    QThread::msleep(1500); // the UI thread is busy
    // Read while the UI thread has just come out of its sleep: the whole write finished while the
    // window was blocked.
    const bool WrittenWhileBlocked = Written;
    Writer.join();
    QVERIFY(WrittenWhileBlocked);
    QVERIFY(TestCommon::waitUntil([&] { return F.RecvBuf().size() >= Flood.size(); }));
    QCOMPARE(F.RecvBuf(), Flood);
    // The final LF leaves one empty last line, hence one line more than there are line feeds.
    QCOMPARE(F.MmoRecv->LineCount(), Flood.count('\n') + 1);
}

// The peer never reads: the send gives up after the stall bound and the user is told once the
// failure has come; the event loop ran meanwhile (the window repaints) and the connection stays
// usable.
void TstFraSertavo::sendToStalledPeerRaisesWhileWindowRepaints()
{
    std::atomic<bool> Done{false};
    // The peer holds the connection open but never reads, until Done is set.
    LoopbackPeers::TcpPeerThread Peer([&Done](int &) {
        while (!Done)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    ConnectTcp(Peer.port());
    TFraSertavo &F = *FFrame;
    int Frames = 0;
    QTimer Frame;
    // The timer ticks every 50 ms, and it can tick only while the event loop runs.
    connect(&Frame, &QTimer::timeout, [&] { ++Frames; });
    Frame.start(50);
    // 64 MiB is far more than the peer's side will take in.
    QVERIFY(F.SendOnChannel(QByteArray(64 * 1024 * 1024, 'x')) != 0);
    // The send is still in progress when SendOnChannel returns.
    QVERIFY(F.Sending());
    QVERIFY(TestCommon::waitUntil([&] { return !ShownMessages.isEmpty(); }, 30000));
    // Releases the peer thread only once the failure has been shown.
    Done = true;
    const QString Message = ShownMessages.first().Text;
    QCOMPARE(Message, QStringLiteral("Unable to send data: the peer took nothing for 2000 ms"));
    QVERIFY(!F.Sending());
    // At least 20 ticks of 50 ms: the event loop ran for at least one second during the send.
    QVERIFY2(Frames >= 20, qPrintable(QString::number(Frames)));
    QVERIFY(LogText().contains(QRegularExpression(QStringLiteral("^E .*: ") + Message + QLatin1Char('$'),
                                                  QRegularExpression::MultilineOption)));
    // A stalled send ends the send only, not the connection.
    QVERIFY(F.IsConnected());
}

// Where the font cannot picture control bytes they show in caret notation; copying gives the text
// as shown.
void TstFraSertavo::controlBytesInCaretNotation()
{
    PtyPair Pty;
    ConnectSerial(Pty);
    TFraSertavo &F = *FFrame;
    F.RecvStore().SetControlPictures(false);
    // Six bytes: 0x02, 'A', 0x03, CR, LF, 0x00. The length is given so that the final zero byte is
    // kept.
    Pty.writeMaster(QByteArray("\x02"
                               "A\x03\r\n\x00",
                               6));
    QVERIFY(TestCommon::waitUntil([&] { return F.RecvBuf().size() == 6; }));
    // A control byte shows as a caret and its code plus 64: 0x02 is ^B, 0x03 is ^C and 0x00 is ^@.
    // CR LF is a line break.
    QCOMPARE(ViewText(F.MmoRecv), QStringLiteral("^BA^C\n^@"));
    F.BtnCopyRecv->click();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("^BA^C\r\n^@"));
}

// A view limit of 1 MB from the settings: the oldest lines drop off, the newest bytes stay exactly,
// and the first line says so.
void TstFraSertavo::viewLimitKeepsTheNewest()
{
    // Written before the frame is built, so the frame reads a 1 MB limit for its receive view.
    RegSettings->WrInteger(QStringLiteral("Receive\rView Limit MB"), 1);
    NewFrame();
    PtyPair Pty;
    ConnectSerial(Pty);
    TFraSertavo &F = *FFrame;
    QByteArray Flood;
    // 80-byte lines up to 1100 KiB: exactly 14080 lines, or 1,126,400 bytes.
    for (int i = 0; Flood.size() < 1100 * 1024; ++i)
        Flood += QByteArray::number(i).rightJustified(78, '.') + "\r\n";
    std::thread Writer([&] { Pty.writeMaster(Flood); });
    // ReceivedTotal counts every byte taken in, the dropped ones included.
    QVERIFY(TestCommon::waitUntil([&] { return F.ReceivedTotal() == Flood.size(); }, 20000));
    Writer.join();
    // The kept part fits within 1 MiB and still holds more than 900 KiB.
    QVERIFY(F.RecvBuf().size() <= 1024 * 1024 && F.RecvBuf().size() > 900 * 1024);
    QVERIFY(Flood.endsWith(F.RecvBuf()));
    // Every line starts with dots, since even the largest index has 5 digits. A buffer that starts
    // with '.' therefore starts on a whole line.
    QVERIFY(F.RecvBuf().startsWith('.')); // whole lines only
    // The first view line gives the number of dropped bytes: the total minus what is kept.
    QVERIFY2(F.MmoRecv->LineText(0).contains(QString::number(Flood.size() - F.RecvBuf().size())),
             qPrintable(F.MmoRecv->LineText(0)));
    // The last view line is empty after the final LF. The one before it is the last data line,
    // which is the last 80 bytes without their CR LF.
    QCOMPARE(F.MmoRecv->LineText(F.MmoRecv->LineCount() - 2), QString::fromLatin1(Flood.right(80).left(78)));
}

// The log menu's choice of how text reads bytes from 0x80 up: the receive view and the log follow
// it together, and it is remembered.
void TstFraSertavo::textDecodingMenu()
{
    TFraSertavo &F = *FFrame;
    QVERIFY(F.MnuTextUtf8->isChecked() && !F.MnuTextLatin1->isChecked());
    QCOMPARE(Stored(QStringLiteral("Log\rText Decoding")), QStringLiteral("UTF-8"));
    PtyPair Pty;
    ConnectSerial(Pty);
    // A lone E4, the pair C3 A4, a lone 80, and the pair C2 80, separated by bars and followed by
    // LF.
    const QByteArray Line("\xE4|\xC3\xA4|\x80|\xC2\x80\n");
    Pty.writeMaster(Line);
    QVERIFY(TestCommon::waitUntil([&] { return F.RecvBuf().size() == Line.size(); }));
    // Under UTF-8 the lone bytes are escapes, dimmed in the view, and the log reads them alike.
    const QString Utf8Shown = QStringLiteral("^xE4|ä|^x80|\u0080");
    QCOMPARE(F.MmoRecv->LineText(0), Utf8Shown);
    QList<TTextRun> Dimmed;
    F.RecvStore().ViewLine(0, &Dimmed);
    QCOMPARE(Dimmed.size(), 2);
    // "^xE4" takes 0 to 3, a bar 4, ä 5, a bar 6, so the second escape "^x80" starts at 7 and is 4
    // characters long.
    QCOMPARE(Dimmed[1].Start, 7);
    QCOMPARE(Dimmed[1].Length, 4);
    const auto LogHas = [this](const QString &Text) {
        return LogText().contains(QRegularExpression(QStringLiteral("^R [0-9:.]+: ") +
                                                         QRegularExpression::escape(Text) + QLatin1Char('$'),
                                                     QRegularExpression::MultilineOption));
    };
    QVERIFY(TestCommon::waitUntil([&] { return LogHas(Utf8Shown + QStringLiteral("^J")); }));

    // Latin-1, chosen while connected: the view shows what it holds anew, the open connection's
    // log reads the next bytes so.
    F.MnuTextLatin1->trigger();
    QVERIFY(F.MnuTextLatin1->isChecked() && !F.MnuTextUtf8->isChecked());
    QCOMPARE(Stored(QStringLiteral("Log\rText Decoding")), QStringLiteral("Latin-1"));
    const QString Latin1Shown = QStringLiteral("\u00E4|\u00C3\u00A4|\u0080|\u00C2\u0080");
    // Under Latin-1 every byte is one character, so the view shows the same line again with no
    // escapes.
    QCOMPARE(F.MmoRecv->LineText(0), Latin1Shown);
    F.RecvStore().ViewLine(0, &Dimmed);
    // Nothing is dimmed under Latin-1.
    QVERIFY(Dimmed.isEmpty());
    Pty.writeMaster(Line);
    QVERIFY(TestCommon::waitUntil([&] { return F.RecvBuf().size() == 2 * Line.size(); }));
    QVERIFY(TestCommon::waitUntil([&] { return LogHas(Latin1Shown + QStringLiteral("^J")); }));
    QCOMPARE(F.MmoRecv->LineText(1), Latin1Shown);

    // Remembered: a new frame starts with Latin-1, and its connections log so.
    NewFrame();
    TFraSertavo &G = *FFrame;
    QVERIFY(G.MnuTextLatin1->isChecked() && !G.MnuTextUtf8->isChecked());
    // The new frame's receive store starts with the stored decoding.
    QCOMPARE(G.RecvStore().TextDecoding(), TTextDecoding::tdLatin1);
    PtyPair Second;
    ConnectSerial(Second);
    Second.writeMaster("\xE4\n");
    QVERIFY(TestCommon::waitUntil([&] { return G.RecvBuf().size() == 2; }));
    QCOMPARE(G.MmoRecv->LineText(0), QStringLiteral("\u00E4"));
    QVERIFY(TestCommon::waitUntil([&] { return LogHas(QStringLiteral("\u00E4^J")); }));
    // And back: the choice is stored again.
    G.MnuTextUtf8->trigger();
    QCOMPARE(Stored(QStringLiteral("Log\rText Decoding")), QStringLiteral("UTF-8"));
    // Switching back to UTF-8 shows the line held in the view anew, with the lone byte as an
    // escape.
    QCOMPARE(G.MmoRecv->LineText(0), QStringLiteral("^xE4"));
}

// Nobody listens on the UDP peer's port: the log says so in a receive error line, and the
// connection stays open.
void TstFraSertavo::udpPortUnreachableIsLogged()
{
    const quint16 Port = LoopbackPeers::unusedPort(true);
    ConnectUdp(Port);
    TFraSertavo &F = *FFrame;
    F.EdtSend->setText(QStringLiteral("anyone?"));
    F.BtnSend->click();
    const QRegularExpression Error(
        QStringLiteral(
            "^E [0-9:.]+: Receive error from 127\\.0\\.0\\.1:%1: WSAECONNREFUSED: Connection refused "
            "\\(port unreachable\\)$")
            .arg(Port),
        QRegularExpression::MultilineOption);
    // The refused datagram comes back as a receive error that names the peer's address and port.
    QVERIFY2(TestCommon::waitUntil([&] { return LogText().contains(Error); }), qPrintable(LogText()));
    QVERIFY(F.IsConnected());
    QCOMPARE(F.ChannelType(), ctUdp);
    QVERIFY(ShownMessages.isEmpty());
    // Still open: the next datagram goes out and is logged as sent.
    QTest::qWait(300);
    QVERIFY(F.IsConnected());
    F.BtnSend->click();
    // The second send appears as a second "Send Datagram to" line.
    QVERIFY(TestCommon::waitUntil([&] { return LogText().count(QStringLiteral("Send Datagram to")) == 2; }));
}

// Builds the application object the widgets need and runs the private slots in the order they are
// declared.
QTEST_MAIN(TstFraSertavo)
#include "tst_hxufrasertavo.moc"
