/*
 * Keeps elements in a chain built from their own next and prev pointers, with head, tail and count
 * updated together on each change. Adding an element hands it to the list; Remove and RemoveHead
 * hand it back to the caller, while the deleting methods destroy it. Membership is tested by
 * walking from the head, so operations that check it take time in proportion to the length.
 * Compare matches two lists through FindMatch and writes its findings into a third.
 */
#include "foundation/LinkedList.h"

CLinkedList::~CLinkedList() {
    // Not virtual dispatch here: the derived part is already gone.
    CLinkedList::DeleteAll();
}

// The element must not be in a list already: its links are overwritten without a look, which would
// cut the old chain.
CLinkedListObject* CLinkedList::AddTail(CLinkedListObject* element) {
    if (element == nullptr) return nullptr;
    element->next = nullptr;
    element->prev = tail;
    if (tail != nullptr) {
        tail->next = element;
    } else {
        head = element;
    }
    tail = element;
    ++count;
    return element;
}

// In an empty list after is ignored and the element becomes the only member. If after is not in
// this list, the element is returned unlinked and still belongs to the caller, so the return value
// does not tell whether it was inserted.
CLinkedListObject* CLinkedList::InsertAfter(CLinkedListObject* element, CLinkedListObject* after) {
    if (element == nullptr) return nullptr;
    element->next = nullptr;
    element->prev = nullptr;
    if (head == nullptr || tail == nullptr) {
        head = tail = element;
        ++count;
        return element;
    }
    if (after == nullptr) return AddTail(element);
    if (!Contains(after)) return element;
    element->prev = after;
    element->next = after->next;
    if (after->next != nullptr) {
        after->next->prev = element;
    } else {
        tail = element;
    }
    // Comes last because the lines above still need the old after->next.
    after->next = element;
    ++count;
    return element;
}

CLinkedListObject* CLinkedList::InsertBefore(CLinkedListObject* element, CLinkedListObject* before) {
    if (element == nullptr) return nullptr;
    element->next = nullptr;
    element->prev = nullptr;
    if (head == nullptr || tail == nullptr) {
        head = tail = element;
        ++count;
        return element;
    }
    // A null before means the end of the list, not the front.
    if (before == nullptr) return InsertAfter(element, GetTail());
    if (!Contains(before)) return element;
    element->next = before;
    element->prev = before->prev;
    if (before->prev != nullptr) {
        before->prev->next = element;
    } else {
        head = element;
    }
    before->prev = element;
    ++count;
    return element;
}

// The search keeps an element of another list from changing this list's head, tail or count.
bool CLinkedList::Remove(CLinkedListObject* element) {
    if (element == nullptr || !Contains(element)) return false;
    Unlink(element);
    return true;
}

void CLinkedList::DeleteMember(CLinkedListObject* element) {
    if (element == nullptr) return;
    Unlink(element);
    delete element;
}

// A missing neighbour means the element was at that end, so head or tail moves instead. The
// element's own links keep their old values.
void CLinkedList::Unlink(CLinkedListObject* element) {
    if (element->prev != nullptr) {
        element->prev->next = element->next;
    } else {
        head = element->next;
    }
    if (element->next != nullptr) {
        element->next->prev = element->prev;
    } else {
        tail = element->prev;
    }
    --count;
}

// The element is destroyed even when it was not in this list; the result only says whether it was.
bool CLinkedList::Delete(CLinkedListObject* element) {
    if (element == nullptr) return false;
    bool removed = Remove(element);
    delete element;
    return removed;
}

CLinkedListObject* CLinkedList::RemoveHead() {
    CLinkedListObject* first = head;
    if (first != nullptr) Remove(first);
    return first;
}

void CLinkedList::DeleteAll() {
    while (head != nullptr) {
        CLinkedListObject* first = head;
        CLinkedList::Remove(first);
        delete first;
    }
    head = nullptr;
    tail = nullptr;
}

bool CLinkedList::Contains(CLinkedListObject* element) {
    for (CLinkedListObject* e = head; e != nullptr; e = e->next) {
        if (e == element) return true;
    }
    return false;
}

// An index at or past the end runs off the chain and gives null.
CLinkedListObject* CLinkedList::GetAt(int index) {
    if (index < 0) return nullptr;
    CLinkedListObject* e = head;
    for (int i = 0; i < index && e != nullptr; ++i) e = e->next;
    return e;
}

uint32_t CLinkedList::GetCount() { return count; }

uint32_t CLinkedList::IndexOf(CLinkedListObject* element) {
    uint32_t index = 0;
    for (CLinkedListObject* e = head; e != nullptr; e = e->next, ++index) {
        if (e == element) return index;
    }
    return 0xFFFFFFFFu;
}

bool CLinkedList::IsEmpty() { return head == nullptr && tail == nullptr; }

CLinkedListObject* CLinkedList::GetHead() { return head; }

CLinkedListObject* CLinkedList::GetTail() { return tail; }

// Returns 0 or 1 from the first element that matches, 2 with a null match when none does, and 3
// for a null element, leaving match untouched. The search ends at the first element that cannot be
// compared.
int CLinkedList::FindMatch(CLinkedListObject* element, CLinkedListObject*& match) {
    if (element == nullptr) return 3;
    for (CLinkedListObject* e = head; e != nullptr; e = e->next) {
        auto* comparable = dynamic_cast<CLinkedListCompare*>(e);
        if (comparable == nullptr) break;
        int result = comparable->CompareWith(element);
        if (result == 0 || result == 1) {
            match = e;
            return result;
        }
    }
    match = nullptr;
    return 2;
}

// The first pass records each element of other as same, changed or only there; the second adds
// those of this list that no record mentions. If this list holds A and B and other holds a changed
// A and C, the kinds come out as 1, 4, 5. Records only point at the elements, so both lists must
// outlive their use.
bool CLinkedList::Compare(CLinkedList* other, CLinkedList* results) {
    if (results == nullptr) return false;
    if (other != nullptr) {
        for (CLinkedListObject* theirs = other->GetHead(); theirs != nullptr; theirs = theirs->next) {
            if (dynamic_cast<CLinkedListCompare*>(theirs) == nullptr) break;
            CLinkedListObject* match = nullptr;
            int found = FindMatch(theirs, match);
            if (found == 3) continue;
            auto* record = new CCompareResult;
            record->theirs = theirs;
            if (found == 2) {
                record->mine = nullptr;
                record->kind = 4;
            } else {
                record->mine = match;
                record->kind = found;
            }
            results->AddTail(record);
        }
    }
    for (CLinkedListObject* mine = head; mine != nullptr; mine = mine->next) {
        if (dynamic_cast<CLinkedListCompare*>(mine) == nullptr) break;
        bool recorded = false;
        // Records already in results are searched too, so the caller should pass an empty list.
        for (CLinkedListObject* r = results->GetHead(); r != nullptr; r = r->next) {
            auto* record = dynamic_cast<CCompareResult*>(r);
            if (record == nullptr) break;
            if (record->mine == mine) {
                recorded = true;
                break;
            }
        }
        if (!recorded) {
            auto* record = new CCompareResult;
            record->mine = mine;
            record->theirs = nullptr;
            record->kind = 5;
            results->AddTail(record);
        }
    }
    return true;
}
