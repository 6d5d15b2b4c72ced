#pragma once

// Free functions on text shared by the whole program: the separator-delimited field notation of
// settings keys and connection parameters, padding and number formatting for the log and the
// dialogs, character-set filtering, the tidying of line lists before they are stored, and the
// password codec of the settings stores.
//
// Positions (FindSubStr, NextField) are 0-based like everywhere in Qt; field numbers are 1-based.
// Nothing here throws: bad text gives the documented default.

#include <QByteArray>
#include <QChar>
#include <QFlags>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <initializer_list>

// A set of character codes 0..255, one bit each. A character above 255 is never a member.
class TCharset
{
public:
    constexpr TCharset() = default;
    constexpr TCharset(std::initializer_list<int> Codes)
    {
        for (int Code : Codes)
            Include(Code);
    }

    static constexpr TCharset Range(int First, int Last)
    {
        TCharset Result;
        for (int Code = First; Code <= Last; ++Code)
            Result.Include(Code);
        return Result;
    }

    constexpr TCharset &Include(int Code)
    {
        if (Code >= 0 && Code < 256)
            FWords[Code >> 6] |= quint64(1) << (Code & 63);
        return *this;
    }
    constexpr TCharset &Exclude(int Code)
    {
        if (Code >= 0 && Code < 256)
            FWords[Code >> 6] &= ~(quint64(1) << (Code & 63));
        return *this;
    }
    constexpr bool Contains(int Code) const
    {
        return Code >= 0 && Code < 256 && (FWords[Code >> 6] >> (Code & 63)) & 1;
    }
    constexpr bool Contains(QChar Ch) const { return Contains(int(Ch.unicode())); }
    constexpr bool Contains(char Byte) const { return Contains(int(uchar(Byte))); }
    constexpr bool IsEmpty() const { return (FWords[0] | FWords[1] | FWords[2] | FWords[3]) == 0; }

    constexpr TCharset operator+(const TCharset &Other) const
    {
        TCharset Result;
        for (int I = 0; I < 4; ++I)
            Result.FWords[I] = FWords[I] | Other.FWords[I];
        return Result;
    }
    constexpr bool operator==(const TCharset &Other) const = default;

private:
    std::array<quint64, 4> FWords{};
};

using TIntArray = QList<qint32>;

enum TTrimStringsOption
{
    toLeftIndent = 1,
    toLeft = 2,
    toRight = 4,
    toTop = 8,
    toBottom = 16,
    toEmptyLines = 32,
};
Q_DECLARE_FLAGS(TTrimStringsOptions, TTrimStringsOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TTrimStringsOptions)

inline constexpr TCharset Blanks{9, 10, 13, 32};

// Names of the byte values 0..31 as the log shows them; 9 is "TAB" and 25 "EOM" on purpose.
inline constexpr std::array<QLatin1StringView, 32> ControlCharNames{
    QLatin1StringView("NUL"), QLatin1StringView("SOH"), QLatin1StringView("STX"), QLatin1StringView("ETX"),
    QLatin1StringView("EOT"), QLatin1StringView("ENQ"), QLatin1StringView("ACK"), QLatin1StringView("BEL"),
    QLatin1StringView("BS"),  QLatin1StringView("TAB"), QLatin1StringView("LF"),  QLatin1StringView("VT"),
    QLatin1StringView("FF"),  QLatin1StringView("CR"),  QLatin1StringView("SO"),  QLatin1StringView("SI"),
    QLatin1StringView("DLE"), QLatin1StringView("DC1"), QLatin1StringView("DC2"), QLatin1StringView("DC3"),
    QLatin1StringView("DC4"), QLatin1StringView("NAK"), QLatin1StringView("SYN"), QLatin1StringView("ETB"),
    QLatin1StringView("CAN"), QLatin1StringView("EOM"), QLatin1StringView("SUB"), QLatin1StringView("ESC"),
    QLatin1StringView("FS"),  QLatin1StringView("GS"),  QLatin1StringView("RS"),  QLatin1StringView("US"),
};

// The regional format settings of the process. Date and time formats keep QLocale's notation
// (d, M, y, H, m, s, z), whose date letters upper-case to the same tokens the date parser uses.
// Day names start with Sunday.
struct TFormatSettings
{
    QString CurrencyString;
    int CurrencyFormat = 0; // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
    int NegCurrFormat = 1;  // 0 "($1)" ... 15 "(1 $)", the usual sixteen layouts
    QChar ThousandSeparator = QLatin1Char(',');
    QChar DecimalSeparator = QLatin1Char('.');
    QChar DateSeparator = QLatin1Char('/');
    QChar TimeSeparator = QLatin1Char(':');
    QChar ListSeparator = QLatin1Char(',');
    QString ShortDateFormat;
    QString LongDateFormat;
    QString ShortTimeFormat;
    QString LongTimeFormat;
    std::array<QString, 12> ShortMonthNames;
    std::array<QString, 12> LongMonthNames;
    std::array<QString, 7> ShortDayNames;
    std::array<QString, 7> LongDayNames;
    int TwoDigitYearCenturyWindow = 50;
};

TFormatSettings FormatSettingsFromLocale(const QLocale &Locale);
// The system locale's settings, copied once at the first use (before any window exists).
const TFormatSettings &StartupFormatSettings();

// Separator-delimited fields. An empty separator makes the whole text one field.
QString GetField(QStringView S, QStringView Sep, int N);
int GetFieldInt(QStringView S, QStringView Sep, int N, int Default);
int CountFields(QStringView S, QStringView Sep);
int FieldIndex(QStringView S, QStringView Sep, QStringView Value, bool CaseSensitive);
// Tokenizer: P is the read position in S; false at the end of S or for an empty separator.
bool NextField(QStringView S, qsizetype &P, QStringView Sep, QString &Token);
QString AppendField(const QString &A, QStringView Sep, const QString &B);
QString JoinNonEmpty(const QString &A, const QString &B, QStringView Sep);
QString JoinNonEmptyList(const QStringList &Values, QStringView Sep);
QString EncloseIfNotEmpty(const QString &S, QStringView Prefix, QStringView Suffix,
                          const QString &Default = {});
QString SplitAtFirst(QStringView S, QStringView Sep, int Part);
TIntArray StrToIntArray(QStringView S, QStringView Sep);
QString IntArrayToStr(const TIntArray &A, QStringView Sep);
// Index of the first occurrence of Sub, -1 when absent; an empty Sub is found at P.size().
qsizetype FindSubStr(QStringView P, QStringView Sub);

// Building and padding.
QString RepeatChar(QChar Ch, int Count);
QString Spaces(int Count);
QString PadLeft(QStringView S, int Width, QChar Ch = QLatin1Char(' '));
QString IntToStrPad0(qint64 Value, int Width);
QString RightChars(QStringView S, int Count);
QString IntToBin(quint64 Value, int Digits, int GroupSize = 0);
inline QString IfThenStr(bool Flag, const QString &WhenTrue, const QString &WhenFalse = {})
{
    return Flag ? WhenTrue : WhenFalse;
}
inline int IfThenInt(bool Flag, int WhenTrue, int WhenFalse = 0)
{
    return Flag ? WhenTrue : WhenFalse;
}
QString CountWithUnit(qint64 Count, QStringView PluralUnit, QStringView SingularUnit, bool EmptyIfZero);

// Character filtering.
QString TrimSet(QStringView S, const TCharset &CharSet, bool TrimLeft = true, bool TrimRight = true);
QString RemoveChars(QStringView S, const TCharset &CharSet);
QByteArray RemoveChars(const QByteArray &S, const TCharset &CharSet);
QString KeepChars(QStringView S, QStringView Allowed);
QString KeepCharSet(QStringView S, const TCharset &CharSet);
QString CollapseCharRuns(QStringView S, const TCharset &CharSet, QChar Replacement);
QString NormalizeBlanks(QStringView S);
void TrimStrings(QStringList &List, TTrimStringsOptions Options, TCharset CharSet);

// Numbers. The parsers take an optional sign and decimal digits, nothing else around them.
bool IsInteger(QStringView S);
bool TryStrToInt(QStringView S, qint32 &Value);
bool TryStrToInt64(QStringView S, qint64 &Value);
int StrToIntDef(QStringView S, int Default);
bool TryStrToFloat(QStringView S, double &Value);
double StrToFloatDefSep(QStringView S, QChar DecimalChar, double Default);
// A null DecimalChar stands for the startup decimal separator; a null ThousandsChar means no
// grouping. At most 18 significant digits, the rest are zeros.
QString FormatFloatFixed(int Decimals, QChar DecimalChar, QChar ThousandsChar, double X);
QString FormatFloatTrim(int Decimals, QChar DecimalChar, QChar ThousandsChar, bool EmptyIfZero, double X);
// Null separators mean the startup ones.
QString FormatByteSize(QChar DecimalChar, int Decimals, QChar ThousandsChar, qint64 Bytes);

// Password codec: upper-case hex text, the key's bytes XORed cyclically. Text with characters
// above U+00FF is stored as UTF-8 behind a leading mode byte.
inline constexpr uchar PasswordUtf8Mode = 0x01;
// The value of one hexadecimal digit (either case), or -1 for any other character.
int HexDigitValue(QChar Ch);

QString EncodePassword(const QString &Plain, const QByteArray &Key);
QString DecodePassword(QStringView Cipher, const QByteArray &Key);
