/*
 * Turns traffic bytes into display text and maps the decoding choice to and from its stored code.
 * For Latin-1, BytesToText hands the bytes to Qt. For UTF-8 it walks the bytes once: it copies
 * ASCII as is, asks Utf8Sequence for a well-formed sequence at each byte from 0x80 up, and when
 * there is none it writes that one byte as an escape with WriteByteEscape.
 */
#include "support/HxuByteText.h"

namespace {

constexpr char16_t HexDigits[] = u"0123456789ABCDEF";

bool IsContinuation(uchar B)
{
    return (B & 0xC0) == 0x80;
}

} // namespace

QString TextDecodingCode(TTextDecoding Decoding)
{
    return Decoding == TTextDecoding::tdLatin1 ? QStringLiteral("Latin-1") : QStringLiteral("UTF-8");
}

TTextDecoding StrToTextDecoding(const QString &Code)
{
    // Only "Latin-1", ignoring case and surrounding white space, selects tdLatin1.
    return Code.trimmed().compare(QLatin1String("Latin-1"), Qt::CaseInsensitive) == 0
               ? TTextDecoding::tdLatin1
               : TTextDecoding::tdUtf8;
}

int Utf8Sequence(const uchar *Data, qsizetype Available, char32_t &Code)
{
    const uchar B = Data[0];
    int Length;
    uchar Low = 0x80, High = 0xBF; // the range of the second byte
    if (B >= 0xC2 && B <= 0xDF) {
        Length = 2;
    } else if (B >= 0xE0 && B <= 0xEF) {
        Length = 3;
        // The lead byte fixes how far the second byte's range is narrowed, for example E0 80 80
        // would be an overlong form of U+0000, so E0 needs A0 or more.
        Low = B == 0xE0 ? 0xA0 : 0x80;  // no overlong form
        High = B == 0xED ? 0x9F : 0xBF; // no surrogate
    } else if (B >= 0xF0 && B <= 0xF4) {
        Length = 4;
        Low = B == 0xF0 ? 0x90 : 0x80;  // no overlong form
        High = B == 0xF4 ? 0x8F : 0xBF; // nothing beyond U+10FFFF
    } else {
        return 0;
    }
    if (Available < Length || Data[1] < Low || Data[1] > High)
        return 0;
    // The lead byte keeps its low 7 - Length bits: C3 A4 gives 0x03 << 6 | 0x24 = 0xE4.
    char32_t C = B & (0x7F >> Length);
    for (int I = 1; I < Length; ++I) {
        if (!IsContinuation(Data[I]))
            return 0;
        C = C << 6 | (Data[I] & 0x3F);
    }
    Code = C;
    return Length;
}

void WriteByteEscape(char16_t *Out, uchar Byte)
{
    Out[0] = u'^';
    Out[1] = u'x';
    Out[2] = HexDigits[Byte >> 4];
    Out[3] = HexDigits[Byte & 15];
}

QString BytesToText(QByteArrayView Bytes, TTextDecoding Decoding)
{
    if (Decoding == TTextDecoding::tdLatin1)
        return QString::fromLatin1(Bytes.data(), Bytes.size());
    // Sized for the worst case, where every byte becomes a four-unit escape; the text is cut to N
    // at the end.
    QString Text(Bytes.size() * ByteEscapeLength, Qt::Uninitialized);
    char16_t *Out = reinterpret_cast<char16_t *>(Text.data());
    const auto *Data = reinterpret_cast<const uchar *>(Bytes.data());
    qsizetype N = 0;
    for (qsizetype K = 0; K < Bytes.size(); ++K) {
        const uchar B = Data[K];
        char32_t Code;
        // A failed sequence escapes only its lead byte, and the bytes after it are looked at again
        // on their own: E4 41 gives "^xE4A".
        const int Sequence = B >= 0x80 ? Utf8Sequence(Data + K, Bytes.size() - K, Code) : 0;
        if (B < 0x80) {
            Out[N++] = B;
        } else if (Sequence == 0) {
            WriteByteEscape(Out + N, B);
            N += ByteEscapeLength;
        } else {
            if (Code >= 0x10000) {
                // Code points from U+10000 up become a surrogate pair: U+1F600 gives 0xD800 + 0x3D
                // and 0xDC00 + 0x200, that is D83D DE00.
                Out[N++] = char16_t(0xD800 + ((Code - 0x10000) >> 10));
                Out[N++] = char16_t(0xDC00 + (Code & 0x3FF));
            } else {
                Out[N++] = char16_t(Code);
            }
            // Skips the continuation bytes; the loop's own ++K passes the last one.
            K += Sequence - 1;
        }
    }
    Text.truncate(N);
    return Text;
}
