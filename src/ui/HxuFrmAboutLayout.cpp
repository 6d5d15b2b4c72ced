// The about box's controls and their translations.
#include "lang/HxuDmLang.h"
#include "ui/HxuCmpShell.h"
#include "ui/HxuFrmAbout.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QColor TitleGrey(100, 100, 100);
const QColor VorlixBlue(0, 158, 224);
const QColor HomepageBlue(11, 100, 153);
// The placeholder each value label shows until Fill, or a translation for Label5, replaces it.
const QString NotFilled = QStringLiteral("----");

// Translatable texts: identifier, German, English. An identifier is the control's name and the
// property, so ApplyTranslations knows where each text goes.
struct TAboutText
{
    const char *Id;
    const char *German;
    const char *English;
};

// Ids without a dot, such as "StrDetermine", name no control. ApplyTranslations finds no child by
// that name and skips them, and UpdateCrcLabel fetches that text itself.
const TAboutText AboutTexts[] = {
    {"TFrmAbout.Caption", "Info", "About"},
    {"TshInfo.Caption", "&Info", "&Info"},
    {"TshVersionInfo.Caption", "&Versions-Info", "&Version Info"},
    {"TshPcInfo.Caption", "PC-Info", "PC Info"},
    {"TshExtInfo.Caption", "&Weitere Informationen", "&More Information"},
    {"BtnOK.Caption", "&OK", "&OK"},
    {"MnuCopyExtInfo.Caption", "&Kopieren", "&Copy"},
    {"Label5.Caption", "Version", "Version"},
    {"BtnCopyInfo.Caption", "&Kopieren", "&Copy"},
    {"BtnCopyInfo.Hint", "Informationen in Zwischenablage kopieren", "Copy information to the clipboard"},
    {"BtnRemoteSupport.Caption", "&Fernwartung", "Remote Support"},
    {"LblCapVersion2.Caption", "Version", "Version"},
    {"LblCapExeVersion.Caption", "Exe-Version", "Exe Version"},
    {"LblCapExePath.Caption", "Exe-Ordner", "Exe Path"},
    {"LblCapExeName.Caption", "Exe-Name", "Exe Name"},
    {"LblCapExeDateTime.Caption", "Exe-Datum", "Exe Date"},
    {"LblCapExeSize.Caption", "Exe-Größe", "Exe Size"},
    {"LblCapExeCrc32.Caption", "Exe-CRC32", "Exe CRC32"},
    {"LblExePath.Hint", "Klick öffnet Ordner im Explorer", "Click opens the folder in the file manager"},
    {"BtnCopyVersionInfo.Caption", "&Kopieren", "&Copy"},
    {"BtnCopyVersionInfo.Hint", "Versions-Informationen in Zwischenablage kopieren",
     "Copy version information to the clipboard"},
    {"LblCapPcName.Caption", "PC-Name", "PC Name"},
    {"LblCapPcOs.Caption", "Betr.System", "OS"},
    {"LblCapPcUser.Caption", "Benutzer", "User"},
    {"LblCapPcCodepage.Caption", "Codepage", "Codepage"},
    {"LblCapPcTempFolder.Caption", "Temp-Ordner", "Temp Folder"},
    {"StrDetermine", "Ermitteln", "Determine"},
};

// The maker's logo: the word mark in the maker's blue, drawn rather than shipped as a file.
QPixmap WordMark(const QString &Text, const QColor &Color, QSize Size)
{
    QPixmap Pix(Size);
    // A transparent background lets the mark show on any panel colour.
    Pix.fill(Qt::transparent);
    QPainter P(&Pix);
    P.setRenderHint(QPainter::TextAntialiasing);
    QFont F = QApplication::font();
    F.setBold(true);
    // The pixel size is the height minus 5: a height of 23 gives an 18 px font and a height of 32
    // gives 27 px. Text wider than the pixmap is cut off at its edges.
    F.setPixelSize(Size.height() - 5);
    P.setFont(F);
    P.setPen(Color);
    P.drawText(Pix.rect(), Qt::AlignCenter, Text);
    return Pix;
}

TAboutLabel *ValueLabel(QWidget *Parent, const char *Name)
{
    auto *Label = new TAboutLabel(Parent);
    Label->setObjectName(QString::fromLatin1(Name));
    Label->setText(NotFilled);
    // NoTextInteraction sends mouse presses to TAboutLabel's handlers rather than starting a text
    // selection.
    Label->setTextInteractionFlags(Qt::NoTextInteraction);
    return Label;
}

// A caption label and its value label as one row of a fact page.
TAboutLabel *AddRow(QGridLayout *Grid, QWidget *Page, const char *CaptionName, QLabel *Value)
{
    auto *Caption = new TAboutLabel(Page);
    Caption->setObjectName(QString::fromLatin1(CaptionName));
    // rowCount grows with each widget added, so each call places its row below the earlier ones.
    const int Row = Grid->rowCount();
    Grid->addWidget(Caption, Row, 0);
    Grid->addWidget(Value, Row, 1);
    // The caption gets an object name so that ApplyTranslations can find it, and it is returned so
    // callers can attach handlers to it.
    return Caption;
}

void MakeLinkLike(QLabel *Label)
{
    QFont F = Label->font();
    F.setUnderline(true);
    Label->setFont(F);
    // The CRC label does not use this; UpdateCrcLabel sets its look depending on whether the CRC
    // is known.
    Label->setCursor(Qt::PointingHandCursor);
}

} // namespace

void TFrmAbout::CreateControls()
{
    setObjectName(QStringLiteral("FrmAbout"));
    auto *Root = new QVBoxLayout(this);
    // There is only a bottom margin, so the white logo panel meets the box's top and sides.
    Root->setContentsMargins(0, 0, 0, 8);

    PnlLogo = new QWidget(this);
    PnlLogo->setObjectName(QStringLiteral("PnlLogo"));
    PnlLogo->setFixedHeight(61);
    // Without autofill, the palette's Window colour would not be painted behind the panel.
    PnlLogo->setAutoFillBackground(true);
    QPalette Pal = PnlLogo->palette();
    Pal.setColor(QPalette::Window, Qt::white);
    PnlLogo->setPalette(Pal);
    // The logo is in no layout; FormShow positions it on each show.
    ImgLogo = new TAboutLabel(PnlLogo);
    ImgLogo->setObjectName(QStringLiteral("ImgLogo"));
    ImgLogo->setPixmap(WordMark(QStringLiteral("VORLIX"), VorlixBlue, QSize(120, 23)));
    ImgLogo->adjustSize();
    ImgLogo->OnDblClick = [this] { ImgLogoDblClick(); };
    LblEe = new QLabel(PnlLogo);
    LblEe->setObjectName(QStringLiteral("LblEe"));
    QFont EeFont = LblEe->font();
    EeFont.setPointSize(12);
    EeFont.setBold(true);
    LblEe->setFont(EeFont);
    // A fixed place at the panel's left, where the greeting is typed.
    LblEe->setGeometry(8, 18, 300, 25);
    Root->addWidget(PnlLogo);

    auto *Body = new QVBoxLayout;
    Body->setContentsMargins(8, 8, 8, 0);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    TshInfo = CreateInfoPage();
    TshVersionInfo = CreateVersionInfoPage();
    TshPcInfo = CreatePcInfoPage();
    // The pages are created without a parent, and addTab reparents them under PageControl. This
    // lets findChild in ApplyTranslations reach the pages and their labels.
    TshExtInfo = CreateExtInfoPage();
    for (QWidget *Page : {TshInfo, TshVersionInfo, TshPcInfo, TshExtInfo})
        PageControl->addTab(Page, QString());
    Body->addWidget(PageControl, 1);

    BtnOK = new QPushButton(this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
    auto *Buttons = new QHBoxLayout;
    Buttons->addStretch(1);
    Buttons->addWidget(BtnOK);
    Body->addLayout(Buttons);
    Root->addLayout(Body, 1);

    // The box sees Enter and Esc before any control, as a form with key preview does.
    for (int Key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        auto *Shortcut = new QShortcut(QKeySequence(Key), this);
        connect(Shortcut, &QShortcut::activated, this, [this] { FormKeyPress(); });
    }

    // Created here, before any show, because StopGreeting in the destructor uses the timer
    // unconditionally.
    FGreetingTimer = new QTimer(this);
    connect(FGreetingTimer, &QTimer::timeout, this, [this] { GreetingStep(); });

    // This runs last, after every named control exists, because ApplyTranslations finds controls
    // by object name and calls UpdateCrcLabel on LblExeCrc32.
    CreateTranslations();
    resize(541, 377);
}

QWidget *TFrmAbout::CreateInfoPage()
{
    auto *Page = new QWidget;
    Page->setObjectName(QStringLiteral("TshInfo"));
    auto *Grid = new QGridLayout(Page);

    ImgAppIcon = new TAboutLabel(Page);
    ImgAppIcon->setObjectName(QStringLiteral("ImgAppIcon"));
    ImgAppIcon->setFixedSize(32, 32);
    ImgAppIcon->OnDblClick = [this] { ImgAppIconDblClick(); };
    // The icon spans rows 0 to 2 of column 0, top-aligned, beside the title, the line and the
    // version.
    Grid->addWidget(ImgAppIcon, 0, 0, 3, 1, Qt::AlignTop);

    LblAppTitle = new QLabel(Page);
    LblAppTitle->setObjectName(QStringLiteral("LblAppTitle"));
    QFont TitleFont = LblAppTitle->font();
    TitleFont.setPointSize(16);
    LblAppTitle->setFont(TitleFont);
    QPalette TitlePal = LblAppTitle->palette();
    TitlePal.setColor(QPalette::WindowText, TitleGrey);
    LblAppTitle->setPalette(TitlePal);
    Grid->addWidget(LblAppTitle, 0, 1);

    Shape2 = new QFrame(Page);
    Shape2->setObjectName(QStringLiteral("Shape2"));
    Shape2->setFixedSize(351, 2);
    Shape2->setAutoFillBackground(true);
    QPalette LinePal = Shape2->palette();
    LinePal.setColor(QPalette::Window, VorlixBlue);
    Shape2->setPalette(LinePal);
    Grid->addWidget(Shape2, 1, 1);

    auto *VersionRow = new QHBoxLayout;
    Label5 = ValueLabel(Page, "Label5");
    LblVersion = ValueLabel(Page, "LblVersion");
    for (TAboutLabel *L : {Label5, LblVersion})
        L->OnDblClick = [this] { LblVersion2DblClick(); };
    VersionRow->addWidget(Label5);
    VersionRow->addWidget(LblVersion, 1);
    Grid->addLayout(VersionRow, 2, 1);

    LblInfo1 = ValueLabel(Page, "LblInfo1");
    LblInfo2 = ValueLabel(Page, "LblInfo2");
    Grid->addWidget(LblInfo1, 3, 1);
    Grid->addWidget(LblInfo2, 4, 1);
    // Row 5 stays empty, at least 8 px high, as a gap between the info lines and the fixed lines
    // below.
    Grid->setRowMinimumHeight(5, 8);

    Label2 = new QLabel(QStringLiteral("Vorlix GmbH"), Page);
    Label3 = new QLabel(QStringLiteral("Am Hafenbecken 12"), Page);
    Label4 = new QLabel(QStringLiteral("28197 Bremen"), Page);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label3->setObjectName(QStringLiteral("Label3"));
    Label4->setObjectName(QStringLiteral("Label4"));
    Grid->addWidget(Label2, 6, 1);
    Grid->addWidget(Label3, 7, 1);
    Grid->addWidget(Label4, 8, 1);

    LblHomepage = new THxcHyperlinkLabel(Page);
    LblHomepage->setObjectName(QStringLiteral("LblHomepage"));
    const QString Homepage = QStringLiteral("https://www.vorlix.example");
    LblHomepage->setText(Homepage);
    LblHomepage->SetURL(Homepage);
    QPalette LinkPal = LblHomepage->palette();
    LinkPal.setColor(QPalette::WindowText, HomepageBlue);
    LblHomepage->setPalette(LinkPal);
    Grid->addWidget(LblHomepage, 9, 1, Qt::AlignLeft);

    ImgProductLogo = new QLabel(Page);
    ImgProductLogo->setObjectName(QStringLiteral("ImgProductLogo"));
    // Column 2, rows 0 to 4, aligned right and top; Fill sets its fixed size to that of the logo.
    Grid->addWidget(ImgProductLogo, 0, 2, 5, 1, Qt::AlignRight | Qt::AlignTop);
    // Hidden and in no layout, this label only holds the built-in logo pixmap, which Fill copies
    // when TAboutLogo::BuiltIn is set.
    ImgProductLogoAlt = new QLabel(Page);
    ImgProductLogoAlt->setObjectName(QStringLiteral("ImgProductLogoAlt"));
    ImgProductLogoAlt->setPixmap(WordMark(QStringLiteral("Sertavo"), TitleGrey, QSize(130, 32)));
    ImgProductLogoAlt->hide();

    // Row 10 stretches, which pushes button row 11, spanning all three columns, to the bottom.
    Grid->setRowStretch(10, 1);
    Grid->setColumnStretch(1, 1);
    auto *Buttons = new QHBoxLayout;
    BtnCopyInfo = new QPushButton(Page);
    BtnCopyInfo->setObjectName(QStringLiteral("BtnCopyInfo"));
    connect(BtnCopyInfo, &QPushButton::clicked, this, [this] { BtnCopyInfoClick(); });
    BtnRemoteSupport = new QPushButton(Page);
    BtnRemoteSupport->setObjectName(QStringLiteral("BtnRemoteSupport"));
    BtnRemoteSupport->setIcon(style()->standardIcon(QStyle::SP_DriveNetIcon));
    connect(BtnRemoteSupport, &QPushButton::clicked, this, [this] { BtnRemoteSupportClick(); });
    Buttons->addWidget(BtnCopyInfo);
    Buttons->addWidget(BtnRemoteSupport);
    Buttons->addStretch(1);
    Grid->addLayout(Buttons, 11, 0, 1, 3);
    return Page;
}

QWidget *TFrmAbout::CreateVersionInfoPage()
{
    auto *Page = new QWidget;
    Page->setObjectName(QStringLiteral("TshVersionInfo"));
    auto *Grid = new QGridLayout(Page);
    LblVersion2 = ValueLabel(Page, "LblVersion2");
    LblCapVersion2 = AddRow(Grid, Page, "LblCapVersion2", LblVersion2);
    for (TAboutLabel *L : {LblCapVersion2, LblVersion2})
        L->OnDblClick = [this] { LblVersion2DblClick(); };
    LblExeVersion = ValueLabel(Page, "LblExeVersion");
    AddRow(Grid, Page, "LblCapExeVersion", LblExeVersion);
    LblExePath = ValueLabel(Page, "LblExePath");
    MakeLinkLike(LblExePath);
    // A click opens the folder and then ends the program, as LblExePathClick does.
    LblExePath->OnClick = [this] { LblExePathClick(); };
    AddRow(Grid, Page, "LblCapExePath", LblExePath);
    LblExeName = ValueLabel(Page, "LblExeName");
    AddRow(Grid, Page, "LblCapExeName", LblExeName);
    LblExeDateTime = ValueLabel(Page, "LblExeDateTime");
    AddRow(Grid, Page, "LblCapExeDateTime", LblExeDateTime);
    LblExeSize = ValueLabel(Page, "LblExeSize");
    AddRow(Grid, Page, "LblCapExeSize", LblExeSize);
    LblExeCrc32 = ValueLabel(Page, "LblExeCrc32");
    // MakeLinkLike is not used here; UpdateCrcLabel sets the font and cursor depending on whether
    // the CRC is known.
    LblExeCrc32->OnClick = [this] { LblExeCrc32Click(); };
    AddRow(Grid, Page, "LblCapExeCrc32", LblExeCrc32);
    Grid->setColumnStretch(1, 1);
    // A stretching empty row follows the facts, and the button goes in the row after it, which
    // keeps the button at the bottom left.
    Grid->setRowStretch(Grid->rowCount(), 1);

    BtnCopyVersionInfo = new QPushButton(Page);
    BtnCopyVersionInfo->setObjectName(QStringLiteral("BtnCopyVersionInfo"));
    connect(BtnCopyVersionInfo, &QPushButton::clicked, this, [this] { BtnCopyVersionInfoClick(); });
    Grid->addWidget(BtnCopyVersionInfo, Grid->rowCount(), 0, Qt::AlignLeft);
    return Page;
}

QWidget *TFrmAbout::CreatePcInfoPage()
{
    auto *Page = new QWidget;
    Page->setObjectName(QStringLiteral("TshPcInfo"));
    auto *Grid = new QGridLayout(Page);
    LblPcName = ValueLabel(Page, "LblPcName");
    AddRow(Grid, Page, "LblCapPcName", LblPcName);
    LblPcOs = ValueLabel(Page, "LblPcOs");
    AddRow(Grid, Page, "LblCapPcOs", LblPcOs);
    LblPcUser = ValueLabel(Page, "LblPcUser");
    AddRow(Grid, Page, "LblCapPcUser", LblPcUser);
    LblPcCodepage = ValueLabel(Page, "LblPcCodepage");
    AddRow(Grid, Page, "LblCapPcCodepage", LblPcCodepage);
    LblPcTempFolder = ValueLabel(Page, "LblPcTempFolder");
    MakeLinkLike(LblPcTempFolder);
    LblPcTempFolder->OnClick = [this] { LblPcTempFolderClick(); };
    AddRow(Grid, Page, "LblCapPcTempFolder", LblPcTempFolder);
    Grid->setColumnStretch(1, 1);
    Grid->setRowStretch(Grid->rowCount(), 1);
    return Page;
}

QWidget *TFrmAbout::CreateExtInfoPage()
{
    auto *Page = new QWidget;
    Page->setObjectName(QStringLiteral("TshExtInfo"));
    auto *Box = new QVBoxLayout(Page);
    Box->setContentsMargins(0, 0, 0, 0);
    MmoExtInfo = new QPlainTextEdit(Page);
    MmoExtInfo->setObjectName(QStringLiteral("MmoExtInfo"));
    MmoExtInfo->setReadOnly(true);
    MmoExtInfo->setFrameShape(QFrame::NoFrame);
    MmoExtInfo->setLineWrapMode(QPlainTextEdit::NoWrap);
    // No wrapping and always-on scrollbars keep long lines of extended text intact.
    MmoExtInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MmoExtInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Box->addWidget(MmoExtInfo);

    MnuExtInfo = new QMenu(this);
    MnuExtInfo->setObjectName(QStringLiteral("MnuExtInfo"));
    MnuCopyExtInfo = MnuExtInfo->addAction(QString());
    MnuCopyExtInfo->setObjectName(QStringLiteral("MnuCopyExtInfo"));
    // The menu's Copy copies the whole set, the same as BtnCopyInfo, not only the memo.
    connect(MnuCopyExtInfo, &QAction::triggered, this, [this] { MnuCopyExtInfoClick(); });
    // A custom policy makes a right click open MnuExtInfo, at the click mapped to global
    // coordinates, instead of the editor's standard menu.
    MmoExtInfo->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(MmoExtInfo, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &Pos) { MnuExtInfo->popup(MmoExtInfo->mapToGlobal(Pos)); });
    return Page;
}

void TFrmAbout::CreateTranslations()
{
    // Parented to the box, so it is freed along with the box.
    siLang = new THxuLang(QStringLiteral("TFrmAbout"), TDmLangHxu::LanguageTags(), this);
    siLang->setObjectName(QStringLiteral("siLang"));
    for (const TAboutText &T : AboutTexts)
        siLang->AddString(QString::fromLatin1(T.Id),
                          {QString::fromUtf8(T.German), QString::fromUtf8(T.English)});
    // Texts are re-applied on each language change. The call below sets them once now, since the
    // tabs and buttons start empty.
    connect(siLang, &THxuLang::ChangeLanguage, this, [this] { ApplyTranslations(); });
    siLang->SetLangDispatcher(DmLangHxu()->LangDisp);
    ApplyTranslations();
}

void TFrmAbout::ApplyTranslations()
{
    for (const TAboutText &T : AboutTexts) {
        const QString Id = QString::fromLatin1(T.Id);
        // The id splits at its first dot: "BtnCopyInfo.Hint" gives the name BtnCopyInfo and the
        // property Hint. An id without a dot becomes the whole name, with an empty property.
        const QString Name = Id.section(QLatin1Char('.'), 0, 0);
        const QString Property = Id.section(QLatin1Char('.'), 1);
        const QString Text = siLang->GetTextOrDefault(Id);
        // "TFrmAbout" is the class name, not the object name "FrmAbout", so the window title is
        // matched explicitly.
        if (Name == QLatin1String("TFrmAbout")) {
            setWindowTitle(Text);
        } else if (QAction *Action = findChild<QAction *>(Name)) {
            Action->setText(Text);
        } else if (QWidget *W = findChild<QWidget *>(Name)) {
            // A page's text goes to its tab, any other Hint becomes a tooltip, and everything
            // else, such as "Caption", is written to the widget's "text" property, which labels
            // and buttons have.
            const int Tab = PageControl->indexOf(W);
            if (Tab >= 0)
                PageControl->setTabText(Tab, Text);
            else if (Property == QLatin1String("Hint"))
                W->setToolTip(Text);
            else
                W->setProperty("text", Text);
        }
    }
    // Refreshed last because the "Determine" text of an uncomputed CRC is translated as well, and
    // a direct text write above would replace a CRC already shown.
    UpdateCrcLabel();
}
