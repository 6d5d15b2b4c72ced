#include "logging/HxuMemoLogger.h"

void ScrollMemoToEnd(TCustomMemo *Memo)
{
    if (!Memo || Memo->IsDestroying())
        return;
    Memo->ScrollToEnd();
}

TMemoLogger::TMemoLogger(TCustomMemo *Memo, int MaxLines) : FMemo(Memo), FMaxLines(MaxLines) {}

void TMemoLogger::TrimMemo()
{
    FMemo->BeginUpdate();
    const int skip = FMaxLines / 5;
    if (skip > 0 && FMemo->DropLeadingLines(skip)) {
        FMemo->EndUpdate();
        return;
    }
    const QString text = FMemo->Text();
    qsizetype cut = 0;
    int skipped = 0;
    while (skipped < skip) {
        const qsizetype pos = text.indexOf(QLatin1String("\r\n"), cut);
        if (pos < 0)
            break;
        cut = pos + 2;
        ++skipped;
    }
    // Too few line ends: the memo stays as it is. With a limit of 1 to 4 nothing is skipped and the
    // text is set back unchanged.
    if (skipped == skip)
        FMemo->SetText(skip ? text.mid(cut) : text);
    FMemo->EndUpdate();
}

void TMemoLogger::WriteLine(const QString &Line, TLogType LogType)
{
    AppendMarked(Line, LogType);
}

void TMemoLogger::AppendMarked(QStringView Line, TLogType LogType)
{
    if (!FMemo)
        return;
    if (FMaxLines > 0 && FMemo->LineCount() > FMaxLines)
        TrimMemo();
    if (Line.isEmpty() && LogType == ltInfo) {
        FMemo->AppendLine(QString());
    } else {
        // Built in one block of its final size: the memo may keep this very string.
        QString Marked;
        Marked.reserve(LogTypeMarks[LogType].size() + 1 + Line.size());
        Marked += LogTypeMarks[LogType];
        Marked += QLatin1Char(' ');
        Marked += Line;
        FMemo->AppendLine(Marked);
    }
    ScrollMemoToEnd(FMemo);
}

void TMemoLogger::ClearLog()
{
    if (!FMemo)
        return;
    FMemo->Clear();
    ScrollMemoToEnd(FMemo);
}

void TMemoLogger::Separator()
{
    if (!FMemo)
        return;
    FMemo->AppendLine(QString());
    FMemo->AppendLine(QString(75, QChar(0x2501)));
    FMemo->AppendLine(QString());
    // With exactly one update level open the memo repaints once here; with none the pair is a no-op.
    FMemo->EndUpdate();
    FMemo->BeginUpdate();
    ScrollMemoToEnd(FMemo);
}
