// The bridge's receive view as lines: one direction a line, breaks within a direction, the cap.
#include "parts/HxuBridgeViewStore.h"

#include <QTest>

using TBlocks = QList<QPair<TBridgeDirection, QByteArray>>;
// Needed so the list of direction and bytes pairs can be a QTest data column.
Q_DECLARE_METATYPE(TBlocks)

namespace {

constexpr auto AtoB = TBridgeDirection::AtoB;
constexpr auto BtoA = TBridgeDirection::BtoA;

// Every line as "<tint>:<text>".
QStringList Shown(const TBridgeViewStore &Store)
{
    // Joins each line's tint and text, so one list compare checks both; A to B shows tint 1 and B
    // to A tint 2.
    QStringList Lines;
    for (qsizetype Index = 0; Index < Store.ViewLineCount(); ++Index)
        Lines << QString::number(Store.ViewLineTint(Index)) + QLatin1Char(':') + Store.ViewLine(Index);
    return Lines;
}

} // namespace

class TstBridgeViewStore : public QObject
{
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void capDropsWholeOldestLines();
    void clearStartsAfresh();
};

void TstBridgeViewStore::lines_data()
{
    QTest::addColumn<TBlocks>("Blocks");
    QTest::addColumn<QStringList>("Expected");
    QTest::newRow("a reply starts a line of its own")
        << TBlocks{{AtoB, "AT"}, {BtoA, "OK"}, {AtoB, "Z"}} << QStringList{"1:AT", "2:OK", "1:Z"};
    QTest::newRow("one direction goes on in its line")
        << TBlocks{{AtoB, "AT"}, {AtoB, "Z\r\nATI"}} << QStringList{"1:ATZ", "1:ATI"};
    // CR LF is one break, but LF CR is two, which gives the empty "2:" line.
    QTest::newRow("CR, LF, CR LF and LF CR")
        << TBlocks{{BtoA, "a\rb\nc\r\nd\n\re"}} << QStringList{"2:a", "2:b", "2:c", "2:d", "2:", "2:e"};
    // A CR ending one block pairs with an LF starting the next block of the same direction.
    QTest::newRow("CR LF split between blocks")
        << TBlocks{{AtoB, "x\r"}, {AtoB, "\ny"}} << QStringList{"1:x", "1:y"};
    // A block from the other direction in between does not undo that pairing.
    QTest::newRow("CR LF split by the other direction")
        << TBlocks{{AtoB, "x\r"}, {BtoA, "r"}, {AtoB, "\ny"}} << QStringList{"1:x", "2:r", "1:y"};
    // The LF from B to A is a break of its own, making an empty B to A line.
    QTest::newRow("a CR of one direction leaves the other's LF alone")
        << TBlocks{{AtoB, "x\r"}, {BtoA, "\nr"}} << QStringList{"1:x", "2:", "2:r"};
    // Control bytes show as Unicode control pictures, valid UTF-8 is decoded, and the stray byte
    // is shown as ^x with its hex value.
    QTest::newRow("control bytes and UTF-8")
        << TBlocks{{AtoB, QByteArray("\x00\x07", 2)}, {BtoA, "\xc3\xa4\xe4"}}
        << QStringList{QStringLiteral("1:\u2400\u2407"), QStringLiteral("2:ä^xE4")};
}

void TstBridgeViewStore::lines()
{
    QFETCH(TBlocks, Blocks);
    QFETCH(QStringList, Expected);
    TBridgeViewStore Store;
    for (const auto &[Direction, Bytes] : Blocks)
        Store.Append(Direction, Bytes);
    QCOMPARE(Shown(Store), Expected);
    qsizetype Widest = 0;
    for (qsizetype Index = 0; Index < Store.ViewLineCount(); ++Index)
        Widest = qMax(Widest, Store.ViewLine(Index).size());
    // Only an upper bound is checked, not the exact widest length.
    QVERIFY(Store.MaxLineLength() >= Widest);
}

void TstBridgeViewStore::capDropsWholeOldestLines()
{
    TBridgeViewStore Store(64);
    for (int Index = 0; Index < 20; ++Index)
        Store.Append(Index % 2 ? BtoA : AtoB, QByteArray::number(100 + Index) + "\n");
    // 20 lines of 4 bytes: the oldest went whole, the newest stayed in their order and colour.
    QVERIFY(Store.HeldBytes() <= 64);
    const qsizetype Count = Store.ViewLineCount();
    // Every line written is either still shown or counted as dropped.
    QCOMPARE(Store.DroppedLines(), 20 - Count);
    QCOMPARE(Store.ViewLine(Count - 1), QStringLiteral("119"));
    QCOMPARE(Store.ViewLineTint(Count - 1), 2);
    QCOMPARE(Store.ViewLine(0), QString::number(100 + 20 - Count));
    // A line keeps its key while lines above it drop off.
    const qint64 Key = Store.LineKey(Count - 1);
    Store.Append(AtoB, "120\n121\n122\n123\n");
    const qsizetype Line = Store.LineAtKey(Key);
    QCOMPARE(Store.LineKey(Line), Key);
    QCOMPARE(Store.ViewLine(Line), QStringLiteral("119"));
}

void TstBridgeViewStore::clearStartsAfresh()
{
    TBridgeViewStore Store;
    Store.Append(AtoB, "abc\r");
    const qint64 OldKey = Store.LineKey(0);
    Store.Clear();
    QCOMPARE(Store.ViewLineCount(), 0);
    // The LF after the cleared CR is a break of its own now.
    Store.Append(AtoB, "\nx");
    QCOMPARE(Shown(Store), (QStringList{"1:", "1:x"}));
    // Keys keep rising after Clear while the dropped count starts again at zero.
    QVERIFY(Store.LineKey(0) > OldKey);
    QCOMPARE(Store.DroppedLines(), 0);
}

QTEST_GUILESS_MAIN(TstBridgeViewStore)
#include "tst_hxubridgeviewstore.moc"
