/*
 * Converts between TDateTime, a double that counts days from 1899-12-30 and holds the time of day
 * as its fraction, and calendar fields, QDateTime and formatted text. SplitDateTime is the common
 * first step of every decoding: it refuses values that are not finite or are too large, and it
 * splits the rest into whole days and rounded milliseconds. Years outside 1 to 9999 can only be
 * estimated, by TryEncodeDateExt, which StrToDateTimeFmt uses. ParseDateFormat builds, once, the
 * pattern that parsing works with from the startup short date format.
 */
#include "support/HxuDateTime.h"

#include "support/HxuStrings.h"

#include <QDate>
#include <QTime>

#include <cmath>

namespace {

const QDate DayZero(1899, 12, 30);

// Beyond this the day count no longer fits the calendar nor a 64-bit millisecond count.
constexpr double MaxDays = 1e11;

// Whole days and milliseconds of the day, rounded to the millisecond.
bool SplitDateTime(TDateTime Value, qint64 &Days, qint64 &MSecs)
{
    if (!std::isfinite(Value) || std::fabs(Value) > MaxDays)
        return false;
    // Days are cut toward zero and the fraction is taken without its sign, so -1.25 is day -1 at
    // 06:00.
    Days = qint64(std::trunc(Value));
    MSecs = std::llround(std::fabs(Value - double(Days)) * MSecsPerDay);
    // Rounding can reach a full day: 1.99999999999 rounds to 86400000 ms, which becomes day 2 at 0
    // ms.
    if (MSecs >= qint64(MSecsPerDay)) {
        ++Days;
        MSecs -= qint64(MSecsPerDay);
    }
    return true;
}

// Only ASCII letters change, so that every position in a pattern keeps its meaning.
QString UpperAscii(QStringView Text)
{
    QString Result = Text.toString();
    for (QChar &Ch : Result) {
        if (Ch >= QLatin1Char('a') && Ch <= QLatin1Char('z'))
            Ch = QChar(Ch.unicode() - 'a' + 'A');
    }
    return Result;
}

int IntOrZero(QStringView Text)
{
    return StrToIntDef(Text, 0);
}

} // namespace

bool TryEncodeDate(int Year, int Month, int Day, TDateTime &Result)
{
    if (Year < 1 || Year > 9999 || !QDate::isValid(Year, Month, Day))
        return false;
    // 1900-01-01 gives 2, because days are counted from 1899-12-30.
    Result = double(DayZero.daysTo(QDate(Year, Month, Day)));
    return true;
}

bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime &Result)
{
    if (Hour < 0 || Hour > 23 || Min < 0 || Min > 59 || Sec < 0 || Sec > 59 || MSec < 0 || MSec > 999)
        return false;
    // The 1000.0 keeps the sum in double; 12:00:00.000 gives 43200000 / 86400000 = 0.5.
    Result = ((Hour * 60 + Min) * 60 + Sec) * 1000.0 + MSec;
    Result /= MSecsPerDay;
    return true;
}

TDateTime ComposeDateTime(TDateTime Date, TDateTime Time)
{
    const double Day = std::trunc(Date);
    const double Fraction = std::fabs(Time - std::trunc(Time));
    // The day's sign sets which way the fraction goes, so a negative date with time 0.25 gives
    // -1.25, which SplitDateTime reads back as 06:00.
    return Day < 0 ? Day - Fraction : Day + Fraction;
}

void DecodeDate(TDateTime Value, int &Year, int &Month, int &Day)
{
    Year = Month = Day = 0;
    qint64 Days = 0;
    qint64 MSecs = 0;
    if (SplitDateTime(Value, Days, MSecs))
        DayZero.addDays(Days).getDate(&Year, &Month, &Day);
}

void DecodeTime(TDateTime Value, int &Hour, int &Min, int &Sec, int &MSec)
{
    Hour = Min = Sec = MSec = 0;
    qint64 Days = 0;
    qint64 MSecs = 0;
    if (!SplitDateTime(Value, Days, MSecs))
        return;
    MSec = int(MSecs % 1000);
    Sec = int(MSecs / 1000 % 60);
    Min = int(MSecs / 60000 % 60);
    Hour = int(MSecs / 3600000);
}

TDateTime QDateTimeToDateTime(const QDateTime &Value)
{
    if (!Value.isValid())
        return 0;
    // The value is moved to local time before it is split, so TDateTime holds the wall time
    // without a zone; DateTimeToQDateTime reads it back as Qt::LocalTime.
    const QDateTime Local = Value.toLocalTime();
    const double Days = double(DayZero.daysTo(Local.date()));
    return ComposeDateTime(Days, Local.time().msecsSinceStartOfDay() / MSecsPerDay);
}

QDateTime DateTimeToQDateTime(TDateTime Value)
{
    qint64 Days = 0;
    qint64 MSecs = 0;
    if (!SplitDateTime(Value, Days, MSecs))
        return {};
    const QDate Date = DayZero.addDays(Days);
    if (!Date.isValid())
        return {};
    return QDateTime(Date, QTime::fromMSecsSinceStartOfDay(int(MSecs)), Qt::LocalTime);
}

TDateTime DateTimeNow()
{
    return QDateTimeToDateTime(QDateTime::currentDateTime());
}

bool TryEncodeDateExt(int Year, int Month, int Day, TDateTime &Result)
{
    if (Year >= 1 && Year <= 9999)
        return TryEncodeDate(Year, Month, Day, Result);
    // Outside the calendar only an estimate is possible: mean tropical years and months, laid so
    // that year 10000 continues where 9999-12-31 ends.
    constexpr double DaysPerYear = 365.2422454;
    constexpr double DaysPerMonth = 30.436853783333333;
    // In double throughout: Month - 1 or Day - 1 of the int range's ends would overflow an int.
    const double Years = double(Year);
    // For year 10000 this is 9999 * 365.2422454 - 693593 + 1.7882454 = 2958466, one day after
    // 9999-12-31, which TryEncodeDate gives as 2958465. Month and Day are not checked here; they
    // add mean months and days.
    const double Base =
        Year > 9999 ? (Years - 1) * DaysPerYear - 693593 + 1.7882454 : Years * DaysPerYear - 693593;
    // nearbyint rounds halves to even under the default rounding mode.
    Result = std::nearbyint(std::trunc(Base) + (double(Month) - 1) * DaysPerMonth) + (double(Day) - 1);
    return true;
}

TDateTime EncodeDateExt(int Year, int Month, int Day)
{
    TDateTime Result = 0;
    // Inside the calendar an impossible day, such as the 30th of February, gives 0, the day
    // count's zero day.
    return TryEncodeDateExt(Year, Month, Day, Result) ? Result : 0;
}

int DateFieldValue(QStringView Format, QStringView Value, QStringView Token)
{
    const qsizetype At = Format.indexOf(Token);
    if (At < 0)
        return 0;
    // The field is read at the token's index in Format, with the token's width: with "DD.MM.YYYY",
    // "MM" reads the characters at indexes 3 and 4 of Value. Anything that is not a number reads
    // as 0.
    return IntOrZero(Value.mid(At, Token.size())) & 0xFFFF;
}

TDateTime StrToDateTimeFmt(QStringView FormatText, QStringView ValueText)
{
    if (FormatText.isEmpty() || ValueText.isEmpty())
        return 0;
    // Upper case lets "dd" and "DD" match the same tokens. Quotes are taken out of the pattern
    // only, so positions line up only when Value has none.
    QString Format = UpperAscii(FormatText).remove(QLatin1Char('"'));
    QString Value = ValueText.toString();

    int MSec = 0;
    // ".ZZZZ" is tried first because ".ZZZ" would also match inside it. Four digits are cut to
    // milliseconds ("1234" gives 123). Format and Value both lose five characters at the same
    // index, so the later fields keep their positions.
    if (const qsizetype At = Format.indexOf(QLatin1String(".ZZZZ")); At >= 0) {
        MSec = IntOrZero(QStringView(Value).mid(std::min(At + 1, Value.size()), 4)) / 10;
        Format.remove(At, 5);
        Value.remove(At, 5);
    } else if (const qsizetype At3 = Format.indexOf(QLatin1String(".ZZZ")); At3 >= 0) {
        MSec = IntOrZero(QStringView(Value).mid(std::min(At3 + 1, Value.size()), 3));
        Format.remove(At3, 4);
        Value.remove(At3, 4);
    }
    // A shorter value would leave fields past its end.
    if (Value.size() < Format.size())
        return 0;

    const auto Field = [&](const char16_t *Token) { return DateFieldValue(Format, Value, Token); };
    const int Day = Field(u"DD");
    const int Month = Field(u"MM");
    int Year = Field(u"YYYY");
    // With no four-digit year, 00 to 80 become 2000 to 2080 and 81 to 99 become 1981 to 1999; with
    // no year token at all the year is 2000.
    if (Year == 0) {
        Year = Field(u"YY");
        Year += Year < 81 ? 2000 : 1900;
    }

    TDateTime Date = 0;
    // Without both a day and a month the date stays 0 and only the time counts.
    if (Day != 0 && Month != 0 && Year != 0 && !TryEncodeDateExt(Year, Month, Day, Date))
        return 0;
    TDateTime Time = 0;
    // Minutes are "NN" because "MM" is the month. A missing field reads 0, while an out-of-range
    // one such as HH 24 makes the whole result 0.
    if (!TryEncodeTime(Field(u"HH"), Field(u"NN"), Field(u"SS"), MSec, Time))
        return 0;
    return ComposeDateTime(Date, Time);
}

QString MakeParseDateFormat(QStringView ShortDateFormat)
{
    const QString Upper = UpperAscii(ShortDateFormat);
    // Only date letters and separators are kept; a two-digit year is widened by inserting "YY"
    // before it, so "DD/MM/YY" becomes "DD/MM/YYYY".
    QString Result = KeepChars(Upper, u"DMY.:-/'_+*");
    if (!Result.contains(QLatin1String("YYYY"))) {
        const qsizetype At = Result.indexOf(QLatin1String("YY"));
        if (At >= 0)
            Result.insert(At, QLatin1String("YY"));
    }
    return Result;
}

const QString &ParseDateFormat()
{
    // Built on the first call only, so later changes to the format settings are not seen here.
    static const QString Pattern = MakeParseDateFormat(StartupFormatSettings().ShortDateFormat);
    return Pattern;
}
