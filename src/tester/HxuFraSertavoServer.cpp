// The frame's TCP server: listen on a port until the user stops it, and serve one client at a time
// exactly like a TCP peer the frame connected to. The listener turns away clients that arrive
// while one is served, and takes the next once the served one has gone.
#include "tester/HxuFraSertavo.h"

#include "channels/HxuChannel.h"
#include "channels/HxuTcpListenerWatch.h"
#include "settings/HxuMisc.h"
#include "settings/HxuSettings.h"
#include "ui/HxuAppException.h"
#include "ui/HxuCmpStandard.h"
#include "ui/HxuVCL.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

const char SectionTcpPort[] = "TCP Port";
const char ServerPortName[] = "Last Server Port";

} // namespace

QWidget *TFraSertavo::CreateTcpServerPanel()
{
    auto *Panel = new QWidget(PnlLeft);
    Panel->setObjectName(QStringLiteral("PnlTcpServer"));
    Panel->setFixedHeight(61);
    EdtServerPort = new THxcIntEdit(Panel);
    EdtServerPort->setObjectName(QStringLiteral("EdtServerPort"));
    EdtServerPort->setToolTip(QStringLiteral("TCP-Portnummer (dezimal), auf der gewartet wird; leer oder 0: "
                                             "ein freier Port wird gewählt"));
    EdtServerPort->SetEmptyOnZero(true);
    EdtServerPort->SetNegativeAllowed(false);
    EdtServerPort->SetMaxLength(8);
    EdtServerPort->setFixedWidth(EdtPort->width());
    BtnListenTcp = new QPushButton(QStringLiteral("&Warten"), Panel);
    BtnListenTcp->setObjectName(QStringLiteral("BtnListenTcp"));
    BtnListenTcp->setToolTip(QStringLiteral("Auf die Verbindung eines TCP-Clients warten"));
    BtnListenTcp->setMinimumSize(BtnConnectTcp->minimumSize());
    Label19 = new QLabel(QStringLiteral("TCP-Se&rver"), Panel);
    Label19->setObjectName(QStringLiteral("Label19"));
    QFont Bold = Label19->font();
    Bold.setBold(true);
    Label19->setFont(Bold);
    Label19->setBuddy(EdtServerPort);
    Label19->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label20 = new QLabel(QStringLiteral("Port"), Panel);
    Label20->setObjectName(QStringLiteral("Label20"));

    auto *Row = new QHBoxLayout(Panel);
    Row->setContentsMargins(8, 8, 8, 8);
    Row->setSpacing(4);
    Row->addWidget(Label19);
    auto *Fields = new QGridLayout;
    Fields->setSpacing(2);
    Fields->addWidget(Label20, 0, 0);
    Fields->addWidget(EdtServerPort, 1, 0);
    Row->addLayout(Fields);
    Row->addStretch(1);
    Row->addWidget(BtnListenTcp);
    return Panel;
}

void TFraSertavo::BindServerHandlers()
{
    connect(BtnListenTcp, &QPushButton::clicked, this, GuardedHandler([this] { BtnListenTcpClick(); }));
    EdtServerPort->installEventFilter(this);
}

void TFraSertavo::RestoreServerSettings()
{
    EdtServerPort->SetAsInteger(RegSettings->RdInteger(Entry(SectionTcpPort, ServerPortName, "0")));
}

// The button stops the server, also while it serves a client: that client's connection ends first.
void TFraSertavo::BtnListenTcpClick()
{
    if (FConnection)
        DoDisconnect();
    if (FListener)
        StopListening();
    else if (ConnectRefused() || !StartListening())
        return;
    UpdateControls();
}

// Port 0 (an empty field) lets the system choose a free port, which the field then shows.
bool TFraSertavo::StartListening()
{
    const int Port = EdtServerPort->AsInteger();
    TWaitCursor Wait;
    RegSettings->WrInteger(Entry(SectionTcpPort, ServerPortName), Port);
    try {
        FListener = std::make_unique<TTcpListenerWatch>(NewConnectionLogger(), Port);
    } catch (const EChannelError &Error) {
        ShowWarning(Error.Message());
        return false;
    }
    EdtServerPort->SetAsInteger(FListener->Port());
    connect(FListener.get(), &TTcpListenerWatch::ClientWaiting, this,
            GuardedHandler([this] { AcceptClient(); }));
    return true;
}

void TFraSertavo::StopListening()
{
    FListener->Close();
    FListener.reset();
    AppendLogSeparator();
}

// A failed accept has been logged by the client's channel; the server goes on listening.
void TFraSertavo::AcceptClient()
{
    if (!FListener || FConnection)
        return;
    std::unique_ptr<TChannel> Client;
    try {
        Client = FListener->AcceptClient(NewConnectionLogger());
    } catch (const EChannelError &) {
        return;
    }
    if (!Client)
        return;
    StartConnection(std::move(Client), ctTcpServer);
    UpdateControls();
    if (PnlSend->isVisibleTo(PnlLeft))
        EdtSend->setFocus();
    else
        MmoSend->setFocus();
}

// A logger for the pane set up as for every connection of the frame.
TLogger *TFraSertavo::NewConnectionLogger()
{
    TLogger *Logger = NewMemoLogger();
    Logger->SetLogDateOptions(TLogDateOptions{ldTime, ldTimeMillisec});
    Logger->SetLogDataFormat(StrToLogDataFormat(RegSettings->RdString(Entry("Log", "Data Format"))));
    return Logger;
}

void TFraSertavo::EdtServerPortEnter()
{
    SetDefaultButton(BtnListenTcp);
}

// While the server listens only its panel stays, as with an open connection.
void TFraSertavo::UpdateServerControls()
{
    const bool Listening = FListener != nullptr;
    const bool Serving = FConnection && FChannelType == ctTcpServer;
    const bool Idle = !IsConnected() && !Listening;
    // Every end of a served connection passes here (the user, the client, a receive error).
    if (Listening && !Serving)
        FListener->ClientGone();
    EdtServerPort->setEnabled(Idle);
    BtnListenTcp->setText(Lang(Idle ? QStringLiteral("&Warten") : QStringLiteral("&Trennen")));
    BtnListenTcp->setEnabled(Idle || Listening || Serving);
    PnlTcpServer->setVisible(Idle || Listening || Serving);
    if (!Listening)
        return;
    for (QWidget *Field : QList<QWidget *>{CmbComPort, CmbBaudRate, CmbBits, CmbParity, CmbStopBits, EdtHost,
                                           EdtPort, EdtUdpHost, EdtUdpPort})
        Field->setEnabled(false);
    for (QPushButton *Button : {BtnConnect, BtnConnectTcp, BtnConnectUdp})
        Button->setEnabled(false);
    for (QWidget *Panel : {PnlComPort, PnlTcpPort, PnlUdpPort})
        Panel->setVisible(false);
}
