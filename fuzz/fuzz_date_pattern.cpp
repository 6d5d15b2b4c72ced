// The fixed-position date parser: any pattern and any text give 0 or a real date-time, and a text
// laid out like its pattern gives back the fields it was made of.
#include "FuzzInput.h"
#include "support/HxuDateTime.h"
#include "support/HxuStrings.h"

#include <cmath>

namespace {

struct TPattern
{
    const char *Format;
    bool ShortYear;
    bool TenThousandths;
};

const TPattern Patterns[] = {
    {"YYYY-MM-DD", false, false},       {"YYYY-MM-DD HH:NN:SS.ZZZ", false, false},
    {"DD.MM.YYYY HH:NN", false, false}, {"DD.MM.YY", true, false},
    {"MM/DD/YY HH:NN:SS", true, false}, {"YYYYMMDDHHNNSS.ZZZZ", false, true},
};

QString Digits(int Value, int Width)
{
    return IntToStrPad0(Value, Width).right(Width);
}

// Writes the fields into the places of their tokens; every other character of the pattern is
// replaced by the given separator, as any character there is only a placeholder.
QString Lay(QString Format, QChar Separator, int Y, int M, int D, int H, int N, int S, int Z10000)
{
    const struct
    {
        const char *Token;
        QString Text;
    } Fields[] = {
        {"YYYY", Digits(Y, 4)},
        {"YY", Digits(Y, 2)},
        {"MM", Digits(M, 2)},
        {"DD", Digits(D, 2)},
        {"HH", Digits(H, 2)},
        {"NN", Digits(N, 2)},
        {"SS", Digits(S, 2)},
        {".ZZZZ", '.' + Digits(Z10000, 4)},
        {".ZZZ", '.' + Digits(Z10000 / 10, 3)},
    };
    QString Value(Format.size(), Separator);
    for (const auto &Field : Fields) {
        const qsizetype At = Format.indexOf(QLatin1String(Field.Token));
        if (At < 0)
            continue;
        Value.replace(At, Field.Text.size(), Field.Text);
        Format.replace(At, Field.Text.size(), QString(Field.Text.size(), QLatin1Char('#')));
    }
    return Value;
}

void CheckLaidOut(TFuzzInput &In)
{
    const TPattern &Pattern = Patterns[In.Byte() % std::size(Patterns)];
    const QString Format = QLatin1String(Pattern.Format);
    const QChar Separator = QChar(char16_t(0x20 + In.Byte() % 0x5F));
    int Y = 1 + In.Number<uint16_t>() % 9999, M = 1 + In.Byte() % 12, D = 1 + In.Byte() % 31;
    const int H = In.Byte() % 24, N = In.Byte() % 60, S = In.Byte() % 60,
              Z10000 = In.Number<uint16_t>() % 10000;
    if (Pattern.ShortYear)
        Y = Y % 100 < 81 ? 2000 + Y % 100 : 1900 + Y % 100;
    const bool HasTime = Format.contains(QLatin1String("HH"));
    TDateTime Date = 0;
    if (Separator.isDigit() || !TryEncodeDate(Y, M, D, Date))
        return;
    const QString Value = Lay(Format, Separator, Y, M, D, H, N, S, Z10000) + In.Text();
    const QByteArray Detail = FuzzShow(Format) + " " + FuzzShow(Value);
    const TDateTime Result = StrToDateTimeFmt(Format, Value);
    int Y2 = 0, M2 = 0, D2 = 0, H2 = 0, N2 = 0, S2 = 0, Z2 = 0;
    DecodeDate(Result, Y2, M2, D2);
    DecodeTime(Result, H2, N2, S2, Z2);
    const bool HasSeconds = Format.contains(QLatin1String("SS"));
    const int WantZ = Format.contains(QLatin1String(".Z")) ? Z10000 / 10 : 0;
    FUZZ_CHECK(Y2 == Y && M2 == M && D2 == D, Detail);
    FUZZ_CHECK(H2 == (HasTime ? H : 0) && N2 == (HasTime ? N : 0) && S2 == (HasSeconds ? S : 0) &&
                   Z2 == WantZ,
               Detail);
    // The pattern's case does not matter, and a lower-case pattern reads the same text.
    FUZZ_CHECK(StrToDateTimeFmt(Format.toLower(), Value) == Result, Detail);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    TFuzzInput In(Data, Size);
    const QString Format = In.Text();
    const QString Value = In.Text();
    const TDateTime Result = StrToDateTimeFmt(Format, Value);
    FUZZ_CHECK(std::isfinite(Result), FuzzShow(Format) + " " + FuzzShow(Value));
    // The text is read by position: what stands behind the pattern's end is never looked at.
    FUZZ_CHECK(StrToDateTimeFmt(Format, Value + QStringLiteral("9:9")) == Result ||
                   Value.size() < Format.size(),
               FuzzShow(Format) + " " + FuzzShow(Value));
    CheckLaidOut(In);
    return 0;
}
