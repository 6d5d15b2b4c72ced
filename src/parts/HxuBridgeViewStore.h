#pragma once

#include "bridge/HxuBridgeLog.h"
#include "support/HxuByteText.h"
#include "tester/HxuLineSource.h"

#include <QByteArray>
#include <QByteArrayView>

#include <deque>

// What a bridge forwarded, both ways, as the lines of its receive view. Every line belongs to one
// direction and shows in that direction's tint (1 for A→B, 2 for B→A): a block of the other
// direction always starts a line of its own, and within a direction lines end at CR LF, a lone CR
// or a lone LF, also when a CR LF pair is split between two blocks of that direction. Bytes show as
// in the receive view (control pictures, the text decoding for bytes from 0x80 up).
//
// The store keeps the newest Cap bytes: older lines drop off the top whole.
class TBridgeViewStore : public TLineSource
{
public:
    static constexpr qint64 DefaultCap = 16 * 1024 * 1024;

    explicit TBridgeViewStore(qint64 Cap = DefaultCap) : FCap(qMax<qint64>(Cap, 1)) {}

    static int Tint(TBridgeDirection Direction) { return Direction == TBridgeDirection::AtoB ? 1 : 2; }

    void Append(TBridgeDirection Direction, QByteArrayView Bytes);
    void Clear();
    qint64 HeldBytes() const { return FHeld; }
    // Lines that dropped off the top since the last clear.
    qint64 DroppedLines() const { return FFirstKey - FClearedKey; }
    TTextDecoding TextDecoding() const { return FTextDecoding; }
    void SetTextDecoding(TTextDecoding Value);

    qsizetype ViewLineCount() const override { return qsizetype(FLines.size()); }
    QString ViewLine(qsizetype Index, QList<TTextRun> *Dimmed = nullptr) const override;
    int ViewLineTint(qsizetype Index) const override;
    qsizetype MaxLineLength() const override { return FMaxWidth; }
    quint64 Revision() const override { return FRevision; }
    bool TakeScrollRequest() override;
    qint64 LineKey(qsizetype Index) const override { return FFirstKey + Index; }
    qsizetype LineAtKey(qint64 Key) const override;

private:
    struct TLine
    {
        TBridgeDirection Direction;
        QByteArray Bytes;
        // An upper bound of the shown length: a byte from 0x80 up may show as its escape.
        qsizetype Width = 0;
        // No line break has ended it yet: more of its direction goes on in it.
        bool Open = true;
    };
    TLine &OpenLine(TBridgeDirection Direction);
    void DropOldest();

    qint64 FCap;
    std::deque<TLine> FLines;
    qint64 FHeld = 0;
    qint64 FFirstKey = 0;   // the key of FLines.front(): lines dropped and cleared so far
    qint64 FClearedKey = 0; // FFirstKey right after the last clear
    // The last byte of a direction was a CR: an LF first in its next block belongs to that break.
    bool FAfterCr[2] = {false, false};
    qsizetype FMaxWidth = 0;
    TTextDecoding FTextDecoding = TTextDecoding::tdUtf8;
    quint64 FRevision = 0;
    bool FScrollRequest = false;
};
