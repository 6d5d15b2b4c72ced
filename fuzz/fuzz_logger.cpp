// The traffic logger's renderings of arbitrary bytes: every line has the layout of its format, the
// data can be read back from the lines, and the prefix is the same in front of each of them. Plain
// text is checked against a model of its own under both text decodings (bit 0x10 of the options
// byte chooses Latin-1).
#include "FuzzInput.h"
#include "logging/HxuLogger.h"
#include "support/HxuStrings.h"

#include <QStringList>

namespace {

class TLineCollector : public TLogger
{
public:
    QStringList Lines;

protected:
    void WriteLine(const QString &Line, TLogType) override { Lines << Line; }
};

QStringList Render(const QByteArray &Bytes, TLogDataFormat Format, TLogDateOptions Options, qint64 Now,
                   QChar TimeSeparator, TTextDecoding Decoding)
{
    TLineCollector Logger;
    Logger.SetClock([Now] { return Now; });
    Logger.SetTimeSeparator(TimeSeparator);
    Logger.SetLogDataFormat(Format);
    Logger.SetLogDateOptions(Options);
    Logger.SetTextDecoding(Decoding);
    Logger.LogBytes(Bytes, ltReceive);
    return Logger.Lines;
}

QChar ByteChar(uchar B)
{
    return QChar(char16_t(B));
}

QByteArray Show(const QByteArray &Bytes, const QStringList &Lines)
{
    QByteArray Out = FuzzShow(Bytes);
    for (const QString &Line : Lines)
        Out += "\n  " + FuzzShow(Line);
    return Out;
}

// One shown piece of plain text: a character, a decoded sequence, a caret or a hex escape, and
// how many characters it counts for the line limit.
struct TPiece
{
    QString Text;
    int Counts = 1;
    bool LineFeed = false;
};

// The UTF-8 sequence at Bytes[At], found the long way: the lead's bit pattern gives the length, the
// bytes after it must all be continuation bytes, and the code point must need exactly that length
// and be a scalar value (no surrogate, nothing beyond U+10FFFF). 0 when there is none.
int WellFormedAt(const QByteArray &Bytes, qsizetype At, char32_t &Code)
{
    const uchar Lead = uchar(Bytes[At]);
    const int Length = (Lead & 0xE0) == 0xC0 ? 2 : (Lead & 0xF0) == 0xE0 ? 3 : (Lead & 0xF8) == 0xF0 ? 4 : 0;
    if (Length == 0 || At + Length > Bytes.size())
        return 0;
    char32_t C = Lead & (0xFF >> (Length + 1));
    for (int I = 1; I < Length; ++I) {
        const uchar B = uchar(Bytes[At + I]);
        if ((B & 0xC0) != 0x80)
            return 0;
        C = (C << 6) | (B & 0x3F);
    }
    const char32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (C < Least[Length] || (C >= 0xD800 && C <= 0xDFFF) || C > 0x10FFFF)
        return 0;
    Code = C;
    return Length;
}

QList<TPiece> Pieces(const QByteArray &Bytes, TTextDecoding Decoding)
{
    QList<TPiece> Result;
    for (qsizetype K = 0; K < Bytes.size(); ++K) {
        const uchar B = uchar(Bytes[K]);
        char32_t Code = 0;
        if (B < 32) {
            Result.append({QString(QLatin1Char('^')) + QChar(char16_t(B + 64)), 2, B == 10});
        } else if (B < 0x80 || Decoding == TTextDecoding::tdLatin1) {
            Result.append({QString(ByteChar(B)), 1, false});
        } else if (const int Length = WellFormedAt(Bytes, K, Code)) {
            Result.append({QString::fromUcs4(&Code, 1), 1, false});
            K += Length - 1;
        } else {
            // Hex escape: "^x" and two upper-case hex digits.
            Result.append(
                {QStringLiteral("^x") + QString::number(B, 16).toUpper().rightJustified(2, u'0'), 4, false});
        }
    }
    return Result;
}

void CheckText(const QByteArray &Bytes, const QStringList &Lines, TTextDecoding Decoding)
{
    // A line ends after a line feed or once it counts more than 100 characters; a piece that
    // crosses the limit stays whole.
    QStringList Expected;
    QString Line;
    int Count = 0;
    for (const TPiece &Piece : Pieces(Bytes, Decoding)) {
        Line += Piece.Text;
        Count += Piece.Counts;
        if (Piece.LineFeed || Count > 100) {
            Expected << Line;
            Line.clear();
            Count = 0;
        }
    }
    if (!Line.isEmpty())
        Expected << Line;
    FUZZ_CHECK(Lines == Expected, Show(Bytes, Lines) + "\nexpected" + Show(QByteArray(), Expected));
    for (const QString &Shown : Lines) {
        FUZZ_CHECK(!Shown.isEmpty() && Shown.size() <= 2 * 100 + 4, Show(Bytes, Lines));
        // Latin-1 makes no hex escapes.
        FUZZ_CHECK(Decoding == TTextDecoding::tdUtf8 || !Shown.contains(QLatin1String("^x")) ||
                       Bytes.contains("^x"),
                   Show(Bytes, Lines));
    }
    if (Decoding == TTextDecoding::tdUtf8 && !Bytes.contains('^')) {
        // Nothing is lost or made up. Read back: escapes to their bytes, carets to theirs, the rest through
        // UTF-8.
        QByteArray Back;
        const QString All = Lines.join(QString());
        for (qsizetype I = 0; I < All.size();) {
            if (All[I] == QLatin1Char('^') && I + 1 < All.size() && All[I + 1] == QLatin1Char('x')) {
                Back += char(All.mid(I + 2, 2).toUInt(nullptr, 16));
                I += 4;
            } else if (All[I] == QLatin1Char('^')) {
                Back += char(All[I + 1].unicode() - 64);
                I += 2;
            } else {
                const qsizetype Size = All[I].isHighSurrogate() ? 2 : 1;
                Back += All.mid(I, Size).toUtf8();
                I += Size;
            }
        }
        FUZZ_CHECK(Back == Bytes, Show(Bytes, Lines));
    }
}

void CheckHex(const QByteArray &Bytes, const QStringList &Lines, int PerLine)
{
    const int Width = PerLine == 4 ? 12 : PerLine == 8 ? 24 : 50;
    FUZZ_CHECK(Lines.size() == (Bytes.size() + PerLine - 1) / PerLine, Show(Bytes, Lines));
    QByteArray Read;
    for (qsizetype I = 0; I < Lines.size(); ++I) {
        const QString &Line = Lines[I];
        const QByteArray Part = Bytes.mid(I * PerLine, PerLine);
        // The character column always starts at the same place, one character per byte.
        FUZZ_CHECK(Line.size() == Width + 1 + Part.size() && Line[Width] == QLatin1Char(' '),
                   Show(Bytes, Lines));
        QString Hex = Line.left(Width);
        if (PerLine == 16 && Part.size() >= 8) {
            FUZZ_CHECK(Hex.mid(24, 2) == QLatin1String("- "), Show(Bytes, Lines));
            Hex.remove(24, 2);
        }
        for (qsizetype B = 0; B < Part.size(); ++B) {
            FUZZ_CHECK(Hex[B * 3 + 2] == QLatin1Char(' '), Show(Bytes, Lines));
            bool Ok = false;
            Read += char(Hex.mid(B * 3, 2).toUInt(&Ok, 16));
            FUZZ_CHECK(Ok && Hex.mid(B * 3, 2) == Hex.mid(B * 3, 2).toUpper(), Show(Bytes, Lines));
            const uchar Byte = uchar(Part[B]);
            const QChar Shown = Line[Width + 1 + B];
            const QChar Want = Byte == 10   ? QChar(char16_t(0x2193))
                               : Byte == 13 ? QChar(char16_t(0x2190))
                               : Byte < 32  ? QLatin1Char('.')
                                            : ByteChar(Byte);
            FUZZ_CHECK(Shown == Want, Show(Bytes, Lines));
        }
        FUZZ_CHECK(Hex.mid(Part.size() * 3).trimmed().isEmpty(), Show(Bytes, Lines));
    }
    FUZZ_CHECK(Read == Bytes, Show(Bytes, Lines));
}

void CheckBin(const QByteArray &Bytes, const QStringList &Lines)
{
    FUZZ_CHECK(Lines.size() == Bytes.size(), Show(Bytes, Lines));
    for (qsizetype I = 0; I < Lines.size(); ++I) {
        const QString &Line = Lines[I];
        const uchar Byte = uchar(Bytes[I]);
        // " bbbbbbbb  HH  ddd  c"
        FUZZ_CHECK(Line.size() >= 21 && Line[0] == QLatin1Char(' ') &&
                       Line.mid(9, 2) == QLatin1String("  ") && Line.mid(13, 2) == QLatin1String("  ") &&
                       Line.mid(18, 2) == QLatin1String("  "),
                   Show(Bytes, Lines));
        bool BinOk = false, HexOk = false, DecOk = false;
        FUZZ_CHECK(Line.mid(1, 8).toUInt(&BinOk, 2) == Byte && BinOk, Show(Bytes, Lines));
        FUZZ_CHECK(Line.mid(11, 2).toUInt(&HexOk, 16) == Byte && HexOk &&
                       Line.mid(11, 2) == Line.mid(11, 2).toUpper(),
                   Show(Bytes, Lines));
        FUZZ_CHECK(Line.mid(15, 3).trimmed().toUInt(&DecOk) == Byte && DecOk, Show(Bytes, Lines));
        const QString Char = Line.mid(20);
        const QString Want = Byte < 32    ? QLatin1Char('<') + ControlCharNames[Byte] + QLatin1Char('>')
                             : Byte == 32 ? QStringLiteral("<SPACE>")
                                          : QString(ByteChar(Byte));
        FUZZ_CHECK(Char == Want, Show(Bytes, Lines));
    }
}

int PrefixLength(TLogDateOptions Options)
{
    QList<int> Parts;
    if (Options.Contains(ldDate))
        Parts << 10;
    if (Options.Contains(ldTime) || Options.Contains(ldTimeMillisec))
        Parts << (Options.Contains(ldTimeMillisec) ? 12 : 8);
    if (Options.Contains(ldDuration))
        Parts << 12;
    int Length = 0;
    for (const int Part : Parts)
        Length += Part;
    return Parts.isEmpty() ? 0 : Length + int(Parts.size()) - 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    TFuzzInput In(Data, Size);
    const auto Format = TLogDataFormat(1 + In.Byte() % 5);
    const uint8_t OptionsByte = In.Byte();
    const auto Options = TLogDateOptions::FromByte(OptionsByte & 0x0F);
    const TTextDecoding Decoding = OptionsByte & 0x10 ? TTextDecoding::tdLatin1 : TTextDecoding::tdUtf8;
    // Any moment from 1970 to about 2106, to the millisecond.
    const qint64 Now = qint64(In.Number<uint32_t>()) * 1000 + In.Number<uint16_t>() % 1000;
    const QChar TimeSeparator = QChar(char16_t(0x20 + In.Byte() % 0x5F));
    const QByteArray Bytes = In.Rest();

    const QStringList Lines = Render(Bytes, Format, {}, Now, TimeSeparator, Decoding);
    FUZZ_CHECK(!Bytes.isEmpty() || Lines.isEmpty(), Show(Bytes, Lines));
    switch (Format) {
    case lfText:
        CheckText(Bytes, Lines, Decoding);
        break;
    case lfHexdump4:
        CheckHex(Bytes, Lines, 4);
        break;
    case lfHexDump8:
        CheckHex(Bytes, Lines, 8);
        break;
    case lfHexDump16:
        CheckHex(Bytes, Lines, 16);
        break;
    default:
        CheckBin(Bytes, Lines);
        break;
    }

    // With a clock that stands still every line gets the same prefix of a fixed width, joined by ": ".
    const QStringList Prefixed = Render(Bytes, Format, Options, Now, TimeSeparator, Decoding);
    FUZZ_CHECK(Prefixed.size() == Lines.size(), Show(Bytes, Prefixed));
    const int Width = PrefixLength(Options);
    for (qsizetype I = 0; I < Lines.size(); ++I) {
        const QString Expected =
            Width == 0 ? Lines[I] : Prefixed[0].left(Width) + QStringLiteral(": ") + Lines[I];
        FUZZ_CHECK(Prefixed[I] == Expected, Show(Bytes, Prefixed));
    }
    if (Options.Contains(ldDuration) && !Lines.isEmpty())
        FUZZ_CHECK(Prefixed[0].mid(Width - 12, 12) == Spaces(12), Show(Bytes, Prefixed));
    return 0;
}
