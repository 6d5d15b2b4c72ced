/*
 * Builds the find bar's row of controls and runs each search through a TTextFinder over the view's
 * source, turning the finder's found and notFound signals into a selected hit in the view and a
 * state label. Typing and the case box search again from the start of the hit shown; next and
 * previous go on after or before it. One event filter on the view and on the bar's controls gives
 * F3, Esc, Enter and the find shortcut the same meaning in both. Texts stay German keys passed
 * through the translator given to ApplyTexts, and the state label keeps its key so that a later
 * ApplyTexts can translate it again.
 */
#include "tester/HxuFindBar.h"

#include "tester/HxuLineView.h"
#include "tester/HxuTextFinder.h"
#include "tester/HxuToolIcons.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

// The bar's texts, by the German text that is also their key in the frame's translations.
const char TextFind[] = "Suc&hen:";
const char HintFind[] = "Zu suchender Text";
const char TextCase[] = "&Groß-/Kleinschreibung";
const char HintCase[] = "Groß- und Kleinbuchstaben unterscheiden";
const char TextNext[] = "Weiter";
const char HintNext[] = "Nächste Fundstelle (F3)";
const char TextPrev[] = "Zurück";
const char HintPrev[] = "Vorige Fundstelle (Umschalt+F3)";
const char HintClose[] = "Suche schließen (Esc)";
const char StateSearching[] = "Suche läuft...";
const char StateNotFound[] = "Nicht gefunden";
const char StateFromTop[] = "Vom Anfang fortgesetzt";
const char StateFromEnd[] = "Vom Ende fortgesetzt";

} // namespace

THxcFindBar::THxcFindBar(THxcLineView *View, QWidget *Parent)
    : QWidget(Parent), FView(View), FFinder(new TTextFinder(this))
{
    LblFind = new QLabel(this);
    EdtFind = new QLineEdit(this);
    ChkFindCase = new QCheckBox(this);
    BtnFindPrev = new QPushButton(this);
    BtnFindNext = new QPushButton(this);
    LblFindState = new QLabel(this);
    BtnFindClose = new QToolButton(this);
    BtnFindClose->setIcon(DrawToolIcon(tiClear));
    BtnFindClose->setAutoRaise(true);
    LblFind->setBuddy(EdtFind);
    EdtFind->setClearButtonEnabled(true);
    const QList<std::pair<QObject *, const char *>> Names = {
        {LblFind, "LblFind"},          {EdtFind, "EdtFind"},         {ChkFindCase, "ChkFindCase"},
        {BtnFindPrev, "BtnFindPrev"},  {BtnFindNext, "BtnFindNext"}, {LblFindState, "LblFindState"},
        {BtnFindClose, "BtnFindClose"}};
    for (auto [Control, Name] : Names)
        Control->setObjectName(QLatin1String(Name));

    auto *Row = new QHBoxLayout(this);
    Row->setContentsMargins(0, 2, 0, 0);
    Row->setSpacing(4);
    Row->addWidget(LblFind);
    // Stretch factor 1 gives the field all the row's spare width.
    Row->addWidget(EdtFind, 1);
    Row->addWidget(ChkFindCase);
    Row->addWidget(BtnFindPrev);
    Row->addWidget(BtnFindNext);
    Row->addWidget(LblFindState);
    Row->addWidget(BtnFindClose);

    // textEdited fires only for the user's edits, not for the setText in Open, so taking over the
    // selection does not start a search.
    connect(EdtFind, &QLineEdit::textEdited, this, [this] { Search(false, true); });
    connect(ChkFindCase, &QCheckBox::toggled, this, [this] { Search(false, true); });
    connect(BtnFindNext, &QPushButton::clicked, this, &THxcFindBar::FindNext);
    connect(BtnFindPrev, &QPushButton::clicked, this, &THxcFindBar::FindPrevious);
    connect(BtnFindClose, &QToolButton::clicked, this, &THxcFindBar::Close);
    connect(FFinder, &TTextFinder::found, this, &THxcFindBar::Found);
    connect(FFinder, &TTextFinder::notFound, this, &THxcFindBar::NotFound);
    // The view is filtered too, so F3 and Esc work while the focus is in the view.
    for (QWidget *Control :
         QList<QWidget *>{FView, EdtFind, ChkFindCase, BtnFindPrev, BtnFindNext, BtnFindClose})
        Control->installEventFilter(this);
    // Until the owner passes a translator, the German keys are shown unchanged.
    ApplyTexts([](const QString &German) { return German; });
    hide();
}

THxcFindBar::~THxcFindBar() = default;

bool THxcFindBar::Searching() const
{
    return FFinder->Busy();
}

void THxcFindBar::Open()
{
    // Anchor and caret may lie either way round; min and max give the selection's start and end.
    // Only a selection within one line of at most 200 columns is taken, e.g. columns 10 to 210 but
    // not 10 to 211.
    const TTextPos From = qMin(FView->Anchor(), FView->Caret());
    const TTextPos To = qMax(FView->Anchor(), FView->Caret());
    if (FView->HasSelection() && From.Line == To.Line && To.Column - From.Column <= 200)
        EdtFind->setText(FView->SelectedText());
    show();
    EdtFind->setFocus(Qt::ShortcutFocusReason);
    // Selecting all lets the next keystroke replace the previous search text.
    EdtFind->selectAll();
}

void THxcFindBar::Close()
{
    FFinder->Cancel();
    ShowState("");
    hide();
    // Undoes the SetFollowEnd(false) set by Found, so the view follows new lines again.
    FView->SetFollowEnd(true);
    FView->setFocus(Qt::OtherFocusReason);
}

// F3 on a closed bar searches the last text again; the focus stays where it is.
void THxcFindBar::FindNext()
{
    show();
    Search(false, false);
}

void THxcFindBar::FindPrevious()
{
    show();
    Search(true, false);
}

// Typing searches on from the start of the hit shown, so that a longer text keeps to it; next goes
// on after it and previous before it.
void THxcFindBar::Search(bool Backward, bool FromSelectionStart)
{
    const QString Needle = EdtFind->text();
    // An empty field cancels any search that runs and clears the state instead of searching for
    // nothing.
    if (Needle.isEmpty()) {
        FFinder->Cancel();
        ShowState("");
        return;
    }
    FView->Refresh();
    const TTextPos From = Backward || FromSelectionStart ? qMin(FView->Anchor(), FView->Caret())
                                                         : qMax(FView->Anchor(), FView->Caret());
    ShowState(StateSearching);
    // From the very end, a search forward begins at the top as a matter of course.
    FFromEnd = !Backward && !FView->HasSelection() && FView->CaretAtEnd();
    FFinder->Start(FView->Source(), Needle,
                   ChkFindCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive, From.Line, From.Column,
                   Backward);
}

void THxcFindBar::Found(qint64 LineKey, qsizetype Column, qsizetype Length, bool Wrapped)
{
    // Stops the view following new lines, which would scroll the hit away.
    FView->SetFollowEnd(false);
    if (!FView->ShowMatch(LineKey, Column, Length)) {
        // the line dropped off the top in the meantime: find the next one that is still there
        Search(FFinder->Backward(), true);
        return;
    }
    if (!Wrapped || FFromEnd)
        ShowState("");
    else
        ShowState(FFinder->Backward() ? StateFromEnd : StateFromTop);
}

void THxcFindBar::NotFound()
{
    ShowState(StateNotFound);
}

void THxcFindBar::ShowState(const char *German)
{
    // Keeps the German key, not the translation, so ApplyTexts can translate the state again.
    FState = German;
    LblFindState->setText(Tr(German));
}

QString THxcFindBar::Tr(const char *German) const
{
    const QString Text = QString::fromUtf8(German);
    // Empty text is not passed to the translator.
    return Text.isEmpty() || !FTranslate ? Text : FTranslate(Text);
}

void THxcFindBar::ApplyTexts(const std::function<QString(const QString &)> &Translate)
{
    FTranslate = Translate;
    LblFind->setText(Tr(TextFind));
    EdtFind->setToolTip(Tr(HintFind));
    ChkFindCase->setText(Tr(TextCase));
    ChkFindCase->setToolTip(Tr(HintCase));
    BtnFindNext->setText(Tr(TextNext));
    BtnFindNext->setToolTip(Tr(HintNext));
    BtnFindPrev->setText(Tr(TextPrev));
    BtnFindPrev->setToolTip(Tr(HintPrev));
    BtnFindClose->setToolTip(Tr(HintClose));
    LblFindState->setText(Tr(FState));
}

bool THxcFindBar::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(Watched, Event);
    const auto *Key = static_cast<QKeyEvent *>(Event);
    const bool Shift = Key->modifiers() & Qt::ShiftModifier;
    const bool InField = Watched == EdtFind;
    // F3 is taken from every watched control, even while the bar is hidden; FindNext and
    // FindPrevious show it.
    if (Key->key() == Qt::Key_F3) {
        Shift ? FindPrevious() : FindNext();
        return true;
    }
    // While the bar is hidden, Esc passes on to the view.
    if (Key->key() == Qt::Key_Escape && isVisible()) {
        Close();
        return true;
    }
    if (InField && (Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter)) {
        Shift ? FindPrevious() : FindNext();
        return true;
    }
    // In the view the find shortcut passes on; in the bar it only puts the focus back into the
    // field.
    if (Watched != FView && Key->matches(QKeySequence::Find)) {
        EdtFind->setFocus(Qt::ShortcutFocusReason);
        EdtFind->selectAll();
        return true;
    }
    return QWidget::eventFilter(Watched, Event);
}
