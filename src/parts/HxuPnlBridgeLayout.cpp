// The bridge part's controls: the sides and options in a column above the receive view, the log
// pane beside them, as the tester frame has its log pane.
#include "parts/HxuPnlBridge.h"

#include "settings/HxuMisc.h"
#include "settings/HxuSettings.h"
#include "tester/HxuLineView.h"
#include "tester/HxuToolIcons.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Sets the object name and returns the same pointer with its type, so it wraps a new expression;
// ApplyTexts finds controls by these names, so they must match the ids in the text table.
template <typename T> T *Named(T *Control, const char *Name)
{
    Control->setObjectName(QLatin1String(Name));
    return Control;
}

// The system's fixed-pitch font at 10 points, used for both the receive view and the log pane.
QFont FixedFont()
{
    QFont Font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    Font.setPointSize(10);
    return Font;
}

// The buddy makes the label's & mnemonic move focus to its control; Bold is set for the two side
// labels and the receive header.
QLabel *NewLabel(QWidget *Parent, const char *Name, const QString &Caption, QWidget *Buddy, bool Bold = false)
{
    auto *Label = Named(new QLabel(Caption, Parent), Name);
    Label->setBuddy(Buddy);
    if (Bold) {
        QFont Font = Label->font();
        Font.setBold(true);
        Label->setFont(Font);
    }
    return Label;
}

} // namespace

// The action is created here as a child of the panel but placed in no layout; the window decides
// where it appears.
void TPnlBridge::CreateControls()
{
    setObjectName(QStringLiteral("PnlBridge"));
    ActBridgeMode = Named(new QAction(QStringLiteral("&Brücke"), this), "ActBridgeMode");
    ActBridgeMode->setCheckable(true);

    // The horizontal splitter holds the left column (sides panel above the receive view) and the
    // log pane on the right.
    SplBridge = Named(new QSplitter(Qt::Horizontal, this), "SplBridge");
    auto *Column = Named(new QWidget(SplBridge), "PnlBridgeLeft");
    auto *ColumnLayout = new QVBoxLayout(Column);
    ColumnLayout->setContentsMargins(8, 8, 8, 0);
    ColumnLayout->addWidget(CreateSidesPanel());
    // Stretch 1 gives the receive panel all extra height; the sides panel keeps its natural size.
    ColumnLayout->addWidget(CreateRecvPanel(), 1);
    SplBridge->addWidget(Column);
    SplBridge->addWidget(CreateLogPane());
    // With stretch factors 0 and 1, extra width from resizing goes to the log pane.
    SplBridge->setStretchFactor(0, 0);
    SplBridge->setStretchFactor(1, 1);
    auto *Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->addWidget(SplBridge);
}

QWidget *TPnlBridge::CreateSidesPanel()
{
    auto *Panel = Named(new QWidget(this), "PnlBridgeSides");
    auto *Grid = new QGridLayout(Panel);
    Grid->setContentsMargins(0, 0, 0, 0);
    // Creates a field and its label in the given row and assigns the member through the reference;
    // without a browse button the field spans two columns, otherwise a "..." button takes column
    // 2. Rows 0 and 1, the sides, get bold labels.
    const auto AddField = [&](int Row, const char *LabelName, const QString &Caption, QLineEdit *&Field,
                              const char *FieldName, QToolButton **Browse, const char *BrowseName) {
        Field = Named(new QLineEdit(Panel), FieldName);
        Grid->addWidget(NewLabel(Panel, LabelName, Caption, Field, Row < 2), Row, 0);
        Grid->addWidget(Field, Row, 1, 1, Browse ? 1 : 2);
        if (Browse) {
            *Browse = Named(new QToolButton(Panel), BrowseName);
            (*Browse)->setText(QStringLiteral("..."));
            Grid->addWidget(*Browse, Row, 2);
        }
    };
    // Rows 0 to 5 hold the fields; rows 6, 7 and 8 take the options, the start row and the
    // counters, each spanning all three columns.
    AddField(0, "LblBridgeA", QStringLiteral("Seite &A"), EdtBridgeA, "EdtBridgeA", nullptr, nullptr);
    AddField(1, "LblBridgeB", QStringLiteral("Seite &B"), EdtBridgeB, "EdtBridgeB", nullptr, nullptr);
    AddField(2, "LblBridgeRules", QStringLiteral("Re&geln"), EdtBridgeRules, "EdtBridgeRules", nullptr,
             nullptr);
    AddField(3, "LblBridgeCaptureA", QStringLiteral("Rohdaten von A"), EdtBridgeCaptureA, "EdtBridgeCaptureA",
             &BtnBridgeCaptureA, "BtnBridgeCaptureA");
    AddField(4, "LblBridgeCaptureB", QStringLiteral("Rohdaten von B"), EdtBridgeCaptureB, "EdtBridgeCaptureB",
             &BtnBridgeCaptureB, "BtnBridgeCaptureB");
    AddField(5, "LblBridgeLogFile", QStringLiteral("Log-Datei"), EdtBridgeLogFile, "EdtBridgeLogFile",
             &BtnBridgeLogFile, "BtnBridgeLogFile");
    for (QLineEdit *Side : {EdtBridgeA, EdtBridgeB})
        Side->setPlaceholderText(QStringLiteral("tcp:HOST:PORT"));
    // The placeholder shows the rule syntax StartBridge parses: blank-separated items with a
    // direction prefix.
    EdtBridgeRules->setPlaceholderText(QStringLiteral("a2b:delay=20 b2a:replace=OK/ERR"));

    ChkBridgeLines = Named(new QCheckBox(QStringLiteral("&DTR/RTS übertragen"), Panel), "ChkBridgeLines");
    // Checked by default, matching the "1" default Initialize reads for Mirror Lines.
    ChkBridgeLines->setChecked(true);
    ChkBridgeReconnect =
        Named(new QCheckBox(QStringLiteral("Automatisch &neu verbinden"), Panel), "ChkBridgeReconnect");
    auto *Options = new QHBoxLayout;
    Options->addWidget(ChkBridgeLines);
    Options->addWidget(ChkBridgeReconnect);
    Options->addStretch(1);
    Grid->addLayout(Options, 6, 0, 1, 3);

    BtnBridgeStart = Named(new QPushButton(QStringLiteral("&Starten"), Panel), "BtnBridgeStart");
    BtnBridgeStart->setMinimumWidth(101);
    LblBridgeState = Named(new QLabel(Panel), "LblBridgeState");
    // Word wrap lets the state label hold a long error text from the last run.
    LblBridgeState->setWordWrap(true);
    auto *Run = new QHBoxLayout;
    Run->addWidget(BtnBridgeStart);
    Run->addWidget(LblBridgeState, 1);
    Grid->addLayout(Run, 7, 0, 1, 3);

    // The counters carry their direction's colour: the receive view's legend.
    LblBridgeAtoB = Named(new QLabel(Panel), "LblBridgeAtoB");
    LblBridgeBtoA = Named(new QLabel(Panel), "LblBridgeBtoA");
    auto *Counters = new QHBoxLayout;
    // Each counter gets its direction's colour as text colour and a bold font, so the counters act
    // as the receive view's colour legend.
    for (auto [Label, Direction] : {std::pair{LblBridgeAtoB, TBridgeDirection::AtoB},
                                    std::pair{LblBridgeBtoA, TBridgeDirection::BtoA}}) {
        QPalette Palette = Label->palette();
        Palette.setColor(QPalette::WindowText, DirectionColour(Direction));
        Label->setPalette(Palette);
        QFont Font = Label->font();
        Font.setBold(true);
        Label->setFont(Font);
        Counters->addWidget(Label);
    }
    Counters->addStretch(1);
    Grid->addLayout(Counters, 8, 0, 1, 3);
    // Column 1, the fields, takes all extra width of the grid.
    Grid->setColumnStretch(1, 1);

    // The Log argument only changes the dialog's title: false for the raw-data captures, true for
    // the log file.
    connect(BtnBridgeCaptureA, &QToolButton::clicked, this, [this] { BrowseFile(EdtBridgeCaptureA, false); });
    connect(BtnBridgeCaptureB, &QToolButton::clicked, this, [this] { BrowseFile(EdtBridgeCaptureB, false); });
    connect(BtnBridgeLogFile, &QToolButton::clicked, this, [this] { BrowseFile(EdtBridgeLogFile, true); });
    return Panel;
}

QWidget *TPnlBridge::CreateRecvPanel()
{
    auto *Panel = Named(new QWidget(this), "PnlBridgeRecv");
    MmoBridgeRecv = Named(new THxcLineView(Panel), "MmoBridgeRecv");
    MmoBridgeRecv->setFont(FixedFont());
    MmoBridgeRecv->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MmoBridgeRecv->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The receive view reads from FView; its tints are given in the order A→B, B→A.
    MmoBridgeRecv->SetSource(&FView);
    MmoBridgeRecv->SetTints(
        {DirectionColour(TBridgeDirection::AtoB), DirectionColour(TBridgeDirection::BtoA)});
    BtnBridgeClearRecv = Named(new QToolButton(Panel), "BtnBridgeClearRecv");
    BtnBridgeClearRecv->setAutoRaise(true);
    // The clear button shows only an icon; its tooltip comes from the text table.
    BtnBridgeClearRecv->setIcon(DrawToolIcon(tiClear));
    auto *Header = new QHBoxLayout;
    Header->addWidget(NewLabel(Panel, "LblBridgeRecv", QStringLiteral("Emp&fang"), MmoBridgeRecv, true));
    Header->addStretch(1);
    Header->addWidget(BtnBridgeClearRecv);
    auto *Layout = new QVBoxLayout(Panel);
    Layout->setContentsMargins(0, 8, 0, 8);
    Layout->addLayout(Header);
    Layout->addWidget(MmoBridgeRecv, 1);
    // Empties the store, then Refresh makes the view redraw from the emptied store.
    connect(BtnBridgeClearRecv, &QToolButton::clicked, this, [this] {
        FView.Clear();
        MmoBridgeRecv->Refresh();
    });
    return Panel;
}

QWidget *TPnlBridge::CreateLogPane()
{
    // Parented to the splitter and returned as the pane itself, with no wrapping panel.
    MmoBridgeLog = Named(new THxcLineView(SplBridge), "MmoBridgeLog");
    MmoBridgeLog->setFrameShape(QFrame::NoFrame);
    MmoBridgeLog->setFont(FixedFont());
    MmoBridgeLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MmoBridgeLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MmoBridgeLog->SetSource(&FLogStore);
    QPalette Palette = MmoBridgeLog->palette();
    // Black background and green text in all three palette groups, so the pane looks the same when
    // the window is inactive or the view disabled.
    for (auto Group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        Palette.setColor(Group, QPalette::Base, Qt::black);
        Palette.setColor(Group, QPalette::Text, QColor(0, 255, 0));
    }
    MmoBridgeLog->setPalette(Palette);

    MnuBridgeLog = Named(new QMenu(MmoBridgeLog), "MnuBridgeLog");
    MnuBridgeCopyAll = Named(MnuBridgeLog->addAction(QStringLiteral("Alles kopieren")), "MnuBridgeCopyAll");
    MnuBridgeLog->addSeparator();
    // A QActionGroup is exclusive by default, so checking one format unchecks the others.
    auto *Formats = new QActionGroup(MnuBridgeLog);
    // Each row gives the member to fill, its object name, its caption and the format its action
    // selects.
    for (auto [Target, Name, Caption, Format] :
         {std::tuple{&MnuBridgePlainText, "MnuBridgePlainText", QStringLiteral("Klartext"), lfText},
          std::tuple{&MnuBridgeHexdump8, "MnuBridgeHexdump8", QStringLiteral("Hexdump 8 Bytes"), lfHexDump8},
          std::tuple{&MnuBridgeHexdump16, "MnuBridgeHexdump16", QStringLiteral("Hexdump 16 Bytes"),
                     lfHexDump16},
          std::tuple{&MnuBridgeBinDump1, "MnuBridgeBinDump1", QStringLiteral("Binärdump"), lfBinDump1}}) {
        *Target = Named(MnuBridgeLog->addAction(Caption), Name);
        (*Target)->setCheckable(true);
        Formats->addAction(*Target);
        // The structured binding is copied into an init-capture because C++17 lambdas cannot
        // capture structured bindings directly.
        connect(*Target, &QAction::triggered, this, [this, Format = Format] { SetLogDataFormat(Format); });
    }
    // Only the starting state; Initialize's ShowLogDataFormat replaces it with the stored format.
    MnuBridgePlainText->setChecked(true);
    MnuBridgeLog->addSeparator();
    MnuBridgeLogClear = Named(MnuBridgeLog->addAction(QStringLiteral("Leeren")), "MnuBridgeLogClear");
    connect(MnuBridgeCopyAll, &QAction::triggered, this,
            [this] { QApplication::clipboard()->setText(FLogStore.Text()); });
    connect(MnuBridgeLogClear, &QAction::triggered, this, [this] {
        FLogStore.Clear();
        MmoBridgeLog->Refresh();
    });
    // Pos arrives in viewport coordinates and is mapped to global ones for the menu.
    MmoBridgeLog->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(MmoBridgeLog, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &Pos) { MnuBridgeLog->exec(MmoBridgeLog->viewport()->mapToGlobal(Pos)); });
    return MmoBridgeLog;
}

// A file to write: the folder of the last capture of the window to start with.
void TPnlBridge::BrowseFile(QLineEdit *Field, bool Log)
{
    // An empty field starts in the capture folder stored under the shared Log section; otherwise
    // in the folder of the current path, e.g. "/tmp/caps/a.bin" starts in "/tmp/caps".
    const QString Folder = Field->text().isEmpty() ? RegSettings->RdString(Entry("Log", "Capture Folder"))
                                                   : QFileInfo(Field->text()).absolutePath();
    // No overwrite prompt appears when the file exists; StartBridge opens the log file for
    // appending.
    const QString FileName = QFileDialog::getSaveFileName(
        this,
        Lang(Log ? QStringLiteral("Log-Datei der Brücke") : QStringLiteral("Rohdaten in Datei schreiben")),
        Folder, QString(), nullptr, QFileDialog::DontConfirmOverwrite);
    // A cancelled dialog returns an empty name and leaves the field unchanged.
    if (!FileName.isEmpty())
        Field->setText(FileName);
}
