#pragma once

#include "support/HxuByteText.h"
#include "tester/HxuLineSource.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// The bytes of the receive view, kept as they came with an index of where each line starts, and
// held to a cap: once more than Cap bytes have come since the last clear, the oldest lines drop off
// the top and the view's first line says how much went. A line is built for display only when it is
// painted or copied, so memory is about one byte per byte kept and a line costs nothing until shown.
//
// Lines end at CR LF, a lone CR or a lone LF, also when a CR LF pair is split between two appends.
// Shown text is the line's bytes read as the text decoding says (HxuByteText: UTF-8 with hex
// escapes such as "^xE4", dimmed, for bytes that are no text; or Latin-1), as the log reads them;
// control bytes appear as the Unicode control pictures, or in caret notation ("^C", dimmed) where
// the font has no pictures.
class TRecvStore : public TLineSource
{
public:
    static constexpr qint64 DefaultCap = 64 * 1024 * 1024;

    explicit TRecvStore(qint64 Cap = DefaultCap);

    qint64 Cap() const { return FCap; }
    // A cap below the bytes kept drops the oldest at once.
    void SetCap(qint64 Cap);
    void Append(QByteArrayView Bytes);
    void Clear();
    // Count bytes came after the ones held and were never seen: everything held drops off, and
    // the next append starts a line of its own.
    void Skip(qint64 Count);
    // The newest bytes received since the last clear, at most Cap of them.
    const QByteArray &Bytes() const { return FBytes; }
    // Bytes that dropped off the top since the last clear.
    qint64 DroppedBytes() const { return FBase; }

    bool ControlPictures() const { return FControlPictures; }
    void SetControlPictures(bool Value);
    TTextDecoding TextDecoding() const { return FTextDecoding; }
    void SetTextDecoding(TTextDecoding Value);

    qsizetype ViewLineCount() const override;
    QString ViewLine(qsizetype Index, QList<TTextRun> *Dimmed = nullptr) const override;
    qsizetype MaxLineLength() const override;
    quint64 Revision() const override { return FRevision; }
    qint64 LineKey(qsizetype Index) const override;
    qsizetype LineAtKey(qint64 Key) const override;

private:
    void IndexLines(qsizetype From);
    void DropOldest();
    void DropBefore(qint64 Offset, QByteArrayView &Incoming);
    void RemoveFront(qsizetype Count);
    QString DroppedNotice() const;
    QString LineText(qsizetype Line, QList<TTextRun> *Dimmed) const;

    qint64 FCap;
    QByteArray FBytes;
    qint64 FBase = 0;         // stream offset of FBytes[0], which is also the bytes dropped
    qint64 FKeyBase = 0;      // grows at each clear, so that line keys are never given again
    QList<qint64> FStarts{0}; // stream offset of the first byte of each line
    qsizetype FMaxLineBytes = 0;
    // The widest line under UTF-8, counting a byte from 0x80 up as its escape: an upper bound.
    qsizetype FMaxLineWidth = 0;
    qsizetype FOpenHigh = 0; // bytes from 0x80 up in the last line, which is still open
    bool FControlPictures = true;
    TTextDecoding FTextDecoding = TTextDecoding::tdUtf8;
    quint64 FRevision = 0;
};
