// The intrusive doubly linked list most of the game's records live in.
#pragma once

#include <cstdint>

// Base of every list element: the links and a virtual destructor, nothing else.
class CLinkedListObject {
public:
    CLinkedListObject() = default;
    virtual ~CLinkedListObject() = default;

    CLinkedListObject* next = nullptr;
    CLinkedListObject* prev = nullptr;
};

// Implemented by elements that can be matched against another list's elements:
// 0 the same, 1 the same item with changed contents, anything else not the same item.
class CLinkedListCompare {
public:
    virtual ~CLinkedListCompare() = default;
    virtual int CompareWith(CLinkedListObject* other) = 0;
};

// The list owns its elements: destroying it destroys every element still in it.
class CLinkedList {
public:
    // A record of Compare's result list.
    class CCompareResult : public CLinkedListObject {
    public:
        CLinkedListObject* mine = nullptr;
        CLinkedListObject* theirs = nullptr;
        int kind = 3;  // 0 same, 1 changed, 4 only in the other list, 5 only in this list
    };

    CLinkedList() = default;
    CLinkedList(const CLinkedList&) = delete;
    CLinkedList& operator=(const CLinkedList&) = delete;
    virtual ~CLinkedList();

    virtual CLinkedListObject* AddTail(CLinkedListObject* element);
    virtual CLinkedListObject* InsertAfter(CLinkedListObject* element, CLinkedListObject* after);
    virtual CLinkedListObject* InsertBefore(CLinkedListObject* element, CLinkedListObject* before);
    virtual bool Remove(CLinkedListObject* element);
    virtual bool Delete(CLinkedListObject* element);
    // Delete for an element known to be in this list: it is not looked for first.
    void DeleteMember(CLinkedListObject* element);
    virtual CLinkedListObject* RemoveHead();
    virtual void DeleteAll();
    virtual bool Contains(CLinkedListObject* element);
    virtual CLinkedListObject* GetAt(int index);
    virtual uint32_t GetCount();
    virtual uint32_t IndexOf(CLinkedListObject* element);
    virtual bool IsEmpty();
    virtual CLinkedListObject* GetHead();
    virtual CLinkedListObject* GetTail();
    virtual bool Compare(CLinkedList* other, CLinkedList* results);
    virtual int FindMatch(CLinkedListObject* element, CLinkedListObject*& match);

protected:
    // Takes a member out of the links.
    void Unlink(CLinkedListObject* element);

    CLinkedListObject* head = nullptr;
    CLinkedListObject* tail = nullptr;
    uint32_t count = 0;
};
