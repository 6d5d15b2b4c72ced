#include "engine/HxuLogLines.h"

#include <QTest>

#include <deque>
#include <random>
#include <utility>

class TestHxuLogLines : public QObject
{
    Q_OBJECT
private slots:
    void dropsAndAppendsKeepEveryLineWhole();
};

// Lines of every length (empty ones too) dropped from the head while others are appended, as a
// mailbox at its bound does: each line must read back with its own text and type, through the
// moves that let go of the dropped text.
void TestHxuLogLines::dropsAndAppendsKeepEveryLineWhole()
{
    std::mt19937 Random(7);
    TLogLines Lines;
    std::deque<std::pair<QString, TLogType>> Model;
    int Serial = 0;
    for (int Round = 0; Round < 4000; ++Round) {
        const int Appends = int(Random() % 4);
        for (int i = 0; i < Appends; ++i) {
            const QString Text = Random() % 7 == 0
                                     ? QString()
                                     : QStringLiteral("%1:").arg(Serial) + QString(int(Random() % 90), u'x');
            const TLogType Type = TLogType(Random() % 4);
            Lines.Append(Text, Type);
            Model.emplace_back(Text, Type);
            ++Serial;
        }
        const int Drops = int(Random() % 4);
        for (int i = 0; i < Drops; ++i) {
            Lines.PopFront();
            if (!Model.empty())
                Model.pop_front();
        }
        QCOMPARE(Lines.Size(), qsizetype(Model.size()));
        if (Round % 97 != 0)
            continue;
        qsizetype Index = 0;
        for (const TLogLines::TLine Line : Lines) {
            QCOMPARE(Line.Text.toString(), Model[size_t(Index)].first);
            QCOMPARE(Line.Type, Model[size_t(Index)].second);
            ++Index;
        }
        QCOMPARE(Index, qsizetype(Model.size()));
    }
    Lines.Clear();
    QVERIFY(Lines.IsEmpty());
    Lines.Append(u"after", ltError);
    QCOMPARE(Lines.Front().Text.toString(), QStringLiteral("after"));
    QCOMPARE(Lines.Front().Type, ltError);
}

QTEST_GUILESS_MAIN(TestHxuLogLines)
#include "tst_hxuloglines.moc"
