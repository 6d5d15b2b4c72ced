/*
 * Checks how TBridgeLog turns timed reads and events of a two-way bridge into log lines, which it
 * passes one at a time to a callback that each test collects into a QStringList. Each direction
 * change or event starts a new block: a header with timestamp and direction, followed by each read
 * rendered in the chosen data format. The last test logs random traffic as a 16-byte hex dump,
 * parses it back with ParseHexLog and requires the bytes per direction to come out unchanged.
 */
#include "bridge/HxuBridgeLog.h"

#include <QtTest>

namespace {

// Fixed UTC instant that the expected headers show as 14:03:27.512, so T0 + 18 appears as
// 14:03:27.530.
const qint64 T0 = QDateTime(QDate(2024, 5, 17), QTime(14, 3, 27, 512), Qt::UTC).toMSecsSinceEpoch();

// Reads the bytes of a hex-dump log back, per block, with the block's header.
struct TParsedBlock
{
    QString Header;
    QByteArray Bytes;
};

// A line without the two-space indent starts a new block, with that line as its header. An
// indented line adds its hex bytes to the latest block. Tokens equal to "-" are skipped rather
// than parsed, and the character column is never read.
QList<TParsedBlock> ParseHexLog(const QStringList &Lines)
{
    QList<TParsedBlock> Blocks;
    for (const QString &Line : Lines) {
        if (!Line.startsWith(QLatin1String("  "))) {
            Blocks.append({Line, {}});
            continue;
        }
        // The hex column ends at the first double space after the indent.
        const QString Hex = Line.mid(2).section(QLatin1String("  "), 0, 0);
        for (const QString &Byte : Hex.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (Byte != QLatin1String("-"))
                Blocks.last().Bytes.append(char(Byte.toUInt(nullptr, 16)));
    }
    return Blocks;
}

} // namespace

class TstHxuBridgeLog : public QObject
{
    Q_OBJECT

private slots:
    void blockPerDirectionChange_data();
    void blockPerDirectionChange();
    void eventsEndTheBlock();
    void hexBlocksReassemble();
};

void TstHxuBridgeLog::blockPerDirectionChange_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QStringList>("expected");
    const QString HeaderAB = QStringLiteral("14:03:27.512: A→B /tmp/mon → 127.0.0.1:7");
    const QString HeaderBA = QStringLiteral("14:03:27.530: B→A 127.0.0.1:7 → /tmp/mon");
    // In the text format each read is its own indented line, with CR shown as ^M and LF as ^J.
    QTest::newRow("text") << int(lfText)
                          << QStringList{HeaderAB, QStringLiteral("  AT"), QStringLiteral("  Z^M"), HeaderBA,
                                         QStringLiteral("  OK^M^J")};
    // the character column starts at the hex column's width plus two, behind the indent
    const auto Spaces = [](int Count) { return QString(Count, QLatin1Char(' ')); };
    // Trace for hex8: two bytes take 5 characters, and 20 spaces put the character column 25
    // characters after the indent; four bytes take 11 plus 14, again 25. In hex16 the same sums
    // give 51. CR shows as ← and LF as ↓.
    QTest::newRow("hex8") << int(lfHexDump8)
                          << QStringList{HeaderAB, "  41 54" + Spaces(20) + "AT",
                                         "  5A 0D" + Spaces(20) + "Z←", HeaderBA,
                                         "  4F 4B 0D 0A" + Spaces(14) + "OK←↓"};
    QTest::newRow("hex16") << int(lfHexDump16)
                           << QStringList{HeaderAB, "  41 54" + Spaces(46) + "AT",
                                          "  5A 0D" + Spaces(46) + "Z←", HeaderBA,
                                          "  4F 4B 0D 0A" + Spaces(40) + "OK←↓"};
    // The binary dump writes one line per byte: bits, hex, decimal and the character, with control
    // bytes named as <CR> or <LF>.
    QTest::newRow("bin") << int(lfBinDump1)
                         << QStringList{HeaderAB,
                                        QStringLiteral("   01000001  41   65  A"),
                                        QStringLiteral("   01010100  54   84  T"),
                                        QStringLiteral("   01011010  5A   90  Z"),
                                        QStringLiteral("   00001101  0D   13  <CR>"),
                                        HeaderBA,
                                        QStringLiteral("   01001111  4F   79  O"),
                                        QStringLiteral("   01001011  4B   75  K"),
                                        QStringLiteral("   00001101  0D   13  <CR>"),
                                        QStringLiteral("   00001010  0A   10  <LF>")};
    // With no data format the headers are still written, so direction changes stay visible.
    QTest::newRow("none") << int(lfNone) << QStringList{HeaderAB, HeaderBA};
}

// Two reads in the same direction stay in one block; the reply opens the next, with its own time.
void TstHxuBridgeLog::blockPerDirectionChange()
{
    QFETCH(int, format);
    QFETCH(QStringList, expected);
    QStringList Lines;
    // The first name is the A side: A→B headers print it first, and B→A headers print the two in
    // reverse.
    TBridgeLog Log(QStringLiteral("/tmp/mon"), QStringLiteral("127.0.0.1:7"),
                   [&Lines](const QString &Line) { Lines << Line; });
    Log.SetDataFormat(TLogDataFormat(format));
    Log.Data(TBridgeDirection::AtoB, T0, "AT");
    Log.Data(TBridgeDirection::AtoB, T0 + 5, "Z\r");
    Log.Data(TBridgeDirection::BtoA, T0 + 18, "OK\r\n");
    QCOMPARE(Lines, expected);
}

void TstHxuBridgeLog::eventsEndTheBlock()
{
    QStringList Lines;
    TBridgeLog Log(QStringLiteral("a"), QStringLiteral("b"),
                   [&Lines](const QString &Line) { Lines << Line; });
    // No SetDataFormat call here, yet the data lines look like the text format's. The event line,
    // marked with *, closes the A→B block, so the next read in the same direction gets a fresh
    // header at T0 + 2.
    Log.Data(TBridgeDirection::AtoB, T0, "x");
    Log.Event(T0 + 1, QStringLiteral("B: DTR ON"));
    Log.Data(TBridgeDirection::AtoB, T0 + 2, "y");
    QCOMPARE(Lines, (QStringList{QStringLiteral("14:03:27.512: A→B a → b"), QStringLiteral("  x"),
                                 QStringLiteral("14:03:27.513: * B: DTR ON"),
                                 QStringLiteral("14:03:27.514: A→B a → b"), QStringLiteral("  y")}));
}

// Interleaved reads of every byte value: the blocks read back give the two streams.
void TstHxuBridgeLog::hexBlocksReassemble()
{
    QStringList Lines;
    TBridgeLog Log(QStringLiteral("a"), QStringLiteral("b"),
                   [&Lines](const QString &Line) { Lines << Line; });
    Log.SetDataFormat(lfHexDump16);
    QByteArray SentAB, SentBA;
    // The fixed seed makes every run produce the same traffic. Each of 200 rounds sends 1 to 39
    // random bytes (bounded's upper limit is exclusive) in a random direction, one millisecond
    // after the last.
    QRandomGenerator Random(7);
    for (int Round = 0; Round < 200; ++Round) {
        QByteArray Chunk(int(Random.bounded(1, 40)), Qt::Uninitialized);
        for (char &C : Chunk)
            C = char(Random.bounded(256));
        const bool AtoB = Random.bounded(2) == 0;
        (AtoB ? SentAB : SentBA).append(Chunk);
        Log.Data(AtoB ? TBridgeDirection::AtoB : TBridgeDirection::BtoA, T0 + Round, Chunk);
    }
    QByteArray GotAB, GotBA;
    // Last starts as BtoA only to have a value; First skips the alternation check for the first
    // block.
    TBridgeDirection Last = TBridgeDirection::BtoA;
    bool First = true;
    for (const TParsedBlock &Block : ParseHexLog(Lines)) {
        const bool AtoB = Block.Header.contains(QStringLiteral("A→B"));
        QVERIFY2(Block.Header.contains(AtoB ? QStringLiteral("A→B a → b") : QStringLiteral("B→A b → a")),
                 qPrintable(Block.Header));
        // A block never follows one of its own direction.
        QVERIFY(First || (AtoB ? TBridgeDirection::AtoB : TBridgeDirection::BtoA) != Last);
        Last = AtoB ? TBridgeDirection::AtoB : TBridgeDirection::BtoA;
        First = false;
        (AtoB ? GotAB : GotBA).append(Block.Bytes);
    }
    // Joining each direction's blocks in order must rebuild exactly the bytes sent that way.
    QCOMPARE(GotAB, SentAB);
    QCOMPARE(GotBA, SentBA);
}

QTEST_GUILESS_MAIN(TstHxuBridgeLog)
#include "tst_hxubridgelog.moc"
