#include "tester/HxuRecvStore.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char CR = '\r';
constexpr char LF = '\n';
// Line starts the index makes room for at once (512 KB).
constexpr qsizetype IndexBlock = 64 * 1024;

QChar ControlPicture(uchar B)
{
    // U+2400 to U+241F picture the C0 controls, U+2421 pictures DEL.
    return B == 0x7F ? QChar(char16_t(0x2421)) : QChar(char16_t(0x2400 + B));
}

} // namespace

TRecvStore::TRecvStore(qint64 Cap) : FCap(qMax<qint64>(Cap, 1)) {}

void TRecvStore::SetCap(qint64 Cap)
{
    FCap = qMax<qint64>(Cap, 1);
    if (FBytes.size() > FCap)
        DropOldest();
    if (FBytes.capacity() > FCap)
        FBytes.squeeze();
    ++FRevision;
}

void TRecvStore::SetControlPictures(bool Value)
{
    FControlPictures = Value;
    ++FRevision;
}

void TRecvStore::SetTextDecoding(TTextDecoding Value)
{
    FTextDecoding = Value;
    ++FRevision;
}

void TRecvStore::Append(QByteArrayView Bytes)
{
    if (Bytes.isEmpty())
        return;
    // Whatever lies a whole cap before the new end drops off below in any case. Dropping it before
    // the bytes go in keeps a late window's large hand-over from holding old and new at once.
    const qint64 Gone = FBase + FBytes.size() + Bytes.size() - FCap;
    const bool Full = Gone > FBase;
    if (Full)
        DropBefore(Gone, Bytes);
    const qsizetype From = FBytes.size();
    // Never more than the cap is held, so the block grows to the cap and no further; grown by the
    // append itself it was copied into a new block with the old one still held, and ended at
    // twice the cap.
    const qsizetype Needed = From + Bytes.size();
    if (Needed > FBytes.capacity())
        FBytes.reserve(qMax<qint64>(Needed, qMin<qint64>(2 * FBytes.capacity(), FCap)));
    FBytes.append(Bytes);
    IndexLines(From);
    if (Full || FBytes.size() > FCap)
        DropOldest();
    ++FRevision;
}

// Drops everything before stream offset Offset, of the held bytes and of the incoming ones.
void TRecvStore::DropBefore(qint64 Offset, QByteArrayView &Incoming)
{
    const qint64 HeldEnd = FBase + FBytes.size();
    if (Offset >= HeldEnd) {
        Incoming = Incoming.sliced(Offset - HeldEnd);
        FBytes.truncate(0);
        FStarts = {Offset};
    } else {
        const auto Next = std::lower_bound(FStarts.cbegin(), FStarts.cend(), Offset);
        FStarts.remove(0, Next - FStarts.cbegin());
        if (FStarts.isEmpty() || FStarts.first() != Offset)
            FStarts.prepend(Offset);
        RemoveFront(Offset - FBase);
    }
    FBase = Offset;
}

// Moves the rest to the front of the same block: taking bytes off the front by moving the start
// instead lets the held bytes wander through an ever larger block as new ones are appended.
void TRecvStore::RemoveFront(qsizetype Count)
{
    if (Count <= 0)
        return;
    const qsizetype Rest = FBytes.size() - Count;
    char *Data = FBytes.data();
    std::memmove(Data, Data + Count, size_t(Rest));
    FBytes.truncate(Rest);
}

// A CR at the end of the previous append already started the next line; an LF right after it
// belongs to the same break, so that line starts one byte later.
void TRecvStore::IndexLines(qsizetype From)
{
    // The index lives in a block of its own from the start; grown line by line out of a small one
    // it took the heap's top and left a hole behind at every move.
    if (FStarts.capacity() < IndexBlock)
        FStarts.reserve(IndexBlock);
    const char *Data = FBytes.constData();
    const qsizetype Size = FBytes.size();
    qsizetype i = From;
    if (i > 0 && Data[i - 1] == CR && Data[i] == LF && FStarts.last() == FBase + i) {
        ++FStarts.last();
        ++i;
    }
    for (; i < Size; ++i) {
        const char C = Data[i];
        if (C != CR && C != LF) {
            FOpenHigh += uchar(C) >> 7;
            continue;
        }
        const qsizetype LineBytes = FBase + i - FStarts.last();
        FMaxLineBytes = qMax(FMaxLineBytes, LineBytes);
        FMaxLineWidth = qMax(FMaxLineWidth, LineBytes + (ByteEscapeLength - 1) * FOpenHigh);
        FOpenHigh = 0;
        if (C == CR && i + 1 < Size && Data[i + 1] == LF)
            ++i;
        FStarts.append(FBase + i + 1);
    }
    const qsizetype OpenBytes = FBase + Size - FStarts.last();
    FMaxLineBytes = qMax(FMaxLineBytes, OpenBytes);
    FMaxLineWidth = qMax(FMaxLineWidth, OpenBytes + (ByteEscapeLength - 1) * FOpenHigh);
}

// Drops whole lines from the top, a little more than needed so that this happens once in a while
// rather than on every append; a line longer than that slack is cut where the cap falls.
void TRecvStore::DropOldest()
{
    const qint64 Slack = FCap / 16;
    const qint64 DropTo = FBase + FBytes.size() - FCap + Slack;
    const auto Next = std::lower_bound(FStarts.cbegin(), FStarts.cend(), DropTo);
    qint64 NewBase = DropTo;
    qsizetype Gone = Next - FStarts.cbegin();
    if (Next != FStarts.cend() && *Next - DropTo <= Slack && *Next <= FBase + FBytes.size())
        NewBase = *Next;
    NewBase = qMin(NewBase, FBase + FBytes.size());
    FStarts.remove(0, Gone);
    if (FStarts.isEmpty() || FStarts.first() != NewBase)
        FStarts.prepend(NewBase);
    RemoveFront(NewBase - FBase);
    FBase = NewBase;
}

void TRecvStore::Clear()
{
    FKeyBase += FBase + FBytes.size() + 1;
    FBytes = QByteArray();
    FBase = 0;
    FStarts = {0};
    FMaxLineBytes = 0;
    FMaxLineWidth = 0;
    FOpenHigh = 0;
    ++FRevision;
}

void TRecvStore::Skip(qint64 Count)
{
    if (Count <= 0)
        return;
    FBase += FBytes.size() + Count;
    FBytes = QByteArray();
    FStarts = {FBase};
    FOpenHigh = 0;
    ++FRevision;
}

qsizetype TRecvStore::ViewLineCount() const
{
    const qsizetype Notice = FBase > 0 ? 1 : 0;
    if (FBytes.isEmpty() && FStarts.size() == 1)
        return Notice;
    return FStarts.size() + Notice;
}

qsizetype TRecvStore::MaxLineLength() const
{
    const qsizetype Width = FTextDecoding == TTextDecoding::tdUtf8 ? FMaxLineWidth : FMaxLineBytes;
    return qMax<qsizetype>(Width * (FControlPictures ? 1 : 2), FBase > 0 ? DroppedNotice().size() : 0);
}

QString TRecvStore::DroppedNotice() const
{
    return QStringLiteral("[%1 ältere Bytes verworfen: die Ansicht behält die neuesten %2 MB]")
        .arg(FBase)
        .arg(double(FCap) / (1024 * 1024), 0, 'g', 4);
}

QString TRecvStore::ViewLine(qsizetype Index, QList<TTextRun> *Dimmed) const
{
    if (Dimmed)
        Dimmed->clear();
    if (FBase > 0) {
        if (Index == 0)
            return DroppedNotice();
        --Index;
    }
    if (Index < 0 || Index >= FStarts.size())
        return QString();
    return LineText(Index, Dimmed);
}

QString TRecvStore::LineText(qsizetype Line, QList<TTextRun> *Dimmed) const
{
    const qint64 Start = FStarts.at(Line) - FBase;
    qint64 End = FBytes.size();
    if (Line + 1 < FStarts.size()) {
        const qint64 Next = FStarts.at(Line + 1) - FBase;
        End = Next - 1;
        if (FBytes.at(End) == LF && End > Start && FBytes.at(End - 1) == CR)
            --End;
    }
    // Line breaks are never part of a multi-byte character, so a line reads as it would in the
    // whole text.
    const QByteArrayView Bytes = QByteArrayView(FBytes).sliced(Start, End - Start);
    const bool Utf8 = FTextDecoding == TTextDecoding::tdUtf8;
    // Most lines hold nothing to show in a way of its own: they are shown as read (a search reads
    // every line).
    if (std::none_of(Bytes.begin(), Bytes.end(),
                     [Utf8](char B) { return uchar(B) < 0x20 || B == 0x7F || (Utf8 && uchar(B) >= 0x80); }))
        return QString::fromLatin1(Bytes.data(), Bytes.size());
    const auto *Data = reinterpret_cast<const uchar *>(Bytes.data());
    QString Shown;
    Shown.reserve(Bytes.size());
    for (qsizetype K = 0; K < Bytes.size(); ++K) {
        const uchar B = Data[K];
        char32_t Code;
        if (B < 0x20 || B == 0x7F) {
            if (FControlPictures) {
                Shown += ControlPicture(B);
            } else {
                if (Dimmed)
                    Dimmed->append(TTextRun{int(Shown.size()), 2});
                Shown += QLatin1Char('^');
                Shown += B == 0x7F ? QLatin1Char('?') : QChar(char16_t(B + 64));
            }
        } else if (B < 0x80 || !Utf8) {
            Shown += QChar(char16_t(B));
        } else if (const int Sequence = Utf8Sequence(Data + K, Bytes.size() - K, Code)) {
            Shown += QString::fromUcs4(&Code, 1);
            K += Sequence - 1;
        } else {
            if (Dimmed)
                Dimmed->append(TTextRun{int(Shown.size()), ByteEscapeLength});
            char16_t Escape[ByteEscapeLength];
            WriteByteEscape(Escape, B);
            Shown += QStringView(Escape, ByteEscapeLength);
        }
    }
    return Shown;
}

// A line's key is twice the stream offset of its first byte; the notice above the lines takes the
// odd number just below the first line's, so that it never takes the key of a line that went.
qint64 TRecvStore::LineKey(qsizetype Index) const
{
    if (FBase > 0) {
        if (Index == 0)
            return 2 * (FKeyBase + FBase) - 1;
        --Index;
    }
    return 2 * (FKeyBase + FStarts.value(Index, FBase + FBytes.size() + 1));
}

qsizetype TRecvStore::LineAtKey(qint64 Key) const
{
    const qsizetype Notice = FBase > 0 ? 1 : 0;
    if (Notice && Key <= 2 * (FKeyBase + FBase) - 1)
        return 0;
    const qint64 Offset = (Key + 1) / 2 - FKeyBase; // the first start whose doubled key reaches Key
    const auto Line = std::lower_bound(FStarts.cbegin(), FStarts.cend(), Offset);
    return qMin(qsizetype(Line - FStarts.cbegin()) + Notice, ViewLineCount());
}
