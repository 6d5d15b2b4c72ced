// Connection control of the tester frame: start-up from the settings, connect and disconnect,
// the state of every control, the default button.
#include "tester/HxuFraSertavo.h"

#include "channels/HxuChannel.h"
#include "channels/HxuComPort.h"
#include "channels/HxuSockets.h"
#include "channels/HxuTcpListenerWatch.h"
#include "channels/HxuUdp.h"
#include "logging/HxuLogger.h"
#include "settings/HxuMisc.h"
#include "settings/HxuSettings.h"
#include "tester/HxuCapture.h"
#include "tester/HxuLineView.h"
#include "ui/HxuAppException.h"
#include "ui/HxuCmpDropFilePanel.h"
#include "ui/HxuCmpStandard.h"
#include "ui/HxuVCL.h"

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <QSignalBlocker>
#include <QToolButton>

namespace {

// Settings sections; Entry joins the profile prefix, a section and a name into one key.
const char SectionComPort[] = "COM Port";
const char SectionTcpPort[] = "TCP Port";
const char SectionSend[] = "Send";
const char SectionLog[] = "Log";
const char SectionReceive[] = "Receive";
// Shown in the modem line labels while there is no connection.
const QChar EnDash(0x2013);
// How long a disconnect waits for what is still queued to be written.
const int DisconnectGraceMs = 200;

// findData gives -1 when no item holds the value, which leaves the box with no item chosen.
void SelectItemWithData(QComboBox *Box, int Value)
{
    Box->setCurrentIndex(Box->findData(Value));
}

void FillWithItems(QComboBox *Box, const TStringItems &Items)
{
    // Cleared first, so filling again does not add the items twice.
    Box->clear();
    for (const TStringItem &Item : Items)
        Box->addItem(Item.Text, Item.Value);
}

} // namespace

// Only builds and labels the controls; the saved settings are read later, in Initialize.
TFraSertavo::TFraSertavo(QWidget *Parent) : QWidget(Parent)
{
    CreateControls();
    CreateTranslations();
    UpdateControls();
    Timer->start();
}

TFraSertavo::~TFraSertavo()
{
    // The connection ends and frees its channel before this returns (a send on its way is
    // cancelled); its last lines go into the log store, which is destroyed after this body.
    DropConnection();
    FListener.reset();
    StopCaptures();
    // The stores go before the views, which are child widgets.
    MmoRecv->SetSource(nullptr);
    MmoLog->SetSource(nullptr);
}

QString TFraSertavo::Entry(const char *Section, const char *Name, const char *Default) const
{
    // The parts are separated by carriage returns: prefix "User\", section "COM Port", name "Last
    // BaudRate" and default "9600" give "User\COM Port", CR, "Last BaudRate", CR, "9600". A null
    // Default leaves out the last part.
    QString Text = FProfilePrefix + QLatin1String(Section) + QLatin1Char('\r') + QLatin1String(Name);
    if (Default)
        Text += QLatin1Char('\r') + QLatin1String(Default);
    return Text;
}

void TFraSertavo::Initialize(const QString &UserProfilePrefix)
{
    FProfilePrefix = UserProfilePrefix;
    // "a/b" becomes "a\b\"; an empty prefix stays empty, so keys then begin with the section.
    FProfilePrefix.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (!FProfilePrefix.isEmpty() && !FProfilePrefix.endsWith(QLatin1Char('\\')))
        FProfilePrefix += QLatin1Char('\\');

    FillComPortList();
    WatchPorts();
    TStringItems Items;
    GetParityList(Items);
    FillWithItems(CmbParity, Items);
    GetStopBitsList(Items);
    FillWithItems(CmbStopBits, Items);
    QStringList BaudRates;
    GetBaudRateList(BaudRates);
    CmbBaudRate->clear();
    CmbBaudRate->addItems(BaudRates);
    // As many visible items as there are items, so the whole list opens without scrolling.
    CmbBaudRate->setMaxVisibleItems(CmbBaudRate->count());

    TSettings *Settings = RegSettings.get();
    CmbComPort->setEditText(Settings->RdString(Entry(SectionComPort, "Last Port")));
    CmbBaudRate->setEditText(Settings->RdString(Entry(SectionComPort, "Last BaudRate", "9600")));
    // findText gives -1 for a stored value that is not in the list; with no item chosen,
    // ConnectComPort refuses to connect.
    CmbBits->setCurrentIndex(CmbBits->findText(Settings->RdString(Entry(SectionComPort, "Last Bits", "8"))));
    SelectItemWithData(CmbParity, StrToParity(Settings->RdString(Entry(SectionComPort, "Last Parity", "N"))));
    SelectItemWithData(CmbStopBits,
                       StrToStopBits(Settings->RdString(Entry(SectionComPort, "Last StopBits", "1"))));
    EdtHost->setText(Settings->RdString(Entry(SectionTcpPort, "Last Host")));
    EdtPort->SetAsInteger(Settings->RdInteger(Entry(SectionTcpPort, "Last Port", "0")));
    EdtUdpHost->setText(Settings->RdString(Entry(SectionTcpPort, "Last UDP Host")));
    EdtUdpPort->SetAsInteger(Settings->RdInteger(Entry(SectionTcpPort, "Last UDP Port", "0")));
    EdtSend->setText(Settings->RdString(Entry(SectionSend, "Last")));
    ChkSendCR->setChecked(Settings->RdBoolean(Entry(SectionSend, "CR", "1")));
    ChkSendLF->setChecked(Settings->RdBoolean(Entry(SectionSend, "LF", "1")));
    ChkCaretAsCtrl->setChecked(Settings->RdBoolean(Entry(SectionSend, "Caret As Control", "1")));
    ChkHex->setChecked(Settings->RdBoolean(Entry(SectionSend, "Send Hex", "0")));
    QStringList Lines;
    Settings->RdStrings(Entry(SectionSend, "Last Multiline"), Lines, QString());
    MmoSend->setPlainText(Lines.join(QLatin1Char('\n')));
    // Both caret-as-control boxes read the same entry.
    ChkCaretAsCtrl2->setChecked(Settings->RdBoolean(Entry(SectionSend, "Caret As Control", "1")));
    const bool SingleLine = Settings->RdBoolean(Entry(SectionSend, "Single Line", "1"));
    PnlSend->setVisible(SingleLine);
    // isVisibleTo asks about PnlSend relative to PnlLeft, so the answer is right even before the
    // frame itself is shown.
    PnlSendMultiline->setVisible(!PnlSend->isVisibleTo(PnlLeft));

    RestoreServerSettings();
    RestoreSerialSettings();

    // SetLogDataFormat and SetTextDecoding also write the value back, so an unknown stored value
    // is replaced by what they normalize it to.
    SetLogDataFormat(StrToLogDataFormat(Settings->RdString(Entry(SectionLog, "Data Format"))));
    SetTextDecoding(StrToTextDecoding(Settings->RdString(Entry(SectionLog, "Text Decoding"))));
    RestoreLanguage();
    InitializeSendTools();
    // How much received text the view keeps; only read, as a setting for those who need more.
    const int ViewLimitMb = Settings->RdInteger(Entry(SectionReceive, "View Limit MB", "64"));
    // A value of 0 or less leaves the store's cap as it is. The qint64 cast keeps the product from
    // overflowing int: 64 gives 67108864 bytes, and 4096 would be 2^32.
    if (ViewLimitMb > 0)
        FRecvStore.SetCap(qint64(ViewLimitMb) * 1024 * 1024);
    InitializeParts();
    UpdateControls();
}

void TFraSertavo::BtnConnectClick(QPushButton *Sender)
{
    // While connected, only the button of the connected type is enabled and it disconnects.
    if (IsConnected()) {
        DoDisconnect();
    } else if (ConnectRefused()) {
        return;
    } else if (Sender == BtnConnect) {
        if (!ConnectComPort())
            return;
    } else if (!ConnectSocket(Sender == BtnConnectTcp ? ctTcp : ctUdp)) {
        return;
    }
    UpdateControls();
    // FConnection can still be null when the connection failed after its warning was shown; then
    // the focus is not moved.
    if (FConnection) {
        if (PnlSend->isVisibleTo(PnlLeft))
            EdtSend->setFocus();
        else
            MmoSend->setFocus();
    }
}

// Returns false when the input was refused: then nothing else changes.
bool TFraSertavo::ConnectComPort()
{
    const QString Device = CmbComPort->currentText().trimmed();
    if (Device.isEmpty())
        return RefuseInput(QStringLiteral("Bitte den COM-Port angeben."));
    bool IsNumber = false;
    int BaudRate = CmbBaudRate->currentText().toInt(&IsNumber);
    if (!IsNumber || BaudRate <= 0)
        return RefuseInput(QStringLiteral("Bitte die Baudrate angeben."));
    // With no item chosen the bits count as 0 and are refused.
    const int DataBits = CmbBits->currentIndex() < 0 ? 0 : CmbBits->currentText().toInt();
    if (DataBits <= 0)
        return RefuseInput(QStringLiteral("Bitte die Bits/Byte angeben."));
    const auto Parity = TComPort::TParity(CmbParity->currentData().toInt());
    const auto StopBits = TComPort::TStopBits(CmbStopBits->currentData().toInt());

    TWaitCursor Wait;
    // The input is saved before the port is opened, so a failed attempt still keeps it for next
    // time.
    TSettings *Settings = RegSettings.get();
    Settings->WrString(Entry(SectionComPort, "Last Port"), Device);
    Settings->WrString(Entry(SectionComPort, "Last BaudRate"), QString::number(BaudRate));
    Settings->WrString(Entry(SectionComPort, "Last Bits"), QString::number(DataBits));
    Settings->WrString(Entry(SectionComPort, "Last Parity"), ParityLetter(Parity));
    Settings->WrString(Entry(SectionComPort, "Last StopBits"), StopBitsCode(StopBits));
    StoreFlow();

    // OpenComPort reads the port's parameters from FSerialParams and FConnectedFlow, so they are
    // set before the connect runs.
    FSerialParams = TSerialParams{Device, BaudRate, DataBits, int(Parity), int(StopBits)};
    FConnectedFlow = SelectedFlow();
    std::unique_ptr<TChannel> Channel;
    if (ConfigureAndConnect(
            [&](TLogger *Logger) { Channel = OpenComPort(Logger, ChosenLine(ChkDtr), ChosenLine(ChkRts)); }))
        StartConnection(std::move(Channel), ctRs232);
    // True also when connecting failed: the input was accepted and the warning has already been
    // shown.
    return true;
}

std::unique_ptr<TChannel> TFraSertavo::OpenComPort(TLogger *Logger, bool Dtr, bool Rts)
{
    auto Port = std::make_unique<TComPort>(Logger);
    Port->SetOpenLines(Dtr, Rts);
    Port->Connect(FSerialParams.Device, FSerialParams.BaudRate, FSerialParams.DataBits,
                  TComPort::TParity(FSerialParams.Parity), TComPort::TStopBits(FSerialParams.StopBits),
                  TComPort::TFlowControl(FConnectedFlow));
    // If Connect throws, the unique_ptr frees the port on the way out to ConfigureAndConnect.
    return Port;
}

bool TFraSertavo::ConnectSocket(TChannelType ChannelType)
{
    const bool Tcp = ChannelType == ctTcp;
    const QString Host = (Tcp ? EdtHost : EdtUdpHost)->text().trimmed();
    if (Host.isEmpty())
        return RefuseInput(QStringLiteral("Bitte den Host (Name oder IP-Adresse) angeben."));
    const int Port = (Tcp ? EdtPort : EdtUdpPort)->AsInteger();
    // Port 0 is refused as missing.
    if (Port == 0)
        return RefuseInput(QStringLiteral("Bitte die Port-Nummer (dezimal) angeben."));

    TWaitCursor Wait;
    TSettings *Settings = RegSettings.get();
    Settings->WrString(Entry(SectionTcpPort, Tcp ? "Last Host" : "Last UDP Host"), Host);
    Settings->WrInteger(Entry(SectionTcpPort, Tcp ? "Last Port" : "Last UDP Port"), Port);

    // Host "srv" with port 502 gives "srv,502".
    const QString ConnectString = Host + QLatin1Char(',') + QString::number(Port);
    std::unique_ptr<TChannel> Channel;
    if (ConfigureAndConnect([&](TLogger *Logger) {
            if (ChannelType == ctTcp)
                Channel = std::make_unique<TTcpSocket>(Logger);
            else
                Channel = std::make_unique<TUdpClient>(Logger);
            Channel->Connect(ConnectString);
        }))
        StartConnection(std::move(Channel), ChannelType);
    return true;
}

TLogger *TFraSertavo::NewMemoLogger()
{
    auto *Logger = new TMemoLogger(FLogMemo.get(), MemoLoggerMaxLines);
    // The logger starts with the receive store's decoding, so logged text decodes as the view
    // does.
    Logger->SetTextDecoding(FRecvStore.TextDecoding());
    return Logger;
}

// Connect makes the channel with the pane's logger (set up as for every connection) and connects
// it. On failure the half-built channel has gone (with its logger, after it has logged the error)
// and the user sees the message.
bool TFraSertavo::ConfigureAndConnect(const std::function<void(TLogger *Logger)> &Connect)
{
    // Only EChannelError is caught here; any other exception passes on to the caller.
    try {
        Connect(NewConnectionLogger());
        return true;
    } catch (const EChannelError &Error) {
        ShowWarning(Error.Message());
        return false;
    }
}

void TFraSertavo::ShowWarning(const QString &Text)
{
    MsgBoxOwned(Lang(Text), HxuWin::MB_ICONWARNING | HxuWin::MB_OK, window());
}

bool TFraSertavo::ConnectRefused()
{
    // Without a guard, or with an empty reason, connecting goes ahead.
    const QString Reason = FConnectGuard ? FConnectGuard() : QString();
    if (Reason.isEmpty())
        return false;
    ShowWarning(Reason);
    return true;
}

// Input that does not pass is refused with its message; nothing else changes.
bool TFraSertavo::RefuseInput(const QString &Text)
{
    ShowWarning(Text);
    return false;
}

void TFraSertavo::DoDisconnect()
{
    if (IsConnected()) {
        {
            TWaitCursor Wait;
            // What was sent just before still goes out; a long send is cancelled.
            QElapsedTimer Grace;
            Grace.start();
            // Polls every 5 ms on the window's thread for at most DisconnectGraceMs, and stops
            // early once nothing is queued or the connection has ended or gone. At 9600 baud with
            // 10 bits per byte, about 192 bytes leave in 200 ms; the rest is dropped with the
            // connection.
            while (FConnection && FConnection->QueuedBytes() > 0 && !FConnection->IsEnded() &&
                   Grace.elapsed() < DisconnectGraceMs)
                QThread::msleep(5);
            DropConnection();
        }
        // Cleared so that the next connection may send again.
        FDeviceLost = false;
        AppendLogSeparator();
    }
    // The layout keeps the connection panels in their fixed order whenever they are shown.
    UpdateControls();
}

void TFraSertavo::UpdateControls()
{
    // Disabling controls can take the focus away; KeepFocus puts it back.
    QWidget *const Focused = FocusInFrame();
    const bool Connected = IsConnected();
    // A serial port that waits for its device to return takes nothing to send.
    const bool CanSend = Connected && !FDeviceLost;
    for (QWidget *Field : QList<QWidget *>{CmbComPort, CmbBaudRate, CmbBits, CmbParity, CmbStopBits, EdtHost,
                                           EdtPort, EdtUdpHost, EdtUdpPort})
        Field->setEnabled(!Connected);
    const QString Disconnect = Lang(QStringLiteral("&Trennen"));
    BtnConnect->setText(Connected ? Disconnect : Lang(QStringLiteral("&Verbinden")));
    BtnConnectTcp->setText(Connected ? Disconnect : Lang(QStringLiteral("V&erbinden")));
    BtnConnectUdp->setText(Connected ? Disconnect : Lang(QStringLiteral("V&erbinden")));
    const bool Serial = Connected && FChannelType == ctRs232;
    const bool Tcp = Connected && FChannelType == ctTcp;
    const bool Udp = Connected && FChannelType == ctUdp;
    BtnConnect->setEnabled(!Connected || Serial);
    BtnConnectTcp->setEnabled(!Connected || Tcp);
    BtnConnectUdp->setEnabled(!Connected || Udp);
    for (QWidget *Control : QList<QWidget *>{EdtSend, BtnSend, ChkSendCR, ChkSendLF, ChkHex, BtnSetMultiline,
                                             MmoSend, ChkCaretAsCtrl2, BtnSend2, BtnSetSingleLine, BtnPaste})
        Control->setEnabled(CanSend);
    // In hex mode the caret-as-control box is disabled.
    ChkCaretAsCtrl->setEnabled(CanSend && !ChkHex->isChecked());
    // While connected, the panels of the other channel types are hidden.
    PnlComPort->setVisible(!Connected || Serial);
    PnlTcpPort->setVisible(!Connected || Tcp);
    PnlUdpPort->setVisible(!Connected || Udp);
    if (!Connected) {
        for (QLabel *Line : {LblCts, LblDsr, LblDcd, LblRi})
            Line->setText(EnDash);
    }
    UpdateServerControls();
    UpdateSerialControls();
    UpdateSendTools(CanSend);
    KeepFocus(Focused);
}

// The output boxes show the lines as the port last read them back.
void TFraSertavo::UpdateOutputLines()
{
    if (!SerialOpen())
        return;
    // With RTS/CTS flow control the driver drives RTS, so the RTS box is not set from the lines
    // read back.
    if (FConnectedFlow == TComPort::fcRtsCts)
        ShowRtsDrivenByDriver();
    if (!FLinesKnown)
        return;
    // The blockers keep ChkRtsClick and ChkDtrClick from sending the values just read back to the
    // port.
    const QSignalBlocker BlockRts(ChkRts), BlockDtr(ChkDtr);
    if (FConnectedFlow != TComPort::fcRtsCts)
        ChkRts->setChecked(FLines.Rts);
    ChkDtr->setChecked(FLines.Dtr);
}

void TFraSertavo::SetTextDecoding(TTextDecoding Decoding)
{
    MnuTextUtf8->setChecked(Decoding == TTextDecoding::tdUtf8);
    MnuTextLatin1->setChecked(Decoding == TTextDecoding::tdLatin1);
    RegSettings->WrString(Entry(SectionLog, "Text Decoding"), TextDecodingCode(Decoding));
    FRecvStore.SetTextDecoding(Decoding);
    MmoRecv->Refresh();
    // The logger is changed through a command posted to the channel; a channel without a logger is
    // left alone.
    PostCommand([Decoding](TChannel &Channel) {
        if (Channel.Logger())
            Channel.Logger()->SetTextDecoding(Decoding);
    });
}

void TFraSertavo::SetLogDataFormat(TLogDataFormat Format)
{
    // lfNone becomes plain text and lfHexdump4 becomes lfHexDump8, so one menu item is always
    // checked and the normalized name is saved.
    if (Format == lfNone)
        Format = lfText;
    else if (Format == lfHexdump4)
        Format = lfHexDump8;
    MnuPlainText->setChecked(Format == lfText);
    MnuHexdump8->setChecked(Format == lfHexDump8);
    MnuHexdump16->setChecked(Format == lfHexDump16);
    MnuBinDump1->setChecked(Format == lfBinDump1);
    RegSettings->WrString(Entry(SectionLog, "Data Format"), QString(LogDataFormatNames[Format]));
    PostCommand([Format](TChannel &Channel) {
        if (Channel.Logger())
            Channel.Logger()->SetLogDataFormat(Format);
    });
}

// Default button -------------------------------------------------------------------------------

void TFraSertavo::SetDefaultButton(QPushButton *Button)
{
    FDefaultButton = Button;
    // A button outside these five leaves none of them default.
    for (QPushButton *Candidate : {BtnConnect, BtnConnectTcp, BtnConnectUdp, BtnListenTcp, BtnSend})
        Candidate->setDefault(Candidate == Button);
}

void TFraSertavo::CmbComPortEnter()
{
    SetDefaultButton(BtnConnect);
}

void TFraSertavo::EdtHostEnter()
{
    SetDefaultButton(BtnConnectTcp);
}

void TFraSertavo::EdtUdpHostEnter()
{
    SetDefaultButton(BtnConnectUdp);
}

void TFraSertavo::EdtSendEnter()
{
    SetDefaultButton(BtnSend);
}

bool TFraSertavo::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::FocusIn) {
        // Focus entering a section's fields makes that section's connect or send button the
        // default.
        if (Watched == CmbComPort || Watched == CmbBaudRate || Watched == CmbBits || Watched == CmbParity ||
            Watched == CmbStopBits || Watched == CmbFlow)
            CmbComPortEnter();
        else if (Watched == EdtHost || Watched == EdtPort)
            EdtHostEnter();
        else if (Watched == EdtUdpHost || Watched == EdtUdpPort)
            EdtUdpHostEnter();
        else if (Watched == EdtServerPort)
            EdtServerPortEnter();
        else if (Watched == EdtSend || Watched == ChkSendCR || Watched == ChkSendLF ||
                 Watched == ChkCaretAsCtrl || Watched == ChkCaretAsCtrl2)
            EdtSendEnter();
    }
    return QWidget::eventFilter(Watched, Event);
}

// Qt gives default buttons their Enter key in dialogs only; the frame does it itself. Keys reach
// this point when the focused control has not used them (a multi-line field keeps its Enter).
void TFraSertavo::keyPressEvent(QKeyEvent *Event)
{
    // Enter is left to a multi-line field and to a line view.
    if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) &&
        !qobject_cast<QPlainTextEdit *>(focusWidget()) && !qobject_cast<THxcLineView *>(focusWidget())) {
        QPushButton *Button = FDefaultButton;
        if (!Button || !Button->isVisibleTo(this) || !Button->isEnabled())
            Button = BtnSend2; // the multi-line panel's button stays a default button throughout
        // When neither the default button nor BtnSend2 is visible and enabled, the key goes on to
        // QWidget.
        if (Button->isVisibleTo(this) && Button->isEnabled()) {
            Button->click();
            return;
        }
    }
    QWidget::keyPressEvent(Event);
}

void TFraSertavo::CmbComPortDropDown()
{
    // The port list is filled anew each time it drops down.
    FillComPortList();
}

void TFraSertavo::BindHandlers()
{
    // Button is captured so that BtnConnectClick knows which of the three sent the click.
    for (QPushButton *Button : {BtnConnect, BtnConnectTcp, BtnConnectUdp})
        connect(Button, &QPushButton::clicked, this,
                GuardedHandler([this, Button] { BtnConnectClick(Button); }));
    On(CmbComPort, &TDropDownComboBox::dropDown, &TFraSertavo::CmbComPortDropDown);
    BindServerHandlers();
    // These controls feed the eventFilter that picks the default button.
    for (QWidget *Control : QList<QWidget *>{CmbComPort, CmbBaudRate, CmbBits, CmbParity, CmbStopBits,
                                             EdtHost, EdtPort, EdtUdpHost, EdtUdpPort, EdtSend, ChkSendCR,
                                             ChkSendLF, ChkCaretAsCtrl, ChkCaretAsCtrl2})
        Control->installEventFilter(this);
    // An editable combo box hands the focus to its line edit.
    for (QComboBox *Box : {static_cast<QComboBox *>(CmbComPort), CmbBaudRate})
        Box->lineEdit()->installEventFilter(this);

    On(BtnSend, &QPushButton::clicked, &TFraSertavo::BtnSendClick);
    On(BtnSend2, &QPushButton::clicked, &TFraSertavo::BtnSend2Click);
    On(BtnSetMultiline, &QPushButton::clicked, &TFraSertavo::BtnSetMultilineClick);
    On(BtnSetSingleLine, &QPushButton::clicked, &TFraSertavo::BtnSetSingleLineClick);
    On(ChkHex, &QCheckBox::clicked, &TFraSertavo::ChkHexClick);
    On(BtnPaste, &QToolButton::clicked, &TFraSertavo::BtnPasteClick);

    On(Timer, &QTimer::timeout, &TFraSertavo::TimerTimer);
    On(ChkRts, &QCheckBox::toggled, &TFraSertavo::ChkRtsClick);
    On(ChkDtr, &QCheckBox::toggled, &TFraSertavo::ChkDtrClick);
    On(BtnClearRecv, &QToolButton::clicked, &TFraSertavo::BtnClearRecvClick);
    On(BtnCopyRecv, &QToolButton::clicked, &TFraSertavo::BtnCopyRecvClick);

    On(MnuLogMarkAll, &QAction::triggered, &TFraSertavo::MnuLogMarkAllClick);
    On(MnuLogCopy, &QAction::triggered, &TFraSertavo::MnuLogCopyClick);
    On(MnuLogCopyAll, &QAction::triggered, &TFraSertavo::MnuLogCopyAllClick);
    On(MnuPlainText, &QAction::triggered, &TFraSertavo::MnuPlainTextClick);
    On(MnuHexdump8, &QAction::triggered, &TFraSertavo::MnuHexdump8Click);
    On(MnuHexdump16, &QAction::triggered, &TFraSertavo::MnuHexdump16Click);
    On(MnuBinDump1, &QAction::triggered, &TFraSertavo::MnuBinDump1Click);
    On(MnuTextUtf8, &QAction::triggered, &TFraSertavo::MnuTextUtf8Click);
    On(MnuTextLatin1, &QAction::triggered, &TFraSertavo::MnuTextLatin1Click);
    On(MnuLogClear, &QAction::triggered, &TFraSertavo::MnuLogClearClick);
    On(MnuLogAddSeparator, &QAction::triggered, &TFraSertavo::MnuLogAddSeparatorClick);
}
