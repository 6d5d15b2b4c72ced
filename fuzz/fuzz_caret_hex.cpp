// Text typed into the send composer: caret escapes and hexadecimal pairs.
#include "FuzzInput.h"
#include "tester/HxuSendText.h"

#include <cctype>

namespace {

bool IsEscapeTarget(char16_t C)
{
    return C >= 0x40 && C <= 0x5F;
}

// The control bytes as the traffic log writes them ("^@" .. "^_"); the composer must turn such a
// text back into the bytes it came from.
QByteArray CaretText(const QByteArray &Bytes)
{
    QByteArray Text;
    for (const char B : Bytes) {
        if (uchar(B) < 0x20) {
            Text += '^';
            Text += char(B + 0x40);
        } else
            Text += B;
    }
    return Text;
}

void CheckCaretEscapes(const QByteArray &Data)
{
    const QByteArray Bytes = ReplaceCaretEscapes(Data);
    // Each escape turns two characters into one control character; the scan from the end leaves no
    // pair that could still be read as an escape.
    FUZZ_CHECK(Bytes.size() <= Data.size() && Bytes.size() >= Data.size() / 2 + Data.size() % 2,
               FuzzShow(Data) + " -> " + FuzzShow(Bytes));
    for (qsizetype I = 0; I + 1 < Bytes.size(); ++I)
        FUZZ_CHECK(!(Bytes[I] == '^' && IsEscapeTarget(uchar(Bytes[I + 1]))),
                   FuzzShow(Data) + " -> " + FuzzShow(Bytes));
    qsizetype Controls = 0;
    for (const char B : Bytes)
        Controls += uchar(B) < 0x20;
    qsizetype ControlsBefore = 0;
    for (const char B : Data)
        ControlsBefore += uchar(B) < 0x20;
    FUZZ_CHECK(Controls - ControlsBefore == Data.size() - Bytes.size(),
               FuzzShow(Data) + " -> " + FuzzShow(Bytes));

    // The text form agrees with the byte form on the characters a byte can hold.
    const QString Text = ReplaceCaretEscapes(QString::fromLatin1(Data));
    FUZZ_CHECK(Text == QString::fromLatin1(Bytes), FuzzShow(Data) + " -> " + FuzzShow(Text));

    // What the log shows of bytes without a caret is sent back as those bytes. The one ambiguous
    // text is RS (0x1E, logged "^^") before a character from "@" to "_": "^^A" is read from the
    // end, as "^" and SOH.
    bool Ambiguous = Data.contains('^');
    for (qsizetype I = 0; I + 1 < Data.size(); ++I)
        Ambiguous = Ambiguous || (Data[I] == '\x1e' && IsEscapeTarget(uchar(Data[I + 1])));
    if (!Ambiguous) {
        const QByteArray Logged = CaretText(Data);
        FUZZ_CHECK(ReplaceCaretEscapes(Logged) == Data, FuzzShow(Data) + " via " + FuzzShow(Logged));
    }
}

void CheckHexPairs(const QByteArray &Data)
{
    const THexParseResult Result = HexPairsToBytes(Data);
    qsizetype FirstBad = -1;
    for (qsizetype I = 0; I < Data.size() && FirstBad < 0; ++I)
        if (!std::isxdigit(uchar(Data[I])))
            FirstBad = I;
    const bool Odd = Data.size() % 2 != 0;
    if (FirstBad < 0 && !Odd) {
        FUZZ_CHECK(Result.Ok && Result.ErrorPos == 0 && Result.ErrorText.isEmpty(), FuzzShow(Data));
        FUZZ_CHECK(Result.Bytes.toHex().toUpper() == Data.toUpper(),
                   FuzzShow(Data) + " -> " + FuzzShow(Result.Bytes));
        return;
    }
    FUZZ_CHECK(!Result.Ok && Result.Bytes.isEmpty(), FuzzShow(Data));
    // The error names the pair that holds the first fault, counted in characters from 1.
    const qsizetype Pair = FirstBad >= 0 ? FirstBad / 2 * 2 : Data.size() - 1;
    const bool TooShort = FirstBad < 0 || Pair == Data.size() - 1;
    FUZZ_CHECK(Result.ErrorPos == Pair + 1, FuzzShow(Data) + " at " + QByteArray::number(Result.ErrorPos));
    FUZZ_CHECK(Result.ErrorText == (TooShort
                                        ? QStringLiteral("Fehler im Hex-String: zu kurz")
                                        : QStringLiteral("Fehler im Hex-String: falsche Zeichen enthalten")),
               FuzzShow(Data) + " " + FuzzShow(Result.ErrorText));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const QByteArray Input(reinterpret_cast<const char *>(Data), qsizetype(Size));
    CheckCaretEscapes(Input);
    CheckHexPairs(Input);
    // Every byte string survives the hex form, whatever the case of the digits.
    const QByteArray Hex = (Size % 2 ? Input.toHex().toUpper() : Input.toHex());
    const THexParseResult Back = HexPairsToBytes(Hex);
    FUZZ_CHECK(Back.Ok && Back.Bytes == Input, FuzzShow(Input));
    return 0;
}
