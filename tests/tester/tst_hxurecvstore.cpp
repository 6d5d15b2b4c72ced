// The receive view's store: line breaks across appends, the cap, control bytes as shown.
#include "logging/HxuLogger.h"
#include "tester/HxuRecvStore.h"

#include <QtTest>

namespace {

QStringList ShownLines(const TRecvStore &Store)
{
    QStringList Lines;
    for (qsizetype i = 0; i < Store.ViewLineCount(); ++i)
        Lines << Store.ViewLine(i);
    return Lines;
}

// The plain-text log of the same bytes, without prefix, its lines joined.
class TTextLog : public TLogger
{
public:
    QString Text;

protected:
    void WriteLine(const QString &Line, TLogType) override { Text += Line; }
};

using TRuns = QList<QPair<int, int>>; // start and length of each dimmed run

} // namespace

class TstHxuRecvStore : public QObject
{
    Q_OBJECT
private slots:
    void lineBreaks_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("CR LF") << QList<QByteArray>{"A\r\nB"} << QStringList{"A", "B"};
        QTest::newRow("lone LF, lone CR") << QList<QByteArray>{"A\nB\rC"} << QStringList{"A", "B", "C"};
        QTest::newRow("LF CR is two breaks") << QList<QByteArray>{"A\n\rB"} << QStringList{"A", "", "B"};
        QTest::newRow("CR LF split between appends")
            << QList<QByteArray>{"A\r", "\nB"} << QStringList{"A", "B"};
        // The first CR ends an empty line and the second CR ends another. The LF pairs with that
        // second CR, so there are three lines and the last one is empty.
        QTest::newRow("CR, then CR LF") << QList<QByteArray>{"\r", "\r\n"} << QStringList{"", "", ""};
        QTest::newRow("break at the end opens an empty line")
            << QList<QByteArray>{"OK\r\n"} << QStringList{"OK", ""};
        QTest::newRow("line split between appends")
            << QList<QByteArray>{"AB", "CD\n", "E"} << QStringList{"ABCD", "E"};
        // The lead byte alone is held until its continuation byte arrives, so one character shows
        // rather than an escape.
        QTest::newRow("two-byte character split")
            << QList<QByteArray>{"\xc3", "\xa4"} << QStringList{"\u00e4"};
        // With no append at all the store shows no line, not one empty line.
        QTest::newRow("nothing") << QList<QByteArray>{} << QStringList{};
    }
    // Runs one row: appends each chunk in order to a fresh store and compares every view line with
    // the expected list, so a break or character cut between appends must come out as if it
    // arrived whole.
    void lineBreaks()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QStringList, lines);
        TRecvStore Store;
        for (const QByteArray &Chunk : chunks)
            Store.Append(Chunk);
        QCOMPARE(ShownLines(Store), lines);
    }

    // Control bytes: pictures where the font has them, else caret notation in dimmed runs.
    void controlBytes_data()
    {
        QTest::addColumn<bool>("pictures");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QList<int>>("dimmedStarts");
        // With pictures, each control byte shows as its Unicode control picture (0x03 as U+2403,
        // DEL as U+2421), and no run is dimmed.
        QTest::newRow("pictures") << true << QStringLiteral("a\u2403\u2400\u241b\u2409\u2421b")
                                  << QList<int>{};
        // Each caret escape is two characters, so after "a" at index 0 the runs start at 1, 3, 5,
        // 7 and 9, and "b" lands at 11.
        QTest::newRow("caret notation")
            << false << QStringLiteral("a^C^@^[^I^?b") << QList<int>{1, 3, 5, 7, 9};
    }
    void controlBytes()
    {
        QFETCH(bool, pictures);
        QFETCH(QString, shown);
        QFETCH(QList<int>, dimmedStarts);
        TRecvStore Store;
        Store.SetControlPictures(pictures);
        // The length 7 is needed because of the embedded NUL, which would otherwise end the data
        // early. The literal is split so that "\x7f" and "b" don't parse as one hex escape.
        Store.Append(QByteArray("a\x03\x00\x1b\t\x7f"
                                "b",
                                7));
        QList<TTextRun> Dimmed;
        QCOMPARE(Store.ViewLine(0, &Dimmed), shown);
        QList<int> Starts;
        for (const TTextRun &Run : Dimmed) {
            // Each dimmed run covers exactly one two-character caret escape.
            QCOMPARE(Run.Length, 2);
            Starts << Run.Start;
        }
        QCOMPARE(Starts, dimmedStarts);
    }

    // Bytes from 0x80 up under both readings. Under UTF-8 a byte that is not part of a well-formed
    // sequence shows as its hex escape, dimmed, exactly as the log shows it; under Latin-1 every
    // byte is its own character.
    void textDecoding_data()
    {
        QTest::addColumn<TTextDecoding>("decoding");
        QTest::addColumn<bool>("pictures");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<TRuns>("dimmed");
        const auto Utf8 = TTextDecoding::tdUtf8;
        const auto Latin1 = TTextDecoding::tdLatin1;
        // A lone E4 before '|' is not well-formed, so it shows as the four-character run "^xE4" at
        // 0. C3 A4 is a whole sequence and decodes to ä, undimmed.
        QTest::newRow("E4 against C3 A4")
            << Utf8 << true << QByteArray("\xE4|\xC3\xA4") << QStringLiteral("^xE4|ä") << TRuns{{0, 4}};
        QTest::newRow("80 against C2 80")
            << Utf8 << true << QByteArray("\x80|\xC2\x80") << QStringLiteral("^x80|\u0080") << TRuns{{0, 4}};
        // Both sequences are well-formed; the four-byte one becomes a surrogate pair in the
        // QString, and no run is dimmed.
        QTest::newRow("three and four bytes") << Utf8 << true << QByteArray("\xE2\x82\xAC\xF0\x9F\x98\x80")
                                              << QStringLiteral("€\U0001F600") << TRuns{};
        // E2 82 lacks its third byte, so each byte gets its own escape: runs at 1 and 5, four
        // characters each.
        QTest::newRow("truncated") << Utf8 << true << QByteArray("a\xE2\x82") << QStringLiteral("a^xE2^x82")
                                   << TRuns{{1, 4}, {5, 4}};
        // C1 can never lead a sequence, and E0 followed by 9F is below the three-byte minimum.
        // Every one of the five bytes therefore escapes alone, at 0, 4, 8, 12 and 16.
        QTest::newRow("overlong") << Utf8 << true << QByteArray("\xC1\xBF\xE0\x9F\xBF")
                                  << QStringLiteral("^xC1^xBF^xE0^x9F^xBF")
                                  << TRuns{{0, 4}, {4, 4}, {8, 4}, {12, 4}, {16, 4}};
        // ED B0 80 would encode a surrogate code point, which UTF-8 excludes, so all three bytes
        // escape.
        QTest::newRow("surrogate") << Utf8 << true << QByteArray("\xED\xB0\x80")
                                   << QStringLiteral("^xED^xB0^x80") << TRuns{{0, 4}, {4, 4}, {8, 4}};
        // Caret escapes take two characters and hex escapes four, giving runs at 0 for ^A, 2 for
        // ^xFF and 6 for ^?.
        QTest::newRow("beside caret escapes") << Utf8 << false << QByteArray("\x01\xFF\x7F")
                                              << QStringLiteral("^A^xFF^?") << TRuns{{0, 2}, {2, 4}, {6, 2}};
        // Under Latin-1 each byte becomes the code point of the same value, so no escape and no
        // run appear.
        QTest::newRow("latin-1") << Latin1 << true << QByteArray("\xE4|\xC3\xA4\x80\xFF")
                                 << QStringLiteral("ä|\u00C3\u00A4\u0080\u00FF") << TRuns{};
        QTest::newRow("latin-1 beside caret escapes")
            << Latin1 << false << QByteArray("\x01\xFF") << QStringLiteral("^A\u00FF") << TRuns{{0, 2}};
    }
    void textDecoding()
    {
        QFETCH(TTextDecoding, decoding);
        QFETCH(bool, pictures);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        QFETCH(TRuns, dimmed);
        TRecvStore Store;
        Store.SetControlPictures(pictures);
        // A new store reads UTF-8 until told otherwise.
        QCOMPARE(Store.TextDecoding(), TTextDecoding::tdUtf8);
        Store.SetTextDecoding(decoding);
        // Byte by byte: a character split between appends reads as in one piece.
        for (const char B : bytes)
            Store.Append(QByteArrayView(&B, 1));
        QList<TTextRun> Runs;
        QCOMPARE(Store.ViewLine(0, &Runs), shown);
        TRuns Got;
        for (const TTextRun &Run : Runs)
            Got.append({Run.Start, Run.Length});
        QCOMPARE(Got, dimmed);
        // The widest line must cover the shown text, escapes included.
        QVERIFY(Store.MaxLineLength() >= shown.size());

        // The log reads the bytes alike (it shows control bytes in caret notation always).
        if (!pictures) {
            TTextLog Log;
            Log.SetTextDecoding(decoding);
            Log.LogBytes(bytes, ltReceive);
            // With caret notation the expected log text is the shown text with ^? replaced by the
            // raw U+007F character. The replace changes shown in place, which is harmless because
            // shown is not used after this.
            QCOMPARE(Log.Text, shown.replace(QLatin1String("^?"), QStringLiteral("\u007F")));
        } else {
            // No row that has pictures on holds a byte below 0x20 or 0x7F, so the log matches the
            // shown text unchanged.
            TTextLog Log;
            Log.SetTextDecoding(decoding);
            Log.LogBytes(bytes, ltReceive);
            QCOMPARE(Log.Text, shown);
        }
    }

    // Switching the reading changes what the held bytes show, at once.
    void decodingAppliesToHeldBytes()
    {
        TRecvStore Store;
        Store.Append("\xE4\r\n\xC3\xA4");
        // The revision is taken before the switch; a different value afterwards signals that what
        // the view shows has changed.
        const quint64 Before = Store.Revision();
        QCOMPARE(ShownLines(Store), (QStringList{"^xE4", "ä"}));
        Store.SetTextDecoding(TTextDecoding::tdLatin1);
        QVERIFY(Store.Revision() != Before);
        // Under Latin-1, E4 becomes ä and C3 A4 becomes two characters of their own.
        QCOMPARE(ShownLines(Store), (QStringList{"ä", "\u00C3\u00A4"}));
    }

    // Whatever the appends, the store keeps exactly the newest bytes, at most the cap, from a line
    // start where one is near; the first shown line says how much went.
    void capKeepsTheNewestExactly_data()
    {
        QTest::addColumn<int>("cap");
        QTest::addColumn<int>("chunkSize");
        QTest::newRow("short lines, small appends") << 1000 << 7;
        QTest::newRow("appends larger than the cap") << 1000 << 2500;
        QTest::newRow("tiny cap") << 16 << 5;
        QTest::newRow("appends just under the cap") << 1000 << 999;
        // Lines of 8 to 10 bytes against chunks of 11 bytes let the CR LF pairs fall across chunk
        // boundaries at varying points.
        QTest::newRow("CR and LF split between appends") << 1000 << 11;
    }
    void capKeepsTheNewestExactly()
    {
        QFETCH(int, cap);
        QFETCH(int, chunkSize);
        QByteArray All;
        for (int i = 0; i < 800; ++i)
            All += "line " + QByteArray::number(i) + "\r\n";
        TRecvStore Store(cap);
        for (qsizetype At = 0; At < All.size(); At += chunkSize) {
            Store.Append(QByteArrayView(All).sliced(At, qMin<qsizetype>(chunkSize, All.size() - At)));
            QVERIFY(Store.Bytes().size() <= cap);
            // The kept bytes must be exactly a suffix of everything appended so far.
            QVERIFY(All.first(qMin<qsizetype>(At + chunkSize, All.size())).endsWith(Store.Bytes()));
            // Dropped plus kept must equal all bytes appended, so no byte goes unaccounted for.
            QCOMPARE(Store.DroppedBytes() + Store.Bytes().size(),
                     qMin<qsizetype>(At + chunkSize, All.size()));
        }
        // At most 2*(cap/16)+1 bytes below the cap may be given up: for cap 1000 at least 875
        // bytes stay, for cap 16 at least 13.
        QVERIFY(Store.Bytes().size() >= cap - 2 * (cap / 16) - 1);
        const QStringList Lines = ShownLines(Store);
        QVERIFY2(Lines.first().contains(QString::number(Store.DroppedBytes())), qPrintable(Lines.first()));
        QCOMPARE(Lines.at(Lines.size() - 2), QStringLiteral("line 799"));
        QCOMPARE(Lines.last(), QString());
        if (cap >= 100) // room for whole lines: the oldest kept starts a line
            QVERIFY2(Lines.at(1).startsWith(QStringLiteral("line ")), qPrintable(Lines.at(1)));
    }

    void clearAndSkip()
    {
        TRecvStore Store(100);
        Store.Append("old\r\nstuff");
        Store.Skip(5000);
        QCOMPARE(Store.Bytes(), QByteArray());
        // The 10 bytes of "old\r\nstuff" are dropped along with the 5000 skipped ones: 5010 in
        // all, with nothing kept.
        QCOMPARE(Store.DroppedBytes(), 5010);
        Store.Append("\nX");
        // Past the notice line, the LF ends an empty line, because the bytes before it are gone.
        QCOMPARE(ShownLines(Store).mid(1), (QStringList{"", "X"}));
        Store.Clear();
        QCOMPARE(Store.ViewLineCount(), 0);
        // Clear resets the dropped count as well as the lines.
        QCOMPARE(Store.DroppedBytes(), 0);
    }
};

QTEST_MAIN(TstHxuRecvStore)
#include "tst_hxurecvstore.moc"
