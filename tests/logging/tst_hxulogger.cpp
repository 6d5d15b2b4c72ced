/*
 * Tests the TLogger base class through a subclass that pins the clock and collects each finished
 * line with its type. Cases cover the defaults, every data format (text, 4, 8 and 16 byte hex
 * dumps, binary) and the UTF-8 and Latin-1 text readings. They also cover line cuts on long runs,
 * the rejection of bad input, the type filter and the enable switch. Further cases check the date,
 * time and duration prefix, the per-millisecond prefix cache, re-entering Log from WriteLine, and
 * parsing format codes with StrToLogDataFormat. Most cases are data-driven: each row gives bytes
 * or settings and the exact lines expected.
 */
#include "logging/HxuLogger.h"

#include <QtTest>

#include <climits>

namespace {

// Wall-clock milliseconds of a local date and time, in the logger's clock representation.
qint64 At(int y, int mo, int d, int h, int mi, int s, int ms)
{
    // Using Qt::UTC keeps the value independent of the machine's time zone. Formatting it back
    // therefore gives the same fields: T0 prints as 2024-05-17 14:03:27.512.
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC).toMSecsSinceEpoch();
}

// The starting clock value of every recording logger; each expected "14:03:27.512" prefix comes
// from it.
const qint64 T0 = At(2024, 5, 17, 14, 3, 27, 512);

// Replaces the clock with the public field Now and captures each line TLogger hands to WriteLine,
// instead of writing it anywhere.
class TRecordingLogger : public TLogger
{
public:
    // Tests advance Now between calls to produce a duration column or to move into a new
    // millisecond.
    qint64 Now = T0;
    QStringList Lines;
    QList<TLogType> Types;

    TRecordingLogger()
    {
        // The lambda reads Now at each call, so changes to Now after construction take effect on
        // the next log line.
        SetClock([this] { return Now; });
        // Pinned so the expected lines do not depend on the machine's regional settings.
        SetTimeSeparator(QLatin1Char(':'));
    }
    using TLogger::FormatLogLine;

protected:
    // Receives each finished line with its prefix already applied, once per output line; Lines and
    // Types stay index-aligned.
    void WriteLine(const QString &Line, TLogType LogType) override
    {
        Lines << Line;
        Types << LogType;
    }
};

// Logs every data line it receives once more as an information line, straight from the buffer it
// was handed, and records only those.
class TEchoLogger : public TRecordingLogger
{
protected:
    // The Log call re-enters the logger while the caller still holds Line.
    // loggingTheHandedLineAgain checks that both dump lines still arrive intact, each with a
    // second prefix.
    void WriteLine(const QString &Line, TLogType LogType) override
    {
        if (LogType == ltSend)
            Log(Line, ltInfo);
        else
            TRecordingLogger::WriteLine(Line, LogType);
    }
};

const QByteArray AbcCrLf("abc\r\n");
const QByteArray Alphabet16CrLf("abcdefghijklmnop\r\n");
// Time with milliseconds and no duration.
const TLogDateOptions TesterOptions{ldTime, ldTimeMillisec};
const TLogDateOptions AllOptions{ldDate, ldTime, ldTimeMillisec, ldDuration};

QString Spaces(int n)
{
    return QString(n, QLatin1Char(' '));
}

} // namespace

class TstHxuLogger : public QObject
{
    Q_OBJECT
private slots:
    // The type mask starts with all eight bits set (255), logging is enabled, the format is plain
    // text and there is no prefix. In text, CR and LF appear in caret form as ^M and ^J.
    void newLoggerLogsEverythingAsPlainText()
    {
        TRecordingLogger logger;
        QCOMPARE(logger.LogTypes().ToByte(), quint8(255));
        QVERIFY(logger.Enabled());
        QCOMPARE(logger.LogDataFormat(), lfText);
        QVERIFY(logger.LogDateOptions().IsEmpty());
        logger.Log(QStringLiteral("Opening Device"), ltAction);
        logger.LogBytes(AbcCrLf, ltSend);
        QCOMPARE(logger.Lines, QStringList({"Opening Device", "abc^M^J"}));
        QCOMPARE(logger.Types, QList<TLogType>({ltAction, ltSend}));
    }

    // Hex rows show 4, 8 or 16 bytes per line. The hex part is padded to a fixed width: 11, 23 or
    // 49 characters, where 16-byte lines put " - " after the eighth byte. Then come two spaces and
    // the characters. In the dumps, CR and LF show as arrows, other control bytes as dots, and
    // 0x7F and up as their Latin-1 character. For example, "abc\r\n" in hex16 is 14 hex characters
    // plus 37 spaces, which makes 51 = 49 + 2. Binary rows give bits, hex, a three-wide decimal,
    // and the character or a name such as <CR>, <EOM> or <SPACE>.
    void renderings_data()
    {
        QTest::addColumn<TLogDataFormat>("format");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QStringList>("lines");
        const QString crlf = QStringLiteral("\u2190\u2193");
        QTest::newRow("text") << lfText << AbcCrLf << QStringList({"abc^M^J"});
        QTest::newRow("hex4") << lfHexdump4 << AbcCrLf
                              << QStringList({"61 62 63 0D  abc\u2190", "0A           \u2193"});
        QTest::newRow("hex8") << lfHexDump8 << AbcCrLf
                              << QStringList({"61 62 63 0D 0A           abc" + crlf});
        QTest::newRow("hex16") << lfHexDump16 << AbcCrLf
                               << QStringList({"61 62 63 0D 0A" + Spaces(37) + "abc" + crlf});
        QTest::newRow("bin") << lfBinDump1 << AbcCrLf
                             << QStringList({" 01100001  61   97  a", " 01100010  62   98  b",
                                             " 01100011  63   99  c", " 00001101  0D   13  <CR>",
                                             " 00001010  0A   10  <LF>"});
        QTest::newRow("hex16 18 bytes")
            << lfHexDump16 << Alphabet16CrLf
            << QStringList({"61 62 63 64 65 66 67 68 - 69 6A 6B 6C 6D 6E 6F 70  abcdefghijklmnop",
                            "0D 0A" + Spaces(46) + crlf});
        QTest::newRow("hex8 18 bytes")
            << lfHexDump8 << Alphabet16CrLf
            << QStringList({"61 62 63 64 65 66 67 68  abcdefgh", "69 6A 6B 6C 6D 6E 6F 70  ijklmnop",
                            "0D 0A" + Spaces(20) + crlf});
        QTest::newRow("hex16 exactly 16")
            << lfHexDump16 << Alphabet16CrLf.left(16)
            << QStringList({"61 62 63 64 65 66 67 68 - 69 6A 6B 6C 6D 6E 6F 70  "
                            "abcdefghijklmnop"});
        // Once eight bytes are present the dash stays: 26 characters plus 24 spaces plus a single
        // space make 51, the same width as a full line.
        QTest::newRow("hex16 exactly 8 keeps the dash")
            << lfHexDump16 << QByteArray("abcdefgh")
            << QStringList({"61 62 63 64 65 66 67 68 - " + Spaces(24) + " abcdefgh"});
        QTest::newRow("hex4 exactly 4")
            << lfHexdump4 << QByteArray("abcd") << QStringList({"61 62 63 64  abcd"});
        QTest::newRow("hex8 exactly 16")
            << lfHexDump8 << Alphabet16CrLf.left(16)
            << QStringList({"61 62 63 64 65 66 67 68  abcdefgh", "69 6A 6B 6C 6D 6E 6F 70  ijklmnop"});
        QTest::newRow("hex16 edge bytes")
            << lfHexDump16 << QByteArray::fromHex("00097F80E4FF20")
            << QStringList({"00 09 7F 80 E4 FF 20" + Spaces(31) + "..\u007F\u0080\u00E4\u00FF "});
        // Under the default UTF-8 reading, bytes from 0x80 up that are no sequence are hex escapes.
        QTest::newRow("text edge bytes")
            << lfText << QByteArray::fromHex("00091B7FE4FF1F") << QStringList({"^@^I^[\u007F^xE4^xFF^_"});
        // Each LF ends a line and stays as ^J at its end; an LF straight after another gives a
        // line of just ^J.
        QTest::newRow("text line feeds")
            << lfText << QByteArray("a\nb\n\nc") << QStringList({"a^J", "b^J", "^J", "c"});
        QTest::newRow("bin edge bytes")
            << lfBinDump1 << QByteArray::fromHex("0009192020417F80FF")
            << QStringList({" 00000000  00    0  <NUL>", " 00001001  09    9  <TAB>",
                            " 00011001  19   25  <EOM>", " 00100000  20   32  <SPACE>",
                            " 00100000  20   32  <SPACE>", " 01000001  41   65  A",
                            " 01111111  7F  127  \u007F", " 10000000  80  128  \u0080",
                            " 11111111  FF  255  \u00FF"});
    }

    void renderings()
    {
        QFETCH(TLogDataFormat, format);
        QFETCH(QByteArray, data);
        TRecordingLogger logger;
        logger.SetLogDataFormat(format);
        logger.LogBytes(data, ltReceive);
        QTEST(logger.Lines, "lines");
        // Every line of a multi-line dump carries the type passed to LogBytes.
        QCOMPARE(logger.Types, QList<TLogType>(logger.Lines.size(), ltReceive));
    }

    // With all 256 byte values, each of the 16 lines must be 49 + 2 + 16 = 67 characters long.
    // This shows no character-column entry takes more than one position.
    void hexLinesKeepTheirWidthForEveryByte()
    {
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all.append(char(b));
        TRecordingLogger logger;
        logger.SetLogDataFormat(lfHexDump16);
        logger.LogBytes(all, ltReceive);
        QCOMPARE(logger.Lines.size(), 16);
        for (const QString &line : logger.Lines)
            QCOMPARE(line.size(), 67);
        QCOMPARE(logger.Lines.at(8), QStringLiteral("80 81 82 83 84 85 86 87 - 88 89 8A 8B 8C 8D 8E 8F  ") +
                                         QString::fromLatin1(all.mid(0x80, 16)));
    }

    void textCutsLongRunsAfterHundredCharacters_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QList<int>>("lengths");
        QTest::newRow("250 printable") << QByteArray(250, 'x') << QList<int>({101, 101, 48});
        QTest::newRow("exactly 101") << QByteArray(101, 'x') << QList<int>({101});
        QTest::newRow("escape crosses the limit")
            << QByteArray(99, 'x') + QByteArray(3, '\t') << QList<int>({101, 4});
        QTest::newRow("escape at the limit") << QByteArray(100, 'x') + '\x01' + 'y' << QList<int>({102, 1});
        QTest::newRow("line feed resets the run")
            << QByteArray(60, 'x') + '\n' + QByteArray(60, 'y') << QList<int>({62, 60});
    }

    void textCutsLongRunsAfterHundredCharacters()
    {
        QFETCH(QByteArray, data);
        TRecordingLogger logger;
        logger.LogBytes(data, ltSend);
        QList<int> lengths;
        for (const QString &line : logger.Lines)
            lengths << line.size();
        QTEST(lengths, "lengths");
    }

    // Plain text under both readings: UTF-8 (the default), where every byte from 0x80 up that is not
    // part of a well-formed sequence is a hex escape, and Latin-1, one byte one character.
    void textDecoding_data()
    {
        const QString Emoji = QStringLiteral("\U0001F600");
        QTest::addColumn<TTextDecoding>("decoding");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QStringList>("lines");
        const auto Utf8 = TTextDecoding::tdUtf8;
        const auto Latin1 = TTextDecoding::tdLatin1;
        QTest::newRow("two bytes") << Utf8 << QByteArray("\xC3\xA4") << QStringList({"ä"});
        QTest::newRow("three bytes") << Utf8 << QByteArray("\xE2\x82\xAC") << QStringList({"€"});
        QTest::newRow("four bytes") << Utf8 << QByteArray("\xF0\x9F\x98\x80") << QStringList({Emoji});
        QTest::newRow("amid text and escapes")
            << Utf8 << QByteArray("a\xC3\xA4\x1B\xE2\x82\xAC\r\n") << QStringList({"aä^[€^M^J"});
        QTest::newRow("smallest two-byte form") << Utf8 << QByteArray("\xC2\x80") << QStringList({"\u0080"});
        QTest::newRow("largest code point")
            << Utf8 << QByteArray("\xF4\x8F\xBF\xBF") << QStringList({QStringLiteral("\U0010FFFF")});
        // The bytes that used to look alike: E4 against C3 A4, 80 against C2 80.
        QTest::newRow("lone E4 is no ä") << Utf8 << QByteArray("\xE4|\xC3\xA4") << QStringList({"^xE4|ä"});
        QTest::newRow("lone 80 is no U+0080")
            << Utf8 << QByteArray("\x80|\xC2\x80") << QStringList({"^x80|\u0080"});
        // Not well-formed: each byte is its escape.
        QTest::newRow("overlong two bytes") << Utf8 << QByteArray("\xC0\x80") << QStringList({"^xC0^x80"});
        QTest::newRow("overlong three bytes")
            << Utf8 << QByteArray("\xE0\x80\xAF") << QStringList({"^xE0^x80^xAF"});
        QTest::newRow("overlong four bytes")
            << Utf8 << QByteArray("\xF0\x8F\xBF\xBF") << QStringList({"^xF0^x8F^xBF^xBF"});
        QTest::newRow("surrogate") << Utf8 << QByteArray("\xED\xA0\x80") << QStringList({"^xED^xA0^x80"});
        QTest::newRow("beyond U+10FFFF")
            << Utf8 << QByteArray("\xF4\x90\x80\x80") << QStringList({"^xF4^x90^x80^x80"});
        QTest::newRow("invalid lead")
            << Utf8 << QByteArray("\xF5\x80\x80\x80") << QStringList({"^xF5^x80^x80^x80"});
        QTest::newRow("cut at the block's end")
            << Utf8 << QByteArray("x\xE2\x82") << QStringList({"x^xE2^x82"});
        QTest::newRow("lead before ASCII") << Utf8
                                           << QByteArray("\xC3"
                                                         "A")
                                           << QStringList({"^xC3A"});
        QTest::newRow("lead before a line feed") << Utf8 << QByteArray("\xC3\n") << QStringList({"^xC3^J"});
        QTest::newRow("lone continuation") << Utf8 << QByteArray("\x80\xBF") << QStringList({"^x80^xBF"});
        QTest::newRow("sequence after a broken one")
            << Utf8 << QByteArray("\xE2\x82\xC3\xA4") << QStringList({"^xE2^x82ä"});
        QTest::newRow("FE FF") << Utf8 << QByteArray("\xFE\xFF") << QStringList({"^xFE^xFF"});
        // Line cuts count characters, not bytes or code units; an escape counts as its four.
        QTest::newRow("cut after 101 two-byte characters")
            << Utf8 << QByteArray("\xC3\xA4").repeated(102) << QStringList({QString(101, QChar(0xE4)), "ä"});
        QTest::newRow("cut after 101 four-byte characters")
            << Utf8 << QByteArray("\xF0\x9F\x98\x80").repeated(102)
            << QStringList({Emoji.repeated(101), Emoji});
        // 99 characters plus the four-character ^xFF come to 103, so the line is cut after the
        // first escape.
        QTest::newRow("escape crosses the limit")
            << Utf8 << QByteArray(99, 'a') + "\xFF\xFF" + "b"
            << QStringList({QString(99, QLatin1Char('a')) + "^xFF", "^xFFb"});
        // Latin-1: the plain-text rule of one byte one character.
        QTest::newRow("latin-1 edge bytes")
            << Latin1 << QByteArray::fromHex("00091B7FE4FF1F") << QStringList({"^@^I^[\u007F\u00E4\u00FF^_"});
        QTest::newRow("latin-1 sequence is two characters")
            << Latin1 << QByteArray("\xC3\xA4\xE4") << QStringList({"\u00C3\u00A4\u00E4"});
        // 51 two-byte pairs are 102 bytes and so 102 characters in Latin-1: 101 on the first line,
        // then the last byte alone.
        QTest::newRow("latin-1 cut after 101")
            << Latin1 << QByteArray("\xC3\xA4").repeated(51)
            << QStringList({QString::fromLatin1(QByteArray("\xC3\xA4").repeated(51).left(101)), "\u00A4"});
    }

    void textDecoding()
    {
        QFETCH(TTextDecoding, decoding);
        QFETCH(QByteArray, data);
        TRecordingLogger logger;
        // UTF-8 is the default reading before any setter is called.
        QCOMPARE(logger.TextDecoding(), TTextDecoding::tdUtf8);
        logger.SetTextDecoding(decoding);
        logger.LogBytes(data, ltReceive);
        QTEST(logger.Lines, "lines");
        // The other formats show every byte as it was, whatever the reading.
        TRecordingLogger dump;
        dump.SetTextDecoding(decoding);
        dump.SetLogDataFormat(lfHexDump16);
        dump.LogBytes(QByteArray("\xE4"), ltReceive);
        // "E4" is padded with 48 spaces and one more to reach column 51, and the byte shows as its
        // Latin-1 character under either reading.
        QCOMPARE(dump.Lines, QStringList({"E4" + Spaces(48) + " \u00E4"}));
    }

    void dumpsKeepOneColumnPerByte()
    {
        // The hex and binary dumps show the bytes of a sequence one by one, as before.
        TRecordingLogger logger;
        logger.SetLogDataFormat(lfHexDump8);
        logger.LogBytes(QByteArray("\xC3\xA4"), ltReceive);
        logger.SetLogDataFormat(lfBinDump1);
        logger.LogBytes(QByteArray("\xC3"), ltReceive);
        QCOMPARE(logger.Lines,
                 QStringList({"C3 A4" + Spaces(19) + " \u00C3\u00A4", " 11000011  C3  195  \u00C3"}));
    }

    // Lengths of zero, below zero or above INT_MAX, type codes above 7, and lfNone are each
    // expected to drop the data call, as is a null pointer.
    void badInputIsIgnored_data()
    {
        QTest::addColumn<qsizetype>("length");
        QTest::addColumn<int>("type");
        QTest::addColumn<TLogDataFormat>("format");
        QTest::newRow("zero length") << qsizetype(0) << int(ltSend) << lfText;
        QTest::newRow("negative length") << qsizetype(-5) << int(ltSend) << lfHexDump16;
        QTest::newRow("huge length") << qsizetype(INT_MAX) + 1 << int(ltSend) << lfBinDump1;
        QTest::newRow("type 8") << qsizetype(3) << 8 << lfText;
        QTest::newRow("type 255") << qsizetype(3) << 255 << lfText;
        QTest::newRow("format none") << qsizetype(3) << int(ltSend) << lfNone;
    }

    void badInputIsIgnored()
    {
        QFETCH(qsizetype, length);
        QFETCH(int, type);
        QFETCH(TLogDataFormat, format);
        TRecordingLogger logger;
        logger.SetLogDataFormat(format);
        logger.SetLogDateOptions(TesterOptions);
        // The length is passed separately from the pointer, so a value larger than the three-byte
        // literal must be rejected before any read.
        logger.LogData("abc", length, TLogType(type));
        logger.LogData(nullptr, 3, ltSend);
        QVERIFY(logger.Lines.isEmpty());
        // A rejected data call must not move LastLog; it stays 0 because nothing has been logged
        // yet.
        QCOMPARE(logger.LastLog(), qint64(0));
        // Text events still pass unless the type itself is unknown.
        logger.Log(QStringLiteral("x"), TLogType(type));
        QCOMPARE(logger.Lines.size(), type <= 7 ? 1 : 0);
    }

    // An excluded type drops both its text and its data. A disabled logger drops everything,
    // Separator included, and leaves LastLog where it was.
    void filterAndSwitch()
    {
        TRecordingLogger logger;
        logger.SetLogTypes(TLogTypes::FromByte(0xFF).Exclude(ltReceive));
        logger.Log(QStringLiteral("r"), ltReceive);
        logger.LogBytes(AbcCrLf, ltReceive);
        logger.Log(QStringLiteral("s"), ltSend);
        QCOMPARE(logger.Lines, QStringList({"s"}));

        logger.SetEnabled(false);
        logger.SetLogDateOptions(TesterOptions);
        const qint64 last = logger.LastLog();
        logger.Log(QStringLiteral("s"), ltSend);
        logger.LogBytes(AbcCrLf, ltSend);
        logger.Separator();
        QCOMPARE(logger.Lines.size(), 1);
        QCOMPARE(logger.LastLog(), last);

        // The static overload with a null logger must return without logging; the test passes as
        // long as it does not crash.
        TLogger::Log(nullptr, QStringLiteral("nobody"), ltInfo);
    }

    // The prefix is followed by ": " and the text. Empty ltSend text gives the prefix alone, and
    // empty ltInfo text gives an empty line with no prefix. Separator writes 77 dashes after the
    // prefix as an ltInfo line.
    void prefixesWithTheTestersOptions()
    {
        TRecordingLogger logger;
        logger.SetLogDateOptions(TesterOptions);
        logger.SetLogDataFormat(lfHexDump8);
        logger.LogBytes(AbcCrLf, ltReceive);
        logger.SetLogDataFormat(lfBinDump1);
        logger.LogBytes("a", ltReceive);
        logger.Log(QString(), ltSend);
        logger.Log(QString(), ltInfo);
        logger.Separator();
        QCOMPARE(logger.Lines, QStringList({"14:03:27.512: 61 62 63 0D 0A           abc\u2190\u2193",
                                            "14:03:27.512:  01100001  61   97  a", "14:03:27.512", "",
                                            "14:03:27.512: " + QString(77, QLatin1Char('-'))}));
        QCOMPARE(logger.Types.at(4), ltInfo);
    }

    // An empty info line does not count as a log for LastLog; the first non-empty line sets it to
    // the clock value.
    void emptyInfoLineLeavesLastLogAlone()
    {
        TRecordingLogger logger;
        logger.SetLogDateOptions(AllOptions);
        logger.Log(QString(), ltInfo);
        QCOMPARE(logger.LastLog(), qint64(0));
        logger.Log(QStringLiteral("first"), ltInfo);
        QCOMPARE(logger.LastLog(), T0);
    }

    // The duration column is 12 wide after one space. The first line has no earlier log, so it
    // gets 13 blanks. 1250 ms later the second line shows 01.250.
    void allFourOptions()
    {
        TRecordingLogger logger;
        logger.SetLogDateOptions(AllOptions);
        logger.Log(QStringLiteral("first"), ltInfo);
        logger.Now += 1250;
        logger.Log(QStringLiteral("second"), ltInfo);
        QCOMPARE(logger.Lines, QStringList({"2024-05-17 14:03:27.512" + Spaces(13) + ": first",
                                            "2024-05-17 14:03:28.762       01.250: second"}));
    }

    // Date alone is yyyy-MM-dd and time alone is HH:mm:ss, while the milliseconds option alone
    // still shows the time. Values before 1970 (negative milliseconds) must format like any other.
    void dateAndTimeAlone_data()
    {
        QTest::addColumn<TLogDateOptions>("options");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<QString>("line");
        QTest::newRow("date") << TLogDateOptions{ldDate} << T0 << "2024-05-17: x";
        QTest::newRow("time") << TLogDateOptions{ldTime} << T0 << "14:03:27: x";
        QTest::newRow("millisec alone") << TLogDateOptions{ldTimeMillisec} << T0 << "14:03:27.512: x";
        QTest::newRow("midnight") << TLogDateOptions{ldDate, ldTimeMillisec} << At(1999, 12, 31, 0, 0, 0, 0)
                                  << "1999-12-31 00:00:00.000: x";
        QTest::newRow("last millisecond") << TLogDateOptions{ldDate, ldTimeMillisec}
                                          << At(2000, 2, 29, 23, 59, 59, 999) << "2000-02-29 23:59:59.999: x";
        QTest::newRow("before 1970") << TLogDateOptions{ldDate, ldTime} << At(1969, 12, 31, 23, 0, 0, 0)
                                     << "1969-12-31 23:00:00: x";
    }

    void dateAndTimeAlone()
    {
        QFETCH(TLogDateOptions, options);
        QFETCH(qint64, now);
        TRecordingLogger logger;
        logger.Now = now;
        logger.SetLogDateOptions(options);
        logger.Log(QStringLiteral("x"), ltInfo);
        QTEST(logger.Lines.value(0), "line");
    }

    // The duration is right-aligned in 12 characters, and leading fields are left out while they
    // are zero: .005, 01.250, 05:00.000, 01:00:02.000. The rows expect a gap of 25 h to wrap to
    // 01:00:00.000 and a whole day to blank like zero. A negative gap shows its magnitude.
    void durationBlanking_data()
    {
        QTest::addColumn<qint64>("gap");
        QTest::addColumn<QString>("duration");
        QTest::newRow("none") << qint64(0) << Spaces(12);
        QTest::newRow("5 ms") << qint64(5) << "        .005";
        QTest::newRow("half a second") << qint64(500) << "        .500";
        QTest::newRow("1.25 s") << qint64(1250) << "      01.250";
        QTest::newRow("10 s") << qint64(10000) << "      10.000";
        QTest::newRow("5 min") << qint64(300000) << "   05:00.000";
        QTest::newRow("1 h 2 s") << qint64(3602000) << "01:00:02.000";
        QTest::newRow("25 h wraps") << qint64(90000000) << "01:00:00.000";
        QTest::newRow("whole day") << qint64(86400000) << Spaces(12);
        QTest::newRow("clock set back") << qint64(-1250) << "      01.250";
    }

    void durationBlanking()
    {
        QFETCH(qint64, gap);
        TRecordingLogger logger;
        logger.SetLogDateOptions(TLogDateOptions{ldDuration});
        logger.Log(QStringLiteral("a"), ltInfo);
        logger.Now += gap;
        logger.Log(QStringLiteral("b"), ltInfo);
        QCOMPARE(logger.Lines.at(0), Spaces(12) + ": a");
        QTEST(logger.Lines.at(1).left(12), "duration");
    }

    // Every dump line gets its own prefix, but only the first shows the 5 ms since "before"; the
    // continuation line has a blank duration.
    void dataLinesEachGetTheirOwnPrefix()
    {
        TRecordingLogger logger;
        logger.SetLogDateOptions(TLogDateOptions{ldTimeMillisec, ldDuration});
        logger.Log(QStringLiteral("before"), ltInfo);
        logger.Now += 5;
        logger.SetLogDataFormat(lfHexdump4);
        logger.LogBytes(AbcCrLf, ltSend);
        QCOMPARE(logger.Lines.at(1), QStringLiteral("14:03:27.517         .005: 61 62 63 0D  abc\u2190"));
        QCOMPARE(logger.Lines.at(2), "14:03:27.517 " + Spaces(12) + ": 0A           \u2193");
    }

    void prefixFollowsClockAndOptions()
    {
        // The time prefix is cached per millisecond; a new millisecond or new options must show.
        TRecordingLogger logger;
        logger.SetLogDateOptions(TesterOptions);
        QCOMPARE(logger.FormatLogLine(u"a"), QStringLiteral("14:03:27.512: a"));
        QCOMPARE(logger.FormatLogLine(u"b"), QStringLiteral("14:03:27.512: b"));
        logger.Now += 1;
        QCOMPARE(logger.FormatLogLine(u"c"), QStringLiteral("14:03:27.513: c"));
        logger.SetLogDateOptions(TLogDateOptions{ldTime});
        QCOMPARE(logger.FormatLogLine(u"d"), QStringLiteral("14:03:27: d"));
        // The separator is placed between the time fields only; the date keeps its dashes.
        logger.SetTimeSeparator(QLatin1Char('.'));
        QCOMPARE(logger.FormatLogLine(u"e"), QStringLiteral("14.03.27: e"));
        logger.Now = At(2024, 5, 18, 14, 3, 27, 513);
        logger.SetLogDateOptions(TLogDateOptions{ldDate, ldTime});
        // Empty text leaves the prefix alone, without ": ".
        QCOMPARE(logger.FormatLogLine(u""), QStringLiteral("2024-05-18 14.03.27"));
    }

    // The first dump line already carries its prefix when WriteLine receives it, so echoing it as
    // info adds a second. Twenty bytes make two dump lines: the 16-byte line and a 4-byte
    // remainder, padded as 11 + 40 = 51.
    void loggingTheHandedLineAgain()
    {
        TEchoLogger logger;
        logger.SetLogDateOptions(TesterOptions);
        logger.SetLogDataFormat(lfHexDump16);
        logger.LogBytes(QByteArray(20, 'x'), ltSend);
        const QString first =
            "14:03:27.512: 78 78 78 78 78 78 78 78 - 78 78 78 78 78 78 78 78  xxxxxxxxxxxxxxxx";
        QCOMPARE(logger.Lines.size(), 2);
        QCOMPARE(logger.Lines.at(0), "14:03:27.512: " + first);
        QCOMPARE(logger.Lines.at(1), "14:03:27.512: 14:03:27.512: 78 78 78 78" + Spaces(40) + "xxxx");
    }

    // SetClock(nullptr) falls back to the system clock in local time. Comparing with times taken
    // before and after allows for a second boundary falling between them.
    void systemClockIsLocalTime()
    {
        TRecordingLogger logger;
        logger.SetClock(nullptr);
        logger.SetLogDateOptions(TLogDateOptions{ldDate, ldTime});
        const QDateTime before = QDateTime::currentDateTime();
        logger.Log(QStringLiteral("x"), ltInfo);
        const QDateTime after = QDateTime::currentDateTime();
        const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss': x'");
        QVERIFY2(logger.Lines.at(0) == before.toString(format) ||
                     logger.Lines.at(0) == after.toString(format),
                 qPrintable(logger.Lines.at(0)));
    }

    // Codes are trimmed of blanks, tabs, CR and LF. Empty or blank input gives lfNone, and any
    // other unrecognised code gives lfText, including "H 16", whose inner blank is kept.
    void strToLogDataFormat_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<TLogDataFormat>("format");
        QTest::newRow("h16 padded") << " h16 " << lfHexDump16;
        QTest::newRow("empty") << "" << lfNone;
        QTest::newRow("blank") << " \t\r\n" << lfNone;
        QTest::newRow("unknown") << "XYZ" << lfText;
        QTest::newRow("TXT") << "TXT" << lfText;
        QTest::newRow("hx4") << "hx4" << lfHexdump4;
        QTest::newRow("HX8 with controls") << "\tHX8\r\n" << lfHexDump8;
        QTest::newRow("b01") << "b01" << lfBinDump1;
        QTest::newRow("inner blank") << "H 16" << lfText;
    }

    void strToLogDataFormat()
    {
        QFETCH(QString, code);
        QTEST(StrToLogDataFormat(code), "format");
    }
};

QTEST_GUILESS_MAIN(TstHxuLogger)
#include "tst_hxulogger.moc"
