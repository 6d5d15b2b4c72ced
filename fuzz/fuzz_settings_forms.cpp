// The text forms of typed settings values: what a write stores reads back as the same value, and a
// stored text of any shape reads as a value or as the default, never as something in between.
// Built twice, for an English and a German locale (decimal comma, other date and time formats).
#include "FuzzInput.h"
#include "settings/HxuSettings.h"

#include <QHash>

#include <cctype>
#include <cmath>
#include <limits>

#ifndef SERTAVO_FUZZ_LOCALE
#define SERTAVO_FUZZ_LOCALE "en_US.UTF-8"
#define SERTAVO_FUZZ_DECIMAL '.'
#endif

namespace {

// The typed operations of the base store over a table in memory: only the text forms are tested.
class TMemorySettings : public TSettings
{
public:
    TMemorySettings() { SetWriteBack(false); }
    void Flush() override {}
    QString RdString(const QString &Entry) override { return FValues.value(Key(Entry), EntryDefault(Entry)); }
    void RdStrings(const QString &, QStringList &Strings, const QString &Default) override
    {
        Strings = TextToLines(Default);
    }
    void WrString(const QString &Entry, const QString &Value) override { FValues.insert(Key(Entry), Value); }
    void WrStrings(const QString &, const QStringList &, TTrimStringsOptions) override {}
    void GetSubEntries(const QString &, QStringList &Names) override { Names.clear(); }

private:
    static QString Key(const QString &Entry)
    {
        return (EntrySection(Entry) + QLatin1Char('\r') + EntryName(Entry)).toCaseFolded();
    }
    QHash<QString, QString> FValues;
};

const QString Entry = QStringLiteral("Fuzz\rValue");

QByteArray Stored(TSettings &Store)
{
    return FuzzShow(Store.RdString(Entry));
}

bool IsPlainDecimal(const QString &Text)
{
    qsizetype I = Text.startsWith(QLatin1Char('+')) || Text.startsWith(QLatin1Char('-')) ? 1 : 0;
    if (I == Text.size())
        return false;
    for (; I < Text.size(); ++I)
        if (Text[I] < QLatin1Char('0') || Text[I] > QLatin1Char('9'))
            return false;
    return true;
}

// Characters that an integer text can hold at all: signs, "$", "0x" and hexadecimal digits.
bool HasForeignChars(const QString &Text)
{
    for (const QChar Ch : Text)
        if (!std::isxdigit(Ch.unicode() < 128 ? int(Ch.unicode()) : 0) && Ch != QLatin1Char('$') &&
            Ch != QLatin1Char('+') && Ch != QLatin1Char('-') && Ch != QLatin1Char('x') &&
            Ch != QLatin1Char('X'))
            return true;
    return false;
}

template <typename T> void CheckIntegerText(const QString &Text, T Default, T Result)
{
    const QByteArray Detail =
        FuzzShow(Text) + " default " + QByteArray::number(Default) + " -> " + QByteArray::number(Result);
    if (IsPlainDecimal(Text)) {
        bool Ok = false;
        const qlonglong Wide = Text.toLongLong(&Ok);
        if (Ok && Wide >= std::numeric_limits<T>::min() && Wide <= std::numeric_limits<T>::max())
            FUZZ_CHECK(Result == T(Wide), Detail);
    }
    FUZZ_CHECK(Result == Default || !HasForeignChars(Text), Detail);
}

void CheckIntegers(TFuzzInput &In, TSettings &Store)
{
    const auto Value = In.Number<qint32>();
    Store.WrInteger(Entry, Value);
    FUZZ_CHECK(Store.RdInteger(Entry) == Value, Stored(Store));
    const auto Wide = In.Number<qint64>();
    Store.WrInt64(Entry, Wide);
    FUZZ_CHECK(Store.RdInt64(Entry) == Wide, Stored(Store));
    Store.WrBoolean(Entry, Value & 1);
    FUZZ_CHECK(Store.RdBoolean(Entry) == bool(Value & 1), Stored(Store));

    const auto Default = In.Number<qint32>();
    const QString Text = In.Text();
    const QString WithDefault = Entry + QLatin1Char('\r') + QString::number(Default);
    Store.WrString(Entry, Text);
    CheckIntegerText<qint32>(Text, Default, Store.RdInteger(WithDefault));
    CheckIntegerText<qint64>(Text, Default, Store.RdInt64(WithDefault));
    FUZZ_CHECK(Store.RdBoolean(WithDefault) == (Store.RdInteger(WithDefault) != 0), FuzzShow(Text));
}

void CheckFloats(TFuzzInput &In, TSettings &Store)
{
    const auto Value = In.Number<double>();
    const bool EmptyOnZero = In.Byte() & 1;
    if (std::isfinite(Value)) {
        Store.WrFloat(Entry, Value, EmptyOnZero);
        const QString Text = Store.RdString(Entry);
        // "." in every locale, no grouping, at most ten decimals.
        const qsizetype Point = Text.indexOf(QLatin1Char('.'));
        FUZZ_CHECK(!Text.contains(QLatin1Char(',')) &&
                       (Point < 0 ||
                        (Text.size() - Point - 1 <= 10 && Text.indexOf(QLatin1Char('.'), Point + 1) < 0)),
                   FuzzShow(Text));
        FUZZ_CHECK(!(EmptyOnZero && Value == 0) || Text.isEmpty(), FuzzShow(Text));
        const double Back = Store.RdFloat(Entry);
        // Ten decimals, and no more than the 18 significant digits the text carries.
        FUZZ_CHECK(std::fabs(Back - Value) <= 0.51e-10 + std::fabs(Value) * 4e-16,
                   FuzzShow(Text) + " from " + QByteArray::number(Value, 'g', 17));
    }
    Store.WrString(Entry, In.Text());
    FUZZ_CHECK(std::isfinite(Store.RdFloat(Entry)), Stored(Store));
}

void CheckDates(TFuzzInput &In, TSettings &Store)
{
    const int Year = 1 + In.Number<uint16_t>() % 9999, Month = 1 + In.Byte() % 12, Day = 1 + In.Byte() % 31;
    const int Hour = In.Byte() % 24, Min = In.Byte() % 60, Sec = In.Byte() % 60,
              MSec = In.Number<uint16_t>() % 1000;
    TDateTime Date = 0, Time = 0;
    if (TryEncodeDate(Year, Month, Day, Date) && TryEncodeTime(Hour, Min, Sec, MSec, Time)) {
        const TDateTime Value = ComposeDateTime(Date, Time);
        int Y = 0, M = 0, D = 0, H = 0, N = 0, S = 0, Z = 0;
        Store.WrDateTime(Entry, Value);
        const TDateTime Back = Store.RdDateTime(Entry);
        DecodeDate(Back, Y, M, D);
        DecodeTime(Back, H, N, S, Z);
        FUZZ_CHECK(Y == Year && M == Month && D == Day && H == Hour && N == Min && S == Sec && Z == MSec,
                   Stored(Store));
        Store.WrDate(Entry, Value);
        const TDateTime DateBack = Store.RdDate(Entry);
        DecodeDate(DateBack, Y, M, D);
        DecodeTime(DateBack, H, N, S, Z);
        FUZZ_CHECK(Y == Year && M == Month && D == Day && H == 0 && N == 0 && S == 0 && Z == 0,
                   Stored(Store));
    }
    // Any value, even one no calendar holds, is written as something that reads as 0 or a date.
    const auto Any = In.Number<double>();
    Store.WrDateTime(Entry, Any);
    FUZZ_CHECK(std::isfinite(Store.RdDateTime(Entry)), Stored(Store));
    Store.WrDate(Entry, Any);
    FUZZ_CHECK(std::isfinite(Store.RdDate(Entry)), Stored(Store));
}

void CheckIntArrays(TFuzzInput &In, TSettings &Store)
{
    TIntArray Values(In.Byte() % 8);
    for (qint32 &Value : Values)
        Value = In.Number<qint32>();
    Store.WrIntArray(Entry, Values);
    FUZZ_CHECK(Store.RdIntArray(Entry) == Values, Stored(Store));

    // Any text reads as all of its items or as nothing.
    const QString Text = In.Text();
    Store.WrString(Entry, Text);
    const TIntArray Read = Store.RdIntArray(Entry);
    if (Read.isEmpty())
        return;
    const QStringList Items = Text.split(QLatin1Char(','));
    FUZZ_CHECK(Read.size() == Items.size(), FuzzShow(Text));
    for (qsizetype I = 0; I < Items.size(); ++I) {
        const QString Item = TrimSet(Items[I], Blanks);
        const bool TrailingEmpty = Item.isEmpty() && I + 1 == Items.size() && I > 0;
        FUZZ_CHECK(TrailingEmpty ? Read[I] == 0 : IsPlainDecimal(Item) && Item.toLongLong() == Read[I],
                   FuzzShow(Text));
    }
}

void CheckPasswords(TFuzzInput &In, TSettings &Store)
{
    const QString Code = In.Text();
    const QString Value = In.Text();
    Store.WrPassword(Entry, Code, Value, etNone);
    FUZZ_CHECK(Store.RdPassword(Entry, Code, etNone) == Value, Stored(Store));
    if (Code.toLocal8Bit().isEmpty())
        return;
    Store.WrPassword(Entry, Code, Value, etHxuEncode);
    const QString Cipher = Store.RdString(Entry);
    bool Hex = Cipher.size() % 2 == 0;
    for (const QChar Ch : Cipher)
        Hex = Hex && ((Ch >= QLatin1Char('0') && Ch <= QLatin1Char('9')) ||
                      (Ch >= QLatin1Char('A') && Ch <= QLatin1Char('F')));
    FUZZ_CHECK(Hex, FuzzShow(Cipher));
    FUZZ_CHECK(Store.RdPassword(Entry, Code, etHxuEncode) == Value,
               FuzzShow(Value) + " key " + FuzzShow(Code) + " stored " + FuzzShow(Cipher));
    // A hand-edited entry in lower case and with blanks around reads the same.
    Store.WrString(Entry, QStringLiteral(" ") + Cipher.toLower() + QStringLiteral("\t"));
    FUZZ_CHECK(Store.RdPassword(Entry, Code, etHxuEncode) == Value, FuzzShow(Cipher));
    // Any stored text decodes to something or to nothing, without harm.
    Store.WrString(Entry, In.Text());
    Store.RdPassword(Entry, Code, etHxuEncode);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Before anything asks Qt for the system locale, which is read once.
    qputenv("LC_ALL", SERTAVO_FUZZ_LOCALE);
    qputenv("LANG", SERTAVO_FUZZ_LOCALE);
    if (StartupFormatSettings().DecimalSeparator != QLatin1Char(SERTAVO_FUZZ_DECIMAL)) {
        std::fprintf(stderr, "the locale %s did not take effect\n", SERTAVO_FUZZ_LOCALE);
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    TFuzzInput In(Data, Size);
    TMemorySettings Store;
    switch (In.Byte() % 5) {
    case 0:
        CheckIntegers(In, Store);
        break;
    case 1:
        CheckFloats(In, Store);
        break;
    case 2:
        CheckDates(In, Store);
        break;
    case 3:
        CheckIntArrays(In, Store);
        break;
    default:
        CheckPasswords(In, Store);
        break;
    }
    return 0;
}
