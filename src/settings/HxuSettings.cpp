/*
 * Implements the typed reads and writes of TSettings on top of a store's string access. Each Rd
 * method parses the text of RdString, and each Wr method formats its value and hands it to
 * WrString. An entry is one string holding section, name and default as fields separated by CR,
 * which EntrySection, EntryName and EntryDefault pick apart. Integer reads fall back to the
 * entry's default when the stored text does not parse, and to 0 when the default does not either.
 * String lists travel as CR LF-joined text, and deleting means writing an empty string.
 */
#include "settings/HxuSettings.h"

#include "platform/HxuRegistryHive.h"

namespace {

// The field separator inside an entry string, as in "Section\rName\rDefault".
const QString CR = QStringLiteral("\r");
const QString DateFormat = QStringLiteral("YYYY-MM-DD");
const QString DateTimeFormat = QStringLiteral("YYYY-MM-DD HH:NN:SS.ZZZ");

// "$" and nothing but hexadecimal digits after it: no sign, no blank, no second prefix. Leading
// zeros do not count towards the width; wider values wrap like the registry's numbers do
// ("$FFFFFFFF" is -1 in 32 bits).
bool ParseHex(QStringView Text, int Bits, quint64 &Value)
{
    // For example, with 32 bits "$00FF" drops "$" and then the leading zeros down to "FF", which
    // fits in eight digits and gives 255. "$0" keeps its single "0" and gives 0, while
    // "$100000000" has nine digits and fails.
    if (Text.size() < 2 || Text.front() != QLatin1Char('$'))
        return false;
    Text = Text.mid(1);
    while (Text.size() > 1 && Text.front() == QLatin1Char('0'))
        Text = Text.mid(1);
    if (Text.size() > Bits / 4)
        return false;
    quint64 Parsed = 0;
    for (QChar Ch : Text) {
        const int Digit = HexDigitValue(Ch);
        if (Digit < 0)
            return false;
        Parsed = Parsed << 4 | quint64(Digit);
    }
    Value = Parsed;
    return true;
}

QString PrepareIntegerText(const QString &Text, bool ConvertHexPrefix)
{
    // Only with ConvertHexPrefix does "0x1F" become "$1F"; a bare "0x" is left as it is.
    if (ConvertHexPrefix && Text.size() > 2 && Text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        return QLatin1Char('$') + Text.mid(2);
    return Text;
}

QString TwoDigits(int Value)
{
    return IntToStrPad0(Value, 2);
}

} // namespace

QString TSettings::EntrySection(const QString &Entry)
{
    return GetField(Entry, CR, 1);
}

QString TSettings::EntryName(const QString &Entry)
{
    return GetField(Entry, CR, 2);
}

QString TSettings::EntryDefault(const QString &Entry)
{
    return GetField(Entry, CR, 3);
}

bool TSettings::ParseInt32(const QString &Text, bool ConvertHexPrefix, qint32 &Value)
{
    const QString Prepared = PrepareIntegerText(Text, ConvertHexPrefix);
    quint64 Hex = 0;
    // The "$" form is tried first; any text it rejects, including a hex value too wide for the
    // bits, goes to TryStrToInt.
    if (ParseHex(Prepared, 32, Hex)) {
        Value = qint32(quint32(Hex));
        return true;
    }
    return TryStrToInt(Prepared, Value);
}

bool TSettings::ParseInt64(const QString &Text, bool ConvertHexPrefix, qint64 &Value)
{
    const QString Prepared = PrepareIntegerText(Text, ConvertHexPrefix);
    quint64 Hex = 0;
    if (ParseHex(Prepared, 64, Hex)) {
        Value = qint64(Hex);
        return true;
    }
    return TryStrToInt64(Prepared, Value);
}

qint32 TSettings::DefaultInteger(const QString &Entry)
{
    qint32 Value = 0;
    // Defaults are parsed without turning "0x" into "$", unlike the stored values read by
    // RdInteger.
    return ParseInt32(EntryDefault(Entry), false, Value) ? Value : 0;
}

QString TSettings::LinesToText(const QStringList &Lines)
{
    QString Text;
    // Every line gets CR LF, the last one included, so TextToLines reads the text back into the
    // same lines as long as no line holds CR or LF.
    for (const QString &Line : Lines)
        Text += Line + QStringLiteral("\r\n");
    return Text;
}

QStringList TSettings::TextToLines(const QString &Text)
{
    QStringList Lines;
    qsizetype Start = 0;
    // Traces: "a\r\nb\n" gives "a" and "b"; "a\n\nb" gives "a", "" and "b". CR LF counts as one
    // break, while LF CR counts as two.
    for (qsizetype I = 0; I < Text.size(); ++I) {
        const QChar Ch = Text[I];
        if (Ch != QLatin1Char('\r') && Ch != QLatin1Char('\n'))
            continue;
        Lines << Text.mid(Start, I - Start);
        if (Ch == QLatin1Char('\r') && I + 1 < Text.size() && Text[I + 1] == QLatin1Char('\n'))
            ++I;
        Start = I + 1;
    }
    // A line break at the very end closes the last line; it does not open another.
    if (Start < Text.size())
        Lines << Text.mid(Start);
    return Lines;
}

bool TSettings::ListEqualsDefault(const QStringList &Strings, const QString &Default)
{
    const TCharset LineBlanks{9, 10, 13, 32};
    // An empty default never matches. Both sides pass through the same TrimSet, so the CR LF that
    // LinesToText puts after the last line does not count against a default without it.
    return !Default.isEmpty() && TrimSet(LinesToText(Strings), LineBlanks) == TrimSet(Default, LineBlanks);
}

void TSettings::DelSection(const QString &Section)
{
    // The argument is cut down to its first field, so a full entry string names its section just
    // as well.
    const QString Name = EntrySection(Section);
    QStringList Names;
    GetSubEntries(Name, Names);
    // Each sub-entry becomes "Section\rName", with no default, and is cleared by DelEntry.
    for (const QString &Entry : Names)
        DelEntry(Name + CR + Entry);
}

void TSettings::DelEntry(const QString &Entry)
{
    WrString(Entry, QString());
}

qint32 TSettings::RdInteger(const QString &Entry)
{
    qint32 Value = 0;
    // A stored "0x10" reads as 16 here. Text that parses in neither form, including an empty
    // value, falls back to the entry's default and then to 0.
    return ParseInt32(RdString(Entry), true, Value) ? Value : DefaultInteger(Entry);
}

qint64 TSettings::RdInt64(const QString &Entry)
{
    qint64 Value = 0;
    if (ParseInt64(RdString(Entry), true, Value))
        return Value;
    return ParseInt64(EntryDefault(Entry), false, Value) ? Value : 0;
}

bool TSettings::RdBoolean(const QString &Entry)
{
    // Any non-zero number reads as true, and unreadable text takes its truth from the default.
    return RdInteger(Entry) != 0;
}

TDateTime TSettings::RdDate(const QString &Entry)
{
    return StrToDateTimeFmt(DateFormat, RdString(Entry));
}

TDateTime TSettings::RdDateTime(const QString &Entry)
{
    return StrToDateTimeFmt(DateTimeFormat, RdString(Entry));
}

double TSettings::RdFloat(const QString &Entry)
{
    return StrToFloatDefSep(RdString(Entry), QLatin1Char('.'), 0);
}

QString TSettings::RdPassword(const QString &Entry, const QString &Code, TEncType EncType)
{
    if (EncType == etNone)
        return RdString(Entry);
    // The bytes of Code in the local 8-bit encoding are the key, the same as in WrPassword.
    return DecodePassword(RdString(Entry), Code.toLocal8Bit());
}

TIntArray TSettings::RdIntArray(const QString &Entry)
{
    return StrToIntArray(RdString(Entry), u",");
}

void TSettings::WrInteger(const QString &Entry, qint32 Value)
{
    // Always written in decimal; the "$" and "0x" forms are only read, never written.
    WrString(Entry, QString::number(Value));
}

void TSettings::WrInt64(const QString &Entry, qint64 Value)
{
    WrString(Entry, QString::number(Value));
}

void TSettings::WrBoolean(const QString &Entry, bool Value)
{
    WrInteger(Entry, Value ? 1 : 0);
}

void TSettings::WrDate(const QString &Entry, TDateTime Value)
{
    int Year = 0, Month = 0, Day = 0;
    DecodeDate(Value, Year, Month, Day);
    // The year is padded to four digits and the month and day to two, in the order of DateFormat.
    WrString(Entry,
             IntToStrPad0(Year, 4) + QLatin1Char('-') + TwoDigits(Month) + QLatin1Char('-') + TwoDigits(Day));
}

void TSettings::WrDateTime(const QString &Entry, TDateTime Value)
{
    int Year = 0, Month = 0, Day = 0, Hour = 0, Min = 0, Sec = 0, MSec = 0;
    DecodeDate(Value, Year, Month, Day);
    DecodeTime(Value, Hour, Min, Sec, MSec);
    // The reader takes the fields by position, so any one-character separator reads back.
    const QChar TimeSep = StartupFormatSettings().TimeSeparator;
    WrString(Entry, IntToStrPad0(Year, 4) + QLatin1Char('-') + TwoDigits(Month) + QLatin1Char('-') +
                        TwoDigits(Day) + QLatin1Char(' ') + TwoDigits(Hour) + TimeSep + TwoDigits(Min) +
                        TimeSep + TwoDigits(Sec) + QLatin1Char('.') + IntToStrPad0(MSec, 3));
}

void TSettings::WrFloat(const QString &Entry, double Value, bool EmptyOnZero)
{
    // Written with "." as the separator, so RdFloat, which reads with ".", gets it back whatever
    // the locale.
    WrString(Entry, FormatFloatTrim(10, QLatin1Char('.'), QChar(), EmptyOnZero, Value));
}

void TSettings::WrPassword(const QString &Entry, const QString &Code, const QString &Value, TEncType EncType)
{
    // The codec works on UTF-8, which has no unpaired surrogates: such a password would decode
    // altered, so it is refused as a store refuses a value it cannot keep.
    if (EncType != etNone && !Value.isValidUtf16()) {
        qCWarning(lcHive, "cannot write the password %s: it holds an unpaired surrogate",
                  qPrintable(SettingsDisplayStr(Entry)));
        // Nothing is written, so the stored value stays as it was.
        return;
    }
    if (EncType == etNone)
        WrString(Entry, Value);
    else
        WrString(Entry, EncodePassword(Value, Code.toLocal8Bit()));
}

void TSettings::WrIntArray(const QString &Entry, const TIntArray &Value)
{
    WrString(Entry, IntArrayToStr(Value, u","));
}

QString TSettings::SettingsDisplayStr(const QString &Entry)
{
    // Section and name joined by a backslash, the form the WrPassword warning shows.
    return JoinNonEmpty(EntrySection(Entry), EntryName(Entry), u"\\");
}

QString TSettings::RdStrings(const QString &Entry, const QString &Default)
{
    QStringList Strings;
    RdStrings(Entry, Strings, Default);
    // The result has CR LF after every line, the last one included.
    return LinesToText(Strings);
}

void TSettings::WrStrings(const QString &Entry, const QString &Text, TTrimStringsOptions Tso)
{
    // CR, LF and CR LF all end a line here, so text from any source splits the same way.
    WrStrings(Entry, TextToLines(Text), Tso);
}
