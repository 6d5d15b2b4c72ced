/*
 * Keeps an owning doubly linked list whose nodes carry their own links and a pointer to the list
 * that holds them. LinkAfter and Unlink only rewire the links and the start and end pointers.
 * Insert, Extract and Delete wrap them, keep FCount and FOwner in step and then call the virtual
 * Notify. A node's destructor detaches it through its owner, so each path here that frees nodes
 * clears FOwner first. Sort is a merge sort that splits the list in place.
 */
#include "support/HxuLinkList.h"

#include <utility>

TListNode::~TListNode()
{
    // A TLinkList that is itself a node reaches this after its own destructor has freed its nodes,
    // and then leaves its outer list.
    if (FOwner)
        FOwner->Extract(this);
}

QString TListNode::GetNodeText() const
{
    return QString();
}

TLinkList::~TLinkList()
{
    Clear();
}

// Raw relinking: no count, owner or notification; the public operations add those.
void TLinkList::LinkAfter(TListNode *After, TListNode *Node)
{
    Node->FPrev = After;
    Node->FNext = After ? After->FNext : FStartNode;
    if (Node->FNext)
        Node->FNext->FPrev = Node;
    else
        FEndNode = Node;
    if (After)
        After->FNext = Node;
    else
        FStartNode = Node;
}

void TLinkList::Unlink(TListNode *Node)
{
    if (Node->FPrev)
        Node->FPrev->FNext = Node->FNext;
    else
        FStartNode = Node->FNext;
    if (Node->FNext)
        Node->FNext->FPrev = Node->FPrev;
    else
        FEndNode = Node->FPrev;
    Node->FNext = nullptr;
    Node->FPrev = nullptr;
}

int TLinkList::CountNodes()
{
    int n = 0;
    for (TListNode *p = FStartNode; p; p = p->FNext)
        ++n;
    FCount = n;
    return n;
}

TListNode *TLinkList::At(int Index0) const
{
    if (Index0 < 0)
        return nullptr;
    TListNode *p = FStartNode;
    for (; p && Index0 > 0; --Index0)
        p = p->FNext;
    return p;
}

int TLinkList::IndexOf(const TListNode *Node) const
{
    int i = 0;
    for (TListNode *p = FStartNode; p; p = p->FNext, ++i)
        if (p == Node)
            return i;
    return -1;
}

TListNode *TLinkList::Insert(TListNode *InsertAfterNode, TListNode *Node)
{
    if (!Node)
        return nullptr;
    // A null InsertAfterNode puts the node at the front. LinkAfter overwrites the node's links as
    // they are, so the node must not sit in another list, because its old neighbours would keep
    // pointing at it.
    LinkAfter(InsertAfterNode, Node);
    Node->FOwner = this;
    ++FCount;
    Notify(Node, naInserted);
    return Node;
}

void TLinkList::InsertList(TListNode *InsertAfter, TLinkList *TheList)
{
    if (!TheList || TheList == this || TheList->IsEmpty())
        return;
    TListNode *first = TheList->FStartNode;
    TListNode *last = TheList->FEndNode;
    int moved = 0;
    for (TListNode *p = first; p; p = p->FNext) {
        p->FOwner = this;
        ++moved;
    }
    TheList->FStartNode = TheList->FEndNode = nullptr;
    TheList->FCount = 0;

    const bool wasEmpty = IsEmpty();
    // Into an empty list InsertAfter is ignored and the moved chain simply becomes the list; no
    // notification is sent in that case.
    TListNode *after = wasEmpty ? nullptr : InsertAfter;
    TListNode *before = after ? after->FNext : FStartNode;
    first->FPrev = after;
    last->FNext = before;
    if (after)
        after->FNext = first;
    else
        FStartNode = first;
    if (before)
        before->FPrev = last;
    else
        FEndNode = last;
    FCount += moved;
    if (!wasEmpty)
        Notify(first, naListInserted);
}

void TLinkList::Extract(TListNode *Node)
{
    if (!Node)
        return;
    Unlink(Node);
    Node->FOwner = nullptr;
    --FCount;
    Notify(Node, naExtracted);
}

void TLinkList::Delete(TListNode *Node)
{
    if (!Node)
        return;
    Extract(Node);
    // Extract has already cleared FOwner, so the node's destructor below does not try to unlink it
    // a second time.
    Notify(Node, naDeleting);
    delete Node;
}

void TLinkList::Clear()
{
    TListNode *p = FStartNode;
    // The list is emptied before the first delete and each node loses its owner, so no node
    // destructor reaches back into this list. Clear sends no notifications.
    FStartNode = FEndNode = nullptr;
    FCount = 0;
    while (p) {
        TListNode *next = p->FNext;
        p->FOwner = nullptr;
        p->FNext = p->FPrev = nullptr;
        delete p;
        p = next;
    }
}

void TLinkList::DeleteDuplicates()
{
    // Keeps the first node of every group of equal nodes and deletes the later ones, at quadratic
    // cost. next is read before Delete frees m, and n itself is never deleted.
    for (TListNode *n = FStartNode; n; n = n->FNext) {
        TListNode *m = n->FNext;
        while (m) {
            TListNode *next = m->FNext;
            if (Compare(n, m) == 0)
                Delete(m);
            m = next;
        }
    }
}

TListNode *TLinkList::Ensort(TListNode *Node)
{
    return Ensort(Node, [this](TListNode *a, TListNode *b) { return Compare(a, b); });
}

TListNode *TLinkList::Ensort(TListNode *Node, const TCompareFunc &CompareFunc)
{
    if (!Node)
        return nullptr;
    // Walks back past every node that compares greater, so the new node lands after its equals.
    // Inserting 3 into 1,3,5 stops at the existing 3 and gives 1,3,3,5 with the new node third. An
    // empty list, or a node smaller than all others, takes the front.
    TListNode *after = FEndNode;
    while (after && CompareFunc(after, Node) > 0)
        after = after->FPrev;
    return Insert(after, Node);
}

void TLinkList::Swap(TListNode *Node1, TListNode *Node2)
{
    if (!Node1 || !Node2 || Node1 == Node2)
        return;
    if (Node2->FNext == Node1)
        std::swap(Node1, Node2);
    if (Node1->FNext == Node2) {
        TListNode *after = Node1->FPrev;
        Unlink(Node2);
        LinkAfter(after, Node2);
        return;
    }
    // The nodes are not neighbours, so neither predecessor is the other node and both stay valid
    // anchors after unlinking. Swap sends no notification.
    TListNode *after1 = Node1->FPrev;
    TListNode *after2 = Node2->FPrev;
    Unlink(Node1);
    Unlink(Node2);
    LinkAfter(after1, Node2);
    LinkAfter(after2, Node1);
}

void TLinkList::Sort()
{
    Sort([this](TListNode *a, TListNode *b) { return Compare(a, b); });
}

void TLinkList::Sort(const TCompareFunc &CompareFunc)
{
    if (FCount < 2)
        return;
    // With 5 nodes, half is 2: At(1) ends the first half and the second list takes the other 3.
    const int half = FCount / 2;
    TListNode *endOfFirst = At(half - 1);

    // The second half moves to a plain list that neither notifies nor owns for good: its nodes keep
    // this list as owner until the merge links them back here.
    TLinkList second;
    second.FStartNode = endOfFirst->FNext;
    second.FEndNode = FEndNode;
    second.FCount = FCount - half;
    second.FStartNode->FPrev = nullptr;
    endOfFirst->FNext = nullptr;
    FEndNode = endOfFirst;
    FCount = half;

    Sort(CompareFunc);
    second.Sort(CompareFunc);
    // Merge moves the second half's nodes back through Insert and Add, so a subclass receives
    // naInserted for each of them. The nodes that stayed in this half send nothing.
    Merge(second, CompareFunc);
}

// On equal keys the node of the second half goes in front, which makes the sort unstable; the
// order is kept as it is because callers may rely on it.
void TLinkList::Merge(TLinkList &Second, const TCompareFunc &CompareFunc)
{
    TListNode *n1 = FStartNode;
    TListNode *n2 = Second.FStartNode;
    while (n1 && n2) {
        if (CompareFunc(n1, n2) < 0) {
            n1 = n1->FNext;
        } else {
            TListNode *next2 = n2->FNext;
            Second.Extract(n2);
            Insert(n1->FPrev, n2);
            n2 = next2;
        }
    }
    while (n2) {
        TListNode *next2 = n2->FNext;
        Second.Extract(n2);
        Add(n2);
        n2 = next2;
    }
}

void TLinkList::Revert()
{
    // After the swap FPrev holds the old FNext, so the loop still walks the original order
    // forward. FCount is unchanged and nothing is notified.
    for (TListNode *p = FStartNode; p; p = p->FPrev)
        std::swap(p->FNext, p->FPrev);
    std::swap(FStartNode, FEndNode);
}

bool TLinkList::Scan(TListNode *&ScanNode) const
{
    if (!FStartNode || ScanNode == FEndNode)
        return false;
    ScanNode = ScanNode ? ScanNode->FNext : FStartNode;
    return ScanNode != nullptr;
}

bool TLinkList::Scan(TListNode *&ScanNode, int &Index0) const
{
    const bool fromStart = ScanNode == nullptr;
    if (!Scan(ScanNode))
        return false;
    Index0 = fromStart ? 0 : Index0 + 1;
    return true;
}

TListNode *TLinkList::ScanExtract(TListNode *&ScanNode)
{
    TListNode *extracted = ScanNode;
    if (!extracted)
        return nullptr;
    ScanNode = extracted->FPrev;
    Extract(extracted);
    return extracted;
}

void TLinkList::ScanDelete(TListNode *&ScanNode)
{
    TListNode *node = ScanExtract(ScanNode);
    if (!node)
        return;
    Notify(node, naDeleting);
    delete node;
}

int TLinkList::Compare(TListNode *Node1, TListNode *Node2)
{
    return QString::localeAwareCompare(Node1->GetNodeText().toCaseFolded(),
                                       Node2->GetNodeText().toCaseFolded());
}

void TLinkList::Notify(TListNode *, TListNotifyAction) {}

TListNode *TStack::Pop()
{
    // On an empty stack Last is null, Extract ignores it and Pop returns nullptr.
    TListNode *node = Last();
    Extract(node);
    return node;
}
