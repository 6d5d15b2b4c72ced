/*
 * Shows a modal message box built from Qt widgets that takes Windows-style MB_ flags and returns
 * their ID codes, or -1, -2 and -3 for custom "A|B|C" captions. Each static Execute overload leads
 * to the full form, which builds one TFrmMsgBox on the stack, then calls PrepareTexts, Arrange
 * (LayoutTexts, then SetButtons) and ShowModalBox in that order. After exec returns, it reads the
 * result and the check box state. The text is wrapped into CR LF lines by WrapTextToWidth and
 * painted by hand on PaintBox, inside a scroll area, through the event filter. The standard button
 * captions live in one namespace-level table that UpdateStrings overwrites from the language
 * component, so later boxes see the last loaded language.
 */
#include "ui/HxuFrmMsgBox.h"

#include "lang/HxuDmLang.h"
#include "settings/HxuMisc.h"
#include "support/HxuStrings.h"
#include "ui/HxuVCL.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <climits>

namespace {

// Captions of the standard buttons, German until a box form has loaded its translations.
struct TBtnText
{
    // Name of the language string that UpdateStrings reads into Text, and the key ButtonText
    // searches for.
    const char *Key;
    QString Text;
};
// Not const: every box's UpdateStrings rewrites all Text fields, so this table is shared by all
// boxes.
TBtnText BtnTexts[] = {
    {"CBtnText_OK", QStringLiteral("&OK")},
    {"CBtnText_Cancel", QStringLiteral("&Abbrechen")},
    {"CBtnText_Retry", QStringLiteral("&Wiederholen")},
    {"CBtnText_Ignore", QStringLiteral("&Ignorieren")},
    {"CBtnText_Yes", QStringLiteral("&Ja")},
    {"CBtnText_No", QStringLiteral("&Nein")},
};

const QLatin1String CRLF("\r\n");

// Design geometry at 96 DPI.
constexpr int DesignClientWidth = 481; // ScrollBox left + width + the top margin on the right
// S() scales these and the other design values by FUnit / 4.
constexpr int ScrollLeft = 60;
constexpr int ScrollTop = 16;
constexpr int ScrollWidth = 405;
constexpr int ScrollHeight = 33;
// Height of the button panel below the text area.
constexpr int ButtonsHeight = 47;
// Height of the panel holding the check box; it is added only when a check box text is given.
constexpr int DsaHeight = 25;

// Turns the stored CR LF breaks into the single LF that Qt's multi-line measuring and drawing
// treat as a line break.
QString ForDrawing(const QString &text)
{
    QString result = text;
    result.replace(CRLF, QLatin1String("\n"));
    return result;
}

// The order matters. Pairs are first reduced to LF so that a CR LF does not become two breaks;
// then lone CRs become LF, and finally every LF becomes CR LF. Example: "a\r\nb\rc\n" becomes
// "a\r\nb\r\nc\r\n".
QString NormaliseBreaks(const QString &text)
{
    QString result = text;
    result.replace(CRLF, QLatin1String("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    result.replace(QLatin1Char('\n'), CRLF);
    return result;
}

// Counts the space and every control code, including CR, LF and tab, as blank.
bool IsBlankOrBreak(QChar c)
{
    return c.unicode() <= 32;
}

QString TrimRight(const QString &text)
{
    qsizetype n = text.size();
    while (n > 0 && IsBlankOrBreak(text.at(n - 1)))
        --n;
    return text.left(n);
}

QString TrimBoth(QStringView text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && IsBlankOrBreak(text.at(b)))
        ++b;
    while (e > b && IsBlankOrBreak(text.at(e - 1)))
        --e;
    return text.mid(b, e - b).toString();
}

// How many leading characters of `text` fit into `width`.
int FitCount(const QFontMetrics &fm, QStringView text, int width)
{
    int lo = 0;
    int hi = int(text.size());
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (fm.horizontalAdvance(text.left(mid).toString()) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

// Both ends of each range are inclusive.
bool InRanges(ushort c, std::initializer_list<std::pair<ushort, ushort>> ranges)
{
    for (const auto &r : ranges)
        if (c >= r.first && c <= r.second)
            return true;
    return false;
}

// WrapTextToWidth tries rules 1 to 4 in turn, each against the character that would end the line.
// Only codes below 256 are listed, so other characters never match a rule.
bool IsBreakRule(int rule, ushort c)
{
    switch (rule) {
    case 1:
        return c == 32;
    case 2: // closing brackets, most ASCII punctuation, the Latin-1 signs
        return InRanges(c, {{33, 39},
                            {41, 43},
                            {47, 47},
                            {58, 59},
                            {61, 64},
                            {92, 96},
                            {124, 126},
                            {128, 128},
                            {130, 137},
                            {145, 153},
                            {155, 155},
                            {161, 170},
                            {172, 176},
                            {180, 180},
                            {182, 182},
                            {187, 191},
                            {215, 215},
                            {247, 247}});
    case 3: // opening brackets and similar
        return InRanges(c, {{40, 40},
                            {60, 60},
                            {91, 91},
                            {123, 123},
                            {139, 139},
                            {171, 171},
                            {177, 179},
                            {181, 181},
                            {185, 186}});
    default: // comma, hyphen-minus, full stop, no-break space, middle dot, cedilla
        return InRanges(c, {{44, 46}, {160, 160}, {183, 184}});
    }
}

// The icon is chosen by the 0xF0 nibble of the flags. Any other value gives a null pixmap, which
// leaves the icon label empty.
QPixmap StockIcon(quint32 flags, int size)
{
    QStyle::StandardPixmap kind;
    switch (flags & 0xF0) {
    case HxuWin::MB_ICONERROR:
        kind = QStyle::SP_MessageBoxCritical;
        break;
    case HxuWin::MB_ICONQUESTION:
        kind = QStyle::SP_MessageBoxQuestion;
        break;
    case HxuWin::MB_ICONWARNING:
        kind = QStyle::SP_MessageBoxWarning;
        break;
    case HxuWin::MB_ICONINFORMATION:
        kind = QStyle::SP_MessageBoxInformation;
        break;
    default:
        return QPixmap();
    }
    return QApplication::style()->standardIcon(kind).pixmap(size, size);
}

} // namespace

// Makes control characters visible in the box and in the copied text. For example, a tab (9)
// becomes "^I", while CR and LF stay as they are for the line handling.
QString EscapeControlChars(const QString &Text)
{
    QString result;
    result.reserve(Text.size());
    for (const QChar c : Text) {
        if (c.unicode() < 32 && c != QLatin1Char('\r') && c != QLatin1Char('\n')) {
            result += QLatin1Char('^');
            result += QChar(c.unicode() + 64);
        } else {
            result += c;
        }
    }
    return result;
}

// Each source line is taken apart on its own, and empty lines are kept as empty lines. When the
// rest of a line does not fit, the break point is searched from the last fitting character back to
// a floor of 20% of the width, so no line is cut shorter than that floor. If no rule matches, the
// line is cut at the width.
QString WrapTextToWidth(const QFontMetrics &Metrics, const QString &Text, int Width)
{
    QString result;
    const QStringList lines = NormaliseBreaks(Text).split(CRLF);
    for (const QString &line : lines) {
        if (line.isEmpty()) {
            result += CRLF;
            continue;
        }
        QStringView rest(line);
        while (!rest.isEmpty()) {
            int fit = FitCount(Metrics, rest, Width);
            // The width is too narrow for even one character: the rest becomes one line, which
            // keeps the loop from never advancing.
            if (fit == 0)
                fit = int(rest.size());
            if (fit >= rest.size()) {
                result += rest.toString() + CRLF;
                break;
            }
            // The floor is at least 1, so rest.at(p - 1) never reads before the start. Example:
            // for width 200, a break is only taken within the prefix that fits into 40.
            const int least = qMax(1, FitCount(Metrics, rest, Width * 2 / 10));
            int pos = 0;
            for (int rule = 1; rule <= 4 && pos == 0; ++rule)
                for (int p = fit; p >= least; --p)
                    if (IsBreakRule(rule, rest.at(p - 1).unicode())) {
                        pos = p;
                        break;
                    }
            if (pos == 0)
                pos = fit;
            // Drops the blank the line was broken at, as well as any blanks at the line's start.
            result += TrimBoth(rest.left(pos)) + CRLF;
            rest = rest.mid(pos);
        }
    }
    // Removes the CR LF after the last line.
    return TrimRight(result);
}

// The huge rectangle stops Qt from wrapping, so only the existing breaks count. Empty text gives
// 0, not one line height, so a missing headline or message takes no space.
int TextBlockHeight(const QFontMetrics &Metrics, const QString &Text)
{
    if (Text.isEmpty())
        return 0;
    return Metrics
        .boundingRect(QRect(0, 0, INT_MAX / 2, INT_MAX / 2), Qt::AlignLeft | Qt::AlignTop, ForDrawing(Text))
        .height();
}

int TextBlockWidth(const QFontMetrics &Metrics, const QString &Text)
{
    if (Text.isEmpty())
        return 0;
    return Metrics
        .boundingRect(QRect(0, 0, INT_MAX / 2, INT_MAX / 2), Qt::AlignLeft | Qt::AlignTop, ForDrawing(Text))
        .width();
}

// A linear search. An unknown key gives an empty caption, which SetButtons turns into a hidden
// button.
QString TFrmMsgBox::ButtonText(const char *key)
{
    for (const TBtnText &t : BtnTexts)
        if (qstrcmp(t.Key, key) == 0)
            return t.Text;
    return QString();
}

TFrmMsgBox::TFrmMsgBox(QWidget *AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("FrmMsgBox"));
    const QScreen *scr = AOwner ? AOwner->screen() : QGuiApplication::primaryScreen();
    // FUnit must be set before BuildControls, because every S() call there depends on it.
    FUnit = ScaleUnit(scr);
    BuildControls();

    // Registers each string with its two language variants. The final UpdateStrings call fills the
    // shared caption table right away, and the ChangeLanguage connection refills it later.
    siLang = new THxuLang(QStringLiteral("TFrmMsgBox"), TDmLangHxu::LanguageTags(), this);
    siLang->setObjectName(QStringLiteral("siLang"));
    siLang->AddString(QStringLiteral("Caption"),
                      {QStringLiteral("Message Box"), QStringLiteral("Message Box")});
    siLang->AddString(QStringLiteral("ChkDsa.Caption"),
                      {QStringLiteral("Don't Show Again"), QStringLiteral("Don't Show Again")});
    siLang->AddString(QStringLiteral("MnuCopy.Caption"),
                      {QStringLiteral("&Kopieren"), QStringLiteral("&Copy")});
    siLang->AddString(QStringLiteral("MnuCopy.Hint"),
                      {QStringLiteral("Meldungs-Text in Zwischenablage kopieren"),
                       QStringLiteral("Copy the message text to the clipboard")});
    siLang->AddString(QStringLiteral("CBtnText_OK"), {QStringLiteral("&OK"), QStringLiteral("&OK")});
    siLang->AddString(QStringLiteral("CBtnText_Cancel"),
                      {QStringLiteral("&Abbrechen"), QStringLiteral("&Cancel")});
    siLang->AddString(QStringLiteral("CBtnText_Retry"),
                      {QStringLiteral("&Wiederholen"), QStringLiteral("&Repeat")});
    siLang->AddString(QStringLiteral("CBtnText_Ignore"),
                      {QStringLiteral("&Ignorieren"), QStringLiteral("&Ignore")});
    siLang->AddString(QStringLiteral("CBtnText_Yes"), {QStringLiteral("&Ja"), QStringLiteral("&Yes")});
    siLang->AddString(QStringLiteral("CBtnText_No"), {QStringLiteral("&Nein"), QStringLiteral("&No")});
    connect(siLang, &THxuLang::ChangeLanguage, this, &TFrmMsgBox::UpdateStrings);
    siLang->SetLangDispatcher(DmLangHxu()->LangDisp);
    UpdateStrings();
}

// Places every control in scaled design pixels; Arrange later resizes the ones that depend on the
// text.
void TFrmMsgBox::BuildControls()
{
    ImgIcon = new QLabel(this);
    ImgIcon->setObjectName(QStringLiteral("ImgIcon"));
    ImgIcon->setGeometry(S(12), S(16), S(32), S(32));

    ScrollBox = new QScrollArea(this);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    ScrollBox->setFrameShape(QFrame::NoFrame);
    ScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // PaintBox keeps the size Arrange gives it, so a text taller than the area can scroll.
    ScrollBox->setWidgetResizable(false);
    ScrollBox->setGeometry(S(ScrollLeft), S(ScrollTop), S(ScrollWidth), S(ScrollHeight));
    // Lets the dialog's own background, which may be the moColored one, show behind the text.
    ScrollBox->viewport()->setAutoFillBackground(false);
    // Has no parent until setWidget reparents it into the scroll area. The event filter routes its
    // painting and context menu to this dialog.
    PaintBox = new QWidget;
    PaintBox->setObjectName(QStringLiteral("PaintBox"));
    PaintBox->setContextMenuPolicy(Qt::DefaultContextMenu);
    PaintBox->installEventFilter(this);
    ScrollBox->setWidget(PaintBox);

    PnlButtons = new QWidget(this);
    PnlButtons->setObjectName(QStringLiteral("PnlButtons"));
    Button1 = new QPushButton(PnlButtons);
    Button2 = new QPushButton(PnlButtons);
    Button3 = new QPushButton(PnlButtons);
    const char *names[] = {"Button1", "Button2", "Button3"};
    QPushButton *buttons[] = {Button1, Button2, Button3};
    for (int i = 0; i < 3; ++i) {
        buttons[i]->setObjectName(QLatin1String(names[i]));
        // Buttons are 85 design pixels wide, with their left edges 100 apart; SetButtons may widen
        // them.
        buttons[i]->setGeometry(S(60 + 100 * i), S(11), S(85), S(25));
        buttons[i]->setAutoDefault(true);
    }

    PnlDsa = new QWidget(this);
    PnlDsa->setObjectName(QStringLiteral("PnlDsa"));
    ChkDsa = new QCheckBox(PnlDsa);
    ChkDsa->setObjectName(QStringLiteral("ChkDsa"));
    ChkDsa->setGeometry(S(60), S(1), S(405), S(17));

    TimBlink = new QTimer(this);
    TimBlink->setObjectName(QStringLiteral("TimBlink"));
    TimBlink->setInterval(500);
    connect(TimBlink, &QTimer::timeout, this, &TFrmMsgBox::TimBlinkTimer);
    // Runs for every box; TimBlinkTimer checks the options on each tick.
    TimBlink->start();

    MnuText = new QMenu(this);
    MnuText->setObjectName(QStringLiteral("MnuText"));
    MnuCopy = MnuText->addAction(QString());
    MnuCopy->setObjectName(QStringLiteral("MnuCopy"));
    connect(MnuCopy, &QAction::triggered, this, &TFrmMsgBox::MnuCopyClick);

    // Ctrl+C anywhere in the box copies the text and goes no further.
    auto *copy = new QShortcut(QKeySequence::Copy, this);
    copy->setContext(Qt::WindowShortcut);
    connect(copy, &QShortcut::activated, this, &TFrmMsgBox::CopyTextToClipboard);
}

// Rewrites the shared caption table first, so buttons set up afterwards use the active language.
void TFrmMsgBox::UpdateStrings()
{
    for (TBtnText &t : BtnTexts)
        t.Text = siLang->GetTextOrDefault(QLatin1String(t.Key));
    ChkDsa->setText(siLang->GetTextOrDefault(QStringLiteral("ChkDsa.Caption")));
    MnuCopy->setText(siLang->GetTextOrDefault(QStringLiteral("MnuCopy.Caption")));
    MnuCopy->setStatusTip(siLang->GetTextOrDefault(QStringLiteral("MnuCopy.Hint")));
    MnuCopy->setToolTip(MnuCopy->statusTip());
}

// When only a message is given, it becomes the headline and keeps the normal font. The headline
// font is enlarged only when a message follows: for example, 9 pt becomes 9 * 15 / 10 = 13 pt. The
// pixel-size branch covers fonts whose size is set in pixels.
void TFrmMsgBox::PrepareTexts(const QString &AHeadline, const QString &AMessage)
{
    QString headline = AHeadline;
    QString message = AMessage;
    if (headline.isEmpty() && !message.isEmpty()) {
        headline = message;
        message.clear();
    }
    FHeadlineUnwrapped = EscapeControlChars(TrimRight(NormaliseBreaks(headline)));
    FMessageUnwrapped = EscapeControlChars(TrimRight(NormaliseBreaks(message)));
    FHeadline = FHeadlineUnwrapped;
    FMessage = FMessageUnwrapped;
    FHeadlineFont = font();
    if (!FMessageUnwrapped.isEmpty()) {
        if (FHeadlineFont.pointSize() > 0)
            FHeadlineFont.setPointSize(FHeadlineFont.pointSize() * 15 / 10);
        else
            FHeadlineFont.setPixelSize(FHeadlineFont.pixelSize() * 15 / 10);
        FHeadlineFont.setBold(false);
        FHeadlineFont.setItalic(false);
    }
}

// Wraps first at the full area width. If the result is taller than the area, a scroll bar will
// appear, so it wraps again at the width less the bar. FTextWidth is the widest line actually
// produced, which can be narrower than the width used.
void TFrmMsgBox::LayoutTexts()
{
    const QFontMetrics headlineFm(FHeadlineFont);
    const QFontMetrics messageFm(font());
    auto wrap = [&](int width) {
        FHeadline = WrapTextToWidth(headlineFm, FHeadlineUnwrapped, width);
        FHeadlineH = TextBlockHeight(headlineFm, FHeadline);
        FTextWidth = TextBlockWidth(headlineFm, FHeadline);
        if (FMessageUnwrapped.isEmpty()) {
            FGap = FMessageH = 0;
            return FHeadlineH;
        }
        FMessage = WrapTextToWidth(messageFm, FMessageUnwrapped, width);
        FMessageH = TextBlockHeight(messageFm, FMessage);
        FTextWidth = qMax(FTextWidth, TextBlockWidth(messageFm, FMessage));
        // The gap between headline and message is one line of the message font.
        FGap = TextBlockHeight(messageFm, QStringLiteral("Ägy"));
        return FHeadlineH + FGap + FMessageH;
    };
    const int width = ScrollBox->width();
    int height = wrap(width);
    if (height > ScrollBox->height())
        height = wrap(width - style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ScrollBox));
    FTextHeight = height;
}

// Dropping the earlier connections to this dialog keeps a button from reporting two results.
void TFrmMsgBox::SetButton(QPushButton *button, const QString &caption, int result)
{
    button->setText(caption);
    button->setVisible(!caption.isEmpty());
    button->disconnect(this);
    connect(button, &QPushButton::clicked, this, [this, result] { ButtonClicked(result); });
}

// Custom captions come from up to three "|" fields, and any extra fields are ignored. Example:
// "Yes|No" gives captions Yes and No with results -1 and -2, and since there are 2 fields, Esc
// presses the second button. With more than three fields, nothing reacts to Esc and there is no
// close box. The standard sets follow the 0x0F nibble, and unknown values fall back to a single
// OK.
void TFrmMsgBox::SetButtons(const QString &AButtons)
{
    QString captions[3];
    int results[3] = {0, 0, 0};
    int cancel = 0; // number of the button Esc triggers; 0: none, and no close box
    if (!AButtons.isEmpty()) {
        const QStringList fields = AButtons.split(QLatin1Char('|'));
        for (int i = 0; i < 3; ++i) {
            captions[i] = fields.value(i);
            results[i] = -(i + 1);
        }
        cancel = fields.size() <= 3 ? int(fields.size()) : 0;
    } else {
        const QString ok = ButtonText("CBtnText_OK"), cncl = ButtonText("CBtnText_Cancel"),
                      retry = ButtonText("CBtnText_Retry"), ignore = ButtonText("CBtnText_Ignore"),
                      yes = ButtonText("CBtnText_Yes"), no = ButtonText("CBtnText_No");
        switch (FFlags & 0x0F) {
        case HxuWin::MB_OKCANCEL:
            captions[0] = ok, results[0] = HxuWin::IDOK, captions[1] = cncl, results[1] = HxuWin::IDCANCEL,
            cancel = 2;
            break;
        case HxuWin::MB_ABORTRETRYIGNORE:
            // There is no abort caption: the abort button reads "Cancel".
            captions[0] = cncl, results[0] = HxuWin::IDABORT, captions[1] = retry,
            results[1] = HxuWin::IDRETRY;
            captions[2] = ignore, results[2] = HxuWin::IDIGNORE, cancel = 0;
            break;
        case HxuWin::MB_YESNOCANCEL:
            captions[0] = yes, results[0] = HxuWin::IDYES, captions[1] = no, results[1] = HxuWin::IDNO;
            captions[2] = cncl, results[2] = HxuWin::IDCANCEL, cancel = 3;
            break;
        case HxuWin::MB_YESNO:
            captions[0] = yes, results[0] = HxuWin::IDYES, captions[1] = no, results[1] = HxuWin::IDNO,
            cancel = 2;
            break;
        case HxuWin::MB_RETRYCANCEL:
            captions[0] = retry, results[0] = HxuWin::IDRETRY, captions[1] = cncl,
            results[1] = HxuWin::IDCANCEL, cancel = 2;
            break;
        default:
            captions[0] = ok, results[0] = HxuWin::IDOK, cancel = 1;
        }
    }
    QPushButton *buttons[] = {Button1, Button2, Button3};
    for (int i = 0; i < 3; ++i)
        SetButton(buttons[i], captions[i], results[i]);
    // The first button is shown even with an empty caption, so the box always has something to
    // focus and press.
    Button1->setVisible(true);

    const QFontMetrics fm(font());
    int widest = 0;
    for (const QString &caption : captions)
        widest = qMax(widest, fm.horizontalAdvance(caption));
    // All buttons get one common width, only ever widened, with 4 * FUnit between them. Example
    // with FUnit 4: a widest caption of 90 px gives 98, which exceeds the design width of 85, so
    // all three are laid out again.
    const int bw = widest + 2 * FUnit;
    if (Button1->width() < bw) {
        Button1->resize(bw, Button1->height());
        Button2->setGeometry(Button1->x() + bw + 4 * FUnit, Button1->y(), bw, Button1->height());
        Button3->setGeometry(Button2->x() + bw + 4 * FUnit, Button1->y(), bw, Button1->height());
    }
    // The right edge of the last visible button; Arrange uses it to keep the box at least that
    // wide.
    QPushButton *last = !captions[2].isEmpty() ? Button3 : !captions[1].isEmpty() ? Button2 : Button1;
    FButtonsRight = last->geometry().right() + 1;

    QPushButton *focus = Button1;
    // The 0xF00 nibble picks the default button; if that button is hidden, the choice falls back
    // to Button1.
    if ((FFlags & 0xF00) == HxuWin::MB_DEFBUTTON2 && !captions[1].isEmpty())
        focus = Button2;
    else if ((FFlags & 0xF00) == HxuWin::MB_DEFBUTTON3 && !captions[2].isEmpty())
        focus = Button3;
    focus->setDefault(true);
    FFocusButton = focus;
    // A null value means Esc does nothing and closing from the title bar is refused.
    FCancelButton = cancel ? buttons[cancel - 1] : nullptr;
}

int TFrmMsgBox::Execute(const QString &AHeadline, const QString &AMessage, quint32 Flags,
                        TMsgBoxOptions Options)
{
    bool dsa = false;
    // The check box is not shown here, and its state is thrown away.
    return Execute(AHeadline, AMessage, Flags, QString(), dsa, Options);
}

int TFrmMsgBox::Execute(const QString &AHeadline, const QString &AMessage, quint32 Flags,
                        const QString &DsaText, bool &DsaFlag, TMsgBoxOptions Options)
{
    // Passes no custom buttons, so the result comes from the standard set chosen by Flags.
    return qAbs(
        Execute(AHeadline, AMessage, QString(), QString(), Flags, DsaText, DsaFlag, nullptr, Options));
}

int TFrmMsgBox::Execute(const QString &AHeadline, const QString &AMessage, const QString &ACaption,
                        const QString &AButtons, quint32 Flags, const QString &DsaText, bool &DsaFlag,
                        QWidget *AOwner, TMsgBoxOptions Options)
{
    // The box is owned by the top-level window of AOwner, or by the main form. The box lives on
    // the stack and is freed when Execute returns.
    QWidget *owner = AOwner ? AOwner->window() : ApplicationMainForm();
    TFrmMsgBox form(owner);
    form.setWindowTitle(ACaption.isEmpty() ? QGuiApplication::applicationDisplayName() : ACaption);
    if (owner)
        form.setFont(owner->font());
    form.PrepareTexts(AHeadline, AMessage);
    form.FFlags = Flags;
    form.FOptions = Options;
    // The background is applied to the dialog and to both panels; the scroll viewport is left
    // transparent so it shows through.
    if (Options & moColored) {
        for (QWidget *w : {static_cast<QWidget *>(&form), form.PnlButtons, form.PnlDsa}) {
            QPalette pal = w->palette();
            pal.setColor(QPalette::Window, QColor::fromRgb(ColoredBackground));
            w->setPalette(pal);
            w->setAutoFillBackground(true);
        }
    }
    form.ImgIcon->setPixmap(StockIcon(Flags, form.ImgIcon->width()));
    form.Arrange(AButtons, DsaText, DsaFlag);
    form.ShowModalBox();
    // When DsaText is empty, the check box is never set, so DsaFlag always comes back false.
    DsaFlag = form.ChkDsa->isChecked();
    return form.result();
}

// Sets the text area, the panels and the fixed window size, then the window flags. SetButtons must
// run before the width is chosen, because the width depends on FButtonsRight.
void TFrmMsgBox::Arrange(const QString &AButtons, const QString &DsaText, bool DsaFlag)
{
    LayoutTexts();
    const QScreen *scr = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    const QRect screenRect = scr ? scr->geometry() : QRect(0, 0, 1024, 768);
    const int top = ScrollBox->y();

    // The design height of the text area is its minimum; a taller text may use the screen's height.
    int areaH = ScrollBox->height();
    if (FTextHeight > areaH) {
        const int designClientH = S(DsaHeight + ScrollHeight + 2 * ScrollTop + ButtonsHeight);
        // Caps the area at the screen height minus the rest of the design height, less ten top
        // margins. Example at FUnit 4: designClientH = 25 + 33 + 32 + 47 = 137 and top = 16. On a
        // 768-high screen with area 33, the cap is 768 + 33 - 137 - 160 = 504: a text 300 high
        // gets 300, while one 600 high gets 504 and scrolls.
        areaH = qMax(areaH, qMin(FTextHeight, screenRect.height() + areaH - designClientH - 10 * top));
    }

    const bool dsa = !DsaText.isEmpty();
    PnlDsa->setVisible(dsa);
    if (dsa) {
        ChkDsa->setText(DsaText);
        ChkDsa->setChecked(DsaFlag);
    }
    const int clientH = (dsa ? S(DsaHeight) : 0) + areaH + 2 * top + S(ButtonsHeight);

    SetButtons(AButtons);

    // The bar is needed only when the text is still taller than the enlarged area.
    const bool bar = FTextHeight > areaH;
    const int barW = bar ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ScrollBox) : 0;
    int areaW = ScrollBox->width();
    int clientW = S(DesignClientWidth);
    // With a check box, the width stays at the design width. Without one, the box fits the text
    // plus bar, or the buttons, whichever is wider.
    if (!dsa) {
        // The scroll bar stands beside the text, never over the end of its lines.
        areaW = qMax(FTextWidth + barW, FButtonsRight - ScrollBox->x());
        // Capped at the screen width less the non-text margins and ten top margins. Example at
        // FUnit 4 on a 1024-wide screen: 1024 - 76 - 160 = 788.
        areaW = qMin(areaW, screenRect.width() - (S(DesignClientWidth) - S(ScrollWidth)) - 10 * top);
        clientW = ScrollBox->x() + areaW + top;
    }
    ScrollBox->resize(areaW, areaH);
    // The painted widget is at least as tall as the area and leaves room for the bar.
    PaintBox->resize(areaW - barW, qMax(FTextHeight, areaH));
    PnlButtons->setGeometry(0, clientH - (dsa ? S(DsaHeight) : 0) - S(ButtonsHeight), clientW,
                            S(ButtonsHeight));
    PnlDsa->setGeometry(0, clientH - S(DsaHeight), clientW, S(DsaHeight));
    setFixedSize(clientW, clientH);

    // Without a cancel button the close box goes, and closing other than by a button is refused.
    Qt::WindowFlags flags =
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
    if (FCancelButton)
        flags |= Qt::WindowCloseButtonHint;
    const quint32 modality = FFlags & 0xF000;
    // These values of the 0xF000 nibble, or bit 0x40000, keep the box above other windows.
    if (modality == 0x1000 || modality == 0x2000 || (FFlags & 0x40000))
        flags |= Qt::WindowStaysOnTopHint;
    // Changing the flags hides the widget, so this must happen before ShowModalBox calls exec.
    setWindowFlags(flags);
}

// Centres the box on its owner's frame, or else on the primary screen's available area.
void TFrmMsgBox::ShowModalBox()
{
    if (QWidget *owner = parentWidget()) {
        move(owner->frameGeometry().center() - QPoint(width() / 2, height() / 2));
    } else if (const QScreen *scr = QGuiApplication::primaryScreen()) {
        move(scr->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    }
    if (FOptions & moBeep)
        QApplication::beep();
    if (FFlags & 0x10000)
        QTimer::singleShot(0, this, [this] {
            raise();
            activateWindow();
        });
    const Qt::CursorShape saved = ScreenCursor();
    SetScreenCursor(Qt::ArrowCursor);
    setCursor(Qt::ArrowCursor);
    // Restores the earlier screen cursor when the function leaves, after exec returns.
    struct TRestore
    {
        Qt::CursorShape Shape;
        ~TRestore() { SetScreenCursor(Shape); }
    } restore{saved};
    FFocusButton->setFocus();
    exec();
}

// Marks the result as set, so the closeEvent that done() may cause accepts without changing the
// result.
void TFrmMsgBox::ButtonClicked(int result)
{
    FResultSet = true;
    done(result);
}

// Esc and any other reject path come here. Without a cancel button nothing happens, and the box
// stays open.
void TFrmMsgBox::reject()
{
    // Esc: the cancel button, when there is one; otherwise nothing.
    if (FCancelButton)
        FCancelButton->click();
}

// Closing from the title bar always gives IDCANCEL, even when the buttons are custom ones that
// would give negative numbers.
void TFrmMsgBox::closeEvent(QCloseEvent *event)
{
    if (FResultSet) {
        event->accept();
        return;
    }
    if (!FCancelButton) {
        event->ignore();
        return;
    }
    FResultSet = true;
    done(HxuWin::IDCANCEL);
    event->accept();
}

bool TFrmMsgBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == PaintBox) {
        if (event->type() == QEvent::Paint) {
            PaintBoxPaint();
            // Returning true keeps PaintBox from running its own paint handling.
            return true;
        }
        if (event->type() == QEvent::ContextMenu) {
            MnuText->popup(static_cast<QContextMenuEvent *>(event)->globalPos());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Draws the headline, then the message below it after the gap. Without clipping, lines that
// overhang the rectangle are still drawn.
void TFrmMsgBox::PaintBoxPaint()
{
    QPainter painter(PaintBox);
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip;
    const QColor fontColor = palette().color(QPalette::WindowText);
    const bool colored = FOptions & moColored;
    const bool hasMessage = !FMessage.isEmpty();
    painter.setFont(FHeadlineFont);
    // In colored mode the text is black, to suit the fixed background. A headline followed by a
    // message gets a fixed colour of its own; otherwise the palette's text colour is used.
    painter.setPen(colored ? QColor(Qt::black) : hasMessage ? QColor(9, 83, 128) : fontColor);
    painter.drawText(QRect(0, 0, PaintBox->width(), FHeadlineH + 1), flags, ForDrawing(FHeadline));
    if (!hasMessage)
        return;
    painter.setFont(font());
    painter.setPen(colored ? QColor(Qt::black) : fontColor);
    const int top = FHeadlineH + FGap;
    painter.drawText(QRect(0, top, PaintBox->width(), PaintBox->height() - top), flags, ForDrawing(FMessage));
}

// Called every 500 ms. moBlink toggles the icon on each tick, and moFlash alerts only once, on the
// first tick.
void TFrmMsgBox::TimBlinkTimer()
{
    if (FOptions & moBlink) {
        FGeblunken = !FGeblunken;
        ImgIcon->setVisible(FGeblunken);
    }
    if ((FOptions & moFlash) && !FFlashed) {
        QApplication::alert(this);
        FFlashed = true;
    }
}

void TFrmMsgBox::MnuCopyClick()
{
    CopyTextToClipboard();
}

void TFrmMsgBox::CopyTextToClipboard()
{
    // Copies the unwrapped texts, so the clipboard gets the original line breaks rather than the
    // wrap breaks. Headline and message are separated by a blank line, and the beep confirms the
    // copy.
    QApplication::clipboard()->setText(JoinNonEmpty(FHeadlineUnwrapped, FMessageUnwrapped, u"\r\n\r\n") +
                                       CRLF);
    QApplication::beep();
}

// The first hook passes its only text as the headline and applies qAbs to the result. The third
// passes Owner only when it is a widget; otherwise Execute falls back to the main form.
void InstallMsgBoxHooks()
{
    RegisterMsgBoxProcs(
        [](const QString &Text, int Flags, QObject *) {
            bool dsa = false;
            return qAbs(TFrmMsgBox::Execute(Text, QString(), QString(), QString(), quint32(Flags), QString(),
                                            dsa, ApplicationMainForm()));
        },
        [](const QString &Headline, const QString &Message, int Flags) {
            bool dsa = false;
            return TFrmMsgBox::Execute(Headline, Message, QString(), QString(), quint32(Flags), QString(),
                                       dsa, ApplicationMainForm());
        },
        [](const QString &Headline, const QString &Message, const QString &Buttons, int Flags,
           QObject *Owner) {
            bool dsa = false;
            return TFrmMsgBox::Execute(Headline, Message, QString(), Buttons, quint32(Flags), QString(), dsa,
                                       qobject_cast<QWidget *>(Owner));
        });
}
