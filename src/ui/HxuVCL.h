#pragma once

#include "logging/HxuMemoLogger.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QPlainTextEdit>

// The memo of the loggers on a QPlainTextEdit. The document is the memo's text, one block per line
// plus the empty block after the last line break, so line count and text read exactly as a memo's.
//
// Appending is the hot path of the traffic log: lines wait in a buffer and reach the document in one
// insert when the event loop runs, when the text is read, when the outermost update bracket closes, or
// at the latest every FlushIntervalMs while lines keep coming. LineCount() counts the waiting lines
// too. Code that reads the document directly (copying the log) calls Flush() first.
class TPlainTextMemo : public QObject, public TCustomMemo
{
    Q_OBJECT
public:
    // The one adapter of `edit`, created on first use as its child: every logger writing into the
    // same control shares it and with it the waiting lines.
    static TPlainTextMemo *Of(QPlainTextEdit *edit);

    QPlainTextEdit *Edit() const { return FEdit; }

    qsizetype LineCount() const override;
    QString Text() override;
    void SetText(const QString &Text) override;
    void AppendLine(const QString &Line) override;
    void Clear() override;
    void BeginUpdate() override;
    void EndUpdate() override;
    void ScrollToEnd() override;
    bool IsDestroying() const override;

    // Moves the waiting lines into the document and performs a pending scroll to the end.
    void Flush();

    static constexpr int FlushIntervalMs = 100;

private:
    explicit TPlainTextMemo(QPlainTextEdit *edit);
    qsizetype DocumentLines() const;
    void ScheduleFlush();
    void RemoveLeadingLines(qsizetype lines, qsizetype chars);

    QPointer<QPlainTextEdit> FEdit;
    QString FPending;
    qsizetype FPendingLines = 0;
    bool FScrollPending = false;
    bool FFlushScheduled = false;
    int FUpdateCount = 0;
    QElapsedTimer FSinceFlush;
    // The text last handed out by Text() and the document version it was read at: a SetText that
    // only drops leading lines of it (the trimming) removes those blocks instead of rebuilding all.
    QString FLastText;
    quint64 FLastTextVersion = 0;
    quint64 FVersion = 0;
};
