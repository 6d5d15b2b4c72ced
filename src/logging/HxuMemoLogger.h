#pragma once

#include "logging/HxuLogger.h"

#include <QString>

// The multi-line text control a memo logger writes into, as the logger sees it. Lines are counted as
// a memo counts them: every appended line is one line, also an empty one; Text() joins the lines
// with CR LF after each.
class TCustomMemo
{
public:
    virtual ~TCustomMemo() = default;

    virtual qsizetype LineCount() const = 0;
    virtual QString Text() = 0;
    virtual void SetText(const QString &Text) = 0;
    virtual void AppendLine(const QString &Line) = 0;
    virtual void Clear() = 0;
    // Update bracket: between the outermost BeginUpdate and its EndUpdate the control does not repaint.
    // EndUpdate without an open level counts below zero, so that an EndUpdate/BeginUpdate pair
    // changes nothing then.
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    // Caret to the end of the text, the newest line in view at the bottom.
    virtual void ScrollToEnd() = 0;
    // Removes the first Count lines at once, as the trimming does through Text and SetText, for a
    // control that can do it without rewriting its text; fewer line ends than Count leave it as it
    // is. False when the control has no such shortcut.
    virtual bool DropLeadingLines(qsizetype Count)
    {
        Q_UNUSED(Count);
        return false;
    }
    // True while the control is being torn down: nothing may be drawn or scrolled then.
    virtual bool IsDestroying() const { return false; }
};

// Does nothing for a missing memo or one being destroyed.
void ScrollMemoToEnd(TCustomMemo *Memo);

// The concrete logger of the program: each finished line goes into a memo with its type mark in
// front; the memo is held to MaxLines by dropping the oldest fifth at once.
class TMemoLogger : public TLogger
{
public:
    // The memo stays owned by its form and must outlive the logger; null makes a silent logger.
    // MaxLines 0 or less means no limit.
    TMemoLogger(TCustomMemo *Memo, int MaxLines);

    TCustomMemo *Memo() const { return FMemo; }
    int MaxLines() const { return FMaxLines; }

    // A line another logger has rendered (with its time), written and held to MaxLines as this
    // logger's own lines are.
    void PutLine(QStringView Line, TLogType LogType) { AppendMarked(Line, LogType); }

    void ClearLog() override;
    // Three lines (empty, a heavy rule, empty) straight into the memo: no enable switch, type
    // filter, prefix, mark or trimming.
    void Separator() override;

protected:
    void WriteLine(const QString &Line, TLogType LogType) override;

private:
    void AppendMarked(QStringView Line, TLogType LogType);
    void TrimMemo();

    TCustomMemo *FMemo;
    int FMaxLines;
};
