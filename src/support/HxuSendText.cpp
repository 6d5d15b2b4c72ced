/*
 * Builds the bytes of the send composer. Caret escapes become control characters, pairs of hex
 * digits become bytes, and line breaks become CR LF. One in-place template handles the carets for
 * both byte and UTF-16 buffers, and its wrappers cut off the unused front it leaves behind.
 */
#include "support/HxuSendText.h"

#include "support/HxuStrings.h"

#include <type_traits>

namespace {

const char HexTooShort[] = "Fehler im Hex-String: zu kurz";
const char HexWrongChars[] = "Fehler im Hex-String: falsche Zeichen enthalten";

template <typename TChar> bool IsCaretTarget(TChar Ch)
{
    // The characters '@' to '_' map to 0x00 to 0x1F by subtracting 0x40.
    return Ch >= 0x40 && Ch <= 0x5F;
}

// The escapes are found from the end, so a pair whose second caret already started an escape is
// none ("^^A" is "^" + 0x01). Walking backwards and writing from the back of the same buffer
// keeps that order in one pass: the output never overtakes the input.
template <typename TChar> qsizetype ReplaceCaretsInPlace(TChar *Data, qsizetype Size)
{
    // Out is the first written slot, and each escape leaves one more unused slot in front. For
    // "A^B": I=2 writes 0x02 into slot 2, I=0 copies 'A' into slot 1, and Out ends at 1.
    qsizetype Out = Size;
    qsizetype I = Size - 1;
    while (I >= 0) {
        const auto Ch = std::make_unsigned_t<TChar>(Data[I]);
        if (I >= 1 && Data[I - 1] == TChar('^') && IsCaretTarget(Ch)) {
            Data[--Out] = TChar(Ch - 0x40);
            I -= 2;
        } else {
            Data[--Out] = Data[I];
            --I;
        }
    }
    return Out;
}

} // namespace

QByteArray ReplaceCaretEscapes(QByteArray Data)
{
    // The returned start is the count of unused front elements; removing them leaves only the
    // result.
    const qsizetype Start = ReplaceCaretsInPlace(Data.data(), Data.size());
    Data.remove(0, Start);
    return Data;
}

QString ReplaceCaretEscapes(QString Text)
{
    const qsizetype Start = ReplaceCaretsInPlace(reinterpret_cast<char16_t *>(Text.data()), Text.size());
    Text.remove(0, Start);
    return Text;
}

THexParseResult HexPairsToBytes(const QByteArray &Data)
{
    THexParseResult Result;
    Result.Bytes.reserve(Data.size() / 2);
    for (qsizetype Pos = 0; Pos < Data.size(); Pos += 2) {
        if (Data.size() - Pos < 2) {
            // ErrorPos is 1-based: an odd "ABC" fails at position 3, the lone last digit.
            Result = {false, {}, QString::fromUtf8(HexTooShort), int(Pos + 1)};
            return Result;
        }
        const int High = HexDigitValue(QLatin1Char(Data.at(Pos)));
        const int Low = HexDigitValue(QLatin1Char(Data.at(Pos + 1)));
        if (High < 0 || Low < 0) {
            Result = {false, {}, QString::fromUtf8(HexWrongChars), int(Pos + 1)};
            return Result;
        }
        Result.Bytes.append(char(High * 16 + Low));
    }
    return Result;
}

QString NormalizeLineBreaksToCrLf(const QString &Text)
{
    QString Result;
    // One eighth of extra room is a guess at the CR characters that will be added.
    Result.reserve(Text.size() + Text.size() / 8);
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar C = Text.at(i);
        if (C == QLatin1Char('\r')) {
            if (i + 1 < Text.size() && Text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            Result += QLatin1String("\r\n");
        } else if (C == QLatin1Char('\n')) {
            Result += QLatin1String("\r\n");
        } else {
            Result += C;
        }
    }
    return Result;
}

QByteArray TextToAnsiBytes(const QString &Text)
{
    return Text.toLocal8Bit();
}
