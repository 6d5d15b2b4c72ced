#include "ui/HxuVCL.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

namespace {

// Memo text uses CR LF; the document knows only one kind of line break.
QString ToDocumentText(const QString &text)
{
    QString result = text;
    result.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

} // namespace

TPlainTextMemo *TPlainTextMemo::Of(QPlainTextEdit *edit)
{
    if (!edit)
        return nullptr;
    if (auto *existing = edit->findChild<TPlainTextMemo *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new TPlainTextMemo(edit);
}

TPlainTextMemo::TPlainTextMemo(QPlainTextEdit *edit) : QObject(edit), FEdit(edit)
{
    // A log of 50000 lines must not drag an undo history along.
    edit->setUndoRedoEnabled(false);
    connect(edit->document(), &QTextDocument::contentsChanged, this, [this] { ++FVersion; });
    FSinceFlush.start();
}

bool TPlainTextMemo::IsDestroying() const
{
    return !FEdit;
}

qsizetype TPlainTextMemo::DocumentLines() const
{
    const QTextDocument *doc = FEdit->document();
    // The empty block after a final line break is no line of its own.
    return doc->blockCount() - (doc->lastBlock().length() <= 1 ? 1 : 0);
}

qsizetype TPlainTextMemo::LineCount() const
{
    if (!FEdit)
        return 0;
    return DocumentLines() + FPendingLines;
}

QString TPlainTextMemo::Text()
{
    if (!FEdit)
        return QString();
    Flush();
    if (FLastTextVersion != FVersion || FLastText.isNull()) {
        FLastText = FEdit->document()->toPlainText();
        FLastText.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        FLastTextVersion = FVersion;
    }
    return FLastText;
}

void TPlainTextMemo::RemoveLeadingLines(qsizetype lines, qsizetype chars)
{
    Q_UNUSED(lines);
    QTextCursor cursor(FEdit->document());
    cursor.setPosition(0);
    cursor.setPosition(int(chars), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

void TPlainTextMemo::SetText(const QString &Text)
{
    if (!FEdit)
        return;
    FPending.clear();
    FPendingLines = 0;
    const qsizetype cut = FLastText.size() - Text.size();
    if (FLastTextVersion == FVersion && !FLastText.isNull() && cut >= 0 &&
        (cut == 0 || QStringView(FLastText).mid(cut - 2, 2) == QLatin1String("\r\n")) &&
        QStringView(FLastText).mid(cut) == Text) {
        // Dropping whole leading lines: every CR LF of the prefix is one character in the document.
        const QStringView prefix = QStringView(FLastText).left(cut);
        const qsizetype lines = prefix.count(QLatin1String("\r\n"));
        if (cut > 0)
            RemoveLeadingLines(lines, cut - lines);
        FLastText = Text;
        FLastTextVersion = FVersion;
        return;
    }
    FEdit->setPlainText(ToDocumentText(Text));
}

void TPlainTextMemo::AppendLine(const QString &Line)
{
    if (!FEdit)
        return;
    if (FPending.isEmpty()) {
        // Like a memo, a line added after a text without final line break starts a line of its own.
        if (DocumentLines() > 0 && FEdit->document()->lastBlock().length() > 1) {
            FPending += QLatin1Char('\n');
        }
        if (FSinceFlush.elapsed() > FlushIntervalMs)
            FSinceFlush.restart();
    }
    if (Line.contains(QLatin1Char('\r')) || Line.contains(QLatin1Char('\n'))) {
        const QString converted = ToDocumentText(Line);
        FPending += converted;
        FPendingLines += 1 + converted.count(QLatin1Char('\n'));
    } else {
        FPending += Line;
        FPendingLines += 1;
    }
    FPending += QLatin1Char('\n');
    if (FUpdateCount <= 0 && FSinceFlush.elapsed() >= FlushIntervalMs)
        Flush();
    else
        ScheduleFlush();
}

void TPlainTextMemo::Clear()
{
    if (!FEdit)
        return;
    FPending.clear();
    FPendingLines = 0;
    FEdit->clear();
}

void TPlainTextMemo::BeginUpdate()
{
    if (FUpdateCount == 0 && FEdit)
        FEdit->setUpdatesEnabled(false);
    ++FUpdateCount;
}

void TPlainTextMemo::EndUpdate()
{
    --FUpdateCount;
    if (FUpdateCount != 0 || !FEdit)
        return;
    Flush();
    FEdit->setUpdatesEnabled(true);
    FEdit->viewport()->repaint();
}

void TPlainTextMemo::ScrollToEnd()
{
    FScrollPending = true;
    ScheduleFlush();
}

void TPlainTextMemo::ScheduleFlush()
{
    if (FFlushScheduled)
        return;
    FFlushScheduled = true;
    QTimer::singleShot(0, this, [this] {
        FFlushScheduled = false;
        Flush();
    });
}

void TPlainTextMemo::Flush()
{
    FSinceFlush.restart();
    if (!FEdit)
        return;
    if (!FPending.isEmpty()) {
        QTextCursor cursor(FEdit->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(FPending);
        FPending.clear();
        FPendingLines = 0;
    }
    if (FScrollPending) {
        FScrollPending = false;
        QTextCursor end(FEdit->document());
        end.movePosition(QTextCursor::End);
        FEdit->setTextCursor(end);
        FEdit->verticalScrollBar()->setValue(FEdit->verticalScrollBar()->maximum());
    }
}
