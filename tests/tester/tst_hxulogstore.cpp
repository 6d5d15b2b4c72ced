// The log pane's store as the memo of the memo logger, and as the lines its view shows.
#include "logging/HxuMemoLogger.h"
#include "tester/HxuLogStore.h"

#include <QtTest>

#include <atomic>
#include <thread>

namespace {

QStringList MemoLines(TLogStore &Store)
{
    QStringList Lines = Store.Text().split(QStringLiteral("\r\n"));
    Lines.removeLast(); // the text ends with a line break
    return Lines;
}

QString Numbered(int i)
{
    return QStringLiteral("line %1").arg(i);
}

} // namespace

class TstHxuLogStore : public QObject
{
    Q_OBJECT
private slots:
    // The store drops the oldest fifth at once, as the memo's text rewrite does.
    void trimming_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("written");
        QTest::addColumn<int>("firstKept");
        QTest::newRow("limit 10, eleventh line appended") << 10 << 11 << 1;
        QTest::newRow("limit 10, twelfth drops two") << 10 << 12 << 3;
        QTest::newRow("limit 100, second trim") << 100 << 102 + 20 << 41;
        QTest::newRow("limit 3 never trims") << 3 << 12 << 1;
        QTest::newRow("tester's limit") << 50000 << 50002 << 10001;
    }
    void trimming()
    {
        QFETCH(int, limit);
        QFETCH(int, written);
        QFETCH(int, firstKept);
        TLogStore Store;
        TMemoLogger Logger(&Store, limit);
        for (int i = 1; i <= written; ++i)
            Logger.Log(Numbered(i), ltInfo);
        const QStringList Lines = MemoLines(Store);
        QCOMPARE(Lines.size(), written - firstKept + 1);
        QCOMPARE(Lines.first(), QStringLiteral(". ") + Numbered(firstKept));
        QCOMPARE(Lines.last(), QStringLiteral(". ") + Numbered(written));
        QCOMPARE(Store.LineCount(), Lines.size());
        QCOMPARE(Store.ViewLineCount(), Lines.size() + 1); // the empty line after the last break
        // The pane tells how many went; emptying it starts the count again.
        QCOMPARE(Store.DroppedLines(), qint64(firstKept - 1));
        Store.Clear();
        QCOMPARE(Store.DroppedLines(), qint64(0));
    }

    void memoTextRules()
    {
        TLogStore Store;
        QCOMPARE(Store.ViewLineCount(), 0);
        Store.AppendLine(QStringLiteral("one\r\ntwo"));
        Store.AppendLine(QStringLiteral("three\r\n"));
        QCOMPARE(Store.LineCount(), 4);
        QCOMPARE(Store.Text(), QStringLiteral("one\r\ntwo\r\nthree\r\n\r\n"));
        Store.SetText(QStringLiteral("a\nb\rc"));
        QCOMPARE(Store.Text(), QStringLiteral("a\r\nb\r\nc"));
        QCOMPARE(Store.ViewLineCount(), 3);
        Store.AppendLine(QStringLiteral("d"));
        QCOMPARE(Store.Text(), QStringLiteral("a\r\nb\r\nc\r\nd\r\n"));
        QCOMPARE(Store.ViewLine(3), QStringLiteral("d"));
        // Too few line ends to drop: the text stays.
        Store.SetText(QStringLiteral("x\r\ny"));
        QVERIFY(Store.DropLeadingLines(2));
        QCOMPARE(Store.Text(), QStringLiteral("x\r\ny"));
    }

    // A logger writes from another thread while the UI thread reads what its view would show.
    void writerThreadAndReader()
    {
        TLogStore Store;
        TMemoLogger Logger(&Store, 1000);
        std::atomic<bool> Done{false};
        std::thread Writer([&] {
            for (int i = 1; i <= 20000; ++i)
                Logger.Log(Numbered(i), ltReceive);
            Done = true;
        });
        qsizetype Longest = 0;
        while (!Done)
            for (qsizetype i = 0; i < Store.ViewLineCount(); i += 97)
                Longest = qMax(Longest, Store.ViewLine(i).size());
        Writer.join();
        QVERIFY(Store.LineCount() <= 1001);
        QCOMPARE(MemoLines(Store).last(), QStringLiteral("R ") + Numbered(20000));
        QVERIFY(Longest <= Store.MaxLineLength());
    }
};

QTEST_MAIN(TstHxuLogStore)
#include "tst_hxulogstore.moc"
