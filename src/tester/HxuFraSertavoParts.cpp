// The parts below the log pane: the exchange area ("Ablauf") and the automatic answers, each on a
// tab of its own. The frame creates them, hands them its connection as it opens and takes it back
// before it is destroyed (ConnectionChanged), and tells the answers where its settings are.
#include "tester/HxuFraSertavo.h"

#include "channels/HxuComPort.h"
#include "channels/HxuConnectAddress.h"
#include "parts/HxuPnlAnswers.h"
#include "parts/HxuPnlExchange.h"
#include "ui/HxuCmpStandard.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QTabWidget>

namespace {

// The tabs take this much of the log's column at most; the log keeps the rest.
const int PartsMaxHeight = 230;

} // namespace

void TFraSertavo::CreateParts()
{
    FTabParts = new QTabWidget(PnlLog);
    FTabParts->setObjectName(QStringLiteral("TabParts"));
    FTabParts->setDocumentMode(true);
    FTabParts->setMaximumHeight(PartsMaxHeight);
    // The tabs take the log's width and never widen the column: the log decides how wide it is.
    FTabParts->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    FPnlExchange = new TPnlExchange(FTabParts);
    FPnlAnswers = new TPnlAnswers(FTabParts);
    FTabParts->addTab(FPnlExchange, FPnlExchange->Title());
    FTabParts->addTab(FPnlAnswers, FPnlAnswers->Title());
    static_cast<QBoxLayout *>(PnlLog->layout())->addWidget(FTabParts);
    // The parts' titles follow the language with their own texts.
    connect(FPnlExchange, &TPnlExchange::TitleChanged, FTabParts,
            [this](const QString &Title) { FTabParts->setTabText(FTabParts->indexOf(FPnlExchange), Title); });
    connect(FPnlAnswers, &TPnlAnswers::TitleChanged, FTabParts,
            [this](const QString &Title) { FTabParts->setTabText(FTabParts->indexOf(FPnlAnswers), Title); });

    connect(this, &TFraSertavo::ConnectionChanged, FPnlExchange, &TPnlExchange::SetConnection);
    connect(this, &TFraSertavo::ConnectionChanged, FPnlAnswers,
            [this](TConnection *Connection) { FPnlAnswers->SetConnection(Connection); });
}

void TFraSertavo::InitializeParts()
{
    FPnlAnswers->Initialize(FProfilePrefix);
}

QString TFraSertavo::ConnectAddressText() const
{
    TConnectAddress Address;
    switch (FChannelType) {
    case ctRs232: {
        Address.Kind = TConnectAddress::ckSerial;
        Address.Device = FSerialParams.Device;
        Address.BaudRate = FSerialParams.BaudRate;
        Address.DataBits = FSerialParams.DataBits;
        Address.Parity = ParityLetter(TComPort::TParity(FSerialParams.Parity));
        Address.StopBits = StopBitsCode(TComPort::TStopBits(FSerialParams.StopBits));
        Address.Flow = FConnectedFlow == TComPort::fcRtsCts    ? QStringLiteral("rts")
                       : FConnectedFlow == TComPort::fcXonXoff ? QStringLiteral("xon")
                                                               : QStringLiteral("none");
        break;
    }
    case ctTcp:
        Address.Kind = TConnectAddress::ckTcp;
        Address.Host = EdtHost->text().trimmed();
        Address.Port = EdtPort->AsInteger();
        break;
    case ctUdp:
        Address.Kind = TConnectAddress::ckUdp;
        Address.Host = EdtUdpHost->text().trimmed();
        Address.Port = EdtUdpPort->AsInteger();
        break;
    case ctTcpServer:
        Address.Kind = TConnectAddress::ckTcpServer;
        Address.Port = EdtServerPort->AsInteger();
        break;
    }
    return Address.Text();
}
