#pragma once

#include "tester/HxuLineSource.h"

#include <QObject>
#include <QString>

class QTimer;

// Finds text in the lines of a line source, one line at a time as the source builds it for
// display, so that nothing like a copy of the whole text is made. A search over a large source
// runs in slices of a few milliseconds, one per turn of the event loop, and the window goes on
// meanwhile; a new search or Cancel ends the one that runs.
//
// The search keeps its place as a line key (TLineSource), so lines arriving at the end or
// dropping off the top while it runs neither stop it nor make it report a wrong line: it goes on
// with the oldest line that is left. A hit is reported by its line's key as well.
class TTextFinder : public QObject
{
    Q_OBJECT
public:
    explicit TTextFinder(QObject *Parent = nullptr);

    // Looks for Needle from FromLine and FromColumn (a place in the source as it is now):
    // forward for the first hit that starts at or after it, backward for the last one that starts
    // before it, and once around the whole text, past its end to its start or the other way.
    void Start(const TLineSource *Source, const QString &Needle, Qt::CaseSensitivity Case, qsizetype FromLine,
               qsizetype FromColumn, bool Backward);
    void Cancel();
    bool Busy() const { return FSource != nullptr; }
    // The direction of the search that runs or ran last.
    bool Backward() const { return FBackward; }
    // Runs the search that is under way to its end at once.
    void Finish();

    // How long one slice may run before the event loop gets its turn.
    static constexpr int SliceMs = 8;
    // At most this many lines a slice besides the time (0: no limit), so that a test can let the
    // source change between two given slices.
    void SetSliceLines(int Lines) { FSliceLines = Lines; }

signals:
    // Wrapped: the hit lies on the other side of the text's end (or start, searching backward).
    void found(qint64 LineKey, qsizetype Column, qsizetype Length, bool Wrapped);
    void notFound();

private:
    void RunSlice(qint64 BudgetMs);
    bool NextLine(qsizetype &Line);
    qsizetype Scan(const QString &Text, bool StartLine) const;
    void Advance(qsizetype Line, qint64 Key);
    void Done();

    enum TPhase
    {
        // From the start line to the end in the search's direction, then from the other end back
        // to the start line.
        phToEnd,
        phWrapped
    };

    const TLineSource *FSource = nullptr;
    QString FNeedle;
    Qt::CaseSensitivity FCase = Qt::CaseSensitive;
    bool FBackward = false;
    TPhase FPhase = phToEnd;
    qint64 FStartKey = 0;
    qsizetype FStartColumn = 0;
    qint64 FNextKey = 0; // the line to look at next
    bool FEnded = false; // the wrapped part has reached the start line
    int FSliceLines = 0;
    QTimer *FSliceTimer;
};
