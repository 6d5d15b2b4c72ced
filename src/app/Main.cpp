#include "app/Main.h"

#include "parts/HxuPnlBridge.h"
#include "settings/HxuMisc.h"
#include "settings/HxuSettings.h"
#include "tester/HxuFraSertavo.h"
#include "tester/HxuLineView.h"
#include "ui/HxuAppException.h"
#include "ui/HxuFormPlacement.h"
#include "ui/HxuFrmAbout.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

const char AppTitle[] = "Sertavo";
const char AppVersionText[] = "1.3.1";
const char SettingsProfilePath[] = "Software/Vorlix/Sertavo";
const char AppDesktopId[] = "com.vorlix.Sertavo";

namespace {

const int HeaderHeight = 61;
const int LogoRightMargin = 21; // 871 - 730 - 120 at design width
const QSize DesignSize(871, 602);
// A hex-16 line of the log: time and direction, the hex column of 50, a blank, 16 characters.
const int Hex16LineChars = 16 + 50 + 1 + 16;
// Lines the receive view shows at first start, where the screen is tall enough.
const int FirstStartRecvLines = 16;

// The width of the log pane that shows a whole hex-16 line in its font.
int LogPaneWidthForHex16(const QAbstractScrollArea *Log)
{
    const QFontMetrics Metrics(Log->font());
    return Metrics.horizontalAdvance(QString(Hex16LineChars + 1, QLatin1Char('0'))) +
           Log->verticalScrollBar()->sizeHint().width() + 2 * Log->frameWidth() + 2 * Metrics.height();
}

// The height of a line view that shows Lines whole lines beside its horizontal scroll bar.
int LineViewHeight(const QAbstractScrollArea *View, int Lines)
{
    const QFontMetrics Metrics(View->font());
    return Lines * Metrics.lineSpacing() + Metrics.height() / 2 +
           View->horizontalScrollBar()->sizeHint().height() + 2 * View->frameWidth();
}

QString SplitterEntry(const TSettings *Settings)
{
    return Settings->FormSection() + QStringLiteral("\rFrmMain.SplHorz");
}

} // namespace

QPixmap DrawLogoPixmap(qreal DevicePixelRatio)
{
    // Drawn at the screen's pixel density, so that it stays sharp at any scaling.
    QPixmap Logo(QSize(120, 23) * DevicePixelRatio);
    Logo.setDevicePixelRatio(DevicePixelRatio);
    Logo.fill(Qt::white);
    QPainter Painter(&Logo);
    Painter.setRenderHint(QPainter::Antialiasing);
    // Three bars of rising height stand for a byte stream; the name follows.
    const QColor Blue(0, 84, 147);
    const QColor Orange(238, 125, 0);
    for (int i = 0; i < 3; ++i) {
        const int Height = 9 + 5 * i;
        Painter.fillRect(QRectF(2 + 7 * i, 21 - Height, 5, Height), i == 2 ? Orange : Blue);
    }
    QFont Font(QStringLiteral("Sans Serif"));
    Font.setPixelSize(17);
    Font.setBold(true);
    Font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    QPainterPath Text;
    Text.addText(26, 19, Font, QStringLiteral("VORLIX"));
    Painter.fillPath(Text, Blue);
    return Logo;
}

QIcon AppIcon()
{
    QIcon Icon;
    for (int Size : {16, 22, 24, 32, 48, 64, 128, 256})
        Icon.addFile(QStringLiteral(":/icons/%1x%1/apps/%2.png").arg(Size).arg(QLatin1String(AppDesktopId)),
                     QSize(Size, Size));
    return Icon;
}

TFrmMain::TFrmMain(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(QStringLiteral("Vorlix Sertavo"));
    resize(871, 602);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(HeaderHeight);
    Panel1->setAutoFillBackground(true);
    QPalette HeaderPalette = Panel1->palette();
    HeaderPalette.setColor(QPalette::Window, Qt::white);
    Panel1->setPalette(HeaderPalette);

    Label1 = new QLabel(QLatin1String(AppTitle), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont TitleFont = Label1->font();
    TitleFont.setPixelSize(21);
    Label1->setFont(TitleFont);
    QPalette TitlePalette = Label1->palette();
    TitlePalette.setColor(QPalette::WindowText, QColor(100, 100, 100));
    Label1->setPalette(TitlePalette);
    Label1->move(12, 18);
    Label1->adjustSize();

    ImgLogo = new QLabel(Panel1);
    ImgLogo->setObjectName(QStringLiteral("ImgLogo"));
    ImgLogo->setPixmap(DrawLogoPixmap(devicePixelRatioF()));
    ImgLogo->setFixedSize(120, 23);

    for (QLabel *Clickable : {Label1, ImgLogo}) {
        Clickable->setCursor(Qt::PointingHandCursor);
        Clickable->installEventFilter(this);
    }

    Bevel1 = new QFrame(Panel1);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setFixedHeight(4);

    // The product name keeps its place at the left; the logo stays at the top right corner and the
    // bevel at the bottom edge when the window is resized.
    BtnBridgeMode = new QToolButton(Panel1);
    BtnBridgeMode->setObjectName(QStringLiteral("BtnBridgeMode"));
    auto *LogoRow = new QHBoxLayout;
    LogoRow->setContentsMargins(0, 19, LogoRightMargin, 0);
    LogoRow->addStretch(1);
    LogoRow->addWidget(BtnBridgeMode);
    LogoRow->addSpacing(16);
    LogoRow->addWidget(ImgLogo);
    auto *HeaderLayout = new QVBoxLayout(Panel1);
    HeaderLayout->setContentsMargins(0, 0, 0, 0);
    HeaderLayout->setSpacing(0);
    HeaderLayout->addLayout(LogoRow);
    HeaderLayout->addStretch(1);
    HeaderLayout->addWidget(Bevel1);

    FraSertavo = new TFraSertavo(this);
    FraSertavo->CmbComPort->setMaxVisibleItems(30);
    FraSertavo->MnuLogAddSeparator->setShortcut(QKeySequence(Qt::Key_S));

    PnlBridge = new TPnlBridge(this);
    BtnBridgeMode->setDefaultAction(PnlBridge->ActBridgeMode);
    connect(PnlBridge->ActBridgeMode, &QAction::toggled, this, &TFrmMain::ShowBridgeMode);
    // The bridge and the tester may name the same port: one of them holds connections at a time.
    PnlBridge->SetStartGuard([this] { return FraSertavo->IsConnected() || FraSertavo->Listening(); });
    FraSertavo->SetConnectGuard([this] { return PnlBridge->BusyReason(); });
    StkWork = new QStackedWidget(this);
    StkWork->setObjectName(QStringLiteral("StkWork"));
    StkWork->addWidget(FraSertavo);
    StkWork->addWidget(PnlBridge);
    // The bridge part does not ask for more room than the frame; the window's first size is the frame's.
    PnlBridge->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);

    auto *Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    Layout->addWidget(Panel1);
    Layout->addWidget(StkWork, 1);
    ApplyFirstStartSize();
}

// The design size, or more where the font asks for it: the column at its natural width beside a
// log pane that shows a whole hex-16 line, and tall enough for a receive view of a good number
// of lines beneath the panels, as far as the screen allows.
void TFrmMain::ApplyFirstStartSize()
{
    const int Handle = FraSertavo->SplHorz->handleWidth();
    const int Column = FraSertavo->PnlLeft->sizeHint().width();
    const int LogWidth = LogPaneWidthForHex16(FraSertavo->MmoLog);
    const THxcLineView *Recv = FraSertavo->MmoRecv;
    // the panels at their height, the receive view in the room they leave
    const int ColumnHeight = FraSertavo->PnlLeft->sizeHint().height() - Recv->sizeHint().height() +
                             LineViewHeight(Recv, FirstStartRecvLines);
    QSize Size = DesignSize.expandedTo(
        QSize(Column + Handle + LogWidth, qMax(sizeHint().height(), Panel1->height() + ColumnHeight)));
    if (const QScreen *Screen = screen())
        Size = Size.boundedTo(Screen->availableGeometry().size() - QSize(40, 80));
    resize(Size);
    // The log keeps its line where the screen is too small for both; the column scrolls then.
    const int Left = qMax(qMin(Column, Size.width() - Handle - LogWidth), Size.width() / 4);
    FraSertavo->SplHorz->setSizes({Left, Size.width() - Handle - Left});
}

void TFrmMain::showEvent(QShowEvent *Event)
{
    QWidget::showEvent(Event);
    // A window restored from the task bar is shown again by the system; the start-up work runs
    // once, when the program shows the window.
    if (!FShown && !Event->spontaneous()) {
        FShown = true;
        FormShow();
    }
}

void TFrmMain::hideEvent(QHideEvent *Event)
{
    QWidget::hideEvent(Event);
    if (FShown && !Event->spontaneous())
        FormHide();
}

bool TFrmMain::eventFilter(QObject *Watched, QEvent *Event)
{
    if ((Watched == Label1 || Watched == ImgLogo) && Event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(Event)->button() == Qt::LeftButton) {
        ImgLogoClick();
        return true;
    }
    return QWidget::eventFilter(Watched, Event);
}

void TFrmMain::FormShow()
{
    setWindowTitle(windowTitle() + QLatin1Char(' ') + QLatin1String(AppVersionText));
    InitSettings(QLatin1String(SettingsProfilePath), false, QString());
    const bool Placed = RestoreFormPlacement(this, nullptr);
    FraSertavo->Initialize(QString());
    PnlBridge->Initialize(QString());
    // The frame's lists are filled now, and the column may have grown with them.
    if (Placed)
        RestoreSplitter();
    else
        ApplyFirstStartSize();
}

void TFrmMain::FormHide()
{
    SaveFormPlacement(this, nullptr);
    if (RegSettings)
        RegSettings->WrInteger(SplitterEntry(RegSettings.get()), FraSertavo->SplHorz->sizes().value(0));
}

// The column's width as it was left, beside the placement of the window in the same section.
void TFrmMain::RestoreSplitter()
{
    if (!RegSettings)
        return;
    const int Left = RegSettings->RdInteger(SplitterEntry(RegSettings.get()));
    const int Total = width() - FraSertavo->SplHorz->handleWidth();
    if (Left > 0 && Left < Total)
        FraSertavo->SplHorz->setSizes({Left, Total - Left});
}

void TFrmMain::ShowBridgeMode(bool Bridge)
{
    StkWork->setCurrentWidget(Bridge ? static_cast<QWidget *>(PnlBridge) : FraSertavo);
}

void TFrmMain::ImgLogoClick()
{
    emit ImgLogoClicked();
    GuardedHandler([] { TFrmAbout::Execute(QLatin1String(AppTitle), QLatin1String(AppVersionText)); })();
}
