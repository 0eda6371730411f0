/*
 * Drives the intrusive lists and the owner ring through placing, queueing, unlinking, range moves
 * and misuse. Lists are read once through the next words and once through the prev links, so a
 * change that repairs one direction only is caught. Nodes are locals or vector elements and stay
 * at one address while listed; the destructors of nodes and lists unlink, so either may go first.
 * A long random run then applies the same operations to two lists and to std::list models, which
 * must agree after each step.
 */
#include "base/rtl/container/list.h"

#include "testing/zv_test.h"

#include <algorithm>
#include <iterator>
#include <list>
#include <random>
#include <vector>

namespace {

struct ListNode {
    int value = 0;
    TLink m_link;   // not at offset 0, so the offset arithmetic is exercised
};

// A record on two lists at once.
struct TwoLinks {
    int value = 0;
    // m_b must directly follow m_a: InitPair gets the address of m_a and resets two links in a
    // row.
    TLink m_a;
    TLink m_b;
};

template <class T>
std::vector<int> Forward(const TList<T>& list) {
    std::vector<int> values;
    for (T* n = list.Head(); n; n = list.Next(n))
        values.push_back(n->value);
    return values;
}

template <class T>
std::vector<int> Backward(const TList<T>& list) {
    std::vector<int> values;
    for (T* n = list.Tail(); n; n = list.Prev(n))
        values.push_back(n->value);
    return values;
}

// expected is taken by value because it is reversed in place for the backward check.
template <class T>
void ExpectList(const TList<T>& list, std::vector<int> expected) {
    EXPECT_EQ(Forward(list), expected);
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(Backward(list), expected);
}

TEST(List, LinkPlacesNodesAfterOrBeforeAndAtTheEnds) {
    ListNode n[4];
    for (int i = 0; i < 4; ++i)
        n[i].value = i;
    TList<ListNode> list(&ListNode::m_link);
    EXPECT_EQ(list.Head(), nullptr);
    EXPECT_EQ(list.Tail(), nullptr);

    // This call takes the LinkTail path; the next three go through CListBase::Link. The list grows
    // as {0}, {1, 0}, {1, 2, 0}, {1, 2, 3, 0}.
    list.Link(&n[0], LIST_LINK_BEFORE);            // tail
    list.Link(&n[1], LIST_LINK_AFTER);             // head
    list.Link(&n[2], LIST_LINK_AFTER, &n[1]);
    list.Link(&n[3], LIST_LINK_BEFORE, &n[0]);
    ExpectList(list, {1, 2, 3, 0});
    EXPECT_TRUE(n[2].m_link.IsLinked());

    // Linking a listed node moves it.
    list.Link(&n[0], LIST_LINK_AFTER);
    ExpectList(list, {0, 1, 2, 3});
    list.Link(&n[1], LIST_LINK_BEFORE);
    ExpectList(list, {0, 2, 3, 1});

    // No list is named here: the link finds both neighbours from its own two words, and 0 and 3
    // become adjacent.
    n[2].m_link.Unlink();
    EXPECT_FALSE(n[2].m_link.IsLinked());
    n[2].m_link.Unlink();   // harmless when already unlinked
    ExpectList(list, {0, 3, 1});
}

// Used as a queue: linked at the tail, taken from the head.
TEST(List, TailLinkAndHeadUnlinkAsAQueue) {
    ListNode n[4];
    for (int i = 0; i < 4; ++i)
        n[i].value = i;
    TList<ListNode> queue(&ListNode::m_link);
    TList<ListNode> other(&ListNode::m_link);
    EXPECT_EQ(queue.UnlinkHead(), nullptr);

    other.Link(&n[3], LIST_LINK_BEFORE);
    for (ListNode& node : n)
        queue.Link(&node, LIST_LINK_BEFORE);   // n[3] moves over
    ExpectList(queue, {0, 1, 2, 3});
    ExpectList(other, {});
    queue.Link(&n[1], LIST_LINK_BEFORE);       // from the middle
    // LinkTail unlinks the node before it reads the terminator's last link. In the other order
    // that last link would be the node's own, and the node would end up linked to itself.
    queue.Link(&n[1], LIST_LINK_BEFORE);       // already the tail
    ExpectList(queue, {0, 2, 3, 1});

    EXPECT_EQ(queue.UnlinkHead(), &n[0]);
    EXPECT_FALSE(n[0].m_link.IsLinked());
    ExpectList(queue, {2, 3, 1});
    EXPECT_EQ(queue.UnlinkHead(), &n[2]);
    EXPECT_EQ(queue.UnlinkHead(), &n[3]);
    // Taking the last node copies the end marker into the terminator's next and makes the
    // terminator its own prev, which is the state of a new list.
    EXPECT_EQ(queue.UnlinkHead(), &n[1]);
    EXPECT_EQ(queue.UnlinkHead(), nullptr);
    ExpectList(queue, {});
    queue.Link(&n[2], LIST_LINK_BEFORE);        // the emptied list links as a new one
    queue.Link(&n[0], LIST_LINK_AFTER);
    ExpectList(queue, {0, 2});

    // A record on two queues leaves one of them only.
    TwoLinks r[2];
    r[0].value = 10;
    r[1].value = 11;
    TList<TwoLinks> a(&TwoLinks::m_a);
    TList<TwoLinks> b(&TwoLinks::m_b);
    for (TwoLinks& record : r) {
        a.Link(&record, LIST_LINK_BEFORE);
        b.Link(&record, LIST_LINK_BEFORE);
    }
    EXPECT_EQ(b.UnlinkHead(), &r[0]);
    ExpectList(a, {10, 11});
    ExpectList(b, {11});

    // The null node goes to LinkTail, which reports the text of the check in Link: there a null
    // node would equal the null existing node.
    EXPECT_ASSERT(queue.Link(nullptr, LIST_LINK_BEFORE), "node != existingNode");
    TList<ListNode> unset;
    // The offset is checked before LinkOf, which would otherwise add the placeholder offset to the
    // node's address.
    EXPECT_ASSERT(unset.Link(&n[3], LIST_LINK_BEFORE), "m_linkOffset != LINK_OFFSET_UNINIT");
}

TEST(List, UnlinkAllLeavesEveryNodeFreeToRelink) {
    ListNode n[3];
    TList<ListNode> list(&ListNode::m_link);
    for (ListNode& node : n)
        list.Link(&node, LIST_LINK_BEFORE);
    list.UnlinkAll();
    EXPECT_EQ(list.Head(), nullptr);
    for (ListNode& node : n)
        EXPECT_FALSE(node.m_link.IsLinked());

    TList<ListNode> other(&ListNode::m_link);
    // n[1] was in the middle of the old list. Being both head and tail here shows that it brought
    // no neighbour along.
    other.Link(&n[1], LIST_LINK_BEFORE);
    EXPECT_EQ(other.Head(), &n[1]);
    EXPECT_EQ(other.Tail(), &n[1]);
}

TEST(List, DestroyingEitherSideLeavesNothingDangling) {
    // Declared outside the block so that it outlives the list.
    ListNode survivor;
    {
        TList<ListNode> list(&ListNode::m_link);
        list.Link(&survivor, LIST_LINK_BEFORE);
        {
            // Destroyed while it is the tail: its link's destructor joins survivor to the
            // terminator again.
            ListNode shortLived;
            list.Link(&shortLived, LIST_LINK_BEFORE);
        }
        EXPECT_EQ(list.Head(), &survivor);
        EXPECT_EQ(list.Next(&survivor), nullptr);
    }
    // The list's destructor must have unlinked it, or survivor's own destructor would write to a
    // terminator that no longer exists.
    EXPECT_FALSE(survivor.m_link.IsLinked());
}

TEST(List, RecordsOnTwoLists) {
    TwoLinks r[3];
    // Changes nothing here, since both links are already unlinked. On a listed link a reset would
    // leave the neighbours pointing at it.
    TLink::InitPair(&r[0].m_a);
    for (int i = 0; i < 3; ++i)
        r[i].value = i;
    TList<TwoLinks> a(&TwoLinks::m_a);
    TList<TwoLinks> b(&TwoLinks::m_b);
    for (TwoLinks& record : r) {
        a.Link(&record, LIST_LINK_BEFORE);
        // AFTER without an existing node puts each record at the head, so b holds them in the
        // reverse order of a.
        b.Link(&record, LIST_LINK_AFTER);
    }
    ExpectList(a, {0, 1, 2});
    ExpectList(b, {2, 1, 0});
    r[1].m_a.Unlink();
    ExpectList(a, {0, 2});
    ExpectList(b, {2, 1, 0});
}

TEST(List, MoveRangeMovesTheNodesStrictlyBetween) {
    ListNode n[6];
    for (int i = 0; i < 6; ++i)
        n[i].value = i;
    TList<ListNode> source(&ListNode::m_link);
    TList<ListNode> dest(&ListNode::m_link);
    for (int i = 0; i < 4; ++i)
        source.Link(&n[i], LIST_LINK_BEFORE);
    dest.Link(&n[4], LIST_LINK_BEFORE);
    dest.Link(&n[5], LIST_LINK_BEFORE);

    // The bounds stay behind: 1 and 2 lie between 0 and 3, and they land between 4 and 5.
    dest.MoveRange(&source, &n[0], &n[3], LIST_LINK_AFTER, &n[4]);
    ExpectList(source, {0, 3});
    ExpectList(dest, {4, 1, 2, 5});

    // The whole list, to the tail.
    dest.MoveRange(&source, nullptr, nullptr, LIST_LINK_BEFORE);
    // The last moved node carried source's end marker. MoveRange hands it back to source's
    // terminator, so source reads as empty.
    ExpectList(source, {});
    ExpectList(dest, {4, 1, 2, 5, 0, 3});

    // Back to the head of the emptied list.
    source.MoveRange(&dest, &n[5], nullptr, LIST_LINK_AFTER);
    // With n[5] as the lower bound and null as the upper one, the range is what follows 5: 0 and
    // 3.
    ExpectList(source, {0, 3});
    ExpectList(dest, {4, 1, 2, 5});
}

TEST(List, MoveRangeOfNothingChangesNeitherList) {
    ListNode n[3];
    for (int i = 0; i < 3; ++i)
        n[i].value = i;
    TList<ListNode> source(&ListNode::m_link);
    TList<ListNode> dest(&ListNode::m_link);
    // In an empty source the first link and the upper bound are both the terminator, which
    // MoveRange takes for an empty range.
    dest.MoveRange(&source, nullptr, nullptr, LIST_LINK_AFTER);   // empty list
    ExpectList(dest, {});
    for (ListNode& node : n)
        source.Link(&node, LIST_LINK_BEFORE);
    // The node after 0 is the upper bound itself, so MoveRange returns before it writes to any
    // link.
    dest.MoveRange(&source, &n[0], &n[1], LIST_LINK_AFTER);      // adjacent nodes
    dest.MoveRange(&source, &n[2], nullptr, LIST_LINK_BEFORE);   // after the last
    ExpectList(source, {0, 1, 2});
    ExpectList(dest, {});
}

TEST(List, Misuse) {
    ListNode a, b;
    TList<ListNode> list(&ListNode::m_link);
    list.Link(&a, LIST_LINK_BEFORE);
    EXPECT_ASSERT(list.Link(&a, LIST_LINK_AFTER, &a), "node != existingNode");
    EXPECT_ASSERT(list.Link(&b, 3), "(linkType == LIST_LINK_AFTER) || (linkType == LIST_LINK_BEFORE)");
    // A new offset would make the list look for the links of its present nodes in the wrong place,
    // so it must be empty.
    EXPECT_ASSERT(list.SetLinkOffset(0), "!Head()");

    TList<ListNode> unset;
    EXPECT_ASSERT(unset.Link(&b, LIST_LINK_BEFORE), "m_linkOffset != LINK_OFFSET_UNINIT");
    unset.SetLinkOffset(LinkOffset(&ListNode::m_link));
    unset.Link(&b, LIST_LINK_BEFORE);
    EXPECT_EQ(unset.Head(), &b);

    // A node that is in no list cannot be linked after.
    ListNode loose, c;
    // An unlinked link records its own address as its node, so the offset worked out from it is 0.
    // The list's offset is not 0, and the mismatch shows that loose is in no list.
    EXPECT_ASSERT(list.Link(&c, LIST_LINK_AFTER, &loose), "linkOffset == CalcLinkOffset()");
    ExpectList(list, {0});
}

TEST(List, MoveRangeMisuse) {
    ListNode n[3];
    TList<ListNode> list(&ListNode::m_link);
    TList<ListNode> other(&ListNode::m_link);
    for (ListNode& node : n)
        list.Link(&node, LIST_LINK_BEFORE);
    EXPECT_ASSERT(list.MoveRange(&list, nullptr, nullptr, LIST_LINK_AFTER), "sourceTerminator != &m_terminator");
    // The range must not be empty, or MoveRange would return before it looks at the link type. The
    // type is checked before any link changes, so list keeps its three nodes for the next case.
    EXPECT_ASSERT(other.MoveRange(&list, nullptr, nullptr, 0), "No valid case for switch variable 'linkType'");
    // A range from the last node to the first runs off the end.
    EXPECT_ASSERT(other.MoveRange(&list, &n[2], &n[0], LIST_LINK_AFTER), "firstNode");

    TwoLinks r;
    TList<TwoLinks> a(&TwoLinks::m_a);
    TList<TwoLinks> b(&TwoLinks::m_b);
    a.Link(&r, LIST_LINK_BEFORE);
    // Both lists have the same C++ type although they use different members, so only the run-time
    // offset check can tell them apart.
    EXPECT_ASSERT(b.MoveRange(&a, nullptr, nullptr, LIST_LINK_AFTER), "m_linkOffset == list->m_linkOffset");
    EXPECT_EQ(a.Head(), &r);
}

// Long random operation sequences on two lists, checked against std::list
// after every step, in both directions.
TEST(List, ModelAgainstStdList) {
    constexpr int kNodes = 48;
    // Sized once and never grown: a TLink cannot be copied, and a listed node has to keep its
    // address.
    std::vector<ListNode> nodes(kNodes);
    for (int i = 0; i < kNodes; ++i)
        nodes[i].value = i;
    TList<ListNode> lists[2] = {TList<ListNode>(&ListNode::m_link), TList<ListNode>(&ListNode::m_link)};
    std::list<int> models[2];
    std::mt19937 rng(12345);
    // Gives 0 to n - 1; n must be above 0 because it is the divisor.
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };

    // The model that holds value, or null. There is at most one, since a value is erased from both
    // models before it is inserted, and a range move takes values out of one model as it puts them
    // into the other.
    auto owner = [&](int value) -> std::list<int>* {
        for (auto& model : models)
            if (std::find(model.begin(), model.end(), value) != model.end())
                return &model;
        return nullptr;
    };
    auto eraseFromModels = [&](int value) {
        if (std::list<int>* model = owner(value))
            model->remove(value);
    };
    // A member of list x, or -1 (the terminator).
    auto member = [&](int x) {
        // The empty test comes first because pick(0) would divide by zero. Otherwise one draw in
        // four gives the terminator.
        if (models[x].empty() || pick(4) == 0)
            return -1;
        return *std::next(models[x].begin(), pick(int(models[x].size())));
    };

    for (int step = 0; step < 20000; ++step) {
        int x = pick(2);
        // Of ten draws four link, two unlink, three move a range, and one takes the head or, one
        // time in eight, unlinks the whole list.
        switch (pick(10)) {
            case 0:
            case 1:
            case 2:
            case 3: {   // link after or before
                int value = pick(kNodes);
                int existing = member(x);
                // Link asserts when a node is placed beside itself, so this draw is skipped.
                if (existing == value)
                    break;
                bool after = pick(2);
                // Must come before the position is taken: begin() could otherwise be the very
                // element that is erased.
                eraseFromModels(value);
                auto& model = models[x];
                auto at = existing < 0 ? (after ? model.begin() : model.end())
                                       : std::find(model.begin(), model.end(), existing);
                // std::list inserts before a position, so placing after a node means one step
                // further. For the terminator, begin() is already right.
                if (existing >= 0 && after)
                    ++at;
                model.insert(at, value);
                lists[x].Link(&nodes[value], after ? LIST_LINK_AFTER : LIST_LINK_BEFORE,
                              existing < 0 ? nullptr : &nodes[existing]);
                break;
            }
            case 4:
            case 5: {   // unlink
                int value = pick(kNodes);
                eraseFromModels(value);
                // The node may be in no list, and then neither side changes.
                nodes[value].m_link.Unlink();
                break;
            }
            case 6:
            case 7:
            case 8: {   // move a range from the other list
                int y = 1 - x;
                auto& from = models[y];
                // Choose a and b with a before b (either may be the terminator).
                int size = int(from.size());
                // i and j are the positions of the two bounds. With size 3, i runs from -1 to 2;
                // for i = 0, j runs from 1 to 3. j = i + 1 gives an empty range, and size - i is
                // at least 1, as pick needs.
                int i = pick(size + 1) - 1;        // -1: terminator
                int j = i + 1 + pick(size - i);    // size: terminator
                int afterValue = i < 0 ? -1 : *std::next(from.begin(), i);
                int beforeValue = j >= size ? -1 : *std::next(from.begin(), j);
                int existing = member(x);
                bool after = pick(2);
                // The half-open range [i + 1, j) holds the same elements as MoveRange's nodes
                // strictly between the bounds.
                auto first = std::next(from.begin(), i + 1);
                auto last = std::next(from.begin(), j);
                std::list<int> moved;
                moved.splice(moved.begin(), from, first, last);
                auto& model = models[x];
                auto at = existing < 0 ? (after ? model.begin() : model.end())
                                       : std::find(model.begin(), model.end(), existing);
                if (existing >= 0 && after)
                    ++at;
                model.splice(at, moved);
                lists[x].MoveRange(&lists[y], afterValue < 0 ? nullptr : &nodes[afterValue],
                                   beforeValue < 0 ? nullptr : &nodes[beforeValue],
                                   after ? LIST_LINK_AFTER : LIST_LINK_BEFORE,
                                   existing < 0 ? nullptr : &nodes[existing]);
                break;
            }
            case 9:
                if (pick(8) == 0) {
                    models[x].clear();
                    lists[x].UnlinkAll();
                } else {   // take the head
                    ListNode* head = lists[x].UnlinkHead();
                    // The model is popped after the list, so here it still shows the state before
                    // the call and its front is the node expected.
                    if (models[x].empty()) {
                        ASSERT_EQ(head, nullptr) << "step " << step;
                    } else {
                        ASSERT_EQ(head, &nodes[models[x].front()]) << "step " << step;
                        models[x].pop_front();
                    }
                }
                break;
        }
        // Both lists are compared, because linking, unlinking or moving can also change the list
        // that x did not pick.
        for (int k = 0; k < 2; ++k) {
            std::vector<int> expected(models[k].begin(), models[k].end());
            ASSERT_EQ(Forward(lists[k]), expected) << "step " << step;
            std::reverse(expected.begin(), expected.end());
            ASSERT_EQ(Backward(lists[k]), expected) << "step " << step;
        }
        // Walking the lists cannot show a node that was taken out but still counts as linked, so
        // each node's own state is compared too.
        for (int v = 0; v < kNodes; ++v)
            ASSERT_EQ(nodes[v].m_link.IsLinked(), owner(v) != nullptr) << "step " << step;
    }
}

TEST(OwnerRing, SetOwnerReachesEveryMemberAndDetachAllSplitsTheRing) {
    int ownerA = 1, ownerB = 2;
    TOwnerRing<int> m[3];
    // Join puts the caller right after the member it names, so the two calls make the ring 0, 1,
    // 2.
    m[1].Join(&m[0]);
    m[2].Join(&m[1]);
    // Starts from the last member to join and follows the next links round until it is back at 2.
    m[2].SetOwner(&ownerA);
    for (auto& member : m)
        EXPECT_EQ(member.Owner(), &ownerA);

    m[0].DetachAll();
    for (auto& member : m) {
        EXPECT_TRUE(member.IsAlone());
        EXPECT_EQ(member.Owner(), nullptr);
    }

    // A member that is alone keeps its owner.
    m[0].SetOwner(&ownerB);
    m[0].DetachAll();
    EXPECT_EQ(m[0].Owner(), &ownerB);
}

TEST(OwnerRing, DestroyedMemberLeavesTheRing) {
    int owner = 7;
    TOwnerRing<int> a, c;
    {
        TOwnerRing<int> b;
        b.Join(&a);
        // The ring is a, b, c. When b is destroyed at the end of the block it joins a to c, and
        // the SetOwner below reaches c over that new link.
        c.Join(&b);
    }
    a.SetOwner(&owner);
    EXPECT_EQ(c.Owner(), &owner);
    a.DetachAll();
    EXPECT_TRUE(c.IsAlone());
}

}  // namespace
