// Number parsing and formatting, the regional settings and the password codec of HxuStrings.

#include "support/HxuStrings.h"

#include <QStringDecoder>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

// ---- Regional settings ----------------------------------------------------------------------

namespace {

QChar FirstCharOr(const QString &Text, QChar Fallback)
{
    return Text.isEmpty() ? Fallback : Text.front();
}

QChar FirstSeparatorIn(const QString &Format, QChar Fallback)
{
    for (QChar Ch : Format) {
        if (!Ch.isLetter() && Ch != QLatin1Char('\''))
            return Ch;
    }
    return Fallback;
}

bool IsHourLetter(QChar Ch)
{
    return Ch == QLatin1Char('h') || Ch == QLatin1Char('H');
}

// The character that follows the hour field, not the first non-letter of the format: in "AP h:mm"
// (ko_KR, ta_IN) that would be the blank after the AM/PM marker. Blanks and quote marks around a
// literal are passed over ("HH 'h' mm"); where a letter or nothing follows, ":" stands in.
QChar TimeSeparatorIn(const QString &Format)
{
    qsizetype I = 0;
    bool Quoted = false;
    for (; I < Format.size(); ++I) {
        if (Format[I] == QLatin1Char('\''))
            Quoted = !Quoted;
        else if (!Quoted && IsHourLetter(Format[I]))
            break;
    }
    while (I < Format.size() && IsHourLetter(Format[I]))
        ++I;
    while (I < Format.size() && (Format[I].isSpace() || Format[I] == QLatin1Char('\'')))
        ++I;
    if (I < Format.size() && !Format[I].isLetterOrNumber())
        return Format[I];
    return QLatin1Char(':');
}

// The classic layout codes of a currency amount, found by rendering 1 and -1 with "$" as symbol.
QString CurrencyLayout(const QLocale &Locale, double Amount)
{
    QString Text = Locale.toCurrencyString(Amount, QStringLiteral("$"), 0);
    Text.replace(QChar(0x00A0), QLatin1Char(' ')).replace(QChar(0x202F), QLatin1Char(' '));
    Text.replace(Locale.negativeSign(), QLatin1String("-"));
    return Text;
}

int LayoutIndex(const QString &Layout, std::initializer_list<const char *> Table, int Fallback)
{
    int Index = 0;
    for (const char *Entry : Table) {
        if (Layout == QLatin1String(Entry))
            return Index;
        ++Index;
    }
    return Fallback;
}

} // namespace

TFormatSettings FormatSettingsFromLocale(const QLocale &Locale)
{
    TFormatSettings Fs;
    Fs.CurrencyString = Locale.currencySymbol();
    Fs.CurrencyFormat = LayoutIndex(CurrencyLayout(Locale, 1), {"$1", "1$", "$ 1", "1 $"}, 0);
    Fs.NegCurrFormat = LayoutIndex(CurrencyLayout(Locale, -1),
                                   {"($1)", "-$1", "$-1", "$1-", "(1$)", "-1$", "1-$", "1$-", "-1 $", "-$ 1",
                                    "1 $-", "$ 1-", "$ -1", "1- $", "($ 1)", "(1 $)"},
                                   1);
    Fs.ThousandSeparator = FirstCharOr(Locale.groupSeparator(), QLatin1Char(','));
    Fs.DecimalSeparator = FirstCharOr(Locale.decimalPoint(), QLatin1Char('.'));
    Fs.ShortDateFormat = Locale.dateFormat(QLocale::ShortFormat);
    Fs.LongDateFormat = Locale.dateFormat(QLocale::LongFormat);
    Fs.ShortTimeFormat = Locale.timeFormat(QLocale::ShortFormat);
    Fs.LongTimeFormat = Locale.timeFormat(QLocale::LongFormat);
    Fs.DateSeparator = FirstSeparatorIn(Fs.ShortDateFormat, QLatin1Char('/'));
    Fs.TimeSeparator = TimeSeparatorIn(Fs.ShortTimeFormat);
    // Qt has no list separator; where the comma is the decimal separator lists use ";".
    Fs.ListSeparator = Fs.DecimalSeparator == QLatin1Char(',') ? QLatin1Char(';') : QLatin1Char(',');
    for (int Month = 1; Month <= 12; ++Month) {
        Fs.ShortMonthNames[Month - 1] = Locale.monthName(Month, QLocale::ShortFormat);
        Fs.LongMonthNames[Month - 1] = Locale.monthName(Month, QLocale::LongFormat);
    }
    for (int Day = 0; Day < 7; ++Day) {
        const int QtDay = Day == 0 ? 7 : Day; // Qt counts from Monday, the table from Sunday
        Fs.ShortDayNames[Day] = Locale.dayName(QtDay, QLocale::ShortFormat);
        Fs.LongDayNames[Day] = Locale.dayName(QtDay, QLocale::LongFormat);
    }
    return Fs;
}

const TFormatSettings &StartupFormatSettings()
{
    static const TFormatSettings Settings = FormatSettingsFromLocale(QLocale::system());
    return Settings;
}

// ---- Parsing --------------------------------------------------------------------------------

namespace {

bool IsDigit(QChar Ch)
{
    return Ch >= QLatin1Char('0') && Ch <= QLatin1Char('9');
}

} // namespace

bool IsInteger(QStringView S)
{
    if (S.isEmpty())
        return false;
    const bool Signed = S[0] == QLatin1Char('+') || S[0] == QLatin1Char('-');
    if (!Signed && !IsDigit(S[0]))
        return false;
    if (Signed && S.size() < 2)
        return false;
    return std::all_of(S.begin() + 1, S.end(), IsDigit);
}

bool TryStrToInt64(QStringView S, qint64 &Value)
{
    if (!IsInteger(S))
        return false;
    const QByteArray Ascii = S.toLatin1(); // only sign and digits by now
    const char *const Last = Ascii.constData() + Ascii.size();
    // from_chars takes no "+".
    const char *First = Ascii.constData() + (Ascii[0] == '+' ? 1 : 0);
    qint64 Parsed = 0;
    const auto [End, Error] = std::from_chars(First, Last, Parsed);
    if (Error != std::errc() || End != Last)
        return false;
    Value = Parsed;
    return true;
}

bool TryStrToInt(QStringView S, qint32 &Value)
{
    qint64 Wide = 0;
    if (!TryStrToInt64(S, Wide) || Wide < std::numeric_limits<qint32>::min() ||
        Wide > std::numeric_limits<qint32>::max())
        return false;
    Value = qint32(Wide);
    return true;
}

int StrToIntDef(QStringView S, int Default)
{
    qint32 Value = 0;
    return TryStrToInt(S, Value) ? Value : Default;
}

bool TryStrToFloat(QStringView S, double &Value)
{
    // Sign, digits with an optional "." (at least one digit), optional exponent; nothing else,
    // so "inf", "nan", hex floats and blanks are refused.
    qsizetype I = 0;
    const auto Digits = [&] {
        const qsizetype Start = I;
        while (I < S.size() && IsDigit(S[I]))
            ++I;
        return I - Start;
    };
    if (I < S.size() && (S[I] == QLatin1Char('+') || S[I] == QLatin1Char('-')))
        ++I;
    qsizetype Mantissa = Digits();
    if (I < S.size() && S[I] == QLatin1Char('.')) {
        ++I;
        Mantissa += Digits();
    }
    if (Mantissa == 0)
        return false;
    if (I < S.size() && (S[I] == QLatin1Char('e') || S[I] == QLatin1Char('E'))) {
        ++I;
        if (I < S.size() && (S[I] == QLatin1Char('+') || S[I] == QLatin1Char('-')))
            ++I;
        if (Digits() == 0)
            return false;
    }
    if (I != S.size())
        return false;

    const QByteArray Ascii = S.toLatin1();
    const char *const Last = Ascii.constData() + Ascii.size();
    const char *First = Ascii.constData() + (Ascii[0] == '+' ? 1 : 0);
    double Parsed = 0;
    const auto [End, Error] = std::from_chars(First, Last, Parsed);
    if (Error != std::errc() || End != Last)
        return false;
    Value = Parsed;
    return true;
}

double StrToFloatDefSep(QStringView S, QChar DecimalChar, double Default)
{
    QString Text = S.toString();
    if (DecimalChar != QLatin1Char('.')) {
        const qsizetype At = Text.indexOf(DecimalChar);
        if (At >= 0)
            Text[At] = QLatin1Char('.');
    }
    double Value = 0;
    return TryStrToFloat(Text, Value) ? Value : Default;
}

// ---- Formatting -----------------------------------------------------------------------------

namespace {

// Fixed-point text of X with "." and no grouping. Like the 80-bit formatter this program grew up
// with, X is first taken to 18 significant digits and then rounded half away from zero to
// Decimals places; digits below the 18th are written as zeros.
QString FixedDigits(double X, int Decimals)
{
    char Buffer[64];
    const auto Sci =
        std::to_chars(Buffer, Buffer + sizeof Buffer, std::fabs(X), std::chars_format::scientific, 17);
    const QByteArray Scientific(Buffer, Sci.ptr - Buffer); // "d.ddddddddddddddddde+NN"
    const qsizetype ExpAt = Scientific.indexOf('e');
    int Exponent = Scientific.mid(ExpAt + 1).toInt(); // weight of the first digit
    QByteArray Digits = Scientific.left(ExpAt).replace(".", "");

    const qsizetype Keep = qsizetype(Exponent) + Decimals + 1;
    if (X == 0 || Keep < 0) {
        Digits.clear();
    } else if (Keep < Digits.size()) {
        const bool RoundUp = Digits[Keep] >= '5';
        Digits.truncate(Keep);
        if (RoundUp) {
            qsizetype I = Digits.size() - 1;
            for (; I >= 0 && Digits[I] == '9'; --I)
                Digits[I] = '0';
            if (I >= 0) {
                ++Digits[I];
            } else {
                Digits.prepend('1');
                ++Exponent;
            }
        }
    }
    const auto DigitAt = [&](int Weight) {
        const qsizetype Index = qsizetype(Exponent) - Weight;
        return Index >= 0 && Index < Digits.size() ? QLatin1Char(Digits[Index]) : QLatin1Char('0');
    };
    QString Result;
    if (X < 0 && Digits.count('0') != Digits.size()) // no sign on a value that rounds to zero
        Result += QLatin1Char('-');
    for (int Weight = std::max(Exponent, 0); Weight >= 0; --Weight)
        Result += DigitAt(Weight);
    if (Decimals > 0)
        Result += QLatin1Char('.');
    for (int Weight = -1; Weight >= -Decimals; --Weight)
        Result += DigitAt(Weight);
    return Result;
}

} // namespace

QString FormatFloatFixed(int Decimals, QChar DecimalChar, QChar ThousandsChar, double X)
{
    if (std::isnan(X))
        return QStringLiteral("NAN");
    if (std::isinf(X))
        return X > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    Decimals = std::clamp(Decimals, 0, 100);
    if (DecimalChar.isNull())
        DecimalChar = StartupFormatSettings().DecimalSeparator;

    QString Text = FixedDigits(X, Decimals);
    const bool Negative = Text.startsWith(QLatin1Char('-'));
    if (Negative)
        Text.remove(0, 1);
    const qsizetype Point = Text.indexOf(QLatin1Char('.'));
    QString Whole = Point < 0 ? Text : Text.left(Point);
    if (!ThousandsChar.isNull()) {
        for (qsizetype At = Whole.size() - 3; At > 0; At -= 3)
            Whole.insert(At, ThousandsChar);
    }
    QString Result = Negative ? QLatin1Char('-') + Whole : Whole;
    if (Point >= 0)
        Result += DecimalChar + Text.mid(Point + 1);
    return Result;
}

QString FormatFloatTrim(int Decimals, QChar DecimalChar, QChar ThousandsChar, bool EmptyIfZero, double X)
{
    if (EmptyIfZero && X == 0)
        return {};
    if (DecimalChar.isNull())
        DecimalChar = StartupFormatSettings().DecimalSeparator;
    QString Result = FormatFloatFixed(Decimals, DecimalChar, ThousandsChar, X);
    if (Decimals > 0 && std::isfinite(X)) {
        while (Result.endsWith(QLatin1Char('0')))
            Result.chop(1);
        if (Result.endsWith(DecimalChar))
            Result.chop(1);
    }
    return Result;
}

QString FormatByteSize(QChar DecimalChar, int Decimals, QChar ThousandsChar, qint64 Bytes)
{
    if (DecimalChar.isNull())
        DecimalChar = StartupFormatSettings().DecimalSeparator;
    if (ThousandsChar.isNull())
        ThousandsChar = StartupFormatSettings().ThousandSeparator;
    // As a double, the magnitude of the most negative count does not overflow.
    const double Magnitude = std::fabs(double(Bytes));
    const double Sign = Bytes < 0 ? -1.0 : 1.0;
    static const struct
    {
        double Size;
        const char *Name;
    } Units[] = {{1099511627776.0, " TB"}, {1073741824.0, " GB"}, {1048576.0, " MB"}, {1024.0, " KB"}};
    for (const auto &Unit : Units) {
        if (Magnitude / Unit.Size > 1)
            return FormatFloatTrim(Decimals, DecimalChar, ThousandsChar, true, Sign * Magnitude / Unit.Size) +
                   QLatin1String(Unit.Name);
    }
    return CountWithUnit(Bytes, u"Bytes", u"Byte", false);
}

// ---- Password codec -------------------------------------------------------------------------

namespace {

void AppendHex(QString &Text, uchar Byte)
{
    static const char Digits[] = "0123456789ABCDEF";
    Text.append(QLatin1Char(Digits[Byte >> 4])).append(QLatin1Char(Digits[Byte & 15]));
}

} // namespace

int HexDigitValue(QChar Ch)
{
    const char16_t C = Ch.unicode();
    if (C >= '0' && C <= '9')
        return C - '0';
    if (C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    if (C >= 'a' && C <= 'f')
        return C - 'a' + 10;
    return -1;
}

QString EncodePassword(const QString &Plain, const QByteArray &Key)
{
    if (Key.isEmpty())
        return Plain;
    const auto KeyByte = [&](qsizetype Index) { return uchar(Key[Index % Key.size()]); };
    // A text opening with the mode byte itself is also written in the UTF-8 form; in the
    // single-byte form it would read back as that form's marker.
    const bool Utf8Form =
        (!Plain.isEmpty() && Plain.front().unicode() == PasswordUtf8Mode) ||
        std::any_of(Plain.cbegin(), Plain.cend(), [](QChar Ch) { return Ch.unicode() > 255; });
    QString Result;
    if (!Utf8Form) {
        for (qsizetype I = 0; I < Plain.size(); ++I)
            AppendHex(Result, uchar(Plain[I].unicode()) ^ KeyByte(I));
        return Result;
    }
    // The mode byte takes the first key byte, so the text continues the cycle at the second.
    AppendHex(Result, PasswordUtf8Mode ^ KeyByte(0));
    const QByteArray Bytes = Plain.toUtf8();
    for (qsizetype I = 0; I < Bytes.size(); ++I)
        AppendHex(Result, uchar(Bytes[I]) ^ KeyByte(I + 1));
    return Result;
}

QString DecodePassword(QStringView Cipher, const QByteArray &Key)
{
    const QString Text = TrimSet(Cipher, TCharset::Range(0, 32));
    if (Key.isEmpty() || Text.size() % 2 != 0)
        return {};
    QByteArray Bytes;
    Bytes.reserve(Text.size() / 2);
    for (qsizetype I = 0; I < Text.size(); I += 2) {
        const int High = HexDigitValue(Text[I]);
        const int Low = HexDigitValue(Text[I + 1]);
        if (High < 0 || Low < 0)
            return {};
        // The stream is XORed with the key from its first byte on, whichever form it has.
        Bytes.append(char((High << 4 | Low) ^ uchar(Key[(I / 2) % Key.size()])));
    }
    if (Bytes.isEmpty())
        return {};
    if (uchar(Bytes[0]) == PasswordUtf8Mode) {
        // A password may begin with U+FEFF; it is no byte-order mark here.
        QStringDecoder Decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        return Decoder.decode(Bytes.mid(1));
    }
    return QString::fromLatin1(Bytes);
}
