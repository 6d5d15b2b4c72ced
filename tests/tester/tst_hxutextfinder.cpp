// Finding text in the receive and log stores: hits, their order and wrapping, and a search that
// goes on while lines arrive at the end and drop off the top.
#include "tester/HxuLogStore.h"
#include "tester/HxuRecvStore.h"
#include "tester/HxuTextFinder.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

struct THit
{
    bool Found = false;
    qint64 Key = -1;
    qsizetype Column = -1, Length = 0;
    bool Wrapped = false;
};

// Connects before the search starts: a small source is searched within Start.
class THitCatcher
{
public:
    explicit THitCatcher(TTextFinder &Finder)
    {
        QObject::connect(&Finder, &TTextFinder::found, &Finder,
                         [this](qint64 Key, qsizetype Column, qsizetype Length, bool Wrapped) {
                             Hit = THit{true, Key, Column, Length, Wrapped};
                             ++Answers;
                         });
        QObject::connect(&Finder, &TTextFinder::notFound, &Finder, [this] { ++Answers; });
    }
    THit Hit;
    int Answers = 0;
};

THit FindNow(const TLineSource &Source, const QString &Needle, bool CaseSensitive, qsizetype Line,
             qsizetype Column, bool Backward)
{
    TTextFinder Finder;
    THitCatcher Catcher(Finder);
    Finder.Start(&Source, Needle, CaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive, Line, Column,
                 Backward);
    Finder.Finish();
    return Catcher.Answers == 1 ? Catcher.Hit : THit{false, -2};
}

QByteArray Filler(int From, int Count)
{
    QByteArray Bytes;
    for (int i = From; i < From + Count; ++i)
        Bytes += QByteArray("filler line ") + QByteArray::number(i).rightJustified(8, '0') + " ......\r\n";
    return Bytes;
}

} // namespace

class TstTextFinder : public QObject
{
    Q_OBJECT
private slots:
    void findsFromPlace_data();
    void findsFromPlace();
    void lineSplitAcrossAppends();
    void logStoreKeepsKeysWhileTrimmed();
    void runsInSlices();
    void newSearchCancelsRunning();
    void goesOnWhileOldestLinesDrop_data();
    void goesOnWhileOldestLinesDrop();
    void recvKeysSurviveDropAndClear();
};

void TstTextFinder::findsFromPlace_data()
{
    QTest::addColumn<QString>("needle");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<int>("fromLine");
    QTest::addColumn<int>("fromColumn");
    QTest::addColumn<bool>("backward");
    QTest::addColumn<int>("line"); // -1: not found
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("wrapped");
    // the text: "alpha beta" / "Gamma alpha" / "delta" / "ALPHA"
    QTest::newRow("at the place") << "alpha" << true << 0 << 0 << false << 0 << 0 << false;
    QTest::newRow("next line") << "alpha" << true << 0 << 1 << false << 1 << 6 << false;
    QTest::newRow("past the end to the top") << "alpha" << true << 1 << 7 << false << 0 << 0 << true;
    QTest::newRow("capitals when told not to mind") << "alpha" << false << 1 << 7 << false << 3 << 0 << false;
    QTest::newRow("capitals, wrapping") << "alpha" << false << 3 << 1 << false << 0 << 0 << true;
    QTest::newRow("start line before the place") << "beta" << true << 0 << 8 << false << 0 << 6 << true;
    QTest::newRow("hit that starts at the place") << "alpha" << true << 1 << 6 << false << 1 << 6 << false;
    QTest::newRow("backward") << "alpha" << true << 1 << 6 << true << 0 << 0 << false;
    QTest::newRow("backward past the top") << "alpha" << true << 0 << 0 << true << 1 << 6 << true;
    QTest::newRow("backward past the top, capitals") << "alpha" << false << 0 << 0 << true << 3 << 0 << true;
    QTest::newRow("backward, start line after the place")
        << "beta" << true << 0 << 3 << true << 0 << 6 << true;
    QTest::newRow("backward within the line") << "a" << true << 1 << 6 << true << 1 << 4 << false;
    QTest::newRow("capitals told apart") << "gamma" << true << 0 << 0 << false << -1 << 0 << false;
    QTest::newRow("capitals not told apart") << "gamma" << false << 2 << 0 << false << 1 << 0 << true;
    QTest::newRow("nowhere") << "zeta" << false << 0 << 0 << false << -1 << 0 << false;
    QTest::newRow("nowhere, backward") << "zeta" << false << 2 << 3 << true << -1 << 0 << false;
    QTest::newRow("place beyond the text") << "delta" << true << 99 << 0 << false << 2 << 0 << true;
}

void TstTextFinder::findsFromPlace()
{
    QFETCH(QString, needle);
    QFETCH(bool, caseSensitive);
    QFETCH(int, fromLine);
    QFETCH(int, fromColumn);
    QFETCH(bool, backward);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(bool, wrapped);
    TRecvStore Store;
    Store.Append("alpha beta\r\nGamma alpha\ndelta\rALPHA");
    const THit Hit = FindNow(Store, needle, caseSensitive, fromLine, fromColumn, backward);
    QVERIFY(Hit.Key != -2); // one answer
    QCOMPARE(Hit.Found, line >= 0);
    if (!Hit.Found)
        return;
    QCOMPARE(Store.LineAtKey(Hit.Key), qsizetype(line));
    QCOMPARE(Hit.Column, qsizetype(column));
    QCOMPARE(Hit.Length, needle.size());
    QCOMPARE(Hit.Wrapped, wrapped);
}

// The store keeps the bytes as they came: a line put together from several appends, also with
// its CR LF split between two, is searched as the one line it is.
void TstTextFinder::lineSplitAcrossAppends()
{
    TRecvStore Store;
    for (const char *Piece : {"first\r", "\nxxAB", "CDEF", "yy\r", "\nlast"})
        Store.Append(Piece);
    QCOMPARE(Store.ViewLineCount(), 3);
    THit Hit = FindNow(Store, QStringLiteral("ABCDEFyy"), true, 0, 0, false);
    QVERIFY(Hit.Found);
    QCOMPARE(Store.LineAtKey(Hit.Key), 1);
    QCOMPARE(Hit.Column, 2);
    Hit = FindNow(Store, QStringLiteral("last"), true, 0, 0, false);
    QVERIFY(Hit.Found);
    QCOMPARE(Store.LineAtKey(Hit.Key), 2);
}

void TstTextFinder::logStoreKeepsKeysWhileTrimmed()
{
    TLogStore Store;
    for (int i = 0; i < 10; ++i)
        Store.AppendLine(QStringLiteral("log line %1").arg(i));
    const THit Hit = FindNow(Store, QStringLiteral("line 7"), true, 0, 0, false);
    QVERIFY(Hit.Found);
    QCOMPARE(Store.LineAtKey(Hit.Key), 7);
    // the memo logger trims at its limit: the line moves up and keeps its key
    Store.DropLeadingLines(5);
    QCOMPARE(Store.LineAtKey(Hit.Key), 2);
    QCOMPARE(Store.LineKey(2), Hit.Key);
    QCOMPARE(Store.ViewLine(2), QStringLiteral("log line 7"));
    Store.DropLeadingLines(3);
    QVERIFY(Store.LineKey(Store.LineAtKey(Hit.Key)) != Hit.Key); // gone
    // a clear gives no key again, so an old hit never names a new line
    Store.Clear();
    for (int i = 0; i < 20; ++i)
        Store.AppendLine(QStringLiteral("new line %1").arg(i));
    for (qsizetype Line = 0; Line < Store.ViewLineCount(); ++Line)
        QVERIFY(Store.LineKey(Line) > Hit.Key);
}

// A large view is searched a slice per turn of the event loop: what else is waiting runs in between.
void TstTextFinder::runsInSlices()
{
    TRecvStore Store;
    Store.Append(Filler(0, 20000));
    Store.Append("the needle\r\n");
    TTextFinder Finder;
    Finder.SetSliceLines(1000);
    THitCatcher Catcher(Finder);
    bool OtherEventRan = false;
    QTimer::singleShot(0, &Finder, [&] { OtherEventRan = Catcher.Answers == 0; });
    Finder.Start(&Store, QStringLiteral("NEEDLE"), Qt::CaseInsensitive, 0, 0, false);
    QVERIFY(Finder.Busy());
    QTRY_COMPARE_WITH_TIMEOUT(Catcher.Answers, 1, 60000);
    QVERIFY(OtherEventRan);
    QVERIFY(Catcher.Hit.Found);
    QCOMPARE(Store.LineAtKey(Catcher.Hit.Key), 20000);
    QVERIFY(!Finder.Busy());
}

void TstTextFinder::newSearchCancelsRunning()
{
    TRecvStore Store;
    Store.Append(Filler(0, 5000));
    TTextFinder Finder;
    Finder.SetSliceLines(100);
    THitCatcher Catcher(Finder);
    Finder.Start(&Store, QStringLiteral("00004999"), Qt::CaseSensitive, 0, 0, false);
    QVERIFY(Finder.Busy());
    Finder.Start(&Store, QStringLiteral("00000003"), Qt::CaseSensitive, 0, 0, false);
    QTRY_COMPARE(Catcher.Answers, 1);
    QCOMPARE(Store.LineAtKey(Catcher.Hit.Key), 3);
    Finder.Start(&Store, QStringLiteral("00004999"), Qt::CaseSensitive, 0, 0, false);
    Finder.Cancel();
    QTest::qWait(50);
    QCOMPARE(Catcher.Answers, 1);
    QVERIFY(!Finder.Busy());
}

// Lines pour in while the search runs and the cap drops the oldest, also the line the search is
// at and its start line: the search goes on with what is left and names the right line.
void TstTextFinder::goesOnWhileOldestLinesDrop_data()
{
    QTest::addColumn<bool>("backward");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<int>("fromLine");
    QTest::addColumn<QString>("expectedLine"); // empty: not found
    // The needles: "early" in line 5 (drops off), "marker" near the end of the first fill
    // (stays), "late" in the lines that come during the search.
    QTest::newRow("forward to a line that stays") << false << "marker" << 0 << "marker line";
    QTest::newRow("forward to a line that came") << false << "late" << 0 << "late line";
    QTest::newRow("forward to a line that went") << false << "early" << 10 << "";
    QTest::newRow("backward to a line that went") << true << "early" << 12000 << "";
    QTest::newRow("backward past the top to one that came") << true << "late" << 12000 << "late line";
    QTest::newRow("backward to a line that stays") << true << "marker" << 12000 << "marker line";
}

void TstTextFinder::goesOnWhileOldestLinesDrop()
{
    QFETCH(bool, backward);
    QFETCH(QString, needle);
    QFETCH(int, fromLine);
    QFETCH(QString, expectedLine);
    TRecvStore Store(1024 * 1024);
    QByteArray First = Filler(0, 5) + "early line\r\n" + Filler(6, 30000) + "marker line\r\n";
    First += Filler(100000, 1000);
    Store.Append(First);
    QCOMPARE(Store.DroppedBytes(), 0);
    TTextFinder Finder;
    Finder.SetSliceLines(200);
    THitCatcher Catcher(Finder);
    Finder.Start(&Store, needle, Qt::CaseSensitive, fromLine, 0, backward);
    QVERIFY(Finder.Busy());
    // half the cap comes in, then the rest of the search runs
    Store.Append(Filler(200000, 8000) + "late line\r\n" + Filler(300000, 9000));
    QVERIFY(Store.DroppedBytes() > 300 * 1024);
    QVERIFY(Store.ViewLine(1) != QStringLiteral("early line"));
    QTRY_COMPARE_WITH_TIMEOUT(Catcher.Answers, 1, 60000);
    QCOMPARE(Catcher.Hit.Found, !expectedLine.isEmpty());
    if (!Catcher.Hit.Found)
        return;
    const qsizetype Line = Store.LineAtKey(Catcher.Hit.Key);
    QCOMPARE(Store.LineKey(Line), Catcher.Hit.Key);
    QCOMPARE(Store.ViewLine(Line), expectedLine);
    QCOMPARE(Catcher.Hit.Column, 0);
}

// The receive store's keys: the notice line that appears on top takes no key of a line, a line cut
// where the cap fell is a new line, and a clear starts above every key given before.
void TstTextFinder::recvKeysSurviveDropAndClear()
{
    TRecvStore Store(1000);
    Store.Append(QByteArray(10, '\n') + QByteArray(500, 'a') + "\nkeep\n");
    const qsizetype KeepLine = 11;
    QCOMPARE(Store.ViewLine(KeepLine), QStringLiteral("keep"));
    const qint64 Key = Store.LineKey(KeepLine);
    QList<qint64> Before;
    for (qsizetype Line = 0; Line < Store.ViewLineCount(); ++Line)
        Before << Store.LineKey(Line);
    for (qsizetype Line = 1; Line < Before.size(); ++Line)
        QVERIFY(Before[Line] > Before[Line - 1]);
    Store.Append(QByteArray(600, 'b'));
    QVERIFY(Store.DroppedBytes() > 0);
    const qsizetype Moved = Store.LineAtKey(Key);
    QCOMPARE(Store.LineKey(Moved), Key);
    QCOMPARE(Store.ViewLine(Moved), QStringLiteral("keep"));
    QVERIFY(!Before.contains(Store.LineKey(0))); // the notice
    QVERIFY(Store.ViewLine(0).contains(QStringLiteral("verworfen")));
    Store.Append(QByteArray(2000, 'c'));
    QVERIFY(Store.LineKey(Store.LineAtKey(Key)) != Key);
    const qint64 Last = Store.LineKey(Store.ViewLineCount() - 1);
    Store.Clear();
    Store.Append("after\nthe clear");
    for (qsizetype Line = 0; Line < Store.ViewLineCount(); ++Line)
        QVERIFY(Store.LineKey(Line) > Last);
}

QTEST_GUILESS_MAIN(TstTextFinder)
#include "tst_hxutextfinder.moc"
