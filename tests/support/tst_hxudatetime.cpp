/*
 * Checks the date-time helpers that store a moment as a double counting days from 1899-12-30, with
 * the time of day as the fraction. The slots cover parsing values against patterns with
 * StrToDateTimeFmt and DateFieldValue, and encoding dates and times with range checks. They also
 * cover conversion to and from QDateTime in local time, rounding on decode, invalid input, and
 * building a parse pattern from a locale's short date format. The data-driven slots take their
 * rows from the matching _data function and compare against numbers built by Expected.
 */
#include "support/HxuDateTime.h"
#include "support/HxuStrings.h"

#include <QtTest>

#include <climits>

namespace {

// Day count computed independently of the unit: whole days from 1899-12-30 plus the time.
TDateTime Expected(int Year, int Month, int Day, int Hour = 0, int Min = 0, int Sec = 0, int MSec = 0)
{
    // daysTo counts whole days, so 2021-07-04 gives 44381, the same number the ordinary
    // encodeDateExt row expects.
    const double Days = double(QDate(1899, 12, 30).daysTo(QDate(Year, Month, Day)));
    // The time is summed in milliseconds and divided by the 86,400,000 in a day; 18:00 gives
    // 64,800,000 / 86,400,000 = 0.75, as the time-only row expects.
    return Days + (((Hour * 60 + Min) * 60 + Sec) * 1000 + MSec) / 86400000.0;
}

} // namespace

class TstHxuDateTime : public QObject
{
    Q_OBJECT
private slots:
    void strToDateTimeFmt_data();
    void strToDateTimeFmt();
    void dateFieldValue_data();
    void dateFieldValue();
    void encodeDateExt_data();
    void encodeDateExt();
    void encodeTime();
    void qDateTimeRoundTrip_data();
    void qDateTimeRoundTrip();
    void decodeRoundsToTheMillisecond();
    void noDate();
    void parseDateFormat_data();
    void parseDateFormat();
};

void TstHxuDateTime::strToDateTimeFmt_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("value");
    QTest::addColumn<double>("expected");
    // In these patterns HH is hours, NN minutes, SS seconds and ZZZ milliseconds, which leaves MM
    // free for the month.
    const QString Stamp = QStringLiteral("YYYY-MM-DD HH:NN:SS.ZZZ");
    QTest::newRow("date") << "YYYY-MM-DD"
                          << "2021-07-04" << Expected(2021, 7, 4);
    QTest::newRow("date-time") << Stamp << "2021-07-04 13:05:09.250" << Expected(2021, 7, 4, 13, 5, 9, 250);
    // A value that ends before all the pattern's fields are read is rejected with 0, while extra
    // text after the last field is ignored, as the next row shows.
    QTest::newRow("value shorter than pattern") << Stamp << "2021-07-04" << 0.0;
    QTest::newRow("longer value") << "YYYY-MM-DD"
                                  << "2021-07-04 junk" << Expected(2021, 7, 4);
    // Two-digit years are placed around a pivot: 80 expects 2080 and 81 expects 1981.
    QTest::newRow("two-digit year 80") << "DD.MM.YY"
                                       << "04.07.80" << Expected(2080, 7, 4);
    QTest::newRow("two-digit year 81") << "DD.MM.YY"
                                       << "04.07.81" << Expected(1981, 7, 4);
    // With no year field in the pattern, the year comes out as 2000.
    QTest::newRow("no year") << "DD.MM"
                             << "04.07" << Expected(2000, 7, 4);
    // A non-numeric month rejects the whole value, yet a non-numeric minute in the next row leaves
    // 12:00, which is 0.5 of a day.
    QTest::newRow("month not numeric") << "YYYY-MM-DD"
                                       << "2021-xx-04" << 0.0;
    QTest::newRow("minute not numeric") << "HH:NN"
                                        << "12:3x" << 0.5;
    QTest::newRow("time only") << "HH:NN:SS"
                               << "18:00:00" << 0.75;
    // Impossible calendar values are rejected with 0 rather than rolled over; the same holds for
    // February 29 in 1900, hour 24 and minute 60.
    QTest::newRow("February 30") << "YYYY-MM-DD"
                                 << "2021-02-30" << 0.0;
    QTest::newRow("April 31") << "YYYY-MM-DD"
                              << "2021-04-31" << 0.0;
    QTest::newRow("month 13") << "YYYY-MM-DD"
                              << "2021-13-01" << 0.0;
    QTest::newRow("leap day") << "YYYY-MM-DD"
                              << "2020-02-29" << Expected(2020, 2, 29);
    QTest::newRow("no leap day in 1900") << "YYYY-MM-DD"
                                         << "1900-02-29" << 0.0;
    QTest::newRow("hour 24") << "YYYY-MM-DD HH:NN"
                             << "2021-07-04 24:00" << 0.0;
    QTest::newRow("minute 60") << "HH:NN"
                               << "10:60" << 0.0;
    // A minus sign inside a field is not read as a negative number, and the value is rejected.
    QTest::newRow("negative month") << "YYYY-MM-DD"
                                    << "2021--1-04" << 0.0;
    QTest::newRow("negative milliseconds") << "HH:NN:SS.ZZZ"
                                           << "10:00:00.-12" << 0.0;
    // ZZZZ reads four digits but keeps whole milliseconds, so .1234 becomes 123 ms on day 0.
    QTest::newRow("ten-thousandths") << "HH:NN:SS.ZZZZ"
                                     << "10:00:00.1234" << Expected(1899, 12, 30, 10, 0, 0, 123);
    // Pattern letters match in either case, and double quotes in the pattern are dropped before
    // matching.
    QTest::newRow("lower-case pattern") << "yyyy-mm-dd"
                                        << "2021-07-04" << Expected(2021, 7, 4);
    QTest::newRow("quotes dropped") << "\"YYYY\"-MM-DD"
                                    << "2021-07-04" << Expected(2021, 7, 4);
    QTest::newRow("other order") << "DD/MM/YYYY HH:NN"
                                 << "31/12/1999 23:59" << Expected(1999, 12, 31, 23, 59);
    QTest::newRow("empty value") << "YYYY-MM-DD"
                                 << "" << 0.0;
    QTest::newRow("empty pattern") << ""
                                   << "2021-07-04" << 0.0;
    // A zero character inside the day field is not a digit, so the row expects 0.
    QTest::newRow("zero char in a field") << "YYYY-MM-DD" << QString::fromLatin1("2021-07-0\0", 10) << 0.0;
    // Full-width digits are not read as a year, and the expected value equals the one for a
    // pattern with no year.
    QTest::newRow("wide digits") << "YYYY-MM-DD" << QString::fromUtf8("２０２１-07-04")
                                 << Expected(2000, 7, 4);
}

void TstHxuDateTime::strToDateTimeFmt()
{
    QFETCH(QString, format);
    QFETCH(QString, value);
    QFETCH(double, expected);
    QCOMPARE(StrToDateTimeFmt(format, value), expected);
}

void TstHxuDateTime::dateFieldValue_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("month") << "MM"
                           << "2021-07-04" << 7;
    QTest::newRow("year") << "YYYY"
                          << "2021-07-04" << 2021;
    // The token is located in the fixed pattern YYYY-MM-DD; YY matches at its start and reads two
    // characters, which gives 20.
    QTest::newRow("two-digit year takes the first two") << "YY"
                                                        << "2021-07-04" << 20;
    // A token that does not occur in the pattern gives 0.
    QTest::newRow("absent token") << "HH"
                                  << "2021-07-04" << 0;
    QTest::newRow("not a number") << "DD"
                                  << "2021-07-x4" << 0;
    // The month "-1" comes back as 65535, its value taken as a 16-bit unsigned number.
    QTest::newRow("kept to 16 bits") << "MM"
                                     << "2021--1-04" << 65535;
}

void TstHxuDateTime::dateFieldValue()
{
    QFETCH(QString, token);
    QFETCH(QString, value);
    QFETCH(int, expected);
    // Every row uses the same pattern; only the requested token and the value change.
    QCOMPARE(DateFieldValue(u"YYYY-MM-DD", value, token), expected);
}

void TstHxuDateTime::encodeDateExt_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<double>("expected");
    // Day 0 is 1899-12-30 and earlier days are negative. Years past 9999 keep counting on, so
    // 10000-01-01 is one more than 9999-12-31.
    QTest::newRow("day zero") << 1899 << 12 << 30 << 0.0;
    QTest::newRow("ordinary") << 2021 << 7 << 4 << 44381.0;
    QTest::newRow("before day zero") << 1899 << 12 << 29 << -1.0;
    QTest::newRow("first day of year 1") << 1 << 1 << 1 << -693593.0;
    QTest::newRow("last calendar day") << 9999 << 12 << 31 << 2958465.0;
    QTest::newRow("year 10000 follows on") << 10000 << 1 << 1 << 2958466.0;
    QTest::newRow("far future") << 12000 << 7 << 15 << 3689147.0;
    // Year 0 gives the same number as year 1, and a negative year is still encoded.
    QTest::newRow("year 0") << 0 << 1 << 1 << -693593.0;
    QTest::newRow("negative year") << -1 << 3 << 10 << -693888.0;
    // EncodeDateExt returns 0 for February 30, the only impossible date among the rows.
    QTest::newRow("impossible date") << 2021 << 2 << 30 << 0.0;
    // The ends of the int range: exact in double, no int arithmetic that could overflow.
    QTest::newRow("smallest month and day") << 10000 << INT_MIN << INT_MIN << -67507171010.0;
    QTest::newRow("largest month and day") << 0 << INT_MAX << INT_MAX << 67509435788.0;
    QTest::newRow("smallest year") << INT_MIN << 1 << 1 << -784352443148.0;
    QTest::newRow("largest year") << INT_MAX << 12 << 31 << 784351055598.0;
}

void TstHxuDateTime::encodeDateExt()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(double, expected);
    QCOMPARE(EncodeDateExt(year, month, day), expected);
    TDateTime Value = -7;
    // TryEncodeDateExt is expected to succeed for every row except February 30, including the rows
    // with out-of-range months and days.
    QCOMPARE(TryEncodeDateExt(year, month, day, Value), !(month == 2 && day == 30));
}

void TstHxuDateTime::encodeTime()
{
    TDateTime Time = 0;
    QVERIFY(TryEncodeTime(23, 59, 59, 999, Time));
    // The last millisecond of a day is 86,399,999 of the 86,400,000 in it. The next calls show
    // that 24 hours, 60 minutes, 60 seconds, 1000 ms and negative parts are refused.
    QCOMPARE(Time, 86399999 / 86400000.0);
    QVERIFY(!TryEncodeTime(24, 0, 0, 0, Time));
    QVERIFY(!TryEncodeTime(0, 60, 0, 0, Time));
    QVERIFY(!TryEncodeTime(0, 0, 60, 0, Time));
    QVERIFY(!TryEncodeTime(0, 0, 0, 1000, Time));
    QVERIFY(!TryEncodeTime(-1, 0, 0, 0, Time));
}

void TstHxuDateTime::qDateTimeRoundTrip_data()
{
    QTest::addColumn<QDateTime>("local");
    QTest::addColumn<double>("value");
    QTest::newRow("day zero") << QDateTime(QDate(1899, 12, 30), QTime(0, 0)) << 0.0;
    QTest::newRow("with milliseconds")
        << QDateTime(QDate(2021, 7, 4), QTime(13, 5, 9, 250)) << Expected(2021, 7, 4, 13, 5, 9, 250);
    // Before day 0 the time of day still counts forward: the fraction is subtracted.
    QTest::newRow("day before day zero") << QDateTime(QDate(1899, 12, 29), QTime(6, 0)) << -1.25;
    // 1850-06-15 lies 18,095 days before day 0, and the 18:00 time adds 0.75 to the magnitude,
    // which gives -18095.75.
    QTest::newRow("long ago") << QDateTime(QDate(1850, 6, 15), QTime(18, 0)) << -18095.75;
    QTest::newRow("first year") << QDateTime(QDate(1, 1, 1), QTime(12, 0)) << -693593.5;
    QTest::newRow("last millisecond")
        << QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999)) << Expected(9999, 12, 31, 23, 59, 59, 999);
}

void TstHxuDateTime::qDateTimeRoundTrip()
{
    QFETCH(QDateTime, local);
    QFETCH(double, value);
    QCOMPARE(QDateTimeToDateTime(local), value);
    // Decoding must give back the same local QDateTime, so each row checks both directions.
    QCOMPARE(DateTimeToQDateTime(value), local);
    // The same instant given in UTC is taken in local time.
    QCOMPARE(QDateTimeToDateTime(local.toUTC()), value);

    int Year, Month, Day, Hour, Min, Sec, MSec;
    // DecodeDate and DecodeTime split the same value into calendar fields, which are checked
    // against the date and time parts of the QDateTime.
    DecodeDate(value, Year, Month, Day);
    DecodeTime(value, Hour, Min, Sec, MSec);
    QCOMPARE(QDate(Year, Month, Day), local.date());
    QCOMPARE(QTime(Hour, Min, Sec, MSec), local.time());
}

void TstHxuDateTime::decodeRoundsToTheMillisecond()
{
    // A hair before midnight is midnight of the next day, also before day 0.
    QCOMPARE(DateTimeToQDateTime(44381.9999999999), QDateTime(QDate(2021, 7, 5), QTime(0, 0)));
    // -1.9999999999 is day -1 with a time just short of 24:00, which rounds up to day 0 at
    // midnight.
    QCOMPARE(DateTimeToQDateTime(-1.9999999999), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    // A value built by Expected decodes to exactly the milliseconds it was built from.
    QCOMPARE(DateTimeToQDateTime(Expected(2021, 7, 4, 13, 5, 9, 250)).time(), QTime(13, 5, 9, 250));
    const TDateTime Now = DateTimeNow();
    // DateTimeNow and the current QDateTime are read at slightly different moments, so they need
    // only agree within one hour, which is 1/24 of a day.
    QVERIFY(qAbs(Now - QDateTimeToDateTime(QDateTime::currentDateTime())) < 1.0 / 24);
}

void TstHxuDateTime::noDate()
{
    // An invalid QDateTime encodes as 0. NaN, infinity and 1e300, which is far past any date,
    // decode to an invalid QDateTime.
    QCOMPARE(QDateTimeToDateTime(QDateTime()), 0.0);
    QVERIFY(!DateTimeToQDateTime(qQNaN()).isValid());
    QVERIFY(!DateTimeToQDateTime(qInf()).isValid());
    QVERIFY(!DateTimeToQDateTime(1e300).isValid());
    int Year, Month, Day;
    DecodeDate(qQNaN(), Year, Month, Day);
    // Decoding NaN yields year 0.
    QCOMPARE(Year, 0);
}

void TstHxuDateTime::parseDateFormat_data()
{
    QTest::addColumn<QString>("shortFormat");
    QTest::addColumn<QString>("expected");
    // MakeParseDateFormat upper-cases the day and year letters, widens any year to YYYY and keeps
    // M and the dot and slash separators. It drops blanks and the comma, and one-letter d and M
    // stay one letter.
    QTest::newRow("German") << "dd.MM.yy"
                            << "DD.MM.YYYY";
    QTest::newRow("US") << "M/d/yy"
                        << "M/D/YYYY";
    QTest::newRow("ISO") << "yyyy-MM-dd"
                         << "YYYY-MM-DD";
    QTest::newRow("blanks and other letters go") << "d. MMM yyyy, ddd"
                                                 << "D.MMMYYYYDDD";
    QTest::newRow("no year") << "dd.MM."
                             << "DD.MM.";
}

void TstHxuDateTime::parseDateFormat()
{
    QFETCH(QString, shortFormat);
    QFETCH(QString, expected);
    QCOMPARE(MakeParseDateFormat(shortFormat), expected);
    // ParseDateFormat() is expected to equal the pattern built from the startup short date format,
    // whatever the row.
    QCOMPARE(ParseDateFormat(), MakeParseDateFormat(StartupFormatSettings().ShortDateFormat));
}

QTEST_GUILESS_MAIN(TstHxuDateTime)
#include "tst_hxudatetime.moc"
