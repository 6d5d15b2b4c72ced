/*
 * Checks the string helpers: TCharset membership, splitting and joining fields, padding and binary
 * output, filtering characters and trimming blanks. It also covers parsing and formatting integers
 * and floats, byte sizes, format settings taken from a locale, and the reversible password
 * encoding. Most slots are data-driven, with rows added by the matching _data function. padding
 * and collapseAndNormalize compute their results inside the data function, so their test slot only
 * compares two strings. The rows pin edge cases such as empty input, separators at the ends,
 * overflow and characters beyond Latin-1.
 */
#include "support/HxuStrings.h"

#include <QtTest>

#include <limits>

namespace {

// A default QChar, the null character. It is passed where no thousands separator is wanted and,
// for FormatByteSize, to ask for the startup separators.
const QChar NoChar;

// Builds a QByteArray from int values so that bytes such as 0x00, 0x80 and 0xFF can be written
// directly; char() keeps the low eight bits of each.
QByteArray Bytes(std::initializer_list<int> Values)
{
    QByteArray Result;
    for (int Value : Values)
        Result.append(char(Value));
    return Result;
}

} // namespace

class TstHxuStrings : public QObject
{
    Q_OBJECT
private slots:
    void charset();
    void controlCharNames();

    void getField_data();
    void getField();
    void getFieldInt_data();
    void getFieldInt();
    void countFields_data();
    void countFields();
    void fieldIndex_data();
    void fieldIndex();
    void nextField_data();
    void nextField();
    void joiners();
    void splitAtFirst_data();
    void splitAtFirst();
    void strToIntArray_data();
    void strToIntArray();
    void intArrayToStr();
    void findSubStr();

    void padding_data();
    void padding();
    void intToBin_data();
    void intToBin();
    void countWithUnit();

    void charFilters();
    void removeCharsFromBytes();
    void collapseAndNormalize_data();
    void collapseAndNormalize();
    void trimStrings_data();
    void trimStrings();

    void isInteger_data();
    void isInteger();
    void strToFloatDefSep_data();
    void strToFloatDefSep();
    void formatFloatFixed_data();
    void formatFloatFixed();
    void formatFloatTrim_data();
    void formatFloatTrim();
    void formatByteSize_data();
    void formatByteSize();
    void formatSettingsFromLocale();
    void timeSeparatorOfLocale_data();
    void timeSeparatorOfLocale();

    void passwordRoundTrip_data();
    void passwordRoundTrip();
    void passwordStoredForm();
    void passwordBadCipher_data();
    void passwordBadCipher();
};

void TstHxuStrings::charset()
{
    // A set of the three codes 0, 0x7F and 0xFF. Contains takes a QChar or a char, and char(0xFF)
    // is found, so a char counts as the unsigned byte 255.
    TCharset Set{0, 0x7F, 0xFF};
    QVERIFY(Set.Contains(QChar(0)));
    QVERIFY(Set.Contains(char(0xFF)));
    QVERIFY(!Set.Contains(QChar(0x80)));
    // Only the code counts, never its low byte.
    QVERIFY(!Set.Contains(QChar(0x100)));
    QVERIFY(!Set.Contains(QChar(0x17F)));
    QVERIFY(TCharset().IsEmpty());
    // Range includes both of its ends, so 0x80 is in Range(0x80, 0xFF).
    QVERIFY(TCharset::Range(0x80, 0xFF).Contains(char(0x80)));
    QVERIFY(!TCharset::Range(0x80, 0xFF).Contains('a'));
    // Operator + joins two sets into one.
    QVERIFY((TCharset{'a'} + TCharset{'b'}).Contains(QChar('b')));
    // Blanks holds tab and CR but not vertical tab.
    QVERIFY(Blanks.Contains(QChar('\t')) && Blanks.Contains(QChar('\r')) && !Blanks.Contains(QChar('\v')));
}

void TstHxuStrings::controlCharNames()
{
    // ControlCharNames is indexed by the control code, from 0 to 31.
    QCOMPARE(ControlCharNames[0], QLatin1StringView("NUL"));
    QCOMPARE(ControlCharNames[9], QLatin1StringView("TAB"));
    QCOMPARE(ControlCharNames[13], QLatin1StringView("CR"));
    QCOMPARE(ControlCharNames[25], QLatin1StringView("EOM"));
    QCOMPARE(ControlCharNames[31], QLatin1StringView("US"));
}

void TstHxuStrings::getField_data()
{
    QTest::addColumn<QString>("s");
    QTest::addColumn<QString>("sep");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("expected");
    // GetField counts fields from 1, and asking past the last field gives an empty string.
    QTest::newRow("single field") << "COM3"
                                  << "," << 1 << "COM3";
    QTest::newRow("beyond the last") << "COM3"
                                     << "," << 2 << "";
    // Empty text has an empty field 1 and nothing beyond it; fields 0 and below are empty too.
    QTest::newRow("empty text") << ""
                                << "," << 1 << "";
    QTest::newRow("empty text, field 2") << ""
                                         << "," << 2 << "";
    QTest::newRow("field 0") << "a,b"
                             << "," << 0 << "";
    QTest::newRow("negative field") << "a,b"
                                    << "," << -1 << "";
    // Empty fields keep their numbers, so in a,,b the b is field 3.
    QTest::newRow("empty middle field") << "a,,b"
                                        << "," << 2 << "";
    QTest::newRow("after empty field") << "a,,b"
                                       << "," << 3 << "b";
    // A separator at either end makes an empty first or last field.
    QTest::newRow("leading separator") << ",a,"
                                       << "," << 1 << "";
    QTest::newRow("between separators") << ",a,"
                                        << "," << 2 << "a";
    QTest::newRow("trailing separator") << ",a,"
                                        << "," << 3 << "";
    QTest::newRow("beyond trailing sep") << ",a,"
                                         << "," << 4 << "";
    // A CR-separated string of three fields, where field 3 is 9600.
    QTest::newRow("settings key") << "COM Port\rLast BaudRate\r9600"
                                  << "\r" << 3 << "9600";
    QTest::newRow("multi-char separator") << "a<>b<>c"
                                          << "<>" << 2 << "b";
    // Only the whole separator splits; a lone < is ordinary text.
    QTest::newRow("partial separator is text") << "a<b<>c"
                                               << "<>" << 1 << "a<b";
    // Matching is case-sensitive, so in aXbxc only the lower-case x splits, which leaves aXb and
    // c.
    QTest::newRow("case-sensitive separator") << "aXbxc"
                                              << "x" << 2 << "c";
    // A zero character is data and does not end the string.
    QTest::newRow("zero char is text")
        << QString::fromLatin1("a\0b,c", 5) << "," << 1 << QString::fromLatin1("a\0b", 3);
    // With an empty separator the whole text is field 1 and there is no field 2.
    QTest::newRow("empty separator") << "a,b"
                                     << "" << 1 << "a,b";
    QTest::newRow("empty separator, field 2") << "a,b"
                                              << "" << 2 << "";
}

void TstHxuStrings::getField()
{
    QFETCH(QString, s);
    QFETCH(QString, sep);
    QFETCH(int, n);
    QFETCH(QString, expected);
    QCOMPARE(GetField(s, sep, n), expected);
}

void TstHxuStrings::getFieldInt_data()
{
    QTest::addColumn<QString>("s");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("expected");
    // GetFieldInt returns the default 7 whenever the field is missing, empty or not a plain
    // decimal integer in the 32-bit range.
    QTest::newRow("not a number") << "a,x,3" << 2 << 7;
    QTest::newRow("number") << "a,x,3" << 3 << 3;
    QTest::newRow("missing field") << "a,x,3" << 4 << 7;
    QTest::newRow("empty field") << "1,,3" << 2 << 7;
    // A leading minus or plus sign is accepted.
    QTest::newRow("negative") << "-12" << 1 << -12;
    QTest::newRow("plus sign") << "+5" << 1 << 5;
    // A leading blank, trailing letters and 0x hex notation all fail.
    QTest::newRow("blank in front") << " 5" << 1 << 7;
    QTest::newRow("trailing garbage") << "12abc" << 1 << 7;
    QTest::newRow("hex") << "0x10" << 1 << 7;
    // Both ends of the 32-bit range convert, while one past the top fails.
    QTest::newRow("largest") << "2147483647" << 1 << 2147483647;
    QTest::newRow("smallest") << "-2147483648" << 1 << int(std::numeric_limits<qint32>::min());
    QTest::newRow("too large") << "2147483648" << 1 << 7;
    // Leading zeros do not count against the range: seventy zeros before 5 still give 5.
    QTest::newRow("many leading zeros") << QString(70, '0') + "5" << 1 << 5;
}

void TstHxuStrings::getFieldInt()
{
    QFETCH(QString, s);
    QFETCH(int, n);
    QFETCH(int, expected);
    QCOMPARE(GetFieldInt(s, u",", n, 7), expected);
}

void TstHxuStrings::countFields_data()
{
    QTest::addColumn<QString>("s");
    QTest::addColumn<QString>("sep");
    QTest::addColumn<int>("expected");
    // CountFields gives 0 for empty text, but a single separator makes two empty fields.
    QTest::newRow("empty") << ""
                           << "," << 0;
    QTest::newRow("one") << "a"
                         << "," << 1;
    QTest::newRow("empty middle") << "a,,b"
                                  << "," << 3;
    QTest::newRow("trailing separator") << "a,"
                                        << "," << 2;
    QTest::newRow("only a separator") << ","
                                      << "," << 2;
    QTest::newRow("multi-char") << "a--b--c"
                                << "--" << 3;
    QTest::newRow("no overlap") << "---"
                                << "--" << 2; // as GetField scans: "", "-"
    // With an empty separator, any non-empty text is one field.
    QTest::newRow("empty separator") << "abc"
                                     << "" << 1;
}

void TstHxuStrings::countFields()
{
    QFETCH(QString, s);
    QFETCH(QString, sep);
    QFETCH(int, expected);
    QCOMPARE(CountFields(s, sep), expected);
}

void TstHxuStrings::fieldIndex_data()
{
    QTest::addColumn<QString>("s");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<int>("expected");
    // FieldIndex returns the 1-based number of the first field equal to value, or 0 when no field
    // is.
    QTest::newRow("insensitive") << "a,B,c"
                                 << "b" << false << 2;
    // A case-sensitive search does not match B with b.
    QTest::newRow("sensitive") << "a,B,c"
                               << "b" << true << 0;
    QTest::newRow("first of two") << "x,y,x"
                                  << "x" << true << 1;
    QTest::newRow("last") << "x,y,z"
                          << "z" << true << 3;
    // Whole fields must match, so xy is not found in x,y.
    QTest::newRow("absent") << "x,y"
                            << "xy" << false << 0;
    // Here empty text counts as one empty field, unlike CountFields, which gives 0 for it.
    QTest::newRow("empty text has one empty field") << ""
                                                    << "" << true << 1;
    QTest::newRow("empty field") << "a,,b"
                                 << "" << true << 2;
    // Case-insensitive comparison also folds Cyrillic letters outside Latin-1, so the lower-case
    // letter finds its capital in field 2.
    QTest::newRow("beyond Latin-1") << QString::fromUtf8("ä,Ѐ") << QString::fromUtf8("ѐ") << false << 2;
}

void TstHxuStrings::fieldIndex()
{
    QFETCH(QString, s);
    QFETCH(QString, value);
    QFETCH(bool, caseSensitive);
    QFETCH(int, expected);
    QCOMPARE(FieldIndex(s, u",", value, caseSensitive), expected);
}

void TstHxuStrings::nextField_data()
{
    QTest::addColumn<QString>("s");
    QTest::addColumn<QString>("sep");
    QTest::addColumn<QStringList>("tokens");
    // NextField returns one token per call from position P. A trailing separator adds no final
    // empty token, but leading and doubled separators yield empty ones.
    QTest::newRow("two") << "a,b"
                         << "," << QStringList{"a", "b"};
    QTest::newRow("trailing separator") << "a,b,"
                                        << "," << QStringList{"a", "b"};
    QTest::newRow("leading separator") << ",a"
                                       << "," << QStringList{"", "a"};
    QTest::newRow("doubled") << "a,,b"
                             << "," << QStringList{"a", "", "b"};
    QTest::newRow("empty text") << ""
                                << "," << QStringList{};
    // An empty separator yields no tokens at all, not even the whole text.
    QTest::newRow("empty separator") << "a,b"
                                     << "" << QStringList{};
    QTest::newRow("multi-char") << "1; 2; 3"
                                << "; " << QStringList{"1", "2", "3"};
}

void TstHxuStrings::nextField()
{
    QFETCH(QString, s);
    QFETCH(QString, sep);
    QFETCH(QStringList, tokens);
    // P starts at 0 and each call moves it forward.
    qsizetype P = 0;
    // Token starts non-empty so that the check after the loop shows the final false call clears
    // it.
    QString Token = QStringLiteral("stale");
    QStringList Got;
    while (NextField(s, P, sep, Token))
        Got << Token;
    QCOMPARE(Got, tokens);
    QVERIFY(Token.isEmpty());
}

void TstHxuStrings::joiners()
{
    // JoinNonEmpty puts the separator only between two non-empty parts.
    QCOMPARE(JoinNonEmpty("", "b", u": "), QStringLiteral("b"));
    QCOMPARE(JoinNonEmpty("a", "", u": "), QStringLiteral("a"));
    QCOMPARE(JoinNonEmpty("a", "b", u": "), QStringLiteral("a: b"));
    // AppendField keeps the separator when only the appended field is empty, so an empty last
    // field survives, but it adds none to an empty start.
    QCOMPARE(AppendField("a", u",", ""), QStringLiteral("a,"));
    QCOMPARE(AppendField("", u",", "b"), QStringLiteral("b"));
    QCOMPARE(AppendField("a", u",", "b"), QStringLiteral("a,b"));
    // Empty items are dropped before joining, and an empty list gives empty text.
    QCOMPARE(JoinNonEmptyList({"", "a", "", "", "b", ""}, u", "), QStringLiteral("a, b"));
    QCOMPARE(JoinNonEmptyList({}, u", "), QString());
    // EncloseIfNotEmpty wraps non-empty text in the two strings and returns the fallback for empty
    // text.
    QCOMPARE(EncloseIfNotEmpty("x", u"(", u")", "-"), QStringLiteral("(x)"));
    QCOMPARE(EncloseIfNotEmpty("", u"(", u")", "-"), QStringLiteral("-"));
}

void TstHxuStrings::splitAtFirst_data()
{
    QTest::addColumn<QString>("s");
    QTest::addColumn<QString>("sep");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    // Only the first separator splits, and the rest keeps its own colons.
    QTest::newRow("host and port") << "host:80:x"
                                   << ":"
                                   << "host"
                                   << "80:x";
    QTest::newRow("no separator") << "host"
                                  << ":"
                                  << "host"
                                  << "";
    QTest::newRow("separator first") << ":80"
                                     << ":"
                                     << ""
                                     << "80";
    QTest::newRow("separator last") << "host:"
                                    << ":"
                                    << "host"
                                    << "";
    // With an empty separator the whole text is the first part and the second part is empty.
    QTest::newRow("empty separator") << "host"
                                     << ""
                                     << "host"
                                     << "";
}

void TstHxuStrings::splitAtFirst()
{
    QFETCH(QString, s);
    QFETCH(QString, sep);
    QFETCH(QString, first);
    QFETCH(QString, second);
    // Parts 0 and 1 both give the text before the first separator, and any part from 2 on gives
    // everything after it.
    QCOMPARE(SplitAtFirst(s, sep, 0), first);
    QCOMPARE(SplitAtFirst(s, sep, 1), first);
    QCOMPARE(SplitAtFirst(s, sep, 2), second);
    QCOMPARE(SplitAtFirst(s, sep, 5), second);
}

void TstHxuStrings::strToIntArray_data()
{
    QTest::addColumn<QString>("s");
    QTest::addColumn<QString>("sep");
    QTest::addColumn<TIntArray>("expected");
    // StrToIntArray trims blanks, tabs and line ends around each item; if any item is not an
    // integer, the result is empty.
    QTest::newRow("blanks around") << "1, 2 ,3"
                                   << "," << TIntArray{1, 2, 3};
    QTest::newRow("not a number") << "1,x"
                                  << "," << TIntArray{};
    // A trailing separator adds a final 0, while an empty item at the start or in the middle
    // empties the result.
    QTest::newRow("trailing separator") << "1,2,"
                                        << "," << TIntArray{1, 2, 0};
    QTest::newRow("empty") << ""
                           << "," << TIntArray{};
    QTest::newRow("empty middle") << "1,,2"
                                  << "," << TIntArray{};
    QTest::newRow("leading separator") << ",1"
                                       << "," << TIntArray{};
    QTest::newRow("tab and line ends") << "\t7\r\n"
                                       << "," << TIntArray{7};
    QTest::newRow("signs") << "-5;+6"
                           << ";" << TIntArray{-5, 6};
    // A value outside the 32-bit range fails like any other bad item.
    QTest::newRow("out of range") << "1,2147483648"
                                  << "," << TIntArray{};
}

void TstHxuStrings::strToIntArray()
{
    QFETCH(QString, s);
    QFETCH(QString, sep);
    QFETCH(TIntArray, expected);
    QCOMPARE(StrToIntArray(s, sep), expected);
}

void TstHxuStrings::intArrayToStr()
{
    QCOMPARE(IntArrayToStr({1, 2, 3}, u","), QStringLiteral("1,2,3"));
    QCOMPARE(IntArrayToStr({-1, 0}, u"; "), QStringLiteral("-1; 0"));
    QCOMPARE(IntArrayToStr({}, u","), QString());
    // -2147483647 - 1 writes the smallest int, since the literal 2147483648 does not fit in an int
    // before the minus is applied. The round trip covers both int extremes and zero.
    const TIntArray Values{0, -2147483647 - 1, 2147483647};
    QCOMPARE(StrToIntArray(IntArrayToStr(Values, u","), u","), Values);
}

void TstHxuStrings::findSubStr()
{
    // FindSubStr gives the 0-based index, or -1, and is case-sensitive. An empty needle is found
    // at the text's length, 3 here, while a non-empty needle in empty text gives -1.
    QCOMPARE(FindSubStr(u"abc", u"c"), 2);
    QCOMPARE(FindSubStr(u"abc", u"B"), -1);
    QCOMPARE(FindSubStr(u"abc", u""), 3);
    QCOMPARE(FindSubStr(u"", u"a"), -1);
}

void TstHxuStrings::padding_data()
{
    QTest::addColumn<QString>("got");
    QTest::addColumn<QString>("expected");
    // The results are computed here and only compared in padding(); RepeatChar treats zero and
    // negative counts alike.
    QTest::newRow("RepeatChar") << RepeatChar('x', 3) << "xxx";
    QTest::newRow("RepeatChar 0") << RepeatChar('x', 0) << "";
    QTest::newRow("RepeatChar negative") << RepeatChar('x', -2) << "";
    QTest::newRow("Spaces") << Spaces(2) << "  ";
    // PadLeft pads or cuts to exactly the width. Longer text loses characters from the left, which
    // keeps 345 of 12345, and width 0 gives empty text.
    QTest::newRow("PadLeft") << PadLeft(u"97", 3, ' ') << " 97";
    QTest::newRow("PadLeft cuts from the left") << PadLeft(u"12345", 3, ' ') << "345";
    QTest::newRow("PadLeft exact") << PadLeft(u"123", 3, ' ') << "123";
    QTest::newRow("PadLeft empty") << PadLeft(u"", 2, '0') << "00";
    QTest::newRow("PadLeft width 0") << PadLeft(u"12", 0, ' ') << "";
    // IntToStrPad0 pads with zeros after the sign and counts the sign in the width, so -7 in width
    // 4 is -007; numbers wider than the width are kept whole.
    QTest::newRow("IntToStrPad0") << IntToStrPad0(7, 3) << "007";
    QTest::newRow("IntToStrPad0 longer") << IntToStrPad0(12345, 3) << "12345";
    QTest::newRow("IntToStrPad0 negative") << IntToStrPad0(-7, 4) << "-007";
    QTest::newRow("IntToStrPad0 negative longer") << IntToStrPad0(-123, 2) << "-123";
    // RightChars returns at most the last n characters.
    QTest::newRow("RightChars") << RightChars(u"abcdef", 2) << "ef";
    QTest::newRow("RightChars all") << RightChars(u"ab", 5) << "ab";
    QTest::newRow("RightChars 0") << RightChars(u"ab", 0) << "";
    QTest::newRow("IfThenStr") << IfThenStr(false, "y", "n") << "n";
}

void TstHxuStrings::padding()
{
    QFETCH(QString, got);
    QFETCH(QString, expected);
    QCOMPARE(got, expected);
}

void TstHxuStrings::intToBin_data()
{
    QTest::addColumn<quint64>("value");
    QTest::addColumn<int>("digits");
    QTest::addColumn<int>("group");
    QTest::addColumn<QString>("expected");
    // IntToBin writes the lowest digits bits, high bit first. Bits above are dropped, as 0x1FF in
    // 8 digits shows.
    QTest::newRow("log byte") << quint64(0x61) << 8 << 0 << "01100001";
    // A group size inserts a blank every that many digits, while 0 and 1 insert none.
    QTest::newRow("grouped") << quint64(0x61) << 8 << 4 << "0110 0001";
    QTest::newRow("group size 1 means none") << quint64(5) << 3 << 1 << "101";
    QTest::newRow("three groups") << quint64(0x61) << 12 << 4 << "0000 0110 0001";
    // With five digits in groups of four, the expected text has no blank at all.
    QTest::newRow("no blank behind one digit") << quint64(0x11) << 5 << 4 << "10001";
    QTest::newRow("bit 31") << quint64(0x80000000u) << 32 << 0 << "1" + QString(31, '0');
    QTest::newRow("all 32 bits") << quint64(0xFFFFFFFFu) << 32 << 8 << "11111111 11111111 11111111 11111111";
    QTest::newRow("bits above are cut") << quint64(0x1FF) << 8 << 0 << "11111111";
    QTest::newRow("byte 0x80") << quint64(0x80) << 8 << 0 << "10000000";
    // Zero digits give empty text.
    QTest::newRow("no digits") << quint64(1) << 0 << 0 << "";
}

void TstHxuStrings::intToBin()
{
    QFETCH(quint64, value);
    QFETCH(int, digits);
    QFETCH(int, group);
    QFETCH(QString, expected);
    QCOMPARE(IntToBin(value, digits, group), expected);
}

void TstHxuStrings::countWithUnit()
{
    // With the last argument true, a count of zero gives empty text; otherwise zero uses the
    // plural. Only 1 takes the singular, so -1 is plural.
    QCOMPARE(CountWithUnit(0, u"Bytes", u"Byte", true), QString());
    QCOMPARE(CountWithUnit(0, u"Bytes", u"Byte", false), QStringLiteral("0 Bytes"));
    QCOMPARE(CountWithUnit(1, u"Bytes", u"Byte", true), QStringLiteral("1 Byte"));
    QCOMPARE(CountWithUnit(512, u"Bytes", u"Byte", true), QStringLiteral("512 Bytes"));
    QCOMPARE(CountWithUnit(-1, u"Bytes", u"Byte", true), QStringLiteral("-1 Bytes"));
}

void TstHxuStrings::charFilters()
{
    // The set holds NUL, 0x7F, 0xFF and the blank. Text starts with NUL and a blank and ends with
    // 0xFF and a blank, with 0x7F, 0x100 and 0xE9 in between.
    const TCharset Set{0, 0x7F, 0xFF, ' '};
    const QString Text =
        QString(QChar(0)) + " a" + QChar(0x7F) + QChar(0x100) + QChar(0xE9) + QChar(0xFF) + " ";
    // TrimSet removes set members only at the ends, so 0x7F inside stays. The two flags choose the
    // left and the right end.
    QCOMPARE(TrimSet(Text, Set), QString("a") + QChar(0x7F) + QChar(0x100) + QChar(0xE9));
    QCOMPARE(TrimSet(Text, Set, true, false),
             QString("a") + QChar(0x7F) + QChar(0x100) + QChar(0xE9) + QChar(0xFF) + " ");
    QCOMPARE(TrimSet(Text, Set, false, true),
             QString(QChar(0)) + " a" + QChar(0x7F) + QChar(0x100) + QChar(0xE9));
    // Text made only of members trims to empty.
    QCOMPARE(TrimSet(u"   ", Set), QString());
    // RemoveChars drops members anywhere, so 0x7F goes. 0x100 stays because it is not a member,
    // even though its low byte 0 is.
    QCOMPARE(RemoveChars(Text, Set), QString("a") + QChar(0x100) + QChar(0xE9));
    QCOMPARE(RemoveChars(Text, TCharset()), Text);
    // KeepCharSet keeps only members, so even Range(0, 255) cannot keep 0x100.
    QCOMPARE(KeepCharSet(Text, TCharset::Range(0x80, 0xFF)), QString(QChar(0xE9)) + QChar(0xFF));
    QCOMPARE(KeepCharSet(Text, TCharset::Range(0, 255)).contains(QChar(0x100)), false);
    // KeepChars takes its allowed characters from a string and matches them case-sensitively, so
    // of 0x1F-zz only 0, 1 and F survive. A string can also allow characters beyond 0xFF.
    QCOMPARE(KeepChars(u"0x1F-zz", u"0123456789ABCDEF"), QStringLiteral("01F"));
    QCOMPARE(KeepChars(Text, QString(QChar(0x100))), QString(QChar(0x100)));
}

void TstHxuStrings::removeCharsFromBytes()
{
    // The byte overload reads bytes as unsigned codes, so 0xFF matches the set's 0xFF while 0x80
    // is kept.
    const QByteArray Data = Bytes({0x00, 'a', 0x7F, 0x80, 0xFF, '\n'});
    QCOMPARE(RemoveChars(Data, TCharset{0, 0x7F, 0xFF}), Bytes({'a', 0x80, '\n'}));
    QCOMPARE(RemoveChars(Data, TCharset{'\r', '\n'}), Bytes({0x00, 'a', 0x7F, 0x80, 0xFF}));
    QCOMPARE(RemoveChars(Data, TCharset()), Data);
}

void TstHxuStrings::collapseAndNormalize_data()
{
    QTest::addColumn<QString>("got");
    QTest::addColumn<QString>("expected");
    // A run of two or more set characters becomes one replacement, while a single set character
    // stays.
    QTest::newRow("run of two") << CollapseCharRuns(u"a--b", TCharset{'-'}, '_') << "a_b";
    QTest::newRow("single stays") << CollapseCharRuns(u"a-b", TCharset{'-'}, '_') << "a-b";
    // The replacement character joins an adjacent run, so -_ also becomes one _, while a lone _
    // stays.
    QTest::newRow("replacement joins the run") << CollapseCharRuns(u"a-_b", TCharset{'-'}, '_') << "a_b";
    QTest::newRow("single replacement") << CollapseCharRuns(u"a_b", TCharset{'-'}, '_') << "a_b";
    QTest::newRow("runs at both ends") << CollapseCharRuns(u"--a--", TCharset{'-'}, '_') << "_a_";
    // NormalizeBlanks trims both ends and turns a run of blanks and line ends into one space; the
    // single tab between b and c is kept.
    QTest::newRow("Normalize") << NormalizeBlanks(u" \t a \r\n b\tc  ") << "a b\tc";
    QTest::newRow("Normalize empty") << NormalizeBlanks(u" \t ") << "";
}

void TstHxuStrings::collapseAndNormalize()
{
    QFETCH(QString, got);
    QFETCH(QString, expected);
    QCOMPARE(got, expected);
}

void TstHxuStrings::trimStrings_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("options");
    QTest::addColumn<QStringList>("expected");
    // These are the options used for the send text: the common indent goes, blanks on the right
    // go, and blank lines at the top and bottom are dropped.
    const int SendOptions = toLeftIndent | toRight | toTop | toBottom;
    // Trace: after the blank first line and the two blank last lines are dropped, a has 3 leading
    // blanks and b has 5. So 3 are removed from each line, and b's trailing blanks are trimmed.
    QTest::newRow("stored send text")
        << QStringList{"", "   a", "     b  ", "  ", ""} << SendOptions << QStringList{"a", "  b"};
    // Blank lines are ignored when finding the common indent, here 4, and they end up empty.
    QTest::newRow("blank lines do not count for the indent")
        << QStringList{"    a", "  ", "      b"} << int(toLeftIndent) << QStringList{"a", "", "  b"};
    QTest::newRow("no common indent")
        << QStringList{"a", "  b"} << int(toLeftIndent) << QStringList{"a", "  b"};
    // With only toLeftIndent, lines of nothing but blanks are emptied but stay in the list.
    QTest::newRow("only blank lines") << QStringList{" ", "\t"} << int(toLeftIndent) << QStringList{"", ""};
    // toEmptyLines drops blank lines anywhere, including lines holding only a tab.
    QTest::newRow("empty lines anywhere")
        << QStringList{"", "a", " ", "\t", "b", ""} << int(toEmptyLines | toTop) << QStringList{"a", "b"};
    // toTop alone drops leading blank lines and leaves the rest untouched; toBottom does the same
    // at the end.
    QTest::newRow("top only") << QStringList{" ", "a", " "} << int(toTop) << QStringList{"a", " "};
    QTest::newRow("bottom only") << QStringList{" ", "a", " "} << int(toBottom) << QStringList{" ", "a"};
    // toLeft removes all leading blanks from each line, so it overrides the common indent.
    QTest::newRow("left wins over indent")
        << QStringList{"  a ", "    b"} << int(toLeft | toLeftIndent) << QStringList{"a ", "b"};
    // CR and LF are trimmed at the ends even though the given set holds only tab and blank.
    QTest::newRow("line ends are always trimmed")
        << QStringList{"a\r", "\nb"} << int(toLeft | toRight) << QStringList{"a", "b"};
    // The ideographic space U+3000 is outside the set and is kept.
    QTest::newRow("wide blank is kept") << QStringList{QString(QChar(0x3000)) + "a"} << int(toLeft)
                                        << QStringList{QString(QChar(0x3000)) + "a"};
    QTest::newRow("empty list") << QStringList{} << SendOptions << QStringList{};
    // When every line is blank, toTop and toBottom leave an empty list.
    QTest::newRow("all empty") << QStringList{"", " "} << SendOptions << QStringList{};
}

void TstHxuStrings::trimStrings()
{
    QFETCH(QStringList, lines);
    QFETCH(int, options);
    QFETCH(QStringList, expected);
    // The options travel through the table as an int and are cast back; the blank set is tab and
    // space.
    TrimStrings(lines, TTrimStringsOptions(options), TCharset{'\t', ' '});
    QCOMPARE(lines, expected);
}

void TstHxuStrings::isInteger_data()
{
    QTest::addColumn<QString>("s");
    QTest::addColumn<bool>("expected");
    // IsInteger accepts one optional sign followed by at least one ASCII digit, and nothing else.
    QTest::newRow("empty") << "" << false;
    QTest::newRow("plus") << "+" << false;
    QTest::newRow("minus") << "-" << false;
    QTest::newRow("negative") << "-12" << true;
    QTest::newRow("plus zero") << "+0" << true;
    QTest::newRow("trailing letter") << "12a" << false;
    QTest::newRow("leading blank") << " 1" << false;
    QTest::newRow("trailing blank") << "1 " << false;
    QTest::newRow("two signs") << "--1" << false;
    // The length is not limited, so a number far past 64 bits still counts.
    QTest::newRow("no range check") << "99999999999999999999" << true;
    // Arabic-Indic digits are not accepted.
    QTest::newRow("other digits") << QString::fromUtf8("١٢") << false;
}

void TstHxuStrings::isInteger()
{
    QFETCH(QString, s);
    QFETCH(bool, expected);
    QCOMPARE(IsInteger(s), expected);
}

void TstHxuStrings::strToFloatDefSep_data()
{
    QTest::addColumn<QString>("s");
    QTest::addColumn<QChar>("decimalChar");
    QTest::addColumn<double>("expected");
    // StrToFloatDefSep returns the default -1 unless the whole text is a finite decimal number.
    QTest::newRow("point") << "1.5" << QChar('.') << 1.5;
    QTest::newRow("comma") << "1,5" << QChar(',') << 1.5;
    // The point is taken even when the comma is the decimal character, and the decimal character
    // may appear only once.
    QTest::newRow("comma not allowed") << "1,5" << QChar('.') << -1.0;
    QTest::newRow("only the first comma") << "1,2,3" << QChar(',') << -1.0;
    QTest::newRow("point still taken") << "1.5" << QChar(',') << 1.5;
    QTest::newRow("empty") << "" << QChar('.') << -1.0;
    // Exponents in either case and a leading sign are accepted, and the mantissa may start or end
    // with the point.
    QTest::newRow("exponent") << "1e3" << QChar('.') << 1000.0;
    QTest::newRow("negative exponent") << "-2.5E-1" << QChar('.') << -0.25;
    QTest::newRow("plus") << "+1" << QChar('.') << 1.0;
    QTest::newRow("leading point") << ".5" << QChar('.') << 0.5;
    QTest::newRow("trailing point") << "5." << QChar('.') << 5.0;
    QTest::newRow("lone point") << "." << QChar('.') << -1.0;
    QTest::newRow("two points") << "1.2.3" << QChar('.') << -1.0;
    QTest::newRow("open exponent") << "1e" << QChar('.') << -1.0;
    // Overflowing values, inf, nan, hex floats, blanks and grouping separators all give the
    // default.
    QTest::newRow("overflow") << "1e999" << QChar('.') << -1.0;
    QTest::newRow("inf") << "inf" << QChar('.') << -1.0;
    QTest::newRow("nan") << "nan" << QChar('.') << -1.0;
    QTest::newRow("hex") << "0x1p3" << QChar('.') << -1.0;
    QTest::newRow("blank") << " 1" << QChar('.') << -1.0;
    QTest::newRow("grouping") << "1,000.5" << QChar('.') << -1.0;
    // A mantissa with 600 zeros after the point still parses to 1.
    QTest::newRow("long mantissa") << "1." + QString(600, '0') << QChar('.') << 1.0;
}

void TstHxuStrings::strToFloatDefSep()
{
    QFETCH(QString, s);
    QFETCH(QChar, decimalChar);
    QFETCH(double, expected);
    QCOMPARE(StrToFloatDefSep(s, decimalChar, -1.0), expected);
}

void TstHxuStrings::formatFloatFixed_data()
{
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QChar>("decimalChar");
    QTest::addColumn<QChar>("thousandsChar");
    QTest::addColumn<double>("x");
    QTest::addColumn<QString>("expected");
    // FormatFloatFixed takes the decimals, the decimal character, the thousands character and the
    // value; a null thousands character means no grouping.
    QTest::newRow("plain") << 2 << QChar('.') << NoChar << 1234.5 << "1234.50";
    QTest::newRow("grouped German") << 2 << QChar(',') << QChar('.') << -1234567.891 << "-1.234.567,89";
    QTest::newRow("grouped, no decimals") << 0 << QChar('.') << QChar(',') << 1234567.0 << "1,234,567";
    QTest::newRow("three digits, no group") << 0 << QChar('.') << QChar(',') << 999.0 << "999";
    // Ties round away from zero: 0.125 is exact in binary and becomes 0.13, and -2.5 becomes -3.
    QTest::newRow("half away from zero") << 2 << QChar('.') << NoChar << 0.125 << "0.13";
    QTest::newRow("negative half") << 0 << QChar('.') << NoChar << -2.5 << "-3";
    // 999.96 rounds to 1000.0 and gains a digit, so a group separator appears: 1,000.0.
    QTest::newRow("carry into new digit") << 1 << QChar('.') << QChar(',') << 999.96 << "1,000.0";
    // A negative value that rounds to zero loses its sign, while -0.006 rounds to -0.01 and keeps
    // it.
    QTest::newRow("no negative zero") << 2 << QChar('.') << NoChar << -0.001 << "0.00";
    QTest::newRow("rounds up to first place") << 2 << QChar('.') << NoChar << -0.006 << "-0.01";
    QTest::newRow("zero") << 3 << QChar('.') << NoChar << 0.0 << "0.000";
    // Only 18 significant digits are produced. 0.1 is stored as about 0.10000000000000000555,
    // which rounds to 0.100000000000000006 and is then padded with zeros to 20 decimals.
    QTest::newRow("18 significant digits") << 20 << QChar('.') << NoChar << 0.1 << "0.10000000000000000600";
    // 1e20 is written out in full, with no exponent.
    QTest::newRow("large") << 0 << QChar('.') << NoChar << 1e20 << "100000000000000000000";
    // Negative decimals count as 0.
    QTest::newRow("negative decimals") << -3 << QChar('.') << NoChar << 2.4 << "2";
    // NaN and infinities are written in upper case, with the sign kept for infinity.
    QTest::newRow("nan") << 2 << QChar('.') << NoChar << qQNaN() << "NAN";
    QTest::newRow("inf") << 2 << QChar('.') << NoChar << -qInf() << "-INF";
}

void TstHxuStrings::formatFloatFixed()
{
    QFETCH(int, decimals);
    QFETCH(QChar, decimalChar);
    QFETCH(QChar, thousandsChar);
    QFETCH(double, x);
    QFETCH(QString, expected);
    QCOMPARE(FormatFloatFixed(decimals, decimalChar, thousandsChar, x), expected);
}

void TstHxuStrings::formatFloatTrim_data()
{
    QTest::addColumn<int>("decimals");
    QTest::addColumn<bool>("emptyIfZero");
    QTest::addColumn<double>("x");
    QTest::addColumn<QString>("expected");
    // FormatFloatTrim formats with the given decimals, then drops trailing zeros after the point,
    // and the point itself when nothing follows it.
    QTest::newRow("trailing zeros") << 3 << false << 2.5 << "2.5";
    QTest::newRow("whole number") << 3 << false << 2.0 << "2";
    QTest::newRow("zero, empty") << 3 << true << 0.0 << "";
    QTest::newRow("zero") << 3 << false << 0.0 << "0";
    // Zeros before the point are not trimmed.
    QTest::newRow("no decimals keeps zeros") << 0 << false << 100.0 << "100";
    // With 10 decimals, 0.1 shows no binary tail and trims to 0.1.
    QTest::newRow("settings float") << 10 << true << 0.1 << "0.1";
    // 1e-11 rounds to zero at 10 decimals and is written as 0.
    QTest::newRow("below the last decimal") << 10 << false << 1e-11 << "0";
    QTest::newRow("negative") << 2 << false << -1.50 << "-1.5";
}

void TstHxuStrings::formatFloatTrim()
{
    QFETCH(int, decimals);
    QFETCH(bool, emptyIfZero);
    QFETCH(double, x);
    QFETCH(QString, expected);
    QCOMPARE(FormatFloatTrim(decimals, '.', NoChar, emptyIfZero, x), expected);
}

void TstHxuStrings::formatByteSize_data()
{
    QTest::addColumn<int>("decimals");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("expected");
    // FormatByteSize takes the decimal character, the decimals, the thousands character and the
    // byte count.
    QTest::newRow("zero") << 0 << qint64(0) << "0 Bytes";
    QTest::newRow("one") << 0 << qint64(1) << "1 Byte";
    // A larger unit is used only once the count passes 1024 of the smaller one, so 1024 stays in
    // Bytes and 1,048,576 is shown as 1,024 KB.
    QTest::newRow("exactly one KB") << 0 << qint64(1024) << "1024 Bytes";
    QTest::newRow("two KB") << 0 << qint64(2048) << "2 KB";
    QTest::newRow("one and a half KB") << 1 << qint64(1536) << "1.5 KB";
    // 1280 / 1024 = 1.25, which rounds up to 1.3.
    QTest::newRow("half up") << 1 << qint64(1280) << "1.3 KB";
    QTest::newRow("exactly one MB") << 0 << qint64(1048576) << "1,024 KB";
    // 5,403,464 / 1,048,576 is about 5.153, which is shown with one decimal as 5.2 MB.
    QTest::newRow("about five MB") << 1 << qint64(5403464) << "5.2 MB";
    // Trailing zeros are trimmed, so 3 GB with two decimals reads 3 GB.
    QTest::newRow("GB") << 2 << qint64(3) * 1073741824 << "3 GB";
    QTest::newRow("TB") << 1 << qint64(5) * 1099511627776 / 2 << "2.5 TB";
    QTest::newRow("negative") << 0 << qint64(-2048) << "-2 KB";
    // TB is the largest unit: -2^63 bytes / 2^40 = -8,388,608 TB, with grouping.
    QTest::newRow("most negative") << 0 << std::numeric_limits<qint64>::min() << "-8,388,608 TB";
}

void TstHxuStrings::formatByteSize()
{
    QFETCH(int, decimals);
    QFETCH(qint64, bytes);
    QFETCH(QString, expected);
    QCOMPARE(FormatByteSize('.', decimals, ',', bytes), expected);
    // The about box's German form; null separators stand for the startup ones.
    if (bytes == 5403464)
        QCOMPARE(FormatByteSize(',', 1, '.', bytes), QStringLiteral("5,2 MB"));
    const TFormatSettings &Fs = StartupFormatSettings();
    QCOMPARE(FormatByteSize(NoChar, decimals, NoChar, bytes),
             FormatByteSize(Fs.DecimalSeparator, decimals, Fs.ThousandSeparator, bytes));
}

void TstHxuStrings::formatSettingsFromLocale()
{
    // The German locale gives comma decimals, dot grouping, a semicolon list separator and the
    // short date format dd.MM.yy; the currency string is the euro sign.
    const TFormatSettings De = FormatSettingsFromLocale(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(De.DecimalSeparator, QChar(','));
    QCOMPARE(De.ThousandSeparator, QChar('.'));
    QCOMPARE(De.ListSeparator, QChar(';'));
    QCOMPARE(De.DateSeparator, QChar('.'));
    QCOMPARE(De.TimeSeparator, QChar(':'));
    QCOMPARE(De.ShortDateFormat, QStringLiteral("dd.MM.yy"));
    QCOMPARE(De.LongMonthNames[0], QStringLiteral("Januar"));
    // Day names start with Sunday at index 0, and month names start with January at index 0.
    QCOMPARE(De.LongDayNames[0], QStringLiteral("Sonntag"));
    QCOMPARE(De.LongDayNames[1], QStringLiteral("Montag"));
    QCOMPARE(De.CurrencyString, QString(QChar(0x20AC)));
    QCOMPARE(De.CurrencyFormat, 3);
    QCOMPARE(De.NegCurrFormat, 8);

    // For US English, the comma is both the thousands separator and the list separator.
    const TFormatSettings Us = FormatSettingsFromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    QCOMPARE(Us.DecimalSeparator, QChar('.'));
    QCOMPARE(Us.ThousandSeparator, QChar(','));
    QCOMPARE(Us.ListSeparator, QChar(','));
    QCOMPARE(Us.DateSeparator, QChar('/'));
    QCOMPARE(Us.CurrencyFormat, 0);

    // StartupFormatSettings is expected to match the settings built from the system locale.
    const TFormatSettings System = FormatSettingsFromLocale(QLocale::system());
    QCOMPARE(StartupFormatSettings().DecimalSeparator, System.DecimalSeparator);
    QCOMPARE(StartupFormatSettings().ShortDateFormat, System.ShortDateFormat);
}

void TstHxuStrings::timeSeparatorOfLocale_data()
{
    // Qt's own locale data, whatever locales the system has installed.
    QTest::addColumn<QString>("Locale");
    QTest::addColumn<QChar>("Separator");
    QTest::newRow("en_US: AM/PM after the time") << "en_US" << QChar(':');
    QTest::newRow("de_DE") << "de_DE" << QChar(':');
    QTest::newRow("fi_FI: a dot") << "fi_FI" << QChar('.');
    QTest::newRow("ko_KR: AM/PM before the hour") << "ko_KR" << QChar(':');
    QTest::newRow("ta_IN: AM/PM before the hour") << "ta_IN" << QChar(':');
    QTest::newRow("as_IN: AM/PM before, a dot after the hour") << "as_IN" << QChar('.');
    QTest::newRow("ee_GH: a quoted word before the hour") << "ee_GH" << QChar(':');
    QTest::newRow("nds_DE: a quoted word and a dot before the hour") << "nds_DE" << QChar('.');
    QTest::newRow("zh_TW: day period glued to the hour") << "zh_TW" << QChar(':');
    QTest::newRow("fr_CA: a letter between hour and minute") << "fr_CA" << QChar(':');
}

void TstHxuStrings::timeSeparatorOfLocale()
{
    QFETCH(QString, Locale);
    QFETCH(QChar, Separator);
    // The separator is taken from the locale's time format; the row names describe what stands
    // before or around the hour that the search has to pass over.
    QCOMPARE(FormatSettingsFromLocale(QLocale(Locale)).TimeSeparator, Separator);
}

void TstHxuStrings::passwordRoundTrip_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QByteArray>("key");
    // The keys are one, seven and three bytes long, and the last holds 0xFF, a zero byte and 0x80.
    const QList<QByteArray> Keys{"k", "Sertavo", Bytes({0xFF, 0x00, 0x80})};
    // The texts lie on both sides of the switch to the UTF-8 form: codes up to 0xFF, the mode
    // byte's own code at the start and later, the first code above Latin-1, and text that needs
    // surrogate pairs.
    const QList<QPair<const char *, QString>> Texts{
        {"empty", QString()},
        {"ascii", QStringLiteral("secret")},
        {"latin-1", QString::fromUtf8("Grüße ÿ")},
        {"zero char", QString::fromLatin1("a\0b", 3)},
        {"0x7F-0xFF", QString(QChar(0x7F)) + QChar(0x80) + QChar(0xFF)},
        {"mode byte first", QString(QChar(PasswordUtf8Mode)) + "abc"},
        {"mode byte later", QString("a") + QChar(PasswordUtf8Mode)},
        {"just above Latin-1", QString("a") + QChar(0x100)},
        {"cjk", QString::fromUtf8("日本語")},
        {"surrogate pair", QString::fromUtf8("x😀y")},
    };
    for (const QByteArray &Key : Keys) {
        // Each row name carries the key length, so rows with the same text stay distinct.
        for (const auto &[Name, Text] : Texts)
            QTest::addRow("%s, key of %d", Name, int(Key.size())) << Text << Key;
    }
}

void TstHxuStrings::passwordRoundTrip()
{
    QFETCH(QString, plain);
    QFETCH(QByteArray, key);
    const QString Cipher = EncodePassword(plain, key);
    // The cipher is upper-case hex, two digits per byte.
    QVERIFY(Cipher.size() % 2 == 0);
    QCOMPARE(KeepChars(Cipher, u"0123456789ABCDEF"), Cipher);
    QCOMPARE(DecodePassword(Cipher, key), plain);
    // Decoding accepts lower-case hex and ignores blanks and line ends around the text.
    QCOMPARE(DecodePassword(Cipher.toLower(), key), plain);
    QCOMPARE(DecodePassword(" \t" + Cipher + "\r\n", key), plain);
}

void TstHxuStrings::passwordStoredForm()
{
    // Single-byte form: each code XOR the key byte, the key used cyclically.
    QCOMPARE(EncodePassword("ABC", Bytes({0x01, 0x02})), QStringLiteral("404042"));
    // 0xFF still fits one byte, so it keeps the single-byte form, and a zero key byte leaves it
    // unchanged.
    QCOMPARE(EncodePassword(QString(QChar(0xFF)), Bytes({0x00})), QStringLiteral("FF"));
    // UTF-8 form: the mode byte, then the UTF-8 bytes of U+0100 (C4 80), all XOR 0x10.
    QCOMPARE(EncodePassword(QString(QChar(0x100)), Bytes({0x10})), QStringLiteral("11D490"));
    // The key cycles over the mode byte too: the C4 byte meets 0x20 and becomes E4, while the 80
    // byte meets 0x10 again and becomes 90.
    QCOMPARE(EncodePassword(QString(QChar(0x100)), Bytes({0x10, 0x20})), QStringLiteral("11E490"));
    // Without a key the text is stored as it is but reads back empty.
    QCOMPARE(EncodePassword("secret", QByteArray()), QStringLiteral("secret"));
    QCOMPARE(DecodePassword(u"secret", QByteArray()), QString());
}

void TstHxuStrings::passwordBadCipher_data()
{
    QTest::addColumn<QString>("cipher");
    // Any malformed cipher decodes to empty text: odd length, non-hex characters, a blank inside,
    // nothing at all, or full-width digits.
    QTest::newRow("odd length") << "404";
    QTest::newRow("not hex") << "4G";
    QTest::newRow("blank inside") << "4 40";
    QTest::newRow("empty") << "";
    QTest::newRow("wide digit") << QString::fromUtf8("４０");
}

void TstHxuStrings::passwordBadCipher()
{
    QFETCH(QString, cipher);
    QCOMPARE(DecodePassword(cipher, "key"), QString());
}

QTEST_GUILESS_MAIN(TstHxuStrings)
#include "tst_hxustrings.moc"
