#pragma once

#include "logging/HxuLogger.h"

#include <QString>
#include <QStringView>

#include <vector>

// Log lines as a subscriber takes them: their texts one after another in one string, with where
// each ends and its type. A flood of short lines then costs a few large allocations instead of
// one a line, on the thread that logs and on the one that takes alike.
class TLogLines
{
public:
    struct TLine
    {
        QStringView Text;
        TLogType Type = ltInfo;
    };

    class TIterator
    {
    public:
        TIterator(const TLogLines *Lines, qsizetype Index) : FLines(Lines), FIndex(Index) {}
        TLine operator*() const { return (*FLines)[FIndex]; }
        TIterator &operator++()
        {
            ++FIndex;
            return *this;
        }
        bool operator==(const TIterator &Other) const { return FIndex == Other.FIndex; }
        bool operator!=(const TIterator &Other) const { return FIndex != Other.FIndex; }

    private:
        const TLogLines *FLines;
        qsizetype FIndex;
    };

    void Append(QStringView Text, TLogType Type);
    // Drops the oldest line.
    void PopFront();
    void Clear();

    qsizetype Size() const { return qsizetype(FEntries.size() - FFirst); }
    bool IsEmpty() const { return Size() == 0; }
    TLine operator[](qsizetype Index) const;
    TLine Front() const { return (*this)[0]; }
    TIterator begin() const { return TIterator(this, 0); }
    TIterator end() const { return TIterator(this, Size()); }

private:
    struct TEntry
    {
        // Where the line's text ends in FText.
        qsizetype End = 0;
        TLogType Type = ltInfo;
    };
    qsizetype StartOf(size_t Entry) const { return Entry == 0 ? 0 : FEntries[Entry - 1].End; }

    QString FText;
    std::vector<TEntry> FEntries;
    // Lines before this one were dropped; their text goes once they are half of what is kept.
    size_t FFirst = 0;
};
