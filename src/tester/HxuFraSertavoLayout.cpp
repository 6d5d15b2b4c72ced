// The frame's controls and their layout. The column of connection panels is a vertical box
// layout: a hidden panel takes no room and a shown one always returns to its place, so the
// panels restack in their fixed order by themselves. The column gives way to the log pane down
// to a least width at which its fields are narrow and every button is still whole.
#include "tester/HxuFraSertavo.h"
#include "tester/HxuLineView.h"
#include "tester/HxuToolIcons.h"
#include "ui/HxuCmpDropFilePanel.h"
#include "ui/HxuCmpElidedCheckBox.h"
#include "ui/HxuCmpStandard.h"

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Design sizes: the least each control gets. Every one grows with its font, so that no caption
// is cut with a larger desktop font than the design's.
const int ConnectButtonWidth = 101;
const int ConnectButtonHeight = 45;
const int TitleWidth = 72;
// The receive view never shows fewer lines than this; a column taller than the window scrolls.
const int RecvViewLeastLines = 4;

QLabel *NewLabel(QWidget *Parent, const char *Name, const QString &Caption, bool Bold = false)
{
    auto *Label = new QLabel(Caption, Parent);
    Label->setObjectName(QLatin1String(Name));
    if (Bold) {
        QFont Font = Label->font();
        Font.setBold(true);
        Label->setFont(Font);
    }
    return Label;
}

QLabel *NewTitle(QWidget *Parent, const char *Name, const QString &Caption, QWidget *Buddy)
{
    QLabel *Label = NewLabel(Parent, Name, Caption, true);
    Label->setBuddy(Buddy);
    Label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return Label;
}

template <typename TWidget> TWidget *Named(TWidget *Widget, const char *Name, const QString &Hint = {})
{
    Widget->setObjectName(QLatin1String(Name));
    if (!Hint.isEmpty())
        Widget->setToolTip(Hint);
    return Widget;
}

QPushButton *NewConnectButton(QWidget *Parent, const char *Name, const QString &Caption, const QString &Hint)
{
    auto *Button = Named(new QPushButton(Caption, Parent), Name, Hint);
    Button->setMinimumSize(ConnectButtonWidth, ConnectButtonHeight);
    Button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return Button;
}

QWidget *NewPanel(QWidget *Parent, const char *Name, int Height)
{
    auto *Panel = Named(new QWidget(Parent), Name);
    if (Height > 0) {
        Panel->setMinimumHeight(Height);
        Panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    return Panel;
}

// The column's scroller is never narrower than the column's least width, a vertical scroll bar
// included, so that the splitter cannot cut a button of the column off at the side.
class TColumnScroller : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

    QSize minimumSizeHint() const override
    {
        const QSize Own = QScrollArea::minimumSizeHint();
        if (!widget())
            return Own;
        return QSize(widget()->minimumSizeHint().width() + verticalScrollBar()->sizeHint().width() +
                         2 * frameWidth(),
                     Own.height());
    }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        // a panel shown or hidden changes the column's least width, which the splitter must learn
        if (Watched == widget() && Event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(Watched, Event);
    }
};

// When the window narrows, the column gives way down to its least width before the log pane
// loses anything: the log is what the user reads. A wider window widens the log.
class TColumnSplitter : public QSplitter
{
public:
    using QSplitter::QSplitter;

protected:
    void resizeEvent(QResizeEvent *Event) override
    {
        const QList<int> Before = sizes();
        QSplitter::resizeEvent(Event);
        if (count() != 2 || !Event->oldSize().isValid() || Event->size().width() >= Event->oldSize().width())
            return;
        const QList<int> After = sizes();
        const QWidget *Column = widget(0);
        const int Spare = After.at(0) - qMax(Column->minimumSizeHint().width(), Column->minimumWidth());
        const int Back = qMin(Spare, Before.at(1) - After.at(1));
        if (Back > 0)
            setSizes({After.at(0) - Back, After.at(1) + Back});
    }
};

// Shows the text of an editable combo box's field elided in the middle while the field is
// narrower than its text and the user is not editing it: both ends of a long port name
// ("/dev/serial/by-id/usb-FTDI_..._A50285BI-if00-port0") stay in view. The field keeps the
// whole text; the list shows whole names.
class TMiddleElider : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        auto *Edit = qobject_cast<QLineEdit *>(Watched);
        if (!Edit || Event->type() != QEvent::Paint || Edit->hasFocus())
            return false;
        QStyleOptionFrame Option;
        Option.initFrom(Edit);
        Option.lineWidth = 0;
        // a disabled field (while connected) keeps the button face and the dimmed text
        Option.palette.setCurrentColorGroup(!Edit->isEnabled()       ? QPalette::Disabled
                                            : Edit->isActiveWindow() ? QPalette::Active
                                                                     : QPalette::Inactive);
        // the line edit's own margin of 2 pixels beside its text
        const QRect Text = Edit->style()
                               ->subElementRect(QStyle::SE_LineEditContents, &Option, Edit)
                               .marginsRemoved(Edit->textMargins())
                               .adjusted(2, 0, -2, 0);
        const QFontMetrics Metrics = Edit->fontMetrics();
        if (Metrics.horizontalAdvance(Edit->text()) <= Text.width())
            return false;
        QPainter Painter(Edit);
        Edit->style()->drawPrimitive(QStyle::PE_PanelLineEdit, &Option, &Painter, Edit);
        Painter.setPen(Option.palette.color(QPalette::Text));
        Painter.drawText(Text, int(Qt::AlignLeft | Qt::AlignVCenter),
                         Metrics.elidedText(Edit->text(), Qt::ElideMiddle, Text.width()));
        return true;
    }
};

QFont FixedFont()
{
    QFont Font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    Font.setPointSize(10);
    return Font;
}

// Enabled fields show the window colour, disabled ones the button face.
void UseButtonFaceWhenDisabled(QWidget *Field)
{
    QPalette Palette = Field->palette();
    Palette.setColor(QPalette::Disabled, QPalette::Base, Palette.color(QPalette::Active, QPalette::Button));
    Field->setPalette(Palette);
}

THxcIntEdit *NewPortEdit(QWidget *Parent, const char *Name, const QString &Hint)
{
    auto *Edit = Named(new THxcIntEdit(Parent), Name, Hint);
    Edit->SetEmptyOnZero(true);
    Edit->SetNegativeAllowed(false);
    Edit->SetMaxLength(8);
    // room for a port number of five digits and one more
    const QFontMetrics Metrics(Edit->font());
    Edit->setFixedWidth(qMax(70, Metrics.horizontalAdvance(QStringLiteral("000000")) + 2 * Metrics.height()));
    return Edit;
}

} // namespace

// The list is refilled first; then it opens as wide as its longest name, so that a by-id name
// ("usb-FTDI_..._A50285BI-if00-port0") shows whole also where the field itself is narrower.
void TDropDownComboBox::showPopup()
{
    emit dropDown();
    const int Widest = view()->sizeHintForColumn(0) + 2 * view()->frameWidth() +
                       style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    view()->setMinimumWidth(qMax(width(), Widest));
    QComboBox::showPopup();
}

void TFraSertavo::CreateControls()
{
    setObjectName(QStringLiteral("FraSertavo"));
    resize(871, 640);

    SplHorz = Named(new TColumnSplitter(Qt::Horizontal, this), "SplHorz");
    SplHorz->setHandleWidth(4);
    SplHorz->setOpaqueResize(true);
    SplHorz->setChildrenCollapsible(false);
    auto *FrameLayout = new QVBoxLayout(this);
    FrameLayout->setContentsMargins(0, 0, 0, 0);
    FrameLayout->addWidget(SplHorz);

    // The column may be lower than its controls need, so that a small window stays usable: it
    // scrolls then. It is never narrower than its least width.
    auto *LeftScroller = Named(new TColumnScroller(SplHorz), "ScrLeft");
    LeftScroller->setFrameShape(QFrame::NoFrame);
    LeftScroller->setWidgetResizable(true);
    LeftScroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    PnlLeft = NewPanel(LeftScroller, "PnlLeft", 0);
    auto *Column = new QVBoxLayout(PnlLeft);
    Column->setContentsMargins(0, 0, 0, 0);
    Column->setSpacing(0);
    Column->addWidget(PnlComPort = CreateComPortPanel());
    Column->addWidget(PnlTcpPort = CreateTcpPortPanel());
    Column->addWidget(PnlUdpPort = CreateUdpPortPanel());
    Column->addWidget(PnlTcpServer = CreateTcpServerPanel());
    Column->addWidget(PnlSend = CreateSendPanel());
    Column->addWidget(PnlSendMultiline = CreateSendMultilinePanel());
    Column->addWidget(PnlSendTools = CreateSendToolsPanel());
    Column->addWidget(PnlRecv = CreateRecvPanel(), 1);
    Column->addWidget(PnlSignals = CreateSignalsPanel());
    PnlSendMultiline->hide();
    FitTitles();
    LeftScroller->setWidget(PnlLeft);

    CreateLogPane();
    CreateFindBars();
    CreateParts();
    SplHorz->addWidget(LeftScroller);
    SplHorz->addWidget(PnlLog);
    SplHorz->setStretchFactor(0, 0);
    SplHorz->setStretchFactor(1, 1);
    const int ColumnWidth = PnlLeft->sizeHint().width();
    SplHorz->setSizes({ColumnWidth, qMax(width() - ColumnWidth - SplHorz->handleWidth(), 1)});

    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(100);
    // A coarse timer may run late by a twentieth of its interval each time.
    Timer->setTimerType(Qt::PreciseTimer);
    CreateLogNotice();

    SetTabOrder();
    CreateSerialExtras();
    ColourFields();
    BindHandlers();
    SetUpSendTools();
    FitPanelHeights();
}

// The design's panel heights are the least; a larger font than the design's may need more, and
// a panel lower than its controls need would cut its buttons where the column is short.
void TFraSertavo::FitPanelHeights()
{
    for (QWidget *Panel :
         {PnlComPort, PnlTcpPort, PnlUdpPort, static_cast<QWidget *>(PnlSendMultiline), PnlSend, PnlSignals})
        Panel->setMinimumHeight(qMax(Panel->minimumHeight(), Panel->layout()->sizeHint().height()));
}

QWidget *TFraSertavo::CreateComPortPanel()
{
    QWidget *Panel = NewPanel(PnlLeft, "PnlComPort", 61);
    CmbComPort =
        Named(new TDropDownComboBox(Panel), "CmbComPort", QStringLiteral("Name der Seriellschnittstelle"));
    CmbComPort->setEditable(true);
    CmbComPort->setMaxVisibleItems(20);
    CmbBaudRate = Named(new QComboBox(Panel), "CmbBaudRate", QStringLiteral("Baudrate"));
    CmbBaudRate->setEditable(true);
    CmbBits = Named(new QComboBox(Panel), "CmbBits", QStringLiteral("Datenbits"));
    CmbBits->addItems({QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8")});
    CmbParity = Named(new QComboBox(Panel), "CmbParity", QStringLiteral("Parität"));
    CmbStopBits = Named(new QComboBox(Panel), "CmbStopBits", QStringLiteral("Anzahl Stoppbits"));
    // The typed fields hold a port name or a rate of the given length; the lists are as wide as
    // their longest item in the font of the day.
    using TTypedField = std::pair<QComboBox *, int>;
    for (auto [Box, Length] : {TTypedField{CmbComPort, 12}, TTypedField{CmbBaudRate, 6}}) {
        // Enter belongs to the default button, never to the list.
        Box->setInsertPolicy(QComboBox::NoInsert);
        Box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        Box->setMinimumContentsLength(Length);
    }
    for (QComboBox *Box : {CmbBits, CmbParity})
        Box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // two characters: "1", "1½", "2"
    CmbStopBits->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    CmbStopBits->setMinimumContentsLength(2);
    BtnConnect = NewConnectButton(Panel, "BtnConnect", QStringLiteral("&Verbinden"),
                                  QStringLiteral("Mit Seriellschnittstelle verbinden"));
    Label1 = NewTitle(Panel, "Label1", QStringLiteral("&COM-Port"), CmbComPort);

    CmbComPort->lineEdit()->installEventFilter(new TMiddleElider(CmbComPort));

    // The port name has a row of its own, as wide as the panel allows, so that a by-id name shows
    // whole; the line parameters follow beneath it.
    auto *Row = new QHBoxLayout(Panel);
    Row->setContentsMargins(8, 6, 8, 6);
    Row->setSpacing(4);
    Row->addWidget(Label1);
    auto *Fields = new QVBoxLayout;
    Fields->setSpacing(3);
    Fields->addWidget(CmbComPort);
    auto *LineParams = new QHBoxLayout;
    LineParams->setObjectName(QStringLiteral("LayLineParams"));
    LineParams->setSpacing(3);
    for (QWidget *Field : QList<QWidget *>{CmbBaudRate, CmbBits, CmbParity, CmbStopBits})
        LineParams->addWidget(Field);
    LineParams->addStretch(1);
    Fields->addLayout(LineParams);
    Row->addLayout(Fields, 1);
    Row->addWidget(BtnConnect, 0, Qt::AlignVCenter);
    return Panel;
}

// The TCP and UDP panels share their shape: title, host and port with their headings, button.
static QWidget *SocketPanel(QWidget *Panel, QLabel *Title, QLabel *HostHeading, QLabel *PortHeading,
                            QLineEdit *Host, QWidget *Port, QPushButton *Button)
{
    auto *Row = new QHBoxLayout(Panel);
    Row->setContentsMargins(8, 8, 8, 8);
    Row->setSpacing(4);
    Row->addWidget(Title);
    auto *Fields = new QGridLayout;
    Fields->setSpacing(2);
    Fields->addWidget(HostHeading, 0, 0);
    Fields->addWidget(PortHeading, 0, 1);
    Fields->addWidget(Host, 1, 0);
    Fields->addWidget(Port, 1, 1);
    // The host field takes the room the panel has, as the port name does, and gives way down to
    // a dotted address.
    const QFontMetrics Metrics(Host->font());
    Host->setMinimumWidth(Metrics.horizontalAdvance(QStringLiteral("192.168.100.100")) + Metrics.height());
    Fields->setColumnStretch(0, 1);
    Row->addLayout(Fields, 1);
    Row->addWidget(Button);
    return Panel;
}

QWidget *TFraSertavo::CreateTcpPortPanel()
{
    QWidget *Panel = NewPanel(PnlLeft, "PnlTcpPort", 61);
    EdtHost = Named(new QLineEdit(Panel), "EdtHost", QStringLiteral("Hostname oder IP-Adresse"));
    EdtPort = NewPortEdit(Panel, "EdtPort", QStringLiteral("TCP-Portnummer (dezimal)"));
    BtnConnectTcp = NewConnectButton(Panel, "BtnConnectTcp", QStringLiteral("V&erbinden"),
                                     QStringLiteral("Mit TCP-Peer verbinden"));
    Label16 = NewTitle(Panel, "Label16", QStringLiteral("TC&P-Port"), EdtHost);
    Label17 = NewLabel(Panel, "Label17", QStringLiteral("Host/IP"));
    Label18 = NewLabel(Panel, "Label18", QStringLiteral("Port"));
    return SocketPanel(Panel, Label16, Label17, Label18, EdtHost, EdtPort, BtnConnectTcp);
}

QWidget *TFraSertavo::CreateUdpPortPanel()
{
    QWidget *Panel = NewPanel(PnlLeft, "PnlUdpPort", 61);
    EdtUdpHost = Named(new QLineEdit(Panel), "EdtUdpHost", QStringLiteral("Hostname oder IP-Adresse"));
    EdtUdpPort = NewPortEdit(Panel, "EdtUdpPort", QString());
    BtnConnectUdp = NewConnectButton(Panel, "BtnConnectUdp", QStringLiteral("V&erbinden"), QString());
    Label3 = NewTitle(Panel, "Label3", QStringLiteral("&UDP-Port"), EdtUdpHost);
    Label4 = NewLabel(Panel, "Label4", QStringLiteral("Host/IP"));
    Label5 = NewLabel(Panel, "Label5", QStringLiteral("Port"));
    return SocketPanel(Panel, Label3, Label4, Label5, EdtUdpHost, EdtUdpPort, BtnConnectUdp);
}

QWidget *TFraSertavo::CreateSendPanel()
{
    QWidget *Panel = NewPanel(PnlLeft, "PnlSend", 92);
    EdtSend = Named(new QLineEdit(Panel), "EdtSend", QStringLiteral("Zu sendender Text"));
    // The long captions give way when the column is narrow; their first words say what they do.
    ChkSendCR = Named(new THxcElidedCheckBox(QStringLiteral("+CR  C&arriage Return, #13, 0x0D"), Panel),
                      "ChkSendCR", QStringLiteral("Senden mit einem CR abschließen"));
    ChkSendLF =
        Named(new THxcElidedCheckBox(QStringLiteral("+LF   L&ine Feed, #10, 0x0A"), Panel), "ChkSendLF",
              QStringLiteral("Senden (ggf. zusätzlich zum CR) mit einem LF abschließen"));
    ChkCaretAsCtrl =
        Named(new THxcElidedCheckBox(QStringLiteral("^&x als Steuerzeichen interpretieren"), Panel),
              "ChkCaretAsCtrl", QStringLiteral("^x wird als Steuerzeichen \"Control-x\" gesendet"));
    ChkHex = Named(new QCheckBox(QStringLiteral("Hex"), Panel), "ChkHex",
                   QStringLiteral("Sende-Daten werden hexadezimal angegeben"));
    for (QCheckBox *Box : {ChkSendCR, ChkSendLF, ChkCaretAsCtrl})
        Box->setChecked(true);
    BtnSend = Named(new QPushButton(QStringLiteral("&Senden"), Panel), "BtnSend");
    BtnSetMultiline = Named(new QPushButton(QStringLiteral("Mehr&zeilig >>"), Panel), "BtnSetMultiline");
    Label7 = NewTitle(Panel, "Label7", QStringLiteral("S&enden"), EdtSend);

    auto *Grid = new QGridLayout(Panel);
    Grid->setContentsMargins(8, 6, 8, 6);
    Grid->setHorizontalSpacing(4);
    Grid->setVerticalSpacing(2);
    Grid->addWidget(Label7, 0, 0, 3, 1);
    Grid->addWidget(EdtSend, 0, 1, 1, 2);
    Grid->addWidget(ChkSendCR, 1, 1);
    Grid->addWidget(ChkCaretAsCtrl, 1, 2);
    Grid->addWidget(ChkSendLF, 2, 1);
    Grid->addWidget(ChkHex, 2, 2);
    Grid->addWidget(BtnSend, 0, 3);
    Grid->addWidget(BtnSetMultiline, 2, 3);
    // the room beyond the captions goes to the right-hand column, so that a caption is cut only
    // where the panel is narrower than both need
    Grid->setColumnStretch(2, 1);
    return Panel;
}

THxcDropFilePanel *TFraSertavo::CreateSendMultilinePanel()
{
    auto *Panel = Named(new THxcDropFilePanel(PnlLeft), "PnlSendMultiline");
    Panel->setMinimumHeight(123);
    Panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    BtnSend2 = Named(new QPushButton(QStringLiteral("&Senden"), Panel), "BtnSend2");
    // Outside a dialog nothing takes this away again: it shows as the default button throughout.
    BtnSend2->setDefault(true);
    MmoSend = Named(new QPlainTextEdit(Panel), "MmoSend");
    // four lines at the least
    MmoSend->setFixedHeight(qMax(88, 4 * QFontMetrics(MmoSend->font()).lineSpacing() + 12));
    MmoSend->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    MmoSend->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MmoSend->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MmoSend->setTabChangesFocus(true);
    ChkCaretAsCtrl2 =
        Named(new THxcElidedCheckBox(QStringLiteral("^&x als Steuerzeichen interpretieren"), Panel),
              "ChkCaretAsCtrl2", QStringLiteral("^x wird als Steuerzeichen \"Control-x\" gesendet"));
    ChkCaretAsCtrl2->setChecked(true);
    BtnSetSingleLine = Named(new QPushButton(QStringLiteral("Ein&zeilig <<"), Panel), "BtnSetSingleLine");
    BtnPaste = Named(new QToolButton(Panel), "BtnPaste", QStringLiteral("Aus Zwischenablage einfügen"));
    BtnPaste->setAutoRaise(true);
    BtnPaste->setIcon(DrawToolIcon(tiPaste));
    Label2 = NewTitle(Panel, "Label2", QStringLiteral("S&enden"), MmoSend);

    auto *Grid = new QGridLayout(Panel);
    Grid->setContentsMargins(8, 6, 8, 6);
    Grid->setHorizontalSpacing(4);
    Grid->setVerticalSpacing(2);
    Grid->addWidget(Label2, 0, 0);
    Grid->addWidget(BtnPaste, 1, 0, Qt::AlignLeft | Qt::AlignTop);
    Grid->addWidget(MmoSend, 0, 1, 2, 1);
    Grid->addWidget(ChkCaretAsCtrl2, 2, 1);
    Grid->addWidget(BtnSend2, 0, 2, Qt::AlignTop);
    Grid->addWidget(BtnSetSingleLine, 2, 2);
    Grid->setColumnStretch(1, 1);
    Grid->setRowStretch(1, 1);
    return Panel;
}

QWidget *TFraSertavo::CreateRecvPanel()
{
    QWidget *Panel = NewPanel(PnlLeft, "PnlRecv", 0);
    MmoRecv = Named(new THxcLineView(Panel), "MmoRecv", QStringLiteral("Empfangene Zeilen"));
    MmoRecv->setFont(FixedFont());
    MmoRecv->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MmoRecv->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The view takes the height the other panels leave, and never less than a few lines.
    const QFontMetrics Metrics(MmoRecv->font());
    MmoRecv->setMinimumHeight(RecvViewLeastLines * Metrics.lineSpacing() + Metrics.height() / 2 +
                              MmoRecv->horizontalScrollBar()->sizeHint().height() +
                              2 * MmoRecv->frameWidth());
    MmoRecv->SetSource(&FRecvStore);
    connect(MmoRecv, &THxcLineView::fontChanged, this, &TFraSertavo::UpdateControlPictures);
    UpdateControlPictures();
    BtnCopyRecv = Named(new QToolButton(Panel), "BtnCopyRecv", QStringLiteral("In Zwischenablage kopieren"));
    BtnCopyRecv->setIcon(DrawToolIcon(tiCopy));
    BtnClearRecv = Named(new QToolButton(Panel), "BtnClearRecv", QStringLiteral("Leeren"));
    BtnClearRecv->setIcon(DrawToolIcon(tiClear));
    for (QToolButton *Button : {BtnCopyRecv, BtnClearRecv})
        Button->setAutoRaise(true);
    Label8 = NewTitle(Panel, "Label8", QStringLiteral("Emp&fang"), MmoRecv);
    Label8->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    auto *Header = new QHBoxLayout;
    Header->setContentsMargins(8, 0, 8, 0);
    Header->addWidget(Label8);
    Header->addWidget(BtnCopyRecv);
    Header->addWidget(BtnClearRecv);
    Header->addStretch(1);
    auto *HeaderStrip = new QWidget(Panel);
    HeaderStrip->setMinimumHeight(28);
    HeaderStrip->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    HeaderStrip->setLayout(Header);
    auto *Box = new QVBoxLayout(Panel);
    Box->setContentsMargins(11, 0, 12, 8);
    Box->setSpacing(0);
    Box->addWidget(HeaderStrip);
    Box->addWidget(MmoRecv, 1);
    return Panel;
}

QWidget *TFraSertavo::CreateSignalsPanel()
{
    QWidget *Panel = NewPanel(PnlLeft, "PnlSignals", 39);
    Label10 = NewLabel(Panel, "Label10", QStringLiteral("Signale"), true);
    Label10->setToolTip(QStringLiteral("Handshake-Leitungen"));
    auto *Grid = new QGridLayout(Panel);
    Grid->setContentsMargins(8, 2, 8, 2);
    Grid->setHorizontalSpacing(6);
    Grid->setVerticalSpacing(0);
    Grid->addWidget(Label10, 0, 0, 2, 1, Qt::AlignVCenter);
    struct TInput
    {
        QLabel **Heading, **Value;
        const char *HeadingName, *ValueName, *Caption, *Hint;
    };
    const TInput Inputs[] = {
        {&Label9, &LblCts, "Label9", "LblCts", "CTS", "Clear To Send"},
        {&Label11, &LblDsr, "Label11", "LblDsr", "DSR", "Data Set Ready"},
        {&Label12, &LblDcd, "Label12", "LblDcd", "DCD", "Data Carrier Detect"},
        {&Label13, &LblRi, "Label13", "LblRi", "RI", "Ring Indicator"},
    };
    int Col = 1;
    for (const TInput &Input : Inputs) {
        for (auto [Target, Name, Caption] :
             {std::tuple{Input.Heading, Input.HeadingName, QString::fromUtf8(Input.Caption)},
              std::tuple{Input.Value, Input.ValueName, QStringLiteral("--")}}) {
            *Target = NewLabel(Panel, Name, Caption);
            (*Target)->setToolTip(QString::fromUtf8(Input.Hint));
            (*Target)->setMinimumWidth(30);
            (*Target)->setAlignment(Qt::AlignCenter);
        }
        Grid->addWidget(*Input.Heading, 0, Col);
        Grid->addWidget(*Input.Value, 1, Col++);
    }
    Label14 = NewLabel(Panel, "Label14", QStringLiteral("RTS"));
    Label14->setToolTip(QStringLiteral("Request To Send"));
    Label15 = NewLabel(Panel, "Label15", QStringLiteral("DTR"));
    Label15->setToolTip(QStringLiteral("Data Terminal Ready"));
    ChkRts = Named(new QCheckBox(Panel), "ChkRts", QStringLiteral("Request To Send"));
    ChkDtr = Named(new QCheckBox(Panel), "ChkDtr", QStringLiteral("Data Terminal Ready"));
    Grid->addWidget(Label14, 0, Col, Qt::AlignCenter);
    Grid->addWidget(ChkRts, 1, Col++, Qt::AlignCenter);
    Grid->addWidget(Label15, 0, Col, Qt::AlignCenter);
    Grid->addWidget(ChkDtr, 1, Col++, Qt::AlignCenter);
    Grid->setColumnStretch(Col, 1);
    return Panel;
}

void TFraSertavo::CreateLogPane()
{
    MmoLog = Named(new THxcLineView(SplHorz), "MmoLog");
    MmoLog->setFrameShape(QFrame::NoFrame);
    MmoLog->setFont(FixedFont());
    MmoLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MmoLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MmoLog->SetSource(&FLogStore);
    QPalette Palette = MmoLog->palette();
    for (auto Group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        Palette.setColor(Group, QPalette::Base, Qt::black);
        Palette.setColor(Group, QPalette::Text, QColor(0, 255, 0));
    }
    MmoLog->setPalette(Palette);

    MnuLog = Named(new QMenu(MmoLog), "MnuLog");
    auto AddItem = [this](const char *Name, const QString &Caption, const QKeySequence &Shortcut) {
        QAction *Item = Named(MnuLog->addAction(Caption), Name);
        Item->setShortcut(Shortcut);
        // The menu's keys act while the log pane has the focus.
        Item->setShortcutContext(Qt::WidgetShortcut);
        MmoLog->addAction(Item);
        return Item;
    };
    MnuLogMarkAll =
        AddItem("MnuLogMarkAll", QStringLiteral("Alles markieren"), QKeySequence(Qt::CTRL | Qt::Key_A));
    MnuLogCopy = AddItem("MnuLogCopy", QStringLiteral("Kopieren"), QKeySequence(Qt::CTRL | Qt::Key_C));
    MnuLogCopyAll = AddItem("MnuLogCopyAll", QStringLiteral("Alles kopieren"),
                            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    N1 = Named(MnuLog->addSeparator(), "N1");
    auto *Formats = new QActionGroup(MnuLog);
    Formats->setExclusive(true);
    for (auto [Target, Name, Caption] :
         {std::tuple{&MnuPlainText, "MnuPlainText", QStringLiteral("Klartext")},
          std::tuple{&MnuHexdump8, "MnuHexdump8", QStringLiteral("Hexdump 8 Bytes")},
          std::tuple{&MnuHexdump16, "MnuHexdump16", QStringLiteral("Hexdump 16 Bytes")},
          std::tuple{&MnuBinDump1, "MnuBinDump1", QStringLiteral("Binärdump")}}) {
        *Target = AddItem(Name, Caption, QKeySequence());
        (*Target)->setCheckable(true);
        Formats->addAction(*Target);
    }
    MnuPlainText->setChecked(true);
    N4 = Named(MnuLog->addSeparator(), "N4");
    auto *Decodings = new QActionGroup(MnuLog);
    Decodings->setExclusive(true);
    for (auto [Target, Name, Caption] :
         {std::tuple{&MnuTextUtf8, "MnuTextUtf8", QStringLiteral("Text als UTF-8")},
          std::tuple{&MnuTextLatin1, "MnuTextLatin1",
                     QStringLiteral("Text als Latin-1 (ein Byte, ein Zeichen)")}}) {
        *Target = AddItem(Name, Caption, QKeySequence());
        (*Target)->setCheckable(true);
        Decodings->addAction(*Target);
    }
    MnuTextUtf8->setChecked(true);
    N2 = Named(MnuLog->addSeparator(), "N2");
    MnuLogClear = AddItem("MnuLogClear", QStringLiteral("Leeren"), QKeySequence(Qt::Key_Delete));
    MnuLogAddSeparator = AddItem("MnuLogAddSeparator", QStringLiteral("Trennlinie anfügen"),
                                 QKeySequence(Qt::CTRL | Qt::Key_S));
    MmoLog->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(MmoLog, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &Pos) { MnuLog->exec(MmoLog->viewport()->mapToGlobal(Pos)); });
}

// The titles of the column's panels share one width, the design's or what the widest needs.
void TFraSertavo::FitTitles()
{
    const QList<QLabel *> Titles = {Label1, Label16, Label3, Label19, Label7, Label2, Label8, Label10};
    int Width = TitleWidth;
    for (const QLabel *Title : Titles)
        Width = qMax(Width, Title->sizeHint().width());
    for (QLabel *Title : Titles)
        Title->setFixedWidth(Width);
}

void TFraSertavo::SetTabOrder()
{
    const QList<QWidget *> Order = {
        CmbComPort,       CmbBaudRate,  CmbBits,         CmbParity,    CmbStopBits, BtnConnect,
        EdtHost,          EdtPort,      BtnConnectTcp,   EdtUdpHost,   EdtUdpPort,  BtnConnectUdp,
        EdtServerPort,    BtnListenTcp, EdtSend,         ChkSendCR,    ChkSendLF,   ChkCaretAsCtrl,
        ChkHex,           BtnSend,      BtnSetMultiline, BtnSend2,     MmoSend,     ChkCaretAsCtrl2,
        BtnSetSingleLine, BtnPaste,     BtnCopyRecv,     BtnClearRecv, MmoRecv,     ChkRts,
        ChkDtr,           MmoLog};
    for (qsizetype i = 1; i < Order.size(); ++i)
        setTabOrder(Order[i - 1], Order[i]);
}

void TFraSertavo::ColourFields()
{
    for (QWidget *Field : QList<QWidget *>{CmbComPort, CmbBaudRate, CmbBits, CmbParity, CmbStopBits, EdtHost,
                                           EdtPort, EdtUdpHost, EdtUdpPort, EdtServerPort, EdtSend})
        UseButtonFaceWhenDisabled(Field);
}

// Focus ------------------------------------------------------------------------------------------

// The control of this frame that has the keyboard focus, or would have it once the window is
// active again.
QWidget *TFraSertavo::FocusInFrame() const
{
    QWidget *Focused = window()->focusWidget();
    return Focused && isAncestorOf(Focused) ? Focused : nullptr;
}

// A control that is disabled while it has the focus passes it on to the next one in the tab
// order, which after a disconnect is the repeat interval: the next key would overwrite it. The
// focus goes instead where the user continues: back to the send field once the connection takes
// data again, else to the button that connects (or disconnects) the connection of that kind.
void TFraSertavo::KeepFocus(QWidget *Focused)
{
    if (!Focused)
        return;
    const bool CanSend = FConnection != nullptr;
    if (CanSend && FResumeFocus && FResumeFocus->isEnabled() && FResumeFocus->isVisibleTo(this)) {
        FResumeFocus->setFocus();
        FResumeFocus = nullptr;
        return;
    }
    if (Focused->isEnabled() && Focused->isVisibleTo(this)) {
        if (FocusInFrame() != Focused)
            Focused->setFocus();
        return;
    }
    if (Focused == EdtSend || Focused == MmoSend)
        FResumeFocus = IsConnected() ? Focused : nullptr;
    if (QPushButton *Button = ConnectButtonOfKind();
        Button && Button->isEnabled() && Button->isVisibleTo(this))
        Button->setFocus();
}

QPushButton *TFraSertavo::ConnectButtonOfKind() const
{
    switch (FChannelType) {
    case ctRs232:
        return BtnConnect;
    case ctTcp:
        return BtnConnectTcp;
    case ctUdp:
        return BtnConnectUdp;
    case ctTcpServer:
        return BtnListenTcp;
    }
    return nullptr;
}
