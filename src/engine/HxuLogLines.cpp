#include "engine/HxuLogLines.h"

void TLogLines::Append(QStringView Text, TLogType Type)
{
    FText.append(Text);
    FEntries.push_back({FText.size(), Type});
}

void TLogLines::PopFront()
{
    if (IsEmpty())
        return;
    ++FFirst;
    if (IsEmpty()) {
        Clear();
        return;
    }
    // Dropping the head one line at a time must not keep the dropped text: once it is the larger
    // part, the rest moves to the front, so each byte moves at most once on average.
    const qsizetype Dropped = StartOf(FFirst);
    if (Dropped < FText.size() - Dropped)
        return;
    FText.remove(0, Dropped);
    FEntries.erase(FEntries.begin(), FEntries.begin() + qsizetype(FFirst));
    FFirst = 0;
    for (TEntry &Entry : FEntries)
        Entry.End -= Dropped;
}

void TLogLines::Clear()
{
    FText.clear();
    FEntries.clear();
    FFirst = 0;
}

TLogLines::TLine TLogLines::operator[](qsizetype Index) const
{
    const size_t Entry = FFirst + size_t(Index);
    const qsizetype Start = StartOf(Entry);
    return {QStringView(FText).mid(Start, FEntries[Entry].End - Start), FEntries[Entry].Type};
}
