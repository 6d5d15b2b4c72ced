#include "tester/HxuLogStore.h"

#include <QMutexLocker>

namespace {

const QLatin1String CRLF("\r\n");

// Splits at CR LF, lone CR and lone LF; a break at the very end opens no further line.
// KeepLast also takes the (empty) part after a final break, as a memo appending such a line does.
template <typename F> void ForEachLine(QStringView Text, bool &EndsOpen, bool KeepLast, F Take)
{
    qsizetype Start = 0;
    EndsOpen = false;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar C = Text[i];
        if (C != u'\r' && C != u'\n')
            continue;
        Take(Text.mid(Start, i - Start));
        if (C == u'\r' && i + 1 < Text.size() && Text[i + 1] == u'\n')
            ++i;
        Start = i + 1;
    }
    if (Start < Text.size() || KeepLast) {
        Take(Text.mid(Start));
        EndsOpen = Start < Text.size();
    }
}

} // namespace

qsizetype TLogStore::LineCount() const
{
    QMutexLocker Lock(&FLock);
    return FLines.size();
}

QString TLogStore::Text()
{
    QMutexLocker Lock(&FLock);
    qsizetype Size = 0;
    for (const QString &Line : FLines)
        Size += Line.size() + 2;
    QString Result;
    Result.reserve(Size);
    for (const QString &Line : FLines) {
        Result += Line;
        Result += CRLF;
    }
    if (FLastLineOpen)
        Result.chop(2);
    return Result;
}

void TLogStore::AppendLocked(QStringView Text)
{
    AppendLocked(Text.toString());
}

void TLogStore::AppendLocked(const QString &Text)
{
    FLines.append(Text);
    FMaxLength = qMax(FMaxLength, Text.size());
}

// The empty line the view shows after a final break has a key too: the next text starts above it.
void TLogStore::ForgetLines()
{
    FFirstKey += FLines.size() + 1;
    FLines.clear();
    FMaxLength = 0;
    FDropped = 0;
}

void TLogStore::SetText(const QString &Text)
{
    {
        QMutexLocker Lock(&FLock);
        ForgetLines();
        ForEachLine(Text, FLastLineOpen, false, [this](QStringView Line) { AppendLocked(Line); });
    }
    Changed();
}

void TLogStore::AppendLine(const QString &Line)
{
    {
        QMutexLocker Lock(&FLock);
        if (Line.contains(u'\r') || Line.contains(u'\n')) {
            bool Open = false;
            ForEachLine(Line, Open, true, [this](QStringView Part) { AppendLocked(Part); });
        } else {
            AppendLocked(Line);
        }
        FLastLineOpen = false;
    }
    Changed();
}

void TLogStore::Clear()
{
    {
        QMutexLocker Lock(&FLock);
        ForgetLines();
        FLastLineOpen = false;
    }
    Changed();
}

bool TLogStore::DropLeadingLines(qsizetype Count)
{
    {
        QMutexLocker Lock(&FLock);
        const qsizetype LineEnds = FLines.size() - (FLastLineOpen ? 1 : 0);
        if (LineEnds < Count)
            return true; // too few line ends: the memo stays as it is
        FLines.remove(0, Count);
        FFirstKey += Count;
        FDropped += Count;
    }
    Changed();
    return true;
}

void TLogStore::BeginUpdate()
{
    ++FUpdateCount;
}

void TLogStore::EndUpdate()
{
    --FUpdateCount;
    Changed();
}

void TLogStore::ScrollToEnd()
{
    FScrollRequest = true;
    Changed();
}

// Every line but an open last one ends with a break, after which the view shows an empty line.
qsizetype TLogStore::ViewLineCount() const
{
    QMutexLocker Lock(&FLock);
    return ViewCountLocked();
}

qsizetype TLogStore::ViewCountLocked() const
{
    return FLines.isEmpty() ? 0 : FLines.size() + (FLastLineOpen ? 0 : 1);
}

QString TLogStore::ViewLine(qsizetype Index, QList<TTextRun> *Dimmed) const
{
    if (Dimmed)
        Dimmed->clear();
    QMutexLocker Lock(&FLock);
    return Index >= 0 && Index < FLines.size() ? FLines.at(Index) : QString();
}

qsizetype TLogStore::MaxLineLength() const
{
    QMutexLocker Lock(&FLock);
    return FMaxLength;
}

qint64 TLogStore::LineKey(qsizetype Index) const
{
    QMutexLocker Lock(&FLock);
    return FFirstKey + Index;
}

qsizetype TLogStore::LineAtKey(qint64 Key) const
{
    QMutexLocker Lock(&FLock);
    return qsizetype(qBound<qint64>(0, Key - FFirstKey, ViewCountLocked()));
}
