/*
 * Adapts a QPlainTextEdit to the loggers' memo interface and supplies the application-wide UI
 * helpers. TPlainTextMemo keeps a CR LF copy of the memo text with its line count, rebuilt from
 * the document after outside edits. It queues appended lines in FPending, and Flush inserts them
 * in one edit, called by the single-shot timer, by the outermost EndUpdate or directly once a
 * burst has run long. Every edit the adapter makes itself goes through EditDocument, so
 * DocumentChanged can tell it from a change made by others. The free functions find the main
 * window, scale sizes by screen DPI, manage the override cursor and plug the popup, message box,
 * cursor and beep into the utilities' hooks.
 */
#include "ui/HxuVCL.h"

#include "settings/HxuMisc.h"
#include "ui/HxuFrmMsgBox.h"
#include "ui/HxuFrmPopupMsg.h"

#include <QApplication>
#include <QMainWindow>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

namespace {

// Set by SetApplicationMainForm. It turns null when that window is destroyed, and then the search
// in ApplicationMainForm takes over.
QPointer<QWidget> GMainForm;

const QLatin1String CRLF("\r\n");

// Memo text uses CR LF; the document knows only one kind of line break.
QString ToDocumentText(const QString &text)
{
    QString result = text;
    // CR LF is replaced first, so only lone CRs are left for the second pass; "a\r\nb\rc" becomes
    // "a\nb\nc".
    result.replace(CRLF, QLatin1String("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

QString ToMemoText(const QString &documentText)
{
    QString result = documentText;
    result.replace(QLatin1Char('\n'), CRLF);
    return result;
}

// A memo counts a last line without final line break as a line, and no empty line after one.
qsizetype MemoLineCount(const QString &memoText)
{
    // Examples: "a\r\nb" counts 1 + 1 = 2, "a\r\nb\r\n" counts 2 + 0 = 2, and empty text counts 0.
    return memoText.count(CRLF) + (memoText.isEmpty() || memoText.endsWith(CRLF) ? 0 : 1);
}

} // namespace

TPlainTextMemo *TPlainTextMemo::Of(QPlainTextEdit *edit)
{
    if (!edit)
        return nullptr;
    // Only direct children are searched, which is where the adapter is always created.
    if (auto *existing = edit->findChild<TPlainTextMemo *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    // Parented to the edit, so the adapter is deleted with the control.
    return new TPlainTextMemo(edit);
}

TPlainTextMemo::TPlainTextMemo(QPlainTextEdit *edit)
    : QObject(edit), FEdit(edit), FFlushTimer(new QTimer(this))
{
    // A log of 50000 lines must not drag an undo history along.
    edit->setUndoRedoEnabled(false);
    FFlushTimer->setSingleShot(true);
    connect(FFlushTimer, &QTimer::timeout, this, &TPlainTextMemo::Flush);
    // Every document change, the adapter's own included, reaches DocumentChanged, which skips the
    // adapter's own edits by FSelfEdit.
    connect(edit->document(), &QTextDocument::contentsChanged, this, &TPlainTextMemo::DocumentChanged);
    // Invalid text makes the first read take over whatever the control already holds.
    FTextValid = false;
    FSinceFlush.start();
}

bool TPlainTextMemo::IsDestroying() const
{
    // FEdit is a guarded pointer, so this turns true once the control has been destroyed.
    return !FEdit;
}

template <typename F> void TPlainTextMemo::EditDocument(F change)
{
    // The flag is raised only while the change runs, so the contentsChanged signals it emits at
    // once are ignored.
    FSelfEdit = true;
    change();
    FSelfEdit = false;
}

void TPlainTextMemo::DocumentChanged()
{
    if (FSelfEdit)
        return;
    // Someone else changed the control: its text is the memo's now, lines not yet shown go with the
    // text they were written to.
    FTextValid = false;
    FPending.clear();
}

void TPlainTextMemo::EnsureText() const
{
    // The cache is invalid only after construction or an outside change, and both leave FPending
    // empty, so the document then holds the whole memo text.
    if (FTextValid || !FEdit)
        return;
    FText = ToMemoText(FEdit->document()->toPlainText());
    FLines = MemoLineCount(FText);
    FTextValid = true;
}

qsizetype TPlainTextMemo::LineCount() const
{
    EnsureText();
    // With the control gone, the count reads 0 whatever the cache holds.
    return FEdit ? FLines : 0;
}

QString TPlainTextMemo::Text()
{
    EnsureText();
    return FEdit ? FText : QString();
}

void TPlainTextMemo::SetText(const QString &Text)
{
    if (!FEdit)
        return;
    EnsureText();
    const qsizetype cut = FText.size() - Text.size();
    // Detects trimming: Text is a tail of the current text that begins right after a CR LF. For
    // example, current "a\r\nb\r\n" (6 characters) and Text "b\r\n" (3) give cut 3; the two
    // characters before position 3 are CR LF and the tail matches.
    const bool dropsLeadingLines = cut >= 0 && (cut == 0 || QStringView(FText).mid(cut - 2, 2) == CRLF) &&
                                   QStringView(FText).mid(cut) == Text;
    if (!dropsLeadingLines) {
        // Any other text replaces everything: stored normalised to CR LF, put into the document
        // with LF, and lines still pending are dropped.
        FText = ToMemoText(ToDocumentText(Text));
        FLines = MemoLineCount(FText);
        FPending.clear();
        EditDocument([&] { FEdit->setPlainText(ToDocumentText(Text)); });
        return;
    }
    // Text equals the current text, so the document is left untouched.
    if (cut == 0)
        return;
    // The trimming: only whole leading lines go, and every CR LF is one character in the document.
    Flush();
    const qsizetype lines = QStringView(FText).left(cut).count(CRLF);
    EditDocument([&] {
        QTextCursor cursor(FEdit->document());
        // For example, cut 3 with one CR LF in the removed part gives document position 2, so
        // "a\n" is removed.
        cursor.setPosition(int(cut - lines), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    });
    FText = Text;
    // Each CR LF removed was one line, so the count drops by the number of breaks in the cut part.
    FLines -= lines;
}

void TPlainTextMemo::AppendLine(const QString &Line)
{
    if (!FEdit)
        return;
    EnsureText();
    // Like a memo, a line added after a text without final line break starts a line of its own.
    if (!FText.isEmpty() && !FText.endsWith(CRLF)) {
        FText += CRLF;
        FPending += QLatin1Char('\n');
    }
    // Embedded breaks of any kind count as extra lines: "x\ry" adds two lines and is stored as x,
    // CR LF, y.
    if (Line.contains(QLatin1Char('\r')) || Line.contains(QLatin1Char('\n'))) {
        const QString documentLine = ToDocumentText(Line);
        FText += ToMemoText(documentLine);
        FPending += documentLine;
        FLines += 1 + documentLine.count(QLatin1Char('\n'));
    } else {
        FText += Line;
        FPending += Line;
        FLines += 1;
    }
    // Each line ends with a break in both copies, so an empty Line still adds one line.
    FText += CRLF;
    FPending += QLatin1Char('\n');
    // A long burst that never returns to the event loop still shows its progress.
    if (FUpdateCount <= 0 && FSinceFlush.elapsed() >= 2 * FlushIntervalMs)
        Flush();
    else
        ScheduleFlush();
}

void TPlainTextMemo::Clear()
{
    if (!FEdit)
        return;
    // The text is known to be empty, so the cache stays valid and needs no rebuild from the
    // document.
    FText.clear();
    FLines = 0;
    FTextValid = true;
    FPending.clear();
    EditDocument([&] { FEdit->clear(); });
}

void TPlainTextMemo::BeginUpdate()
{
    // Only the outermost call turns painting off; nested brackets are just counted.
    if (FUpdateCount == 0 && FEdit)
        FEdit->setUpdatesEnabled(false);
    ++FUpdateCount;
}

void TPlainTextMemo::EndUpdate()
{
    --FUpdateCount;
    // Only when the count is back to zero are pending lines flushed, painting turned on again and
    // the viewport repainted at once.
    if (FUpdateCount != 0 || !FEdit)
        return;
    Flush();
    FEdit->setUpdatesEnabled(true);
    FEdit->viewport()->repaint();
}

void TPlainTextMemo::ScrollToEnd()
{
    // The scroll waits for the same flush as the lines, so it lands after them.
    FScrollPending = true;
    ScheduleFlush();
}

void TPlainTextMemo::ScheduleFlush()
{
    // A running timer is not restarted, so a steady stream of lines still flushes at the first
    // deadline.
    if (FFlushTimer->isActive())
        return;
    // The delay is the rest of the interval since the last flush, clamped to 0..50 ms: 20 ms after
    // a flush the timer waits 30 ms, and after 80 ms it fires at once.
    FFlushTimer->start(
        int(qBound(qint64(0), FlushIntervalMs - FSinceFlush.elapsed(), qint64(FlushIntervalMs))));
}

void TPlainTextMemo::Flush()
{
    FFlushTimer->stop();
    // Timer and clock are reset even when the control is gone, so no flush stays scheduled.
    FSinceFlush.restart();
    if (!FEdit)
        return;
    if (!FPending.isEmpty()) {
        EditDocument([&] {
            QTextCursor cursor(FEdit->document());
            cursor.movePosition(QTextCursor::End);
            // The whole batch goes in with one insert at the end of the document.
            cursor.insertText(FPending);
        });
        FPending.clear();
    }
    if (FScrollPending) {
        FScrollPending = false;
        QTextCursor end(FEdit->document());
        end.movePosition(QTextCursor::End);
        FEdit->setTextCursor(end);
        // The cursor is moved to the end first, then the scroll bar is pushed to its maximum.
        FEdit->verticalScrollBar()->setValue(FEdit->verticalScrollBar()->maximum());
    }
}

QWidget *ApplicationMainForm()
{
    if (GMainForm)
        return GMainForm;
    // Fallbacks in order: a top-level widget named FrmMain, then the first visible QMainWindow,
    // else null.
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows)
        if (w->objectName() == QLatin1String("FrmMain"))
            return w;
    for (QWidget *w : windows)
        if (qobject_cast<QMainWindow *>(w) && w->isVisible())
            return w;
    return nullptr;
}

void SetApplicationMainForm(QWidget *form)
{
    GMainForm = form;
}

int ScaleUnit(const QScreen *screen)
{
    const qreal dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    // A DPI below 96 counts as 96, and the division is integral: 96 gives 4, 100 gives 4, 120
    // gives 5 and 144 gives 6.
    return qMax(96, qRound(dpi)) / 24;
}

Qt::CursorShape ScreenCursor()
{
    const QCursor *cursor = QApplication::overrideCursor();
    return cursor ? cursor->shape() : Qt::ArrowCursor;
}

void SetScreenCursor(Qt::CursorShape shape)
{
    if (shape == Qt::ArrowCursor) {
        // Arrow pops every stacked override cursor, so the toolkit's normal cursor comes back.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    } else if (QApplication::overrideCursor()) {
        // Changing the top override instead of pushing another keeps this function from growing
        // the stack.
        QApplication::changeOverrideCursor(QCursor(shape));
    } else {
        QApplication::setOverrideCursor(QCursor(shape));
    }
}

void InstallUiHooks()
{
    InstallMsgBoxHooks();
    RegisterWaitCursorProcs([] { SetScreenCursor(Qt::WaitCursor); },
                            [] { SetScreenCursor(Qt::ArrowCursor); });
    RegisterStatusTextProcs(
        [](const QString &Text, TAlignment Align, QObject *OwnerForm) {
            // qobject_cast gives null for an owner that is not a widget, and ShowMsg then uses the
            // main window.
            TFrmPopupMsg::ShowMsg(Text, qobject_cast<QWidget *>(OwnerForm), Align);
        },
        [] { TFrmPopupMsg::Hide(); });
    RegisterMessageBeepProc([] { QApplication::beep(); });
}
