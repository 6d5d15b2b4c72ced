/*
 * Keeps a newest-first list of texts sent from one line edit, each with its send mode, and recalls
 * them into the field through an event filter on Up, Down and Esc. Add ends any walk in progress.
 * Step saves the field's text and mode as the draft only when a walk begins. Show writes both text
 * and mode through the callbacks and remembers the text it left in the field, so the filter can
 * tell when the user has edited a recalled entry. ToLines and FromLines turn the list into escaped
 * lines for a store and back.
 */
#include "tester/HxuSendHistory.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace {

// Indexed by TSendMode, so the order must follow the enum: smPlain is 'P', smCaret 'C', smHex 'H'.
const char ModeLetters[] = {'P', 'C', 'H'};

QString Escape(const QString &Text)
{
    QString Result;
    Result.reserve(Text.size());
    for (QChar C : Text) {
        if (C == QLatin1Char('\\'))
            Result += QLatin1String("\\\\");
        else if (C == QLatin1Char('\r'))
            Result += QLatin1String("\\r");
        else if (C == QLatin1Char('\n'))
            Result += QLatin1String("\\n");
        else
            Result += C;
    }
    return Result;
}

QString Unescape(QStringView Text)
{
    QString Result;
    Result.reserve(Text.size());
    for (qsizetype i = 0; i < Text.size(); ++i) {
        // A lone backslash at the very end is kept as it is. Any escaped character other than r or
        // n stands for itself, so a doubled backslash gives one backslash.
        if (Text[i] != QLatin1Char('\\') || i + 1 == Text.size()) {
            Result += Text[i];
            continue;
        }
        const QChar Next = Text[++i];
        Result += Next == QLatin1Char('r') ? QChar('\r') : Next == QLatin1Char('n') ? QChar('\n') : Next;
    }
    return Result;
}

} // namespace

TSendHistory::TSendHistory(QLineEdit *Edit, TModeReader ReadMode, TModeWriter WriteMode, QObject *Parent)
    : QObject(Parent), FEdit(Edit), FReadMode(std::move(ReadMode)), FWriteMode(std::move(WriteMode))
{
    FEdit->installEventFilter(this);
}

void TSendHistory::Add(const QString &Text, TSendMode Mode)
{
    FIndex = -1;
    if (Text.isEmpty())
        return;
    const TSendHistoryEntry Entry{Text, Mode};
    // Equality compares text and mode, so the same text sent in another mode stays a separate
    // entry.
    FEntries.removeAll(Entry);
    FEntries.prepend(Entry);
    while (FEntries.size() > MaxEntries)
        FEntries.removeLast();
}

QStringList TSendHistory::ToLines() const
{
    QStringList Lines;
    for (const TSendHistoryEntry &Entry : FEntries)
        Lines.append(QLatin1Char(ModeLetters[Entry.Mode]) + Escape(Entry.Text));
    return Lines;
}

// Lines that do not start with a known mode letter come from elsewhere and are skipped.
void TSendHistory::FromLines(const QStringList &Lines)
{
    FEntries.clear();
    FIndex = -1;
    for (const QString &Line : Lines) {
        // Once MaxEntries entries are read, the remaining lines are ignored. Duplicate lines keep
        // their first, newest, position.
        if (Line.size() < 2 || FEntries.size() == MaxEntries)
            continue;
        for (int Mode = smPlain; Mode <= smHex; ++Mode) {
            if (Line[0] == QLatin1Char(ModeLetters[Mode])) {
                const TSendHistoryEntry Entry{Unescape(QStringView(Line).mid(1)), TSendMode(Mode)};
                if (!FEntries.contains(Entry))
                    FEntries.append(Entry);
            }
        }
    }
}

bool TSendHistory::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched != FEdit || Event->type() != QEvent::KeyPress)
        return QObject::eventFilter(Watched, Event);
    const auto *Key = static_cast<QKeyEvent *>(Event);
    // Keys with any modifier but the keypad one pass through untouched, so the field keeps its own
    // handling of combinations such as Shift+Up.
    if (Key->modifiers() & ~Qt::KeypadModifier)
        return false;
    if (FIndex >= 0 && FEdit->text() != FShown)
        FIndex = -1; // the user has edited the recalled text: it is the new draft
    switch (Key->key()) {
    case Qt::Key_Up:
        Step(+1);
        return true;
    case Qt::Key_Down:
        Step(-1);
        return true;
    case Qt::Key_Escape:
        if (FIndex < 0)
            return false; // not walking: Esc is someone else's
        Show(-1);
        return true;
    default:
        return false;
    }
}

void TSendHistory::Step(int Delta)
{
    const int Target = FIndex + Delta;
    // Target -1 is the draft. Down while showing the draft, or Up past the oldest entry, does
    // nothing.
    if (Target >= FEntries.size() || Target < -1 || FEntries.isEmpty())
        return;
    if (FIndex < 0)
        FDraft = {FEdit->text(), FReadMode()};
    Show(Target);
}

void TSendHistory::Show(int Index)
{
    FIndex = Index;
    const TSendHistoryEntry &Entry = Index < 0 ? FDraft : FEntries[Index];
    FWriteMode(Entry.Mode);
    FEdit->setText(Entry.Text);
    // Moves the cursor to the end without selecting, and FShown is read back from the field as it
    // was actually set.
    FEdit->end(false);
    FShown = FEdit->text();
}
