// The history of the single-line send field: which entries it keeps and how they are stored.
// Walking through it with the keys is tested on the real frame.
#include "tester/HxuSendHistory.h"

#include <QLineEdit>
#include <QTest>

class TstSendHistory : public QObject
{
    Q_OBJECT
private slots:
    void storedLinesRoundTrip_data();
    void storedLinesRoundTrip();
    void repeatedTextMovesToFront();
    void keepsTheNewestFifty();
    void foreignLinesSkipped();

private:
    // Builds a history on the shared edit with a mode getter that always answers smPlain and a
    // mode setter that does nothing. Only what the history stores and in which order is checked.
    TSendHistory NewHistory()
    {
        return TSendHistory(
            &FEdit, [] { return smPlain; }, [](TSendMode) {});
    }
    QLineEdit FEdit;
};

void TstSendHistory::storedLinesRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("mode");
    QTest::newRow("plain") << "ATZ" << int(smPlain);
    QTest::newRow("caret") << "ATZ^M" << int(smCaret);
    QTest::newRow("hex") << "0d0A41" << int(smHex);
    QTest::newRow("blanks around") << "  a b  " << int(smPlain);
    QTest::newRow("backslashes") << "C:\\n\\\\x\\" << int(smPlain);
    // Texts with CR or LF must still become single stored lines; the round trip below checks both
    // that and that the text is restored.
    QTest::newRow("line breaks") << "one\r\ntwo\rthree\n" << int(smCaret);
    QTest::newRow("non-ASCII") << "\u00e4\u20ac" << int(smPlain);
}

void TstSendHistory::storedLinesRoundTrip()
{
    QFETCH(QString, text);
    QFETCH(int, mode);
    TSendHistory History = NewHistory();
    History.Add(QStringLiteral("older"), smPlain);
    History.Add(text, TSendMode(mode));
    const QStringList Lines = History.ToLines();
    // One line each whatever the text holds: the store keeps lists as lines.
    QCOMPARE(Lines.size(), 2);
    for (const QString &Line : Lines)
        QVERIFY(!Line.contains(QLatin1Char('\r')) && !Line.contains(QLatin1Char('\n')));
    TSendHistory Restored = NewHistory();
    Restored.FromLines(Lines);
    // Equal lists mean the same texts and modes in the same order, newest first.
    QCOMPARE(Restored.Entries(), History.Entries());
    QCOMPARE(Restored.Entries().first().Text, text);
    QCOMPARE(int(Restored.Entries().first().Mode), mode);
}

void TstSendHistory::repeatedTextMovesToFront()
{
    TSendHistory History = NewHistory();
    History.Add(QStringLiteral("a"), smPlain);
    History.Add(QStringLiteral("b"), smPlain);
    History.Add(QStringLiteral("41"), smPlain);
    // The same text under two modes makes two entries. Repeating "a" moves it to the front, and
    // the empty text is not added.
    History.Add(QStringLiteral("41"), smHex);
    History.Add(QStringLiteral("a"), smPlain);
    History.Add(QString(), smPlain);
    const QList<TSendHistoryEntry> Expected = {{QStringLiteral("a"), smPlain},
                                               {QStringLiteral("41"), smHex},
                                               {QStringLiteral("41"), smPlain},
                                               {QStringLiteral("b"), smPlain}};
    QCOMPARE(History.Entries(), Expected);
}

void TstSendHistory::keepsTheNewestFifty()
{
    TSendHistory History = NewHistory();
    for (int i = 1; i <= 53; ++i)
        History.Add(QString::number(i), smPlain);
    // After 53 adds, the newest "53" comes first and "4" last, so the oldest three are gone.
    QCOMPARE(History.Entries().size(), TSendHistory::MaxEntries);
    QCOMPARE(History.Entries().first().Text, QStringLiteral("53"));
    QCOMPARE(History.Entries().last().Text, QStringLiteral("4"));
    // A longer stored list (written by hand, say) is cut to the same length when read.
    QStringList Lines = History.ToLines();
    // Lines past the limit are cut on reading, so "4" stays last.
    Lines += {QStringLiteral("Pextra1"), QStringLiteral("Pextra2")};
    History.FromLines(Lines);
    QCOMPARE(History.Entries().size(), TSendHistory::MaxEntries);
    QCOMPARE(History.Entries().last().Text, QStringLiteral("4"));
}

void TstSendHistory::foreignLinesSkipped()
{
    TSendHistory History = NewHistory();
    // The first character selects the mode, "H" for hex and "C" for caret. "Xjunk", the empty line
    // and "H" with no text are skipped, and the repeated "Hff" is kept once.
    History.FromLines({QStringLiteral("Xjunk"), QString(), QStringLiteral("H"), QStringLiteral("Hff"),
                       QStringLiteral("Hff"), QStringLiteral("Cx^M")});
    const QList<TSendHistoryEntry> Expected = {{QStringLiteral("ff"), smHex},
                                               {QStringLiteral("x^M"), smCaret}};
    QCOMPARE(History.Entries(), Expected);
}

QTEST_MAIN(TstSendHistory)
#include "tst_hxusendhistory.moc"
