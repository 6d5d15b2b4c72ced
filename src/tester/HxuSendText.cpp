/*
 * Helpers that build the bytes the composer sends: they turn caret escapes into control codes, hex
 * pairs into bytes with the position of the first error, any line break into CR LF, and text into
 * the system's local 8-bit encoding.
 */
#include "tester/HxuSendText.h"

#include "support/HxuStrings.h"

namespace {

const char HexTooShort[] = "Fehler im Hex-String: zu kurz";
const char HexWrongChars[] = "Fehler im Hex-String: falsche Zeichen enthalten";

} // namespace

QByteArray ReplaceCaretEscapes(QByteArray Data)
{
    // Walking backward means a replacement never shifts positions still to be checked. For
    // example, "^^A" becomes "^" followed by 0x01 at i=1; at i=0 the '^' is followed by 0x01,
    // which is below 0x40, so it stays.
    for (qsizetype i = Data.size() - 2; i >= 0; --i) {
        const auto Next = static_cast<unsigned char>(Data.at(i + 1));
        if (Data.at(i) == '^' && Next >= 0x40 && Next <= 0x5F)
            Data.replace(i, 2, QByteArray(1, char(Next - 0x40)));
    }
    return Data;
}

QString ReplaceCaretEscapes(QString Text)
{
    for (qsizetype i = Text.size() - 2; i >= 0; --i) {
        const char16_t Next = Text.at(i + 1).unicode();
        if (Text.at(i) == QLatin1Char('^') && Next >= 0x40 && Next <= 0x5F)
            Text.replace(i, 2, QChar(char16_t(Next - 0x40)));
    }
    return Text;
}

THexParseResult HexPairsToBytes(const QByteArray &Data)
{
    THexParseResult Result;
    Result.Bytes.reserve(Data.size() / 2);
    for (qsizetype Pos = 0; Pos < Data.size(); Pos += 2) {
        if (Data.size() - Pos < 2) {
            // Pos + 1 is the 1-based position of the unpaired character, so "ABC" fails at 3.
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
    Result.reserve(Text.size() + Text.size() / 8);
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar C = Text.at(i);
        // CR LF counts as one break, and a lone CR or a lone LF each become CR LF, so "a\rb\n"
        // gives "a\r\nb\r\n".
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
