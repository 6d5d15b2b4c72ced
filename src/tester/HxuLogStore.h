#pragma once

#include "logging/HxuMemoLogger.h"
#include "tester/HxuLineSource.h"

#include <QList>
#include <QMutex>
#include <QString>

#include <atomic>

// The text of the log pane: one entry a line, behind a lock. The loggers write into it from the
// thread that receives as well as from the UI thread; the pane's view reads the lines it paints.
// Nothing here touches a widget, so a busy window never holds up a logger, and the store stays as
// small as its lines (the memo logger keeps it at 50,000 of them).
//
// Memo rules: every appended line is one line, also an empty one; a line that contains line breaks
// counts as the lines it holds; Text() ends every line with CR LF, except a last line that was set
// without a final break.
class TLogStore : public TCustomMemo, public TLineSource
{
public:
    qsizetype LineCount() const override;
    QString Text() override;
    void SetText(const QString &Text) override;
    void AppendLine(const QString &Line) override;
    void Clear() override;
    void BeginUpdate() override;
    void EndUpdate() override;
    void ScrollToEnd() override;
    bool DropLeadingLines(qsizetype Count) override;

    qsizetype ViewLineCount() const override;
    QString ViewLine(qsizetype Index, QList<TTextRun> *Dimmed = nullptr) const override;
    qsizetype MaxLineLength() const override;
    quint64 Revision() const override { return FRevision.load(); }
    bool TakeScrollRequest() override { return FScrollRequest.exchange(false); }
    qint64 LineKey(qsizetype Index) const override;
    qsizetype LineAtKey(qint64 Key) const override;
    // Lines the line limit dropped off the top since the pane was last emptied; the pane says so
    // beside the text, which stays as the loggers made it.
    qint64 DroppedLines() const { return FDropped.load(); }
    // True while an update bracket is open: the view waits with painting until it closes.
    bool Updating() const { return FUpdateCount.load() > 0; }

private:
    void AppendLocked(QStringView Text);
    // Keeps Text itself, shared with the caller, rather than a copy.
    void AppendLocked(const QString &Text);
    void ForgetLines();
    qsizetype ViewCountLocked() const;
    void Changed() { ++FRevision; }

    mutable QMutex FLock;
    QList<QString> FLines;
    bool FLastLineOpen = false; // the last line was set without a final line break
    qint64 FFirstKey = 0;       // the key of FLines[0]: lines dropped and cleared so far
    qsizetype FMaxLength = 0;
    std::atomic<quint64> FRevision{0};
    std::atomic<qint64> FDropped{0};
    std::atomic<bool> FScrollRequest{false};
    std::atomic<int> FUpdateCount{0};
};
