#include "tester/HxuTextFinder.h"

#include <QElapsedTimer>
#include <QTimer>

#include <limits>

TTextFinder::TTextFinder(QObject *Parent) : QObject(Parent), FSliceTimer(new QTimer(this))
{
    // A zero interval runs the next slice as soon as the events that came meanwhile are handled.
    FSliceTimer->setInterval(0);
    connect(FSliceTimer, &QTimer::timeout, this, [this] { RunSlice(SliceMs); });
}

void TTextFinder::Start(const TLineSource *Source, const QString &Needle, Qt::CaseSensitivity Case,
                        qsizetype FromLine, qsizetype FromColumn, bool Backward)
{
    Cancel();
    const qsizetype Count = Source ? Source->ViewLineCount() : 0;
    if (Needle.isEmpty() || Count == 0) {
        emit notFound();
        return;
    }
    FSource = Source;
    FNeedle = Needle;
    FCase = Case;
    FBackward = Backward;
    FPhase = phToEnd;
    FEnded = false;
    // A place before the text is its start, one after it its end.
    const qsizetype Line = qBound<qsizetype>(0, FromLine, Count - 1);
    FStartKey = FNextKey = Source->LineKey(Line);
    FStartColumn = FromLine < 0 ? 0 : FromLine >= Count ? std::numeric_limits<qsizetype>::max() : FromColumn;
    // The first slice runs at once: a search over a view of usual size is over before the call returns.
    RunSlice(SliceMs);
    if (Busy())
        FSliceTimer->start();
}

void TTextFinder::Cancel()
{
    FSliceTimer->stop();
    FSource = nullptr;
}

void TTextFinder::Finish()
{
    while (Busy())
        RunSlice(-1);
}

void TTextFinder::Done()
{
    FSliceTimer->stop();
    FSource = nullptr;
}

void TTextFinder::RunSlice(qint64 BudgetMs)
{
    QElapsedTimer Clock;
    Clock.start();
    for (int Lines = 1; FSource; ++Lines) {
        qsizetype Line = 0;
        if (!NextLine(Line)) {
            Done();
            emit notFound();
            return;
        }
        const qint64 Key = FSource->LineKey(Line);
        const QString Text = FSource->ViewLine(Line);
        // A source that others write to may have dropped lines in between: then look again.
        if (FSource->LineKey(Line) != Key)
            continue;
        const qsizetype Column = Scan(Text, Key == FStartKey);
        if (Column >= 0) {
            const bool Wrapped = FPhase == phWrapped;
            Done();
            emit found(Key, Column, FNeedle.size(), Wrapped);
            return;
        }
        Advance(Line, Key);
        if (BudgetMs >= 0 &&
            ((FSliceLines > 0 && Lines >= FSliceLines) || (Lines % 16 == 0 && Clock.elapsed() >= BudgetMs)))
            return;
    }
}

// The column of the hit in a line, or -1. Only the first look at the start line is held to its
// side of the start column; on the way back to it, a hit anywhere in it is one not seen before.
qsizetype TTextFinder::Scan(const QString &Text, bool StartLine) const
{
    const bool Held = StartLine && FPhase == phToEnd;
    const qsizetype Column = qBound<qsizetype>(0, FStartColumn, Text.size());
    if (!FBackward)
        return Text.indexOf(FNeedle, Held ? Column : 0, FCase);
    if (Held && Column == 0)
        return -1;
    // a hit that starts before the start column, which may reach beyond it
    return Text.lastIndexOf(FNeedle, Held ? Column - 1 : -1, FCase);
}

// The line FNextKey names, or the one the search goes on with when that one has gone; false once
// the search has come round to its start.
bool TTextFinder::NextLine(qsizetype &Line)
{
    if (FEnded)
        return false;
    const qsizetype Count = FSource->ViewLineCount();
    Line = FSource->LineAtKey(FNextKey);
    const bool Kept = Line < Count && FSource->LineKey(Line) == FNextKey;
    if (!FBackward) {
        // A line that went takes all older ones with it: the next that is left comes after it.
        if (FPhase == phToEnd && Line >= Count) {
            FPhase = phWrapped;
            Line = 0;
        }
        return Line < Count && (FPhase == phToEnd || FSource->LineKey(Line) <= FStartKey);
    }
    if (FPhase == phToEnd && Kept)
        return true;
    if (FPhase == phToEnd && Count > 0) {
        // The rest of the way to the top has dropped off: on from the end.
        FPhase = phWrapped;
        Line = Count - 1;
        FNextKey = FSource->LineKey(Line);
        return true;
    }
    return Kept && FNextKey >= FStartKey;
}

void TTextFinder::Advance(qsizetype Line, qint64 Key)
{
    if (FPhase == phWrapped && Key == FStartKey) {
        FEnded = true;
        return;
    }
    if (!FBackward) {
        FNextKey = Key + 1;
        return;
    }
    if (Line > 0) {
        FNextKey = FSource->LineKey(Line - 1);
    } else if (FPhase == phToEnd) {
        FPhase = phWrapped;
        FNextKey = FSource->LineKey(FSource->ViewLineCount() - 1);
    } else {
        FEnded = true;
    }
}
