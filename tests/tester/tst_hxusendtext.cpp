/*
 * Tests the send-side text helpers: caret escapes turned into control bytes in both byte and
 * QString form, hex pairs parsed into bytes with an error text and position, and line breaks
 * normalized to CR LF. Each helper has a _data slot listing the rows and a slot that runs the
 * helper once per row and compares the result.
 */
#include "tester/HxuSendText.h"

#include <QTest>

class TstSendText : public QObject
{
    Q_OBJECT
private slots:
    void caretEscapes_data();
    void caretEscapes();
    void caretEscapesInText();
    void hexPairs_data();
    void hexPairs();
    void lineBreaks_data();
    void lineBreaks();
};

void TstSendText::caretEscapes_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("plain") << QByteArray("ABC") << QByteArray("ABC");
    QTest::newRow("caret C") << QByteArray("^C") << QByteArray("\x03");
    QTest::newRow("lower case is no escape") << QByteArray("^c") << QByteArray("^c");
    QTest::newRow("caret at the end") << QByteArray("a^") << QByteArray("a^");
    // Scanning from the end turns "^A" into 0x01 first and leaves the leading caret literal.
    // Scanning from the start would have given 0x1E followed by 'A'.
    QTest::newRow("scanned from the end") << QByteArray("^^A") << QByteArray("^\x01");
    // The caret itself is 0x5E, and 0x5E - 0x40 = 0x1E.
    QTest::newRow("two carets") << QByteArray("^^") << QByteArray("\x1e");
    QTest::newRow("escape") << QByteArray("^[") << QByteArray("\x1b");
    // '@' is 0x40, the start of the range, and gives NUL. The expected value is built with a
    // length because a "\0" literal would be empty.
    QTest::newRow("at sign gives NUL") << QByteArray("^@") << QByteArray(1, '\0');
    QTest::newRow("underscore") << QByteArray("^_") << QByteArray("\x1f");
    // '`' is 0x60 and '?' is 0x3F, both outside 0x40 to 0x5F, so they stay literal.
    QTest::newRow("backtick is past the range") << QByteArray("^`") << QByteArray("^`");
    QTest::newRow("question mark is before the range") << QByteArray("^?") << QByteArray("^?");
    QTest::newRow("ATZ^M") << QByteArray("ATZ^M") << QByteArray("ATZ\r");
    QTest::newRow("three carets and J") << QByteArray("^^^J") << QByteArray("\x1e\n");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("lone caret") << QByteArray("^") << QByteArray("^");
    // From the end, the last two carets pair into 0x1E and the first stays literal.
    QTest::newRow("three carets") << QByteArray("^^^") << QByteArray("^\x1e");
    // Four carets make two pairs, each 0x1E.
    QTest::newRow("four carets") << QByteArray("x^^^^") << QByteArray("x\x1e\x1e");
    QTest::newRow("escapes back to back") << QByteArray("^A^B\r\n^C") << QByteArray("\x01\x02\r\n\x03");
}

void TstSendText::caretEscapes()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    // The byte form and the Latin-1 string form must agree on every row.
    QCOMPARE(ReplaceCaretEscapes(input), expected);
    // The text form must follow the same rule for ASCII text.
    QCOMPARE(ReplaceCaretEscapes(QString::fromLatin1(input)), QString::fromLatin1(expected));
}

void TstSendText::caretEscapesInText()
{
    // A character beyond U+00FF must not be taken as a code between 0x40 and 0x5F.
    const QString Text = QStringLiteral("^\u0141^\u0441^G");
    // U+0141 and U+0441 both have the low byte 0x41, so only comparing the full code keeps them
    // literal, while ^G still becomes 0x07.
    QCOMPARE(ReplaceCaretEscapes(Text), QStringLiteral("^\u0141^\u0441\u0007"));
}

void TstSendText::hexPairs_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("pos");
    const QString Short = QStringLiteral("Fehler im Hex-String: zu kurz");
    const QString Wrong = QStringLiteral("Fehler im Hex-String: falsche Zeichen enthalten");
    QTest::newRow("mixed case") << QByteArray("0d0A41") << true << QByteArray("\r\nA") << QString() << 0;
    QTest::newRow("all byte values") << QByteArray("00fF7f80") << true << QByteArray("\x00\xff\x7f\x80", 4)
                                     << QString() << 0;
    QTest::newRow("empty") << QByteArray() << true << QByteArray() << QString() << 0;
    // As the rows show, pos is the one-based position where the faulty pair starts. In "41 42" the
    // pair " 4" starts at index 2 and is reported as 3; "414" reports 3 for its missing half.
    QTest::newRow("blank between pairs") << QByteArray("41 42") << false << QByteArray() << Wrong << 3;
    QTest::newRow("odd length") << QByteArray("414") << false << QByteArray() << Short << 3;
    QTest::newRow("not a digit") << QByteArray("4G") << false << QByteArray() << Wrong << 1;
    QTest::newRow("0x prefix") << QByteArray("0x41") << false << QByteArray() << Wrong << 1;
    QTest::newRow("comma") << QByteArray("41,42") << false << QByteArray() << Wrong << 3;
    // "4Z1" is both odd and wrong, yet reports the wrong characters at 1, so characters are
    // checked before the length.
    QTest::newRow("wrong before short") << QByteArray("4Z1") << false << QByteArray() << Wrong << 1;
    // A caret means nothing in hex mode: 5E is just the caret byte.
    QTest::newRow("caret is no escape") << QByteArray("5E") << true << QByteArray("^") << QString() << 0;
    // Bytes outside ASCII count as wrong characters, found at the pair that starts at index 2.
    QTest::newRow("non-ASCII byte") << QByteArray("41\xc3\xa4") << false << QByteArray() << Wrong << 3;
}

void TstSendText::hexPairs()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, ok);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    QFETCH(int, pos);
    const THexParseResult Result = HexPairsToBytes(input);
    QCOMPARE(Result.Ok, ok);
    QCOMPARE(Result.ErrorText, error);
    QCOMPARE(Result.ErrorPos, pos);
    // The bytes are compared only on success; on failure their content is not checked.
    if (ok)
        QCOMPARE(Result.Bytes, bytes);
}

void TstSendText::lineBreaks_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("LF only") << QStringLiteral("a\nb\n") << QStringLiteral("a\r\nb\r\n");
    QTest::newRow("CR only") << QStringLiteral("a\rb") << QStringLiteral("a\r\nb");
    QTest::newRow("CR LF kept") << QStringLiteral("a\r\nb") << QStringLiteral("a\r\nb");
    // LF followed by CR is two breaks, and each becomes CR LF.
    QTest::newRow("LF CR is two breaks") << QStringLiteral("a\n\rb") << QStringLiteral("a\r\n\r\nb");
    // The lone CR is one break and the CR LF after it is another.
    QTest::newRow("CR CR LF") << QStringLiteral("\r\r\n") << QStringLiteral("\r\n\r\n");
    QTest::newRow("no break") << QStringLiteral("abc") << QStringLiteral("abc");
}

void TstSendText::lineBreaks()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(NormalizeLineBreaksToCrLf(input), expected);
}

QTEST_GUILESS_MAIN(TstSendText)
#include "tst_hxusendtext.moc"
