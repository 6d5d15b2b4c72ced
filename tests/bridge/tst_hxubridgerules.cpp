/*
 * Checks ParseBridgeRule and TBridgeRules. A rule text is a direction, a colon and kind=argument.
 * Parsing fills a TBridgeRule and returns an error string that is empty on success, and Text()
 * describes the parsed rule. Parsed rules are added to a TBridgeRules, whose Apply rewrites a
 * block in rule order and appends events to a list.
 */
#include "bridge/HxuBridgeRules.h"

#include <QtTest>

class TstHxuBridgeRules : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void apply_data();
    void apply();
    void dropWithSeedRepeats();
};

void TstHxuBridgeRules::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("described");
    // Direction names are accepted in either case. Descriptions show the decoded escapes, with
    // non-printable bytes as \xHH, so \r becomes \x0d and \/ a plain slash.
    QTest::newRow("delay") << "a2b:delay=20" << true << "delay 20 ms";
    QTest::newRow("drop seed") << "B2A:drop=0.25@42" << true << "drop p=0.25 seed 42";
    QTest::newRow("replace escapes") << "a2b:replace=OK\\r/ERR\\x00\\/" << true
                                     << "replace \"OK\\x0d\" with \"ERR\\x00/\"";
    // The inject argument is pattern/insert, and the description names the insert first.
    QTest::newRow("inject") << "b2a:inject=\\n/+++" << true << "inject \"+++\" after \"\\x0a\"";
    QTest::newRow("no direction") << "delay=20" << false << "";
    QTest::newRow("bad direction") << "c2d:delay=20" << false << "";
    QTest::newRow("negative delay") << "a2b:delay=-1" << false << "";
    QTest::newRow("probability above 1") << "a2b:drop=1.5" << false << "";
    QTest::newRow("bad seed") << "a2b:drop=0.5@x" << false << "";
    QTest::newRow("no slash") << "a2b:replace=OK" << false << "";
    QTest::newRow("empty pattern") << "a2b:inject=/x" << false << "";
    QTest::newRow("bad escape") << "a2b:replace=\\q/x" << false << "";
    QTest::newRow("short hex") << "a2b:replace=\\x4/x" << false << "";
    QTest::newRow("unknown kind") << "a2b:shuffle=1" << false << "";
}

void TstHxuBridgeRules::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, described);
    TBridgeRule Rule;
    const QString Error = ParseBridgeRule(text, Rule);
    QCOMPARE(Error.isEmpty(), ok);
    if (ok)
        QCOMPARE(Rule.Text(), described);
    else
        QVERIFY(Error.contains(text));
}

void TstHxuBridgeRules::apply_data()
{
    QTest::addColumn<QStringList>("rules");
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<int>("events");
    // Events count rules that acted, not matches: two replacements give one event, and no match
    // gives none.
    QTest::newRow("replace every match") << QStringList{"a2b:replace=OK/ERROR"} << QByteArray("OK\r\nOK\r\n")
                                         << QByteArray("ERROR\r\nERROR\r\n") << 1;
    QTest::newRow("replace without match")
        << QStringList{"a2b:replace=OK/ERROR"} << QByteArray("NO CARRIER") << QByteArray("NO CARRIER") << 0;
    QTest::newRow("inject after match")
        << QStringList{"a2b:inject=\\r/\\n"} << QByteArray("A\rB\r") << QByteArray("A\r\nB\r\n") << 1;
    // Trace: a→bb turns xa into xbb, then ! is inserted after bb, giving xbb! and one event per
    // rule.
    QTest::newRow("rules in order") << QStringList{"a2b:replace=a/bb", "a2b:inject=bb/!"} << QByteArray("xa")
                                    << QByteArray("xbb!") << 2;
    // A drop with p=1 empties the block, and the replace after it adds no event, so the count
    // stays 1.
    QTest::newRow("drop all") << QStringList{"a2b:drop=1", "a2b:replace=x/y"} << QByteArray("xxx")
                              << QByteArray() << 1;
    QTest::newRow("drop none") << QStringList{"a2b:drop=0"} << QByteArray("xxx") << QByteArray("xxx") << 0;
    // A delay rule leaves the bytes untouched, zero bytes included, and Apply logs no event for
    // it.
    QTest::newRow("delay leaves bytes")
        << QStringList{"a2b:delay=5"} << QByteArray("\0\1", 2) << QByteArray("\0\1", 2) << 0;
}

void TstHxuBridgeRules::apply()
{
    QFETCH(QStringList, rules);
    QFETCH(QByteArray, block);
    QFETCH(QByteArray, result);
    QFETCH(int, events);
    TBridgeRules Rules;
    for (const QString &Text : rules) {
        TBridgeRule Rule;
        QCOMPARE(ParseBridgeRule(Text, Rule), QString());
        Rules.Add(Rule);
    }
    QStringList Events;
    QCOMPARE(Rules.Apply(block, Events), result);
    QCOMPARE(Events.size(), events);
}

// The same seed drops the same blocks; the events say which rule dropped how much.
void TstHxuBridgeRules::dropWithSeedRepeats()
{
    // Each run builds fresh rules from the same seed, so the two runs must make the same 64
    // keep-or-drop choices. Any unexpected event text makes the run return an empty list, which
    // the size check then rejects.
    const auto Run = [] {
        TBridgeRule Rule;
        ParseBridgeRule(QStringLiteral("a2b:drop=0.5@1234"), Rule);
        TBridgeRules Rules;
        Rules.Add(Rule);
        QList<bool> Kept;
        QStringList Events;
        for (int Index = 0; Index < 64; ++Index)
            Kept << !Rules.Apply(QByteArray(3, 'x'), Events).isEmpty();
        for (const QString &Event : Events)
            if (Event != QLatin1String("3 bytes dropped (drop p=0.5 seed 1234)"))
                return QList<bool>();
        return Kept;
    };
    const QList<bool> First = Run();
    QCOMPARE(First.size(), 64);
    QCOMPARE(Run(), First);
    // With p=0.5 both outcomes must occur at least once in 64 tries.
    QVERIFY(First.contains(true) && First.contains(false));
}

QTEST_GUILESS_MAIN(TstHxuBridgeRules)
#include "tst_hxubridgerules.moc"
