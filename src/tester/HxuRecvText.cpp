#include "tester/HxuRecvText.h"

#include <QFontMetrics>

namespace {

// Length of Bytes without a trailing UTF-8 sequence that further bytes could still complete. A lead
// byte is never taken into the sequence before it, so decoding stops cleanly in front of it.
qsizetype CompleteUtf8Prefix(const QByteArray &Bytes)
{
    const qsizetype Size = Bytes.size();
    qsizetype i = Size;
    while (i > 0 && Size - i < 3 && (uchar(Bytes.at(i - 1)) & 0xC0) == 0x80)
        --i;
    if (i == 0)
        return Size;
    const uchar Lead = uchar(Bytes.at(i - 1));
    const qsizetype Needed = Lead >= 0xC2 && Lead <= 0xDF   ? 2
                             : Lead >= 0xE0 && Lead <= 0xEF ? 3
                             : Lead >= 0xF0 && Lead <= 0xF4 ? 4
                                                            : 0;
    return Size - (i - 1) < Needed ? i - 1 : Size;
}

QChar VisibleControl(char16_t C)
{
    // U+2400 to U+241F picture the C0 controls, U+2421 pictures DEL.
    return C == 0x7F ? QChar(char16_t(0x2421)) : QChar(char16_t(0x2400 + C));
}

// Maps decoded text to view text; AfterCr carries a CR at the end of one piece into the next so
// that a CR LF split between two pieces still gives one line break.
QString MapDecoded(const QString &Decoded, bool &AfterCr)
{
    QString Result;
    Result.reserve(Decoded.size());
    for (const QChar Ch : Decoded) {
        const char16_t C = Ch.unicode();
        if (C == u'\n') {
            if (!AfterCr)
                Result += QLatin1Char('\n');
            AfterCr = false;
            continue;
        }
        AfterCr = C == u'\r';
        if (AfterCr)
            Result += QLatin1Char('\n');
        else if (C < 0x20 || C == 0x7F)
            Result += VisibleControl(C);
        else
            Result += Ch;
    }
    return Result;
}

} // namespace

TRecvTextConverter::TRecvTextConverter(TTextDecoding Decoding) : FDecoding(Decoding) {}

QString TRecvTextConverter::Append(QByteArrayView Chunk)
{
    FPending.append(Chunk);
    const qsizetype Complete =
        FDecoding == TTextDecoding::tdUtf8 ? CompleteUtf8Prefix(FPending) : FPending.size();
    const QString Decoded = BytesToText(QByteArrayView(FPending).first(Complete), FDecoding);
    FPending.remove(0, Complete);
    return MapDecoded(Decoded, FAfterCr);
}

void TRecvTextConverter::Clear()
{
    FPending.clear();
    FAfterCr = false;
}

QString RecvBytesToText(QByteArrayView Bytes, TTextDecoding Decoding)
{
    bool AfterCr = false;
    return MapDecoded(BytesToText(Bytes, Decoding), AfterCr);
}

bool FontShowsControlPictures(const QFont &Font)
{
    const QFontMetrics Metrics(Font);
    for (char32_t C = 0x2400; C <= 0x2421; ++C) {
        if (C != 0x2420 && !Metrics.inFontUcs4(C))
            return false;
    }
    return true;
}
