/*
 * Checks the intrusive hash table from outside: when the slots double, which node a lookup
 * returns, and how the full list and the slot lists keep their separate orders. The tests own the
 * nodes, on the stack or through unique_ptr, and hand the table a node together with its hash.
 * Small helpers hash keys, read the full list as ids and walk every slot. Fixed cases come first,
 * then a long random run drives the table and a model of it side by side and compares them.
 */
#include "base/rtl/container/hash.h"

#include "testing/zv_test.h"

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <unordered_map>
#include <vector>

namespace {

// The key is the base class, as Find requires of a node; id tells apart nodes whose keys are
// equal.
struct Node : THashKeyVal<unsigned> {
    explicit Node(unsigned key = 0, int id = 0) : THashKeyVal(key), id(id) {}
    int id;
    CHashLink m_hashLink;
};

using Table = THash<Node>;

// The hash Find computes for the same key. Add takes its hash from the caller, so a node added
// under another value would not be found by its key.
uint32_t KeyHash(unsigned key) { return THashKeyVal<unsigned>::GetHash(key); }

void AddByKey(Table& table, Node* node) { table.Add(node, KeyHash(node->m_key)); }

std::vector<int> FullOrder(const Table& table) {
    std::vector<int> ids;
    for (Node* n = table.Head(); n; n = table.Next(n))
        ids.push_back(n->id);
    return ids;
}

// Every node sits on the slot list of (hash & mask), and every slot list
// holds only such nodes; returns the nodes counted over all slots.
size_t CheckSlots(const Table& table) {
    uint32_t slots = table.SlotCount();
    EXPECT_TRUE(slots >= 2 && !(slots & (slots - 1))) << slots;
    size_t total = 0;
    for (uint32_t s = 0; s < slots; ++s) {
        // SlotHead masks its argument, and s is below the slot count, so passing s as a hash
        // selects slot s itself.
        for (Node* n = table.SlotHead(s); n; n = table.SlotNext(n)) {
            EXPECT_EQ(table.NodeHash(n) & (slots - 1), s);
            ++total;
        }
    }
    return total;
}

TEST(Hash, InitialisedWithEightSlots) {
    Table table(&Node::m_hashLink);
    EXPECT_EQ(table.SlotCount(), HASH_INITIAL_SLOTS);
    EXPECT_EQ(table.Find(THashKeyVal<unsigned>(1)), nullptr);
    EXPECT_EQ(table.Head(), nullptr);

    Table later;
    EXPECT_EQ(later.SlotCount(), 0u);
    // Find returns null while the slot mask is 0, so a lookup before Initialize is allowed, unlike
    // Add.
    EXPECT_EQ(later.Find(THashKeyVal<unsigned>(1)), nullptr);
    later.Initialize(&Node::m_hashLink);
    EXPECT_EQ(later.SlotCount(), 8u);
}

// The slot count after each Add, for hashes that pile into chosen slots.
TEST(Hash, SlotsDoubleWhenAnAddFindsAFullChain) {
    // One table run: slotsAfter[i] is the slot count expected once hashes[i] has been added.
    struct Case {
        const char* name;
        uint32_t startSlots;
        std::vector<uint32_t> hashes;
        std::vector<uint32_t> slotsAfter;
    };
    std::vector<uint32_t> spread(33);
    for (uint32_t i = 0; i < 33; ++i)
        spread[i] = i;
    // Hashes 0 to 31 put four nodes in each of the 8 slots without finding a full chain; 32 & 7 is
    // 0, so the last Add is the first to double.
    std::vector<uint32_t> spreadSlots(33, 8);
    spreadSlots[32] = 16;   // slot 0 already holds 0, 8, 16 and 24
    // An Add doubles at most once, and counts the chain before linking its own node. 3, 11, 19, 27
    // and 35 all give 3 under mask 7, so the fifth finds four nodes and makes 16 slots. Equal
    // hashes cannot be parted by a rehash, so the fifth, sixth and seventh 5 each find a full
    // chain again: 16, 32, 64. From 512 only one doubling fits under HASH_MAX_SLOTS.
    const Case cases[] = {
        {"five in one slot", 8, {3, 11, 19, 27, 35}, {8, 8, 8, 8, 16}},
        {"the same hash keeps doubling", 8, {5, 5, 5, 5, 5, 5, 5}, {8, 8, 8, 8, 16, 32, 64}},
        {"at the maximum the chain grows", 1024, {9, 9, 9, 9, 9, 9}, {1024, 1024, 1024, 1024, 1024, 1024}},
        {"one doubling left", 512, {9, 9, 9, 9, 9, 9}, {512, 512, 512, 512, 1024, 1024}},
        {"even spread stays at eight", 8, spread, spreadSlots},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Table table(&Node::m_hashLink);
        table.SetSlotCount(c.startSlots);
        std::vector<std::unique_ptr<Node>> nodes;
        std::vector<int> ids;
        for (size_t i = 0; i < c.hashes.size(); ++i) {
            nodes.push_back(std::make_unique<Node>(0, int(i)));
            table.Add(nodes.back().get(), c.hashes[i]);
            ids.push_back(int(i));
            EXPECT_EQ(table.SlotCount(), c.slotsAfter[i]) << "after add " << i;
        }
        EXPECT_EQ(CheckSlots(table), c.hashes.size());
        EXPECT_EQ(FullOrder(table), ids);
    }
}

TEST(Hash, RehashKeepsTheOrders) {
    Table table(&Node::m_hashLink);
    std::vector<std::unique_ptr<Node>> nodes;
    for (int i = 0; i < 40; ++i) {
        nodes.push_back(std::make_unique<Node>(unsigned(i), i));
        // The hashes are 0, 8, 16 and 24, which share slot 0 while there are 8 slots and have a
        // slot each from 32 slots on. The full chains drive the count up to 1024 by the time node
        // 20 is added.
        table.Add(nodes.back().get(), uint32_t(i % 4) * 8);   // four busy slots
    }
    std::vector<int> order = FullOrder(table);
    // Moved in the full list: the rehash relinks the slots in that order.
    table.Relink(nodes[39].get(), LIST_LINK_AFTER);
    // Node 39 has just gone to the front, where LIST_LINK_AFTER with no existing node puts it;
    // node 0 now goes directly before node 20. Add order and full-list order differ from here on,
    // so the slot checks below can tell which one a rehash follows.
    table.Relink(nodes[0].get(), LIST_LINK_BEFORE, nodes[20].get());
    order = FullOrder(table);
    EXPECT_EQ(order.front(), 39);
    // The table starts at 1024 slots and each count differs from the one before it, so every call
    // really rebuilds. With 2 slots all 40 nodes share slot 0, because every hash is a multiple of
    // 8; with 64 they form four lists of ten.
    for (uint32_t count : {2u, 64u, 1024u, 16u}) {
        table.SetSlotCount(count);
        EXPECT_EQ(table.SlotCount(), count);
        EXPECT_EQ(FullOrder(table), order);
        EXPECT_EQ(CheckSlots(table), 40u);
        for (uint32_t s = 0; s < count; ++s) {
            // Within each slot, full-list order.
            std::vector<int> inSlot, expected;
            for (Node* n = table.SlotHead(s); n; n = table.SlotNext(n))
                inSlot.push_back(n->id);
            // Ids were given in creation order, so an id is also the node's index in nodes.
            for (int id : order)
                if ((table.NodeHash(nodes[size_t(id)].get()) & (count - 1)) == s)
                    expected.push_back(id);
            EXPECT_EQ(inSlot, expected) << "slot " << s << " of " << count;
        }
    }
    // The same count again changes nothing.
    table.SetSlotCount(16);
    EXPECT_EQ(FullOrder(table), order);
}

TEST(Hash, FindTakesTheFirstOfEqualKeys) {
    Table table(&Node::m_hashLink);
    Node a(7, 1), b(7, 2), c(8, 3);
    AddByKey(table, &a);
    AddByKey(table, &b);
    AddByKey(table, &c);
    EXPECT_EQ(table.Find(THashKeyVal<unsigned>(7)), &a);
    EXPECT_EQ(table.Find(THashKeyVal<unsigned>(8)), &c);
    EXPECT_EQ(table.Find(THashKeyVal<unsigned>(9)), nullptr);
    // The node leaves through its own links, without a call to the table; b then becomes the first
    // match for key 7.
    a.m_hashLink.Unlink();
    EXPECT_FALSE(a.m_hashLink.IsLinked());
    EXPECT_EQ(table.Find(THashKeyVal<unsigned>(7)), &b);
    {
        Node d(9, 4);
        AddByKey(table, &d);
        EXPECT_EQ(table.Find(THashKeyVal<unsigned>(9)), &d);
    }   // a destroyed node leaves its table
    EXPECT_EQ(table.Find(THashKeyVal<unsigned>(9)), nullptr);
    EXPECT_EQ(FullOrder(table), (std::vector<int>{2, 3}));
}

// A stored hash that collides with the key's but belongs to another key is
// passed over, and so is an equal key stored under another hash.
TEST(Hash, FindComparesHashAndKey) {
    Table table(&Node::m_hashLink);
    Node wrongKey(1, 1), wrongHash(2, 2), right(2, 3);
    table.Add(&wrongKey, KeyHash(2));
    // Adding 8 leaves the low three bits alone, so all three nodes share one slot, with right
    // last. Find must step past an equal hash with the wrong key, then an equal key with the wrong
    // hash.
    table.Add(&wrongHash, KeyHash(2) + 8);   // same slot of 8, other hash
    table.Add(&right, KeyHash(2));
    EXPECT_EQ(table.Find(THashKeyVal<unsigned>(2)), &right);
}

struct NamedNode : CHashKeyStrI {
    explicit NamedNode(const char16_t* name) : CHashKeyStrI(name) {}
    CHashLink m_hashLink;
};

TEST(Hash, StringKeysFoldAsciiLettersOnly) {
    THash<NamedNode, CHashKeyStrI> table(&NamedNode::m_hashLink);
    NamedNode ui(u"Interface\\Frames"), accented(u"\u00C9t\u00E9");
    table.Add(&ui, ui.GetHash());
    table.Add(&accented, accented.GetHash());
    // Hash and comparison must fold the same letters: if only the comparison did, this lookup
    // would usually fail on the stored hash before comparing any text.
    EXPECT_EQ(table.Find(CHashKeyStrI(u"interface\\FRAMES")), &ui);
    EXPECT_EQ(table.Find(CHashKeyStrI(u"\u00C9t\u00E9")), &accented);
    EXPECT_EQ(table.Find(CHashKeyStrI(u"\u00E9T\u00C9")), nullptr);   // only A-Z fold
    EXPECT_EQ(table.Find(CHashKeyStrI(u"Interface")), nullptr);
}

struct PrehashedNode : CHashKeyPrehashed {
    explicit PrehashedNode(uint32_t hash) : CHashKeyPrehashed(hash) {}
    CHashLink m_hashLink;
};

TEST(Hash, PrehashedKeysUseTheirValueAsTheSlot) {
    THash<PrehashedNode, CHashKeyPrehashed> table(&PrehashedNode::m_hashLink);
    // Both values end in binary 011, so mask 7 sends them to slot 3 in the order they are added.
    // Find(3) passes over a because its full hash differs.
    PrehashedNode a(0x12345673), b(0x00000003);
    table.Add(&a, a.GetHash());
    table.Add(&b, b.GetHash());
    EXPECT_EQ(table.SlotHead(3), &a);
    EXPECT_EQ(table.SlotNext(&a), &b);
    EXPECT_EQ(table.Find(CHashKeyPrehashed(3)), &b);
}

TEST(Hash, WideValueKeysMixEveryByte) {
    // THashKeyVal compares keys with the value's own operator==, so a struct used as a key has to
    // supply one.
    struct Point {
        double x, y;
        bool operator==(const Point&) const = default;
    };
    struct PointNode : THashKeyVal<Point> {
        explicit PointNode(Point p) : THashKeyVal(p) {}
        CHashLink m_hashLink;
    };
    THash<PointNode, THashKeyVal<Point>> table(&PointNode::m_hashLink);
    // The points differ only in y, so their hashes can differ only if the bytes after the first
    // double are mixed in too.
    PointNode a({1.5, 2}), b({1.5, 3});
    EXPECT_NE(a.GetHash(), b.GetHash());
    EXPECT_EQ(a.GetHash(), HashMixBytes(&a.m_key, 16));
    table.Add(&a, a.GetHash());
    table.Add(&b, b.GetHash());
    EXPECT_EQ(table.Find(THashKeyVal<Point>({1.5, 3})), &b);
}

TEST(Hash, MixSpreadsSequentialKeys) {
    EXPECT_EQ(HASH_MIX_TABLE[0], 0x2EB3C21Du);
    EXPECT_EQ(HASH_MIX_TABLE[1], 0xA6F1D482u);
    EXPECT_EQ(HASH_MIX_TABLE[2], 0xBE24628Fu);
    EXPECT_EQ(HASH_MIX_TABLE[3], 0x35699E30u);
    // A set drops duplicates, so a size of 256 means that no two words of the table are equal.
    EXPECT_EQ(std::set<uint32_t>(HASH_MIX_TABLE, HASH_MIX_TABLE + 256).size(), 256u);
    // Ids handed out in sequence, as most tables get them: 4 per slot on
    // average over 1024 slots, and no slot far above.
    std::vector<int> perSlot(1024);
    for (unsigned key = 0; key < 4096; ++key)
        ++perSlot[KeyHash(key) & 1023];
    EXPECT_LE(*std::max_element(perSlot.begin(), perSlot.end()), 16);
    // And the low bits of every key byte matter for the smallest table.
    std::vector<int> per8(8);
    // Only the top byte of the key varies here. 256 keys over 8 slots average 32 each, and the
    // floor is half of that.
    for (unsigned key = 0; key < 256; ++key)
        ++per8[KeyHash(key << 24) & 7];
    EXPECT_GE(*std::min_element(per8.begin(), per8.end()), 16);
}

TEST(Hash, DestroyUnlinksWithoutFreeing) {
    // Held by pointer so that the table can be destroyed further down while its nodes are still
    // alive.
    auto table = std::make_unique<Table>(&Node::m_hashLink);
    Node a(1, 1), b(2, 2);
    AddByKey(*table, &a);
    AddByKey(*table, &b);
    table->Destroy();
    EXPECT_FALSE(a.m_hashLink.IsLinked());
    // IsLinked on the link block looks only at the full list, so the slot link is checked by
    // itself here.
    EXPECT_FALSE(b.m_hashLink.m_linkToSlot.IsLinked());
    EXPECT_EQ(table->Head(), nullptr);
    EXPECT_EQ(table->SlotCount(), 0u);
    EXPECT_EQ(table->Find(THashKeyVal<unsigned>(1)), nullptr);
    // Initialize asserts that there are no nodes, no slots and a zero mask, so it passes only
    // because Destroy has reset all three.
    table->Initialize(&Node::m_hashLink);
    AddByKey(*table, &a);
    table.reset();   // the destructor unlinks too
    EXPECT_FALSE(a.m_hashLink.IsLinked());
}

TEST(Hash, MisuseIsFatal) {
    Table table(&Node::m_hashLink);
    // 12 & 11 is 8, so the power-of-two check fails. 1 and 0 both pass that check and are stopped
    // by the minimum of 2.
    EXPECT_ASSERT(table.SetSlotCount(12), "!(count & (count - 1))");
    EXPECT_ASSERT(table.SetSlotCount(1), "count >= 2");
    EXPECT_ASSERT(table.SetSlotCount(0), "count >= 2");
    Node stray(1, 1), other(2, 2);
    EXPECT_ASSERT(table.Relink(&stray, LIST_LINK_AFTER), "link.m_linkToFull.IsLinked()");
    // The table has slots but no nodes yet, so the first assert passes and the slot array's fires;
    // once a node is added, the full-list assert comes first.
    EXPECT_ASSERT(table.Initialize(&Node::m_hashLink), "!m_slotListArray.Count()");
    AddByKey(table, &other);
    EXPECT_ASSERT(table.Initialize(&Node::m_hashLink), "!m_fullList.Head()");
    Table unset;
    EXPECT_ASSERT(unset.Add(&stray, 1), "m_slotMask");
}

// Long random sequences of adds, finds, removals, moves and explicit slot
// counts, against std::unordered_multimap for the keys and a model of the
// two orders: the full list (moved by Relink) and each slot's order, which
// is the add order since the last rehash, a rehash taking full-list order.
TEST(Hash, ModelAgainstUnorderedMultimap) {
    struct Run {
        uint32_t seed;
        // Keys are drawn from 0 up to keyRange - 1. With 40 keys and a target of 300 nodes, about
        // seven nodes share each key and so a slot, whatever the slot count.
        unsigned keyRange;
        size_t targetSize;
        int ops;
    };
    const Run runs[] = {
        {1, 40, 300, 20000},        // many equal keys: long chains, growth to the maximum
        {2, 1u << 30, 1500, 30000}, // distinct keys
        {3, 3000, 3000, 20000},     // some of each, past the maximum's comfortable size
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.seed);
        std::mt19937 rng(run.seed);
        Table table(&Node::m_hashLink);
        std::unordered_multimap<unsigned, Node*> byKey;
        std::vector<Node*> order;                             // the full list
        // Stamps come from a rising clock, so within one slot a lower stamp means nearer the head.
        // Stamps of nodes in different slots are not compared.
        std::unordered_map<Node*, uint64_t> stamp;            // the place in its slot
        std::vector<std::unique_ptr<Node>> owned;
        // Nodes per slot, kept exact because it decides when the model expects an Add to double.
        std::vector<uint32_t> chain(8);
        uint32_t slots = 8;
        uint64_t clock = 0;
        int nextId = 0;

        // Mirrors SetSlotCount: nodes are relinked in full-list order, so each gets a fresh stamp
        // in that order and the chains are counted again under the new mask.
        auto rehash = [&](uint32_t count) {
            slots = count;
            chain.assign(count, 0);
            for (Node* n : order) {
                stamp[n] = ++clock;
                ++chain[KeyHash(n->m_key) & (slots - 1)];
            }
        };
        // Needs a non-empty order, since it takes a remainder by its size; callers check first.
        auto pick = [&]() -> Node* { return order[rng() % order.size()]; };
        // Takes n out of the model and then deletes it. The key is still read from n along the
        // way, so freeing the node has to come last.
        auto remove = [&](Node* n) {
            auto range = byKey.equal_range(n->m_key);
            for (auto it = range.first; it != range.second; ++it) {
                if (it->second == n) {
                    byKey.erase(it);
                    break;
                }
            }
            order.erase(std::find(order.begin(), order.end(), n));
            --chain[KeyHash(n->m_key) & (slots - 1)];
            stamp.erase(n);
            // Half the nodes are unlinked explicitly before they are deleted, the others only by
            // their destructor; both ways must leave the table the same. The slot count never
            // falls on removal.
            if (rng() & 1) {
                n->m_hashLink.Unlink();
            }
            auto it = std::find_if(owned.begin(), owned.end(), [n](auto& p) { return p.get() == n; });
            owned.erase(it);   // deleting a node takes it off the table
        };

        for (int op = 0; op < run.ops; ++op) {
            unsigned r = rng() % 100;
            bool grow = order.size() < run.targetSize;
            // Below the target 45 draws in 100 add and 30 remove, so the table fills; at the
            // target only 15 add, so it shrinks back, and the freed share goes to lookups.
            if (r < (grow ? 45u : 15u)) {
                unsigned key = unsigned(rng() % run.keyRange);
                owned.push_back(std::make_unique<Node>(key, nextId++));
                Node* n = owned.back().get();
                uint32_t hash = KeyHash(key);
                // The model must rehash before n joins order, as the table doubles its slots
                // before linking the new node. The other way round, n would be stamped and counted
                // twice.
                if (chain[hash & (slots - 1)] >= HASH_GROW_CHAIN && 2 * slots <= HASH_MAX_SLOTS)
                    rehash(2 * slots);
                table.Add(n, hash);
                byKey.emplace(key, n);
                order.push_back(n);
                stamp[n] = ++clock;
                ++chain[hash & (slots - 1)];
                ASSERT_EQ(table.SlotCount(), slots) << "op " << op;
            } else if (r < 60) {
                // Odd draws look up a key known to be present; even ones take a random key, which
                // may be missing.
                unsigned key = (r & 1) && !order.empty() ? pick()->m_key : unsigned(rng() % run.keyRange);
                auto range = byKey.equal_range(key);
                Node* expected = nullptr;
                // Equal keys have equal hashes and so share a slot, where Find meets the lowest
                // stamp first.
                for (auto it = range.first; it != range.second; ++it)
                    if (!expected || stamp[it->second] < stamp[expected])
                        expected = it->second;
                ASSERT_EQ(table.Find(THashKeyVal<unsigned>(key)), expected) << "op " << op;
            } else if (r < 90) {
                if (!order.empty())
                    remove(pick());
            } else if (r < 98) {
                if (order.size() < 2)
                    continue;
                Node* n = pick();
                Node* at = pick();
                uint32_t linkType = (rng() & 1) ? LIST_LINK_AFTER : LIST_LINK_BEFORE;
                if (at == n || (rng() % 8) == 0)
                    at = nullptr;
                table.Relink(n, linkType, at);
                order.erase(std::find(order.begin(), order.end(), n));
                // Looked up only after n is erased, because erasing from a vector invalidates
                // iterators. With no neighbour, AFTER means the front and BEFORE the end. Stamps
                // stay as they are, since Relink leaves the slot order alone.
                auto where = at ? std::find(order.begin(), order.end(), at)
                                : (linkType == LIST_LINK_AFTER ? order.begin() : order.end());
                // insert places n ahead of the iterator, so AFTER needs one step more: moving a
                // after c in a, b, c leaves b, c, then inserts at the end.
                if (at && linkType == LIST_LINK_AFTER)
                    ++where;
                order.insert(where, n);
            } else {
                // Gives each power of two from 2 to 1024.
                uint32_t count = 2u << (rng() % 10);
                table.SetSlotCount(count);
                // An unchanged count leaves the table's slot lists alone, so new stamps here would
                // wrongly expect full-list order.
                if (count != slots)
                    rehash(count);
            }

            if (op % 997 == 0 || op == run.ops - 1) {
                std::vector<Node*> walked;
                for (Node* n = table.Head(); n; n = table.Next(n))
                    walked.push_back(n);
                ASSERT_EQ(walked, order) << "op " << op;
                ASSERT_EQ(table.SlotCount(), slots);
                ASSERT_EQ(CheckSlots(table), order.size());
                for (uint32_t s = 0; s < slots; ++s) {
                    // The clock is raised before use, so the first stamp is 1 and any node passes
                    // against 0.
                    uint64_t last = 0;
                    uint32_t length = 0;
                    for (Node* n = table.SlotHead(s); n; n = table.SlotNext(n), ++length) {
                        ASSERT_GT(stamp[n], last) << "slot order, op " << op;
                        last = stamp[n];
                    }
                    ASSERT_EQ(length, chain[s]);
                }
            }
        }
    }
}

}  // namespace
