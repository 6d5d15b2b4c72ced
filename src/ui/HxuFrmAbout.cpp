/*
 * Builds the behaviour of the modal about box. Execute creates a box on the stack and calls Fill,
 * which reads facts about the program file (version, folder, date, size) and the computer into the
 * labels made by CreateControls; exec then shows the box. The program file's CRC is computed only
 * on demand, by a click on its label or when info is copied, and is cached in a file-level string
 * that every box of the run shares; SetProgramFile empties that cache. The copy actions build
 * CR-LF text from the labels' current texts, so they rely on Fill having run. Double-clicks on
 * both the app icon and the logo start a timer-driven greeting in the logo panel; its wait cursor
 * is released by StopGreeting, which the destructor also calls.
 */
#include "ui/HxuFrmAbout.h"

#include "lang/HxuDmLang.h"
#include "settings/HxuFiles.h"
#include "settings/HxuMisc.h"
#include "settings/HxuWin32.h"
#include "support/HxuDateTime.h"
#include "support/HxuStrings.h"
#include "ui/HxuCmpShell.h"
#include "ui/HxuRemoteSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSysInfo>
#include <QTabWidget>
#include <QThread>
#include <QTimer>

namespace {

// CR-LF line ends for every piece of clipboard text, whatever the platform.
const QString CrLf = QStringLiteral("\r\n");

// The CRC of the program file, computed at most once per run: every later box shows it at once.
QString ExeCrc32Text;
// Empty means the running program; it is set only through SetProgramFile.
QString ProgramFileOverride;

QString ShortDateFormat()
{
    return StartupFormatSettings().ShortDateFormat;
}

// A missing file has the time 0, which shows as the date of day 0, as the box always did.
QString FormatFileTime(TDateTime Time, const QString &TimeFormat)
{
    return DateTimeToQDateTime(Time).toString(ShortDateFormat() + QLatin1Char(' ') + TimeFormat);
}

QString ExeSizeText(qint64 Size)
{
    if (Size < 0)
        return QString(); // the file cannot be examined
    // The byte count always groups with "."; the rounded size follows the user's separators.
    return FormatFloatFixed(0, QLatin1Char(','), QLatin1Char('.'), double(Size)) +
           QStringLiteral(" Bytes = ") + FormatByteSize(QChar(), 1, QChar(), Size);
}

QString OsText()
{
    // "x86_64" and "arm64" count as 64-bit; "i386" counts as 32-bit.
    const bool Is64 = QSysInfo::currentCpuArchitecture().contains(QLatin1String("64"));
    return JoinNonEmptyList({QSysInfo::prettyProductName().trimmed(), QString(),
                             Is64 ? QStringLiteral("64-Bit") : QStringLiteral("32-Bit")},
                            u" ");
}

QString MonitorLines()
{
    QStringList Lines;
    const QScreen *Primary = QGuiApplication::primaryScreen();
    for (const QScreen *Screen : QGuiApplication::screens()) {
        // Geometry is in device-independent pixels, and multiplying by the ratio gives physical
        // pixels: 1280 x 720 at ratio 1.5 shows as 1920 x 1080.
        const QSize Pixels = Screen->geometry().size() * Screen->devicePixelRatio();
        QString Line = QStringLiteral("Monitor %1 x %2").arg(Pixels.width()).arg(Pixels.height());
        if (Screen == Primary)
            Line += QStringLiteral(" (Primärer Monitor)");
        Lines << Line;
    }
    return Lines.join(CrLf);
}

void InformationSound()
{
    QApplication::beep();
}

} // namespace

// ---- TAboutLabel

void TAboutLabel::mousePressEvent(QMouseEvent *Event)
{
    // Only a left press arms a click; the release checks this flag.
    FPressed = Event->button() == Qt::LeftButton;
    Event->accept();
}

void TAboutLabel::mouseReleaseEvent(QMouseEvent *Event)
{
    const bool WasPressed = FPressed;
    FPressed = false;
    Event->accept();
    // OnClick fires only when the left button went down and came up inside the label, so dragging
    // off the label cancels it. In a double-click the second press arrives as a double-click
    // event, which does not arm FPressed, so a double-click fires OnClick once, on its first
    // release.
    if (WasPressed && OnClick && Event->button() == Qt::LeftButton &&
        rect().contains(Event->position().toPoint()))
        OnClick();
}

void TAboutLabel::mouseDoubleClickEvent(QMouseEvent *Event)
{
    Event->accept();
    if (OnDblClick && Event->button() == Qt::LeftButton)
        OnDblClick();
}

// ---- TFrmAbout

TFrmAbout::TFrmAbout(QWidget *Owner) : QDialog(Owner)
{
    CreateControls();
}

TFrmAbout::~TFrmAbout()
{
    // A running greeting holds a wait cursor, and StopGreeting releases it. The timer is a child
    // of the box and still exists here, because Qt deletes children only after this destructor
    // body has run.
    StopGreeting();
}

QString TFrmAbout::ProgramFile()
{
    return ProgramFileOverride.isEmpty() ? QCoreApplication::applicationFilePath() : ProgramFileOverride;
}

void TFrmAbout::SetProgramFile(const QString &FileName)
{
    ProgramFileOverride = FileName;
    // The cached CRC belongs to the old file; emptying it makes the CRC label offer its
    // "Determine" link again.
    ExeCrc32Text.clear();
}

QString TFrmAbout::Greeting()
{
    return QStringLiteral("Gruß von Vorlix!");
}

int TFrmAbout::Execute(const QString &AppTitle, const QString &Version, const QString &ExtendedInfo,
                       const TAboutLogo &Logo, const QString &Info1, const QString &Info2)
{
    // The box lives on the stack, so it is freed when Execute returns exec's result.
    TFrmAbout Box;
    {
        // The wait cursor covers only the slow reads in Fill and ends with its scope, before the
        // box appears.
        TWaitCursor Wait;
        Box.Fill(AppTitle, Version, ExtendedInfo, Logo, Info1, Info2);
    }
    return Box.exec();
}

void TFrmAbout::Fill(const QString &AppTitle, const QString &Version, const QString &ExtendedInfo,
                     const TAboutLogo &Logo, const QString &Info1, const QString &Info2)
{
    const QString File = ProgramFile();
    const QFileInfo Info(File);
    const QString ExeVersion = GetFileVersionStr(File);
    const QString Build = GetField(ExeVersion, u".", 4);
    // Example with Build 1234: a Version of "5.2" becomes "5.2 Build 1234", while "5.2.0.1234"
    // already ends with ".1234" and stays as it is. An empty Version takes the whole file version.
    QString VersionText = Version;
    if (VersionText.isEmpty())
        VersionText = ExeVersion;
    else if (VersionText.right(Build.size() + 1) != QLatin1Char('.') + Build)
        VersionText += QStringLiteral(" Build ") + Build;

    LblAppTitle->setText(AppTitle);
    LblVersion->setText(VersionText);
    LblVersion2->setText(VersionText);
    LblInfo1->setText(Info1);
    LblInfo2->setText(Info2);
    LblExeVersion->setText(ExeVersion);
    LblExePath->setText(Info.absolutePath() + QLatin1Char('/'));
    LblExeName->setText(Info.fileName());
    LblExeDateTime->setText(FormatFileTime(GetFileDateTime(File), QStringLiteral("HH:mm:ss")));
    LblExeSize->setText(ExeSizeText(GetFileSize64(File)));
    // Nothing is computed here; the CRC is shown only if it is already cached.
    UpdateCrcLabel();

    QString PcName = GetPcName();
    const QString Client = GetClientPcName();
    // The client name is added only when it differs from the PC name.
    if (Client != PcName)
        PcName += QStringLiteral(", Client: ") + Client;
    LblPcName->setText(PcName);
    LblPcUser->setText(GetPcUserName());
    LblPcOs->setText(OsText());
    LblPcCodepage->setText(QString::number(GetAnsiCodePage()));
    LblPcTempFolder->setText(GetAppTempFolder());

    // The extra page's tab is hidden when there is no extended text.
    PageControl->setTabVisible(PageControl->indexOf(TshExtInfo), !ExtendedInfo.isEmpty());
    MmoExtInfo->setPlainText(ExtendedInfo);

    ImgAppIcon->setPixmap(QApplication::windowIcon().pixmap(32, 32));
    // The built-in choice reuses the pixmap of the hidden alternative label. A null picture leaves
    // the product logo label empty.
    const QPixmap LogoPicture = Logo.BuiltIn ? ImgProductLogoAlt->pixmap() : Logo.Picture;
    if (!LogoPicture.isNull()) {
        // The logo sits at the right edge of the page, so a wider picture grows to the left.
        ImgProductLogo->setFixedSize(LogoPicture.size());
        ImgProductLogo->setPixmap(LogoPicture);
    }
    // Every box opens on the first page, whatever page was last shown.
    PageControl->setCurrentWidget(TshInfo);
}

void TFrmAbout::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    FormShow();
}

void TFrmAbout::FormShow()
{
    // As far from the right edge as the pages are from the left one, centred in height.
    const int Left = PnlLogo->contentsRect().width() - PageControl->x() - ImgLogo->width();
    // Example: a contents width of 541, pages at x 8 and a logo 120 wide give Left 413, which
    // leaves 8 px to the right edge. A panel 61 high with a logo 23 high gives a top of 19. This
    // runs on every show, after the layout has sized the panel.
    ImgLogo->move(Left, (PnlLogo->contentsRect().height() - ImgLogo->height()) / 2);
}

// Keys that no control took reach the box itself; Esc must not end it with Cancel here either.
void TFrmAbout::keyPressEvent(QKeyEvent *Event)
{
    switch (Event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Event->accept();
        // Esc closes with Accepted as well, so exec returns Accepted for every key close.
        FormKeyPress();
        break;
    default:
        QDialog::keyPressEvent(Event);
    }
}

void TFrmAbout::FormKeyPress()
{
    // Also reached through the QShortcuts that CreateControls sets up.
    done(QDialog::Accepted);
}

void TFrmAbout::UpdateCrcLabel()
{
    // The base is the dialog's own font, so switching back to plain text also drops the underline.
    QFont F = font();
    // A known CRC shows as plain text. Otherwise the label shows the translated "StrDetermine"
    // text, underlined and with a hand cursor, which invites the click that computes the CRC.
    if (!ExeCrc32Text.isEmpty()) {
        LblExeCrc32->setText(ExeCrc32Text);
        LblExeCrc32->setFont(F);
        LblExeCrc32->unsetCursor();
    } else {
        LblExeCrc32->setText(siLang->GetTextOrDefault(QStringLiteral("StrDetermine")));
        F.setUnderline(true);
        LblExeCrc32->setFont(F);
        LblExeCrc32->setCursor(Qt::PointingHandCursor);
    }
}

void TFrmAbout::ComputeCrc()
{
    // Once computed, the text is reused by later calls and later boxes until SetProgramFile clears
    // it.
    if (!ExeCrc32Text.isEmpty())
        return;
    TWaitCursor Wait;
    // Eight upper-case hex digits padded with zeros: 0x1a2b shows as 00001A2B.
    ExeCrc32Text = QStringLiteral("%1").arg(FileCrc32(ProgramFile()), 8, 16, QLatin1Char('0')).toUpper();
    UpdateCrcLabel();
}

void TFrmAbout::LblExeCrc32Click()
{
    ComputeCrc();
}

QString TFrmAbout::GetInfoText()
{
    // The CRC is computed first, so copied text always carries one even if the label was never
    // clicked. This may show a wait cursor.
    ComputeCrc();
    const QStringList Lines = {
        LblAppTitle->text(),
        QStringLiteral("Version    : ") + LblVersion->text(),
        QStringLiteral("Exe-Version: ") + LblExeVersion->text(),
        QStringLiteral("Exe-Ordner : ") + LblExePath->text(),
        QStringLiteral("Exe-Name   : ") + LblExeName->text(),
        QStringLiteral("Exe-Datum  : ") + LblExeDateTime->text(),
        QStringLiteral("Exe-Größe  : ") + LblExeSize->text(),
        QStringLiteral("Exe-CRC32  : ") + ExeCrc32Text,
        QStringLiteral("PC         : ") + LblPcName->text(),
        QStringLiteral("OS         : ") + LblPcOs->text(),
        QStringLiteral("User       : ") + LblPcUser->text(),
        QStringLiteral("Codepage   : ") + LblPcCodepage->text(),
    };
    return Lines.join(CrLf) + CrLf;
}

void TFrmAbout::BtnCopyVersionInfoClick()
{
    {
        TWaitCursor Wait;
        QGuiApplication::clipboard()->setText(GetInfoText());
    }
    InformationSound();
}

void TFrmAbout::BtnCopyInfoClick()
{
    // The button is disabled while copying, and the guard's destructor re-enables it on every exit
    // from this method, including an exception.
    BtnCopyInfo->setEnabled(false);
    struct TReEnable
    {
        QPushButton *Button;
        ~TReEnable() { Button->setEnabled(true); }
    } ReEnable{BtnCopyInfo};

    QString ExtInfo;
    const QString Memo = MmoExtInfo->toPlainText();
    // Each memo line gets its own CR-LF, so the block ends with a line break. An empty memo adds
    // nothing, which leaves two bare CR-LF separators.
    if (!Memo.isEmpty())
        for (const QString &Line : Memo.split(QLatin1Char('\n')))
            ExtInfo += Line + CrLf;
    // Order of the text: fact lines, extended text, monitor lines, then the time of copying.
    QGuiApplication::clipboard()->setText(
        GetInfoText() + CrLf + ExtInfo + CrLf + MonitorLines() + CrLf +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + CrLf);
    QThread::msleep(100);
    InformationSound();
}

void TFrmAbout::MnuCopyExtInfoClick()
{
    // The memo's context menu copies the whole set, exactly as the button does.
    BtnCopyInfoClick();
}

void TFrmAbout::LblVersion2DblClick()
{
    // Built from the file-version label and the program file's time, to the minute.
    QGuiApplication::clipboard()->setText(
        QStringLiteral("# Release Build ") + LblExeVersion->text() + QStringLiteral(", ") +
        FormatFileTime(GetFileDateTime(ProgramFile()), QStringLiteral("HH:mm")));
    InformationSound();
    FlashCheckMark(nullptr);
}

void TFrmAbout::LblExePathClick()
{
    HxuShellOpen(LblExePath->text());
    done(QDialog::Accepted);
    // The program ends once the box has closed and control is back in the main loop.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void TFrmAbout::LblPcTempFolderClick()
{
    HxuShellOpen(GetAppTempFolder());
}

void TFrmAbout::BtnRemoteSupportClick()
{
    StartRemoteSupport();
    // Launching may put another window in front; raise and activateWindow bring the box back.
    raise();
    activateWindow();
}

void TFrmAbout::ImgAppIconDblClick()
{
    // The greeting needs both flags, so the two pictures can be double-clicked in either order.
    // The flags stay set, so each later double-click replays the greeting.
    FEE1 = true;
    ShowGreeting();
}

void TFrmAbout::ImgLogoDblClick()
{
    FEE2 = true;
    ShowGreeting();
}

// The greeting is typed out by a timer rather than with pauses, so the box stays responsive
// and can be closed while it runs.
void TFrmAbout::ShowGreeting()
{
    if (!FEE1 || !FEE2)
        return;
    // A running greeting is stopped first, which releases its wait cursor before a new one begins
    // and keeps Begin and End paired.
    StopGreeting();
    BeginWaitCursor();
    FGreetingWaitCursor = true;
    FGreetingStep = 0;
    // The first step runs at once, so the first letter shows without the 100 ms wait.
    GreetingStep();
    FGreetingTimer->start(100);
}

void TFrmAbout::GreetingStep()
{
    // For a text of n characters, steps 1 to n show a growing prefix with a "|" caret every 100
    // ms. Step n+1 shows the full text and re-times to 1000 ms, and step n+2 clears it and stops.
    // With n = 3: "a|", "ab|", "abc|", then "abc" for a second, then empty.
    ++FGreetingStep;
    const QString Text = Greeting();
    if (FGreetingStep <= Text.size()) {
        LblEe->setText(Text.left(FGreetingStep) + QLatin1Char('|'));
    } else if (FGreetingStep == Text.size() + 1) {
        LblEe->setText(Text);
        FGreetingTimer->start(1000);
    } else {
        LblEe->clear();
        StopGreeting();
    }
    // repaint draws the label now rather than on the next event-loop pass.
    LblEe->repaint();
}

void TFrmAbout::StopGreeting()
{
    FGreetingTimer->stop();
    // EndWaitCursor runs only for a BeginWaitCursor made by ShowGreeting, so repeated stops or the
    // destructor never end a wait cursor twice.
    if (FGreetingWaitCursor) {
        FGreetingWaitCursor = false;
        EndWaitCursor();
    }
}
