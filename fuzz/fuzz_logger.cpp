// The traffic logger's renderings of arbitrary bytes: every line has the layout of its format, the
// data can be read back from the lines, and the prefix is the same in front of each of them.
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
                   QChar TimeSeparator)
{
    TLineCollector Logger;
    Logger.SetClock([Now] { return Now; });
    Logger.SetTimeSeparator(TimeSeparator);
    Logger.SetLogDataFormat(Format);
    Logger.SetLogDateOptions(Options);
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

void CheckText(const QByteArray &Bytes, const QStringList &Lines)
{
    QString Expected;
    for (const char B : Bytes)
        Expected +=
            uchar(B) < 32 ? QString(QLatin1Char('^')) + QChar(char16_t(uchar(B) + 64)) : ByteChar(uchar(B));
    FUZZ_CHECK(Lines.join(QString()) == Expected, Show(Bytes, Lines));
    for (qsizetype I = 0; I < Lines.size(); ++I) {
        const QString &Line = Lines[I];
        // A line ends at a line feed or once it is longer than 100 characters; an escape that
        // crosses the limit stays whole.
        const bool AtLineFeed = Line.endsWith(QLatin1String("^J"));
        const bool Last = I + 1 == Lines.size();
        FUZZ_CHECK(!Line.isEmpty() && Line.size() <= 102, Show(Bytes, Lines));
        FUZZ_CHECK(Last || AtLineFeed || Line.size() >= 101, Show(Bytes, Lines));
        FUZZ_CHECK(!Line.left(Line.size() - 2).contains(QLatin1String("^J")) ||
                       Bytes.contains('^'), // a caret of the data followed by "J" looks the same
                   Show(Bytes, Lines));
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
    const auto Options = TLogDateOptions::FromByte(In.Byte() & 0x0F);
    // Any moment from 1970 to about 2106, to the millisecond.
    const qint64 Now = qint64(In.Number<uint32_t>()) * 1000 + In.Number<uint16_t>() % 1000;
    const QChar TimeSeparator = QChar(char16_t(0x20 + In.Byte() % 0x5F));
    const QByteArray Bytes = In.Rest();

    const QStringList Lines = Render(Bytes, Format, {}, Now, TimeSeparator);
    FUZZ_CHECK(!Bytes.isEmpty() || Lines.isEmpty(), Show(Bytes, Lines));
    switch (Format) {
    case lfText:
        CheckText(Bytes, Lines);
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
    const QStringList Prefixed = Render(Bytes, Format, Options, Now, TimeSeparator);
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
