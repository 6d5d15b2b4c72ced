// The serial extras of the tester frame: flow control, the break key, and a device that vanishes
// and comes back while the connection waits for it.
#include "tester/HxuFraSertavo.h"

#include "channels/HxuComPort.h"
#include "logging/HxuMemoLogger.h"
#include "settings/HxuMisc.h"
#include "settings/HxuSettings.h"
#include "ui/HxuAppException.h"
#include "ui/HxuCmpElidedCheckBox.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QGridLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

namespace {

const char SectionComPort[] = "COM Port";
const int BreakMs = 250;
const int ReconnectIntervalMs = 500;
const QString RtsHint = QStringLiteral("Request To Send");
const QString RtsDriverHint = QStringLiteral("Request To Send: bei RTS/CTS vom Treiber gesteuert");
const QString BreakHint = QStringLiteral("Break-Signal senden (%1 ms)");

} // namespace

void TFraSertavo::CreateSerialExtras()
{
    CmbFlow = new QComboBox(PnlComPort);
    CmbFlow->setObjectName(QStringLiteral("CmbFlow"));
    CmbFlow->setToolTip(QStringLiteral("Flusssteuerung (Handshake)"));
    CmbFlow->addItem(QStringLiteral("Keine"), int(TComPort::fcNone));
    CmbFlow->addItem(QStringLiteral("RTS/CTS"), int(TComPort::fcRtsCts));
    CmbFlow->addItem(QStringLiteral("XON/XOFF"), int(TComPort::fcXonXoff));
    QPalette Palette = CmbFlow->palette();
    Palette.setColor(QPalette::Disabled, QPalette::Base, Palette.color(QPalette::Active, QPalette::Button));
    CmbFlow->setPalette(Palette);
    // beside the stop bits in the row of line parameters
    auto *Row = PnlComPort->findChild<QBoxLayout *>(QStringLiteral("LayLineParams"));
    Row->insertWidget(Row->indexOf(CmbStopBits) + 1, CmbFlow, 0, Qt::AlignBottom);

    BtnBreak = new QPushButton(QStringLiteral("&Break"), PnlSignals);
    BtnBreak->setObjectName(QStringLiteral("BtnBreak"));
    ChkAutoReconnect = new THxcElidedCheckBox(QStringLiteral("Automatisch &neu verbinden"), PnlSignals);
    ChkAutoReconnect->setObjectName(QStringLiteral("ChkAutoReconnect"));
    ChkAutoReconnect->setToolTip(
        QStringLiteral("Verschwindet das Gerät (z. B. USB-Adapter abgezogen), bleibt "
                       "die Verbindung bestehen, bis es wieder da ist"));
    auto *Grid = qobject_cast<QGridLayout *>(PnlSignals->layout());
    const int Col = Grid->columnCount();
    Grid->addWidget(BtnBreak, 0, Col, 2, 1, Qt::AlignVCenter);
    Grid->addWidget(ChkAutoReconnect, 0, Col + 1, 2, 1, Qt::AlignVCenter);

    setTabOrder(CmbStopBits, CmbFlow);
    setTabOrder(CmbFlow, BtnConnect);
    setTabOrder(ChkDtr, BtnBreak);
    setTabOrder(BtnBreak, ChkAutoReconnect);

    FReconnectTimer = new QTimer(this);
    FReconnectTimer->setObjectName(QStringLiteral("ReconnectTimer"));
    FReconnectTimer->setInterval(ReconnectIntervalMs);
    connect(FReconnectTimer, &QTimer::timeout, this, GuardedHandler([this] { ReconnectTimerTimer(); }));
    connect(BtnBreak, &QPushButton::clicked, this, GuardedHandler([this] { BtnBreakClick(); }));
    connect(ChkAutoReconnect, &QCheckBox::clicked, this, GuardedHandler([this] { ChkAutoReconnectClick(); }));
    // After the boxes' own handlers, which set the lines of an open port and show them read back.
    for (QCheckBox *Box : {ChkRts, ChkDtr})
        connect(Box, &QCheckBox::clicked, this, GuardedHandler([this] { StoreLineChoice(); }));
    CmbFlow->installEventFilter(this);
}

void TFraSertavo::RestoreSerialSettings()
{
    const TComPort::TFlowControl Flow =
        StrToFlowControl(RegSettings->RdString(Entry(SectionComPort, "Last Flow")));
    CmbFlow->setCurrentIndex(CmbFlow->findData(int(Flow)));
    ChkAutoReconnect->setChecked(RegSettings->RdBoolean(Entry(SectionComPort, "Auto Reconnect", "0")));
    FChosenDtr = RegSettings->RdBoolean(Entry(SectionComPort, "DTR", "1"));
    FChosenRts = RegSettings->RdBoolean(Entry(SectionComPort, "RTS", "1"));
}

// The output lines are the user's choice also before a port is open: the port opens with them,
// and the choice is kept for the next start. A box that shows the driver's RTS is no choice.
void TFraSertavo::StoreLineChoice()
{
    FChosenDtr = ChkDtr->isChecked();
    RegSettings->WrBoolean(Entry(SectionComPort, "DTR"), FChosenDtr);
    if (!ChkRts->isTristate()) {
        FChosenRts = ChkRts->isChecked();
        RegSettings->WrBoolean(Entry(SectionComPort, "RTS"), FChosenRts);
    }
}

bool TFraSertavo::ChosenLine(QCheckBox *Box) const
{
    return Box == ChkDtr ? FChosenDtr : FChosenRts;
}

int TFraSertavo::SelectedFlow() const
{
    return CmbFlow->currentIndex() < 0 ? int(TComPort::fcNone) : CmbFlow->currentData().toInt();
}

void TFraSertavo::StoreFlow()
{
    RegSettings->WrString(Entry(SectionComPort, "Last Flow"),
                          FlowControlCode(TComPort::TFlowControl(SelectedFlow())));
}

// The break runs on the connection's thread, in order with what is being sent.
void TFraSertavo::BtnBreakClick()
{
    PostCommand([](TChannel &Channel) {
        if (auto *Port = dynamic_cast<TComPort *>(&Channel))
            Port->SendBreak(BreakMs);
    });
}

void TFraSertavo::ChkAutoReconnectClick()
{
    RegSettings->WrBoolean(Entry(SectionComPort, "Auto Reconnect"), ChkAutoReconnect->isChecked());
}

// The signal panel shows while a serial port may be opened or is open: its output lines and
// automatic reconnection are chosen before the port opens.
void TFraSertavo::UpdateSerialControls()
{
    const bool Serial = IsConnected() && FChannelType == ctRs232;
    const bool Idle = !IsConnected() && !FListener;
    CmbFlow->setEnabled(Idle);
    PnlSignals->setVisible(Idle || Serial);
    BtnBreak->setEnabled(SerialOpen());
    // Set here rather than once: it holds a number, so it is no plain text of the language switch.
    BtnBreak->setToolTip(Lang(BreakHint).arg(BreakMs));
    if (!Serial) {
        FReconnectTimer->stop();
        FDeviceLost = false;
        ChkRts->setTristate(false);
        ChkRts->setToolTip(RtsHint);
        const QSignalBlocker BlockRts(ChkRts), BlockDtr(ChkDtr);
        ChkRts->setChecked(ChosenLine(ChkRts));
        ChkDtr->setChecked(ChosenLine(ChkDtr));
        ChkRts->setEnabled(Idle);
        ChkDtr->setEnabled(Idle);
        return;
    }
    // The output lines of a device that has gone cannot be set; it gets the last states back.
    ChkRts->setEnabled(!FDeviceLost);
    ChkDtr->setEnabled(!FDeviceLost);
    if (FConnectedFlow == TComPort::fcRtsCts)
        ShowRtsDrivenByDriver();
}

// With RTS/CTS the driver drives RTS: the box shows that it is not the user's, and setting its
// state must not reach the port.
void TFraSertavo::ShowRtsDrivenByDriver()
{
    const QSignalBlocker Block(ChkRts);
    ChkRts->setTristate(true);
    ChkRts->setCheckState(Qt::PartiallyChecked);
    ChkRts->setEnabled(false);
    ChkRts->setToolTip(Lang(RtsDriverHint));
}

// Called when a serial connection ended because its device went away. With automatic
// reconnection the frame stays connected: the port is opened afresh on a timer, the window goes on
// meanwhile, and a new connection starts on the reopened port with the output lines as they were.
bool TFraSertavo::WaitForLostDevice()
{
    if (!ChkAutoReconnect->isChecked())
        return false;
    LogFrameLine(QStringLiteral("Device lost, waiting for it to return"), ltWarning);
    FDeviceLost = true;
    UpdateControls();
    FReconnectTimer->start();
    // It may even be back already.
    ReconnectTimerTimer();
    return true;
}

void TFraSertavo::ReconnectTimerTimer()
{
    if (!FDeviceLost || FConnection) {
        FReconnectTimer->stop();
        return;
    }
    // The attempts are not logged: one every half second would bury the log.
    std::unique_ptr<TChannel> Channel;
    try {
        Channel =
            OpenComPort(new TMemoLogger(nullptr, 0), FLines.Dtr || !FLinesKnown, FLines.Rts || !FLinesKnown);
    } catch (const EChannelError &) {
        return;
    }
    Channel->SetLogger(NewConnectionLogger());
    FReconnectTimer->stop();
    FDeviceLost = false;
    LogFrameLine(QStringLiteral("Device back"), ltInfo);
    StartConnection(std::move(Channel), ctRs232);
    UpdateControls();
    UpdateOutputLines();
}
