#include "tester/HxuRecvText.h"

#include <QFont>
#include <QFontInfo>
#include <QRandomGenerator>
#include <QTest>

class TstRecvText : public QObject
{
    Q_OBJECT
private slots:
    void wholeBuffer_data();
    void wholeBuffer();
    void latin1();
    void bootstrapFontHasControlPictures();
    void splitAnywhere_data();
    void splitAnywhere();
    void randomChunks();
    void clearForgetsPendingState();
};

void TstRecvText::wholeBuffer_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("CR LF") << QByteArray("A\r\nB") << QStringLiteral("A\nB");
    QTest::newRow("lone LF") << QByteArray("A\nB") << QStringLiteral("A\nB");
    QTest::newRow("lone CR") << QByteArray("A\rB") << QStringLiteral("A\nB");
    QTest::newRow("LF CR gives an empty line") << QByteArray("A\n\rB") << QStringLiteral("A\n\nB");
    QTest::newRow("CR CR LF") << QByteArray("A\r\r\nB") << QStringLiteral("A\n\nB");
    QTest::newRow("NUL does not cut") << QByteArray("A\0B", 3) << QStringLiteral("A\u2400B");
    QTest::newRow("tab, escape, DEL") << QByteArray("\t\x1b\x7f") << QStringLiteral("\u2409\u241b\u2421");
    QTest::newRow("UTF-8") << QByteArray("gr\xc3\xbc\xc3\x9f") << QStringLiteral("grüß");
    QTest::newRow("invalid byte") << QByteArray("a\xff"
                                                "b")
                                  << QStringLiteral("a^xFFb");
    QTest::newRow("E4 against C3 A4") << QByteArray("\xe4\xc3\xa4") << QStringLiteral("^xE4\u00e4");
    QTest::newRow("overlong") << QByteArray("\xc0\xaf") << QStringLiteral("^xC0^xAF");
    QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << QStringLiteral("^xED^xA0^x80");
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << QStringLiteral("^xF4^x90^x80^x80");
    QTest::newRow("byte-order mark is shown") << QByteArray("\xef\xbb\xbfX") << QStringLiteral("\ufeffX");
}

void TstRecvText::wholeBuffer()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(RecvBytesToText(bytes), text);
    TRecvTextConverter Converter;
    QCOMPARE(Converter.Append(bytes), text);
}

// One byte one character: no escapes, nothing held back.
void TstRecvText::latin1()
{
    const QByteArray Bytes("\xe4\xc3\xa4\x80\xff\xc3\r\n", 8);
    const QString Text = QStringLiteral("\u00e4\u00c3\u00a4\u0080\u00ff\u00c3\n");
    QCOMPARE(RecvBytesToText(Bytes, TTextDecoding::tdLatin1), Text);
    TRecvTextConverter Converter(TTextDecoding::tdLatin1);
    QCOMPARE(Converter.Append(QByteArrayView(Bytes).first(6)), Text.left(6));
    QCOMPARE(Converter.Append(QByteArrayView(Bytes).sliced(6)), Text.mid(6));
}

// The font bootstrap installs for the receive view's control pictures has all of them; with it
// installed, the view shows pictures rather than caret notation.
void TstRecvText::bootstrapFontHasControlPictures()
{
    QFont Font(QStringLiteral("FreeMono"));
    Font.setStyleStrategy(QFont::NoFontMerging);
    QVERIFY2(QFontInfo(Font).family() == QStringLiteral("FreeMono"), "fonts-freefont-ttf is not installed");
    QVERIFY(FontShowsControlPictures(Font));
}

void TstRecvText::splitAnywhere_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("CR LF pair") << QByteArray("line one\r\nline two\r\n");
    QTest::newRow("lone CRs and LFs") << QByteArray("\r\n\n\r\r\na\rb\n");
    QTest::newRow("two- and three-byte characters") << QByteArray("\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80z");
    QTest::newRow("invalid sequences") << QByteArray("\xe2\x82\r\n\xc3\xff\xf0\x9f\x98x");
    QTest::newRow("control bytes") << QByteArray("\x01\x00\x1f\x7f\xc2\xb5", 6);
}

// Every split position in two chunks must give the text of the whole buffer.
void TstRecvText::splitAnywhere()
{
    QFETCH(QByteArray, bytes);
    const QString Whole = RecvBytesToText(bytes);
    for (qsizetype Split = 0; Split <= bytes.size(); ++Split) {
        TRecvTextConverter Converter;
        QString Text = Converter.Append(bytes.first(Split));
        Text += Converter.Append(bytes.sliced(Split));
        QVERIFY2(Text == Whole, qPrintable(QStringLiteral("split at %1").arg(Split)));
    }
}

void TstRecvText::randomChunks()
{
    // Bytes drawn mostly from the troublesome values: line breaks, UTF-8 lead and continuation
    // bytes, controls.
    const char Alphabet[] = "\r\n\r\n\x00\x01a\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80\xff\x80\xbf";
    QRandomGenerator Random(4711);
    for (int Round = 0; Round < 200; ++Round) {
        QByteArray Bytes;
        for (int i = 0; i < 300; ++i)
            Bytes.append(Alphabet[Random.bounded(int(sizeof Alphabet - 1))]);
        Bytes.append('.'); // the whole buffer ends on a complete character
        TRecvTextConverter Converter;
        QString Text;
        for (qsizetype Pos = 0; Pos < Bytes.size();) {
            const qsizetype Length = qMin<qsizetype>(Random.bounded(1, 9), Bytes.size() - Pos);
            Text += Converter.Append(Bytes.sliced(Pos, Length));
            Pos += Length;
        }
        QCOMPARE(Text, RecvBytesToText(Bytes));
    }
}

void TstRecvText::clearForgetsPendingState()
{
    TRecvTextConverter Converter;
    QCOMPARE(Converter.Append("A\r"), QStringLiteral("A\n"));
    Converter.Clear();
    // After clearing, an LF is a line break of its own, not the end of the forgotten CR LF pair.
    QCOMPARE(Converter.Append("\nB\xc3"), QStringLiteral("\nB"));
    Converter.Clear();
    // The held-back lead went with it: the continuation byte alone is no text.
    QCOMPARE(Converter.Append("\xa4"), QStringLiteral("^xA4"));
}

QTEST_MAIN(TstRecvText)
#include "tst_hxurecvtext.moc"
