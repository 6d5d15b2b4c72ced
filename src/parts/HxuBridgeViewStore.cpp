#include "parts/HxuBridgeViewStore.h"

#include "tester/HxuRecvText.h"

#include <algorithm>

namespace {

constexpr char CR = '\r';
constexpr char LF = '\n';

} // namespace

// The last line when it is open and of this direction, else a new one: a block of the other
// direction has come in between, or a break ended the line.
TBridgeViewStore::TLine &TBridgeViewStore::OpenLine(TBridgeDirection Direction)
{
    if (FLines.empty() || !FLines.back().Open || FLines.back().Direction != Direction)
        FLines.push_back(TLine{Direction, QByteArray(), 0, true});
    return FLines.back();
}

void TBridgeViewStore::Append(TBridgeDirection Direction, QByteArrayView Bytes)
{
    if (Bytes.isEmpty())
        return;
    bool &AfterCr = FAfterCr[Direction == TBridgeDirection::AtoB ? 0 : 1];
    FHeld += Bytes.size();
    qsizetype Start = 0;
    if (AfterCr && Bytes.front() == LF)
        Start = 1;
    AfterCr = false;
    while (Start < Bytes.size()) {
        const auto Break =
            std::find_if(Bytes.begin() + Start, Bytes.end(), [](char C) { return C == CR || C == LF; });
        const qsizetype End = Break - Bytes.begin();
        TLine &Line = OpenLine(Direction);
        const QByteArrayView Piece = Bytes.sliced(Start, End - Start);
        Line.Bytes.append(Piece);
        Line.Width +=
            Piece.size() + (ByteEscapeLength - 1) * std::count_if(Piece.begin(), Piece.end(),
                                                                  [](char C) { return uchar(C) >= 0x80; });
        FMaxWidth = qMax(FMaxWidth, Line.Width);
        if (End == Bytes.size())
            break;
        Line.Open = false;
        Start = End + 1;
        if (Bytes[End] == CR) {
            if (Start < Bytes.size() && Bytes[Start] == LF)
                ++Start;
            else if (Start == Bytes.size())
                AfterCr = true;
        }
    }
    if (FHeld > FCap)
        DropOldest();
    ++FRevision;
    FScrollRequest = true;
}

// Whole lines from the top, down to a little below the cap so that this happens now and then
// rather than on every block; the newest line stays even when it alone is larger.
void TBridgeViewStore::DropOldest()
{
    const qint64 Target = FCap - FCap / 16;
    while (FHeld > Target && FLines.size() > 1) {
        FHeld -= FLines.front().Bytes.size();
        FLines.pop_front();
        ++FFirstKey;
    }
}

void TBridgeViewStore::Clear()
{
    FFirstKey += qint64(FLines.size());
    FClearedKey = FFirstKey;
    FLines.clear();
    FHeld = 0;
    FAfterCr[0] = FAfterCr[1] = false;
    FMaxWidth = 0;
    ++FRevision;
}

void TBridgeViewStore::SetTextDecoding(TTextDecoding Value)
{
    FTextDecoding = Value;
    ++FRevision;
}

QString TBridgeViewStore::ViewLine(qsizetype Index, QList<TTextRun> *Dimmed) const
{
    if (Dimmed)
        Dimmed->clear();
    if (Index < 0 || Index >= ViewLineCount())
        return QString();
    return RecvBytesToText(FLines[size_t(Index)].Bytes, FTextDecoding);
}

int TBridgeViewStore::ViewLineTint(qsizetype Index) const
{
    if (Index < 0 || Index >= ViewLineCount())
        return 0;
    return Tint(FLines[size_t(Index)].Direction);
}

bool TBridgeViewStore::TakeScrollRequest()
{
    const bool Request = FScrollRequest;
    FScrollRequest = false;
    return Request;
}

qsizetype TBridgeViewStore::LineAtKey(qint64 Key) const
{
    return qsizetype(qBound<qint64>(0, Key - FFirstKey, ViewLineCount()));
}
