/*
 * Checks TLinkList, a doubly linked list whose nodes know their owner and their previous and next
 * neighbours. TKeyNode gives nodes a text key for ordering and a one-character name for reading
 * the order back. It also counts live instances in AliveNodes, so cleanup can confirm that each
 * test freed every node, either directly or through the owning list. TRecordingList logs the
 * notifications the list sends, Fill builds a list from a compact spec, and Names reads a list
 * back while verifying its links and counts in both directions. The slots cover insertion,
 * removal, scanning with removal, sorting, swapping, reversing, duplicates, the stack and node
 * destruction.
 */
#include "support/HxuLinkList.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

// The count goes up in TKeyNode's constructor and down in its destructor; init resets it and
// cleanup requires it back at 0.
int AliveNodes = 0;

// A node with a sort key and a name that tells the nodes apart when their keys are equal.
class TKeyNode : public TListNode
{
public:
    TKeyNode(QString Key, QChar Name) : FKey(std::move(Key)), FName(Name) { ++AliveNodes; }
    ~TKeyNode() override { --AliveNodes; }
    // The key is the text the list uses to sort, ensort and find duplicates.
    QString GetNodeText() const override { return FKey; }
    QChar Name() const { return FName; }

private:
    QString FKey;
    QChar FName;
};

// Records every notification as "<action><name>", e.g. "0a" for the insertion of node a.
class TRecordingList : public TLinkList
{
public:
    QStringList Events;

protected:
    void Notify(TListNode *Node, TListNotifyAction Action) override
    {
        auto *n = dynamic_cast<TKeyNode *>(Node);
        // The action is logged as its number. The tests expect 0 for an added node, 1 for an
        // inserted list, 2 for an extraction, and 2 then 3 for a deletion. Nodes that are not
        // TKeyNode are logged with ?.
        Events << QString::number(int(Action)) + (n ? QString(n->Name()) : QStringLiteral("?"));
    }
};

TKeyNode *Node(const QString &Key, char Name)
{
    return new TKeyNode(Key, QLatin1Char(Name));
}

// "key:name" pairs, e.g. "b:x a:y" gives nodes x (key b) and y (key a), added in this order.
void Fill(TLinkList &List, const QString &Spec)
{
    // Items are split on blanks. The text before the colon becomes the key and the first character
    // after it the name, and an empty spec adds nothing.
    for (const QString &item : Spec.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        List.Add(
            new TKeyNode(item.section(QLatin1Char(':'), 0, 0), item.section(QLatin1Char(':'), 1, 1).at(0)));
}

// The names in list order; also checks that the links, owners and count agree in both directions.
QString Names(TLinkList &List)
{
    QString forward, backward;
    TListNode *prev = nullptr;
    // prev trails p, so each node's back link and owner can be compared with the node actually
    // reached before it.
    for (TListNode *p = List.First(); p; prev = p, p = p->Next()) {
        if (p->Prev() != prev || p->Owner() != &List)
            return QStringLiteral("<broken link>");
        forward += static_cast<TKeyNode *>(p)->Name();
    }
    // The last node and both counting functions must agree with what the forward walk found.
    if (List.Last() != prev || List.Count() != forward.size() || List.CountNodes() != forward.size())
        return QStringLiteral("<broken ends or count>");
    // The backward walk prepends, so its string reads in forward order and can be compared
    // directly.
    for (TListNode *p = List.Last(); p; p = p->Prev())
        backward.prepend(static_cast<TKeyNode *>(p)->Name());
    return forward == backward ? forward : QStringLiteral("<broken back links>");
}

} // namespace

class TstHxuLinkList : public QObject
{
    Q_OBJECT
private slots:
    void init() { AliveNodes = 0; }
    // This runs after each test function, so every node a test created must be gone by then,
    // whether deleted or freed with its list.
    void cleanup() { QCOMPARE(AliveNodes, 0); }

    void positionsAndMembership()
    {
        TLinkList list;
        TKeyNode *a = Node("a", 'a');
        // Insert with a null position puts the node at the front and returns it.
        QCOMPARE(list.Insert(nullptr, a), a);
        QCOMPARE(list.First(), a);
        QCOMPARE(list.Last(), a);
        TKeyNode *c = static_cast<TKeyNode *>(list.Add(Node("c", 'c')));
        // Insert places the new node after the given one, which is why b follows a.
        list.Insert(a, Node("b", 'b'));
        list.InsertFirst(Node("0", '0'));
        QCOMPARE(Names(list), QStringLiteral("0abc"));
        // At is 0-based and returns null outside 0 to Count() - 1.
        QCOMPARE(list.At(-1), nullptr);
        QCOMPARE(list.At(list.Count()), nullptr);
        QCOMPARE(list.At(3), c);
        QCOMPARE(list.IndexOf(c), 3);
        // This node lives on the stack and is never added; its destructor at scope end keeps
        // AliveNodes balanced.
        TKeyNode foreign("x", QLatin1Char('x'));
        QCOMPARE(list.IndexOf(&foreign), -1);
        QVERIFY(!list.HasNode(&foreign));
        // Inserting a null node returns null and leaves the count at 4.
        QCOMPARE(list.Insert(a, nullptr), nullptr);
        QCOMPARE(list.Count(), 4);
    }

    void notifications()
    {
        TRecordingList list;
        Fill(list, "a:a b:b c:c");
        TListNode *b = list.At(1);
        // Extract unlinks b and clears its owner and links but does not free it, so the test
        // deletes it.
        list.Extract(b);
        QVERIFY(b->Owner() == nullptr && b->Next() == nullptr && b->Prev() == nullptr);
        delete b;
        // Delete unlinks and frees the node. With a null node, Delete and Extract do nothing and
        // log nothing.
        list.Delete(list.First());
        list.Delete(nullptr);
        list.Extract(nullptr);
        // The expected log holds three insertions, the extraction of b, and then the deletion of
        // a, logged as an extraction followed by action 3.
        QCOMPARE(list.Events, QStringList({"0a", "0b", "0c", "2b", "2a", "3a"}));
        list.Events.clear();
        // Clear empties the list without any notification, and the node it frees is counted by
        // cleanup.
        list.Clear();
        QVERIFY(list.Events.isEmpty());
        QVERIFY(list.IsEmpty());
    }

    void insertList_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("afterIndex"); // -1: at the front
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("events");
        // Moving nodes into a non-empty list logs one event, action 1 with the first moved node;
        // moving them into an empty list logs nothing.
        QTest::newRow("into empty") << "" << -1 << "xy" << QStringList();
        QTest::newRow("front") << "a:a b:b" << -1 << "xyab" << QStringList({"1x"});
        QTest::newRow("middle") << "a:a b:b" << 0 << "axyb" << QStringList({"1x"});
        QTest::newRow("end") << "a:a b:b" << 1 << "abxy" << QStringList({"1x"});
    }

    void insertList()
    {
        QFETCH(QString, target);
        QFETCH(int, afterIndex);
        TRecordingList list;
        Fill(list, target);
        list.Events.clear();
        TLinkList other;
        Fill(other, "x:x y:y");
        // At(-1) is null, and InsertList takes a null position as the front.
        list.InsertList(list.At(afterIndex), &other);
        QTEST(Names(list), "expected");
        QTEST(list.Events, "events");
        // The source list gives up its nodes and ends empty with a count of 0, so inserting it
        // again changes nothing and logs nothing.
        QVERIFY(other.IsEmpty());
        QCOMPARE(other.Count(), 0);
        list.Events.clear();
        list.InsertList(nullptr, &other);
        QVERIFY(list.Events.isEmpty());
    }

    void scanVisitsEveryNodeWithIndex()
    {
        TLinkList list;
        QString seen;
        QList<int> indexes;
        TListNode *node;
        int index = -7;
        // StartScan prepares the cursor; on an empty list the first Scan returns false at once.
        TLinkList::StartScan(node);
        QVERIFY(!list.Scan(node, index));
        Fill(list, "a:a b:b c:c");
        TLinkList::StartScan(node);
        // Scan moves the cursor to the next node and writes its 0-based position to index.
        while (list.Scan(node, index)) {
            seen += static_cast<TKeyNode *>(node)->Name();
            indexes << index;
        }
        QCOMPARE(seen, QStringLiteral("abc"));
        QCOMPARE(indexes, QList<int>({0, 1, 2}));
    }

    void scanDeleteKeepsTheLoopValid_data()
    {
        QTest::addColumn<QString>("drop");
        QTest::addColumn<QString>("visited");
        QTest::addColumn<QString>("left");
        QTest::newRow("first") << "a"
                               << "abcd"
                               << "bcd";
        QTest::newRow("last") << "d"
                              << "abcd"
                              << "abc";
        QTest::newRow("alternate") << "ac"
                                   << "abcd"
                                   << "bd";
        QTest::newRow("all") << "abcd"
                             << "abcd"
                             << "";
    }

    void scanDeleteKeepsTheLoopValid()
    {
        QFETCH(QString, drop);
        TLinkList list;
        Fill(list, "a:a b:b c:c d:d");
        QString visited;
        TListNode *node;
        TLinkList::StartScan(node);
        // ScanDelete frees the current node but leaves the cursor so that the next Scan still
        // moves on to the following node. Each node is visited whatever gets dropped.
        while (list.Scan(node)) {
            const QChar name = static_cast<TKeyNode *>(node)->Name();
            visited += name;
            if (drop.contains(name))
                list.ScanDelete(node);
        }
        QTEST(visited, "visited");
        QTEST(Names(list), "left");
    }

    void scanExtractHandsTheNodeBack()
    {
        TLinkList list;
        Fill(list, "a:a b:b c:c");
        TListNode *node;
        TLinkList::StartScan(node);
        list.Scan(node);
        list.Scan(node);
        // After two Scans the cursor is on b. ScanExtract detaches b and hands it back unfreed,
        // and the next Scan continues with c.
        TListNode *extracted = list.ScanExtract(node);
        QCOMPARE(static_cast<TKeyNode *>(extracted)->Name(), QLatin1Char('b'));
        QVERIFY(extracted->Owner() == nullptr);
        QVERIFY(list.Scan(node));
        QCOMPARE(static_cast<TKeyNode *>(node)->Name(), QLatin1Char('c'));
        QCOMPARE(Names(list), QStringLiteral("ac"));
        delete extracted;
    }

    void ensortPlacesEqualKeysBehind()
    {
        TLinkList list;
        // Ensort inserts each node in key order, comparing keys without regard to case, and puts a
        // new node after those with an equal key. The result is a2 a5 b1 b4 B6 c3, which reads
        // 251463.
        for (const char *item : {"b:1", "a:2", "c:3", "b:4", "a:5", "B:6"})
            list.Ensort(Node(QString::fromLatin1(item).left(1), item[2]));
        QCOMPARE(Names(list), QStringLiteral("251463"));
    }

    void sort_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("one") << "a:a"
                             << "a";
        // Sort compares keys without regard to case and, as these rows expect, leaves equal keys
        // in the reverse of their input order: a4 a2 b3 b1 c5 reads 42315.
        QTest::newRow("two equal swap") << "k:A k:B"
                                        << "BA";
        QTest::newRow("four equal reverse") << "k:A k:B k:C k:D"
                                            << "DCBA";
        QTest::newRow("case-insensitive ties") << "x:A X:B"
                                               << "BA";
        QTest::newRow("distinct") << "d:d b:b e:e a:a c:c"
                                  << "abcde";
        QTest::newRow("mixed ties") << "b:1 a:2 b:3 a:4 c:5"
                                    << "42315";
    }

    void sort()
    {
        QFETCH(QString, input);
        TRecordingList list;
        Fill(list, input);
        list.Sort();
        QTEST(Names(list), "expected");
    }

    void sortWithCompareFuncOrdersManyNodes()
    {
        TLinkList list;
        // A fixed seed makes the 300 keys, numbers 0 to 49 with many repeats, the same on every
        // run.
        QRandomGenerator rng(42);
        for (int i = 0; i < 300; ++i)
            list.Add(Node(QString::number(rng.bounded(50)), 'n'));
        // The compare function returns a negative, zero or positive difference; keys below 50 keep
        // the subtraction far from overflow.
        const auto numeric = [](TListNode *a, TListNode *b) {
            return a->GetNodeText().toInt() - b->GetNodeText().toInt();
        };
        list.Sort(numeric);
        // Names returning 300 names confirms that the sort lost or mislinked no node.
        QCOMPARE(Names(list).size(), 300);
        for (TListNode *p = list.First(); p->Next(); p = p->Next())
            QVERIFY(numeric(p, p->Next()) <= 0);
    }

    void swap_data()
    {
        QTest::addColumn<int>("i1");
        QTest::addColumn<int>("i2");
        QTest::addColumn<QString>("expected");
        // Swap exchanges the places of two nodes in either argument order, including neighbours
        // and the two ends; the same node twice changes nothing.
        QTest::newRow("adjacent") << 1 << 2 << "acbd";
        QTest::newRow("adjacent reversed args") << 2 << 1 << "acbd";
        QTest::newRow("first and last") << 0 << 3 << "dbca";
        QTest::newRow("first and second") << 0 << 1 << "bacd";
        QTest::newRow("apart") << 0 << 2 << "cbad";
        QTest::newRow("same") << 2 << 2 << "abcd";
    }

    void swap()
    {
        QFETCH(int, i1);
        QFETCH(int, i2);
        TRecordingList list;
        Fill(list, "a:a b:b c:c d:d");
        list.Events.clear();
        list.Swap(list.At(i1), list.At(i2));
        QTEST(Names(list), "expected");
        // Swapping sends no notifications.
        QVERIFY(list.Events.isEmpty());
    }

    void revert()
    {
        TLinkList list;
        Fill(list, "a:a b:b c:c");
        // Revert reverses the order in place.
        list.Revert();
        QCOMPARE(Names(list), QStringLiteral("cba"));
    }

    void deleteDuplicates()
    {
        TLinkList byText;
        // DeleteDuplicates keeps the first node of each key, comparing without regard to case, so
        // A3 and b5 go and 124 is left.
        Fill(byText, "a:1 b:2 A:3 c:4 b:5");
        byText.DeleteDuplicates();
        QCOMPARE(Names(byText), QStringLiteral("124"));

        // Plain nodes have no text, so they all compare equal.
        TLinkList plain;
        for (int i = 0; i < 3; ++i)
            plain.Add(new TListNode);
        TListNode *first = plain.First();
        plain.DeleteDuplicates();
        QCOMPARE(plain.Count(), 1);
        // The node kept is the first one.
        QCOMPARE(plain.First(), first);
    }

    void stack()
    {
        TStack stack;
        // Pop on an empty stack returns null.
        QCOMPARE(stack.Pop(), nullptr);
        stack.Push(Node("a", 'a'));
        TListNode *b = stack.Push(Node("b", 'b'));
        // Pop returns the most recently pushed node, detached and not freed; a stays behind and is
        // freed with the stack.
        TListNode *popped = stack.Pop();
        QCOMPARE(popped, b);
        QVERIFY(popped->Owner() == nullptr);
        delete popped;
        QCOMPARE(stack.Count(), 1);
    }

    void freedNodeLeavesItsList()
    {
        TRecordingList list;
        Fill(list, "a:a b:b c:c");
        // Deleting a node directly unlinks it from its owner, so the list reads ac afterwards.
        delete list.At(1);
        QCOMPARE(Names(list), QStringLiteral("ac"));

        // A nested list frees its own nodes and leaves its parent.
        auto *inner = new TLinkList;
        Fill(*inner, "x:x y:y");
        // A TLinkList is itself a node and can be added to another list.
        list.Add(inner);
        // Freeing the nested list frees x and y and removes the list from its parent, so the count
        // returns to 2.
        delete inner;
        QCOMPARE(list.Count(), 2);
    }
};

QTEST_GUILESS_MAIN(TstHxuLinkList)
#include "tst_hxulinklist.moc"
