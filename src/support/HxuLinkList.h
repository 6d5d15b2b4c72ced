#pragma once

#include <QString>

#include <functional>

class TLinkList;

// A node of an intrusive list: the links live in the node itself, and the list owns what it holds.
class TListNode
{
public:
    TListNode() = default;
    // A node freed while still linked unlinks itself first, so its list never keeps a dangling link.
    virtual ~TListNode();
    TListNode(const TListNode &) = delete;
    TListNode &operator=(const TListNode &) = delete;

    TListNode *Next() const { return FNext; }
    TListNode *Prev() const { return FPrev; }
    TLinkList *Owner() const { return FOwner; }

    // The text the default comparison of a list sorts by; empty unless a subclass says otherwise.
    virtual QString GetNodeText() const;

private:
    friend class TLinkList;
    TListNode *FNext = nullptr;
    TListNode *FPrev = nullptr;
    TLinkList *FOwner = nullptr;
};

enum TListNotifyAction : int
{
    naInserted = 0,     // one node was linked in
    naListInserted = 1, // a whole list was moved in; the node passed is its first node
    naExtracted = 2,    // a node was unlinked and handed back to the caller
    naDeleting = 3,     // a node was unlinked and is about to be freed
};

using TCompareFunc = std::function<int(TListNode *Node1, TListNode *Node2)>;

// Doubly linked list of TListNode objects that owns them: Delete, Clear and the destructor free the
// nodes; Extract hands one back. Being a node itself, a list can sit in another list.
class TLinkList : public TListNode
{
public:
    TLinkList() = default;
    ~TLinkList() override;

    TListNode *First() const { return FStartNode; }
    TListNode *Last() const { return FEndNode; }
    int Count() const { return FCount; }
    bool IsEmpty() const { return FStartNode == nullptr; }
    bool IsFilled() const { return FStartNode != nullptr; }

    int CountNodes();
    TListNode *At(int Index0) const;
    int IndexOf(const TListNode *Node) const;
    bool HasNode(const TListNode *Node) const { return IndexOf(Node) >= 0; }

    TListNode *Add(TListNode *Node) { return Insert(FEndNode, Node); }
    TListNode *Insert(TListNode *InsertAfterNode, TListNode *Node);
    TListNode *InsertFirst(TListNode *Node) { return Insert(nullptr, Node); }
    void InsertList(TListNode *InsertAfter, TLinkList *TheList);
    void Extract(TListNode *Node);
    void Delete(TListNode *Node);
    void Clear();
    void DeleteDuplicates();

    TListNode *Ensort(TListNode *Node);
    TListNode *Ensort(TListNode *Node, const TCompareFunc &CompareFunc);
    void Swap(TListNode *Node1, TListNode *Node2);
    void Sort();
    void Sort(const TCompareFunc &CompareFunc);
    void Revert();

    // Scanning: StartScan, then Scan while it returns true. ScanExtract and ScanDelete remove the
    // current node and step back, so the next Scan continues with the node that followed it.
    static void StartScan(TListNode *&ScanNode) { ScanNode = nullptr; }
    bool Scan(TListNode *&ScanNode) const;
    bool Scan(TListNode *&ScanNode, int &Index0) const;
    TListNode *ScanExtract(TListNode *&ScanNode);
    void ScanDelete(TListNode *&ScanNode);

    // Locale-aware and case-insensitive comparison of the nodes' texts.
    virtual int Compare(TListNode *Node1, TListNode *Node2);

protected:
    // Called after every structural change; lets subclasses keep derived state in step.
    virtual void Notify(TListNode *Node, TListNotifyAction Action);

private:
    void LinkAfter(TListNode *After, TListNode *Node);
    void Unlink(TListNode *Node);
    void Merge(TLinkList &Second, const TCompareFunc &CompareFunc);

    TListNode *FStartNode = nullptr;
    TListNode *FEndNode = nullptr;
    int FCount = 0;
};

// Last in, first out on top of the list: Push adds at the end, Pop takes the last node back.
class TStack : public TLinkList
{
public:
    TListNode *Push(TListNode *Element) { return Add(Element); }
    TListNode *Pop();
};
