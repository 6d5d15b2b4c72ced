// The receive view's store: line breaks across appends, the cap, control bytes as shown.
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
        QTest::newRow("CR, then CR LF") << QList<QByteArray>{"\r", "\r\n"} << QStringList{"", "", ""};
        QTest::newRow("break at the end opens an empty line")
            << QList<QByteArray>{"OK\r\n"} << QStringList{"OK", ""};
        QTest::newRow("line split between appends")
            << QList<QByteArray>{"AB", "CD\n", "E"} << QStringList{"ABCD", "E"};
        QTest::newRow("two-byte character split")
            << QList<QByteArray>{"\xc3", "\xa4"} << QStringList{"\u00e4"};
        QTest::newRow("nothing") << QList<QByteArray>{} << QStringList{};
    }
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
        QTest::newRow("pictures") << true << QStringLiteral("a\u2403\u2400\u241b\u2409\u2421b")
                                  << QList<int>{};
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
        Store.Append(QByteArray("a\x03\x00\x1b\t\x7f"
                                "b",
                                7));
        QList<TTextRun> Dimmed;
        QCOMPARE(Store.ViewLine(0, &Dimmed), shown);
        QList<int> Starts;
        for (const TTextRun &Run : Dimmed) {
            QCOMPARE(Run.Length, 2);
            Starts << Run.Start;
        }
        QCOMPARE(Starts, dimmedStarts);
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
            QVERIFY(All.first(qMin<qsizetype>(At + chunkSize, All.size())).endsWith(Store.Bytes()));
            QCOMPARE(Store.DroppedBytes() + Store.Bytes().size(),
                     qMin<qsizetype>(At + chunkSize, All.size()));
        }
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
        QCOMPARE(Store.DroppedBytes(), 5010);
        Store.Append("\nX");
        QCOMPARE(ShownLines(Store).mid(1), (QStringList{"", "X"}));
        Store.Clear();
        QCOMPARE(Store.ViewLineCount(), 0);
        QCOMPARE(Store.DroppedBytes(), 0);
    }
};

QTEST_MAIN(TstHxuRecvStore)
#include "tst_hxurecvstore.moc"
