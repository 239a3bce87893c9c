/*
 * Exercises a doubly linked list whose elements carry their own next and prev links and which
 * destroys whatever it still holds when it goes away. Node counts its destructions in g_destroyed,
 * which the fixture resets before each test, so a test can tell handing an element back from
 * deleting it. Ids walks the list and checks links, tail and count along the way, so a comparison
 * of ids also proves the structure sound. The later tests use Item, which can be compared, to
 * check searching one list and recording the differences between two.
 */
#include <gtest/gtest.h>

#include <vector>

#include "foundation/LinkedList.h"

namespace {

// Nodes on the stack count here too once they go out of scope, so the tests that check an exact
// number above zero create their nodes with new.
int g_destroyed = 0;

// Node does not implement CLinkedListCompare, which also makes it the element that cannot be
// matched in the comparison tests.
struct Node : CLinkedListObject {
    explicit Node(int id) : id(id) {}
    ~Node() override { ++g_destroyed; }
    int id;
};

// An element that can be matched: same key is the same item, a different value is a change.
struct Item : CLinkedListObject, CLinkedListCompare {
    Item(int key, int value) : key(key), value(value) {}
    // Gives 0 for the same key and value, 1 for the same key with another value, and 2 for another
    // key. Null or an element of another type fails the cast and also gives 2.
    int CompareWith(CLinkedListObject* other) override {
        auto* item = dynamic_cast<Item*>(other);
        if (item == nullptr || item->key != key) return 2;
        return item->value == value ? 0 : 1;
    }
    int key;
    int value;
};

// Tries each element type in turn; null or an unknown type gives -1, which no test uses as an id.
int IdOf(CLinkedListObject* e) {
    if (auto* n = dynamic_cast<Node*>(e)) return n->id;
    if (auto* i = dynamic_cast<Item*>(e)) return i->key;
    return -1;
}

// The ids from head to tail; fails the test when the back links do not mirror the forward ones.
std::vector<int> Ids(CLinkedList& list) {
    std::vector<int> forward;
    CLinkedListObject* last = nullptr;
    for (CLinkedListObject* e = list.GetHead(); e != nullptr; e = e->next) {
        // last is still null at the first element, so this also checks that the head has nothing
        // before it.
        EXPECT_EQ(e->prev, last);
        forward.push_back(IdOf(e));
        last = e;
    }
    EXPECT_EQ(list.GetTail(), last);
    EXPECT_EQ(list.GetCount(), forward.size());
    EXPECT_EQ(list.IsEmpty(), forward.empty());
    return forward;
}

// The test framework builds a new fixture for each test, so the list starts empty and its
// destructor frees the nodes left in it.
class LinkedListTest : public ::testing::Test {
protected:
    void SetUp() override { g_destroyed = 0; }
    // AddTail hands back the element it was given, which is known to be a Node, so the static cast
    // is valid.
    Node* Add(int id) { return static_cast<Node*>(list.AddTail(new Node(id))); }

    CLinkedList list;
};

TEST_F(LinkedListTest, StartsEmptyAndAddsAtTheTail) {
    EXPECT_EQ(Ids(list), std::vector<int>{});
    EXPECT_EQ(list.AddTail(nullptr), nullptr);
    Add(1);
    Add(2);
    Add(3);
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 2, 3}));
}

TEST_F(LinkedListTest, InsertAfterPlacesTheElementOrIgnoresAForeignAnchor) {
    Node* a = Add(1);
    Node* b = Add(2);
    list.InsertAfter(new Node(3), a);
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 3, 2}));
    list.InsertAfter(new Node(4), b);
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 3, 2, 4}));
    list.InsertAfter(new Node(5), nullptr);
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 3, 2, 4, 5}));

    // Both nodes live on the stack. Had the list taken stray, it would later delete an object that
    // was not made with new.
    Node foreign(9);
    Node stray(10);
    // The element comes back even though it was not inserted, so the return value does not tell
    // success; Contains or the count does. The caller still owns it.
    EXPECT_EQ(list.InsertAfter(&stray, &foreign), &stray);
    EXPECT_EQ(list.GetCount(), 5u);
    EXPECT_FALSE(list.Contains(&stray));
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 3, 2, 4, 5}));
}

TEST_F(LinkedListTest, InsertIntoAnEmptyListTakesTheElement) {
    CLinkedList other;
    // With no elements there is no anchor to name, so null is the way in, and the element becomes
    // head and tail at once.
    other.InsertAfter(new Node(1), nullptr);
    EXPECT_EQ(Ids(other), std::vector<int>{1});
    list.InsertBefore(new Node(2), nullptr);
    EXPECT_EQ(Ids(list), std::vector<int>{2});
}

TEST_F(LinkedListTest, InsertBeforeNullAppendsAndBeforeTheHeadBecomesTheHead) {
    Node* a = Add(1);
    Node* b = Add(2);
    list.InsertBefore(new Node(3), nullptr);
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 2, 3}));
    // Inserting before the old head must also move the list's head pointer; Ids would otherwise
    // start at 1 and find a back link that is not null.
    list.InsertBefore(new Node(4), a);
    EXPECT_EQ(Ids(list), (std::vector<int>{4, 1, 2, 3}));
    list.InsertBefore(new Node(5), b);
    EXPECT_EQ(Ids(list), (std::vector<int>{4, 1, 5, 2, 3}));

    Node foreign(9);
    Node stray(10);
    EXPECT_EQ(list.InsertBefore(&stray, &foreign), &stray);
    EXPECT_EQ(list.GetCount(), 5u);
}

TEST_F(LinkedListTest, RemoveMendsNeighboursAndLeavesTheElementAlive) {
    Node* a = Add(1);
    Node* b = Add(2);
    Node* c = Add(3);
    EXPECT_TRUE(list.Remove(c));
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 2}));
    EXPECT_EQ(b->next, nullptr);
    EXPECT_EQ(c->prev, b);  // the removed element keeps its links
    EXPECT_TRUE(list.Remove(a));
    EXPECT_EQ(Ids(list), std::vector<int>{2});
    EXPECT_TRUE(list.Remove(b));
    EXPECT_EQ(list.GetHead(), nullptr);
    EXPECT_EQ(list.GetTail(), nullptr);
    EXPECT_EQ(list.GetCount(), 0u);
    // An element that was already taken out is not found again, and neither this call nor the null
    // one changes the list.
    EXPECT_FALSE(list.Remove(b));
    EXPECT_FALSE(list.Remove(nullptr));
    EXPECT_EQ(g_destroyed, 0);
    // Removed elements belong to the caller, so the test has to delete them itself.
    delete a;
    delete b;
    delete c;
}

TEST_F(LinkedListTest, RemoveHeadHandsTheHeadBack) {
    EXPECT_EQ(list.RemoveHead(), nullptr);
    Node* a = Add(1);
    Add(2);
    EXPECT_EQ(list.RemoveHead(), a);
    EXPECT_EQ(Ids(list), std::vector<int>{2});
    delete a;
    EXPECT_EQ(g_destroyed, 1);
}

TEST_F(LinkedListTest, DeleteDestroysTheElement) {
    Node* a = Add(1);
    Add(2);
    EXPECT_FALSE(list.Delete(nullptr));
    list.Delete(a);
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_EQ(Ids(list), std::vector<int>{2});
    list.DeleteAll();
    EXPECT_EQ(g_destroyed, 2);
    EXPECT_EQ(Ids(list), std::vector<int>{});
}

TEST_F(LinkedListTest, DeleteMemberMendsNeighboursAndDestroysTheElement) {
    Node* a = Add(1);
    Node* b = Add(2);
    Add(3);
    Node* d = Add(4);
    list.DeleteMember(b);
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 3, 4}));
    list.DeleteMember(d);
    EXPECT_EQ(Ids(list), (std::vector<int>{1, 3}));
    list.DeleteMember(a);
    EXPECT_EQ(Ids(list), std::vector<int>{3});
    // Null is ignored: the counter stays at the three deletions made above.
    list.DeleteMember(nullptr);
    EXPECT_EQ(g_destroyed, 3);
    list.DeleteMember(list.GetHead());
    EXPECT_EQ(Ids(list), std::vector<int>{});
    EXPECT_EQ(g_destroyed, 4);
}

TEST_F(LinkedListTest, DestroyingTheListDestroysEveryElement) {
    {
        // The inner block ends the list's life before the counter is read.
        CLinkedList local;
        for (int i = 0; i < 3; ++i) local.AddTail(new Node(i));
    }
    EXPECT_EQ(g_destroyed, 3);
}

TEST_F(LinkedListTest, PositionLookups) {
    Node* a = Add(1);
    Node* b = Add(2);
    Node foreign(9);
    EXPECT_EQ(list.GetAt(-1), nullptr);
    EXPECT_EQ(list.GetAt(0), a);
    EXPECT_EQ(list.GetAt(1), b);
    EXPECT_EQ(list.GetAt(2), nullptr);
    EXPECT_EQ(list.IndexOf(b), 1u);
    // The index is unsigned, so the largest 32-bit value stands for not found.
    EXPECT_EQ(list.IndexOf(&foreign), 0xFFFFFFFFu);
    EXPECT_TRUE(list.Contains(a));
    EXPECT_FALSE(list.Contains(&foreign));
}

// ---------------------------------------------------------------------------------------------
// Matching and comparing lists

TEST(LinkedListMatch, FindMatchReportsSameChangedOrAbsent) {
    CLinkedList list;
    auto* a = static_cast<Item*>(list.AddTail(new Item(1, 10)));
    auto* b = static_cast<Item*>(list.AddTail(new Item(2, 20)));

    // match starts at a real element so that the null search, which returns 3, can be seen to
    // leave it alone. An absent item returns 2 and does set it to null.
    CLinkedListObject* match = a;
    EXPECT_EQ(list.FindMatch(nullptr, match), 3);
    EXPECT_EQ(match, a);  // untouched

    // These are separate objects from the ones in the list, so a hit comes from CompareWith and
    // not from equal addresses.
    Item same(2, 20), changed(1, 11), absent(3, 30);
    EXPECT_EQ(list.FindMatch(&same, match), 0);
    EXPECT_EQ(match, b);
    EXPECT_EQ(list.FindMatch(&changed, match), 1);
    EXPECT_EQ(match, a);
    EXPECT_EQ(list.FindMatch(&absent, match), 2);
    EXPECT_EQ(match, nullptr);
}

TEST(LinkedListMatch, FindMatchStopsAtTheFirstElementThatCannotCompare) {
    CLinkedList list;
    list.AddTail(new Item(1, 10));
    // The Node stands in front of the equal item. The search ends at it and reports 2, although
    // item 2 follows.
    list.AddTail(new Node(5));
    list.AddTail(new Item(2, 20));
    Item wanted(2, 20);
    CLinkedListObject* match = nullptr;
    EXPECT_EQ(list.FindMatch(&wanted, match), 2);
    EXPECT_EQ(match, nullptr);
}

TEST(LinkedListMatch, CompareRecordsSameChangedAndOneSidedItems) {
    CLinkedList mine, theirs, results;
    auto* m1 = mine.AddTail(new Item(1, 10));
    auto* m2 = mine.AddTail(new Item(2, 20));
    auto* m3 = mine.AddTail(new Item(3, 30));
    auto* t1 = theirs.AddTail(new Item(1, 10));
    auto* t2 = theirs.AddTail(new Item(2, 21));
    auto* t4 = theirs.AddTail(new Item(4, 40));

    EXPECT_TRUE(mine.Compare(&theirs, &results));

    struct Expected {
        CLinkedListObject* mine;
        CLinkedListObject* theirs;
        int kind;
    };
    // Their elements come first in their order, as same (0), changed (1) or theirs alone (4); what
    // only mine has follows as 5. So t4 is recorded before m3.
    const Expected expected[] = {{m1, t1, 0}, {m2, t2, 1}, {nullptr, t4, 4}, {m3, nullptr, 5}};
    // ASSERT keeps the loop below inside the four expected entries.
    ASSERT_EQ(results.GetCount(), 4u);
    int i = 0;
    for (CLinkedListObject* e = results.GetHead(); e != nullptr; e = e->next, ++i) {
        auto* r = dynamic_cast<CLinkedList::CCompareResult*>(e);
        ASSERT_NE(r, nullptr);
        // The records point at the very elements of the two lists, not at copies.
        EXPECT_EQ(r->mine, expected[i].mine) << "record " << i;
        EXPECT_EQ(r->theirs, expected[i].theirs) << "record " << i;
        EXPECT_EQ(r->kind, expected[i].kind) << "record " << i;
    }
}

TEST(LinkedListMatch, CompareOfElementsThatCannotCompareRecordsNothing) {
    CLinkedList mine, theirs, results;
    mine.AddTail(new Node(1));
    theirs.AddTail(new Node(1));
    theirs.AddTail(new Node(2));
    // The comparison still succeeds, and even the different lengths of the lists leave no record.
    EXPECT_TRUE(mine.Compare(&theirs, &results));
    EXPECT_TRUE(results.IsEmpty());
    EXPECT_EQ(results.GetCount(), 0u);
}

}  // namespace
