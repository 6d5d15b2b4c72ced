#pragma once

// The program's date-time value and the reading of stored date texts.

#include <QDateTime>
#include <QString>
#include <QStringView>

// Local date and time as a day count: day 0 is 1899-12-30, the fraction is the time of day. Before
// day 0 the fraction still counts from that day's midnight: -1.25 is 1899-12-29 06:00.
using TDateTime = double;

inline constexpr double MSecsPerDay = 86400000.0;

// Proleptic Gregorian calendar, years 1 to 9999; false for an impossible date.
bool TryEncodeDate(int Year, int Month, int Day, TDateTime &Result);
// False for an impossible time (hour 24, minute 60 ...).
bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime &Result);
// Puts a time of day onto a date, also onto one before day 0.
TDateTime ComposeDateTime(TDateTime Date, TDateTime Time);
// Both round to the millisecond; a value that rounds up to midnight belongs to the next day.
void DecodeDate(TDateTime Value, int &Year, int &Month, int &Day);
void DecodeTime(TDateTime Value, int &Hour, int &Min, int &Sec, int &MSec);

// Conversions in local time; an invalid QDateTime gives 0, a value that is no date (NaN, out of
// the calendar's range) an invalid QDateTime.
TDateTime QDateTimeToDateTime(const QDateTime &Value);
QDateTime DateTimeToQDateTime(TDateTime Value);
TDateTime DateTimeNow();

// Like TryEncodeDate for years 1 to 9999; other years get an approximate day count.
bool TryEncodeDateExt(int Year, int Month, int Day, TDateTime &Result);
TDateTime EncodeDateExt(int Year, int Month, int Day); // 0 for an impossible date

// Reads a date-time written with a fixed-position pattern ("YYYY-MM-DD HH:NN:SS.ZZZ"): each field
// is taken from Value where its token stands in Format. 0 when the text cannot be read.
TDateTime StrToDateTimeFmt(QStringView Format, QStringView Value);
// The field under Token (0..65535): Value's characters where Token first stands in Format, 0 when
// the token is absent or they are no number. Format must already be upper case.
int DateFieldValue(QStringView Format, QStringView Value, QStringView Token);

// A parse pattern made from a short date format: upper case, only date letters and separators,
// and a two-digit year widened to four ("dd.MM.yy" gives "DD.MM.YYYY").
QString MakeParseDateFormat(QStringView ShortDateFormat);
// The pattern of the startup short date format.
const QString &ParseDateFormat();
