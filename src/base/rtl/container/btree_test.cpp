#include "base/rtl/container/btree.h"

#include "testing/zv_test.h"

#include <functional>
#include <random>
#include <set>
#include <vector>

namespace {

// Free extents as the archive keeps them: ordered by size only, so equal
// sizes at different offsets are equal records.
struct Extent {
    uint32_t size;
    uint32_t offset;
};

int CompareSize(const void* a, const void* b, void*) {
    uint32_t x = static_cast<const Extent*>(a)->size;
    uint32_t y = static_cast<const Extent*>(b)->size;
    return x < y ? -1 : x > y ? 1 : 0;
}

// Orders by size, then offset.
int CompareSizeOffset(const void* a, const void* b, void* user) {
    if (int c = CompareSize(a, b, user))
        return c;
    uint32_t x = static_cast<const Extent*>(a)->offset;
    uint32_t y = static_cast<const Extent*>(b)->offset;
    return x < y ? -1 : x > y ? 1 : 0;
}

// Compares a bare size with a record; counts its calls through user.
int CompareKeySize(const void* a, const void* b, void* user) {
    ++*static_cast<int*>(user);
    uint32_t x = *static_cast<const uint32_t*>(a);
    uint32_t y = static_cast<const Extent*>(b)->size;
    return x < y ? -1 : x > y ? 1 : 0;
}

// Checks the shape (key counts, equal leaf depth) and the order, and returns
// the records in order.
std::vector<Extent> CheckTree(const CBTree& tree, BTreeCompare compare) {
    std::vector<Extent> records;
    int leafDepth = -1;
    std::function<void(const CBTreeNode*, int)> walk = [&](const CBTreeNode* node, int depth) {
        if (node != tree.Root()) {
            EXPECT_GE(node->count, BTREE_MIN_KEYS);
        }
        EXPECT_GE(node->count, 1u);
        EXPECT_LE(node->count, BTREE_MAX_KEYS);
        bool leaf = !node->child[0];
        if (leaf) {
            if (leafDepth < 0)
                leafDepth = depth;
            EXPECT_EQ(depth, leafDepth) << "leaves at different depths";
        }
        for (uint32_t i = 0; i <= node->count; ++i) {
            EXPECT_EQ(node->child[i] == nullptr, leaf);
            if (node->child[i])
                walk(node->child[i], depth + 1);
            if (i < node->count)
                records.push_back(*static_cast<const Extent*>(node->key[i + 1]));
        }
    };
    if (tree.Root())
        walk(tree.Root(), 0);
    for (size_t i = 1; i < records.size(); ++i)
        EXPECT_LE(compare(&records[i - 1], &records[i], nullptr), 0) << "out of order at " << i;
    return records;
}

void Put(CBTree& tree, uint32_t size, uint32_t offset) {
    Extent e{size, offset};
    tree.Insert(&e);
}

bool Take(CBTree& tree, uint32_t size, uint32_t offset) {
    Extent e{size, offset};
    return tree.Remove(&e);
}

std::vector<Extent> Backwards(CBTree& tree) {
    std::vector<Extent> records;
    CBTreeIter iter;
    for (void* r = iter.Last(&tree); r; r = iter.Prev())
        records.push_back(*static_cast<Extent*>(r));
    iter.End();
    return records;
}

TEST(BTree, SeventeenRecordsSplitTheRootIntoTwoHalves) {
    CBTree tree;
    tree.Init(CompareSize, sizeof(Extent));
    for (uint32_t i = 1; i <= 16; ++i)
        Put(tree, i * 10, i);
    EXPECT_EQ(tree.Root()->count, 16u);
    EXPECT_EQ(tree.Root()->child[0], nullptr);

    Extent seventeenth{170, 17};
    tree.Insert(&seventeenth);
    const CBTreeNode* root = tree.Root();
    ASSERT_EQ(root->count, 1u);
    EXPECT_EQ(root->child[0]->count, 8u);
    EXPECT_EQ(root->child[1]->count, 8u);
    EXPECT_EQ(static_cast<Extent*>(root->key[1])->size, 90u);
    CheckTree(tree, CompareSize);
}

TEST(BTree, RemovalBorrowsFromARichSiblingElseMerges) {
    CBTree tree;
    tree.Init(CompareSize, sizeof(Extent));
    for (uint32_t i = 1; i <= 17; ++i)
        Put(tree, i, 0);
    // Root 9; left 1..8; right 10..17. One more on the right makes it rich.
    Put(tree, 18, 0);
    EXPECT_TRUE(Take(tree, 3, 0));   // left down to 7: borrows
    const CBTreeNode* root = tree.Root();
    ASSERT_EQ(root->count, 1u);
    EXPECT_EQ(root->child[0]->count, 8u);
    EXPECT_EQ(root->child[1]->count, 8u);
    EXPECT_EQ(static_cast<Extent*>(root->key[1])->size, 10u);

    // Both at 8 now: the next removal merges and the merged child becomes
    // the root.
    EXPECT_TRUE(Take(tree, 12, 0));
    root = tree.Root();
    EXPECT_EQ(root->count, 16u);
    EXPECT_EQ(root->child[0], nullptr);
    CheckTree(tree, CompareSize);

    EXPECT_FALSE(Take(tree, 12, 0));   // nothing equal: nothing happens
    for (uint32_t size : {1u, 2u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 13u, 14u, 15u, 16u, 17u, 18u})
        EXPECT_TRUE(Take(tree, size, 0));
    EXPECT_EQ(tree.Root(), nullptr);   // an empty tree stays empty
    EXPECT_FALSE(Take(tree, 1, 0));
}

TEST(BTree, EqualRecordsGoBehindTheOnesAlreadyThere) {
    CBTree tree;
    tree.Init(CompareSize, sizeof(Extent));
    for (uint32_t i = 0; i < 200; ++i)
        Put(tree, i % 3, i);
    std::vector<Extent> records = CheckTree(tree, CompareSize);
    ASSERT_EQ(records.size(), 200u);
    for (size_t i = 1; i < records.size(); ++i)
        if (records[i - 1].size == records[i].size) {
            ASSERT_LT(records[i - 1].offset, records[i].offset);
        }
}

TEST(BTree, FindWithAnotherComparisonReturnsTheFirstMatchOnThePath) {
    CBTree tree;
    tree.Init(CompareSizeOffset, sizeof(Extent));
    for (uint32_t i = 0; i < 1000; ++i)
        Put(tree, i / 10, i);   // ten records of each size
    int calls = 0;
    for (uint32_t size = 0; size < 100; ++size) {
        auto* found = static_cast<Extent*>(tree.Find(&size, CompareKeySize, &calls));
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->size, size);
    }
    uint32_t missing = 100;
    EXPECT_EQ(tree.Find(&missing, CompareKeySize, &calls), nullptr);
    EXPECT_GT(calls, 0);

    Extent exact{42, 425};
    auto* found = static_cast<Extent*>(tree.Find(&exact, CompareSizeOffset, nullptr));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->offset, 425u);
    EXPECT_NE(found, &exact);   // the tree's own copy
}

TEST(BTree, IteratorWalksFromTheGreatestDown) {
    CBTree tree;
    tree.Init(CompareSizeOffset, sizeof(Extent));
    CBTreeIter iter;
    EXPECT_EQ(iter.Last(&tree), nullptr);   // empty: stays detached
    Put(tree, 1, 1);   // so no iterator is attached

    for (uint32_t i = 0; i < 500; ++i)
        Put(tree, i * 7 % 500 + 2, i);
    std::vector<Extent> forward = CheckTree(tree, CompareSizeOffset);
    std::vector<Extent> backward = Backwards(tree);
    ASSERT_EQ(backward.size(), forward.size());
    for (size_t i = 0; i < forward.size(); ++i)
        EXPECT_EQ(backward[forward.size() - 1 - i].size, forward[i].size);

    // Past the smallest it keeps answering null until it ends.
    void* r = iter.Last(&tree);
    while (r)
        r = iter.Prev();
    EXPECT_EQ(iter.Prev(), nullptr);
    iter.End();
}

TEST(BTree, ChangesWhileAnIteratorIsAttachedAreFatal) {
    CBTree tree;
    tree.Init(CompareSize, sizeof(Extent));
    Extent e{1, 1};
    tree.Insert(&e);
    CBTreeIter iter;
    ASSERT_NE(iter.Last(&tree), nullptr);
    EXPECT_ASSERT(tree.Insert(&e), "!m_iterators");
    EXPECT_ASSERT(tree.Remove(&e), "!m_iterators");
    EXPECT_ASSERT(tree.Clear(), "!m_iterators");

    // Attaching to another tree lets go of the first.
    CBTree other;
    other.Init(CompareSize, sizeof(Extent));
    other.Insert(&e);
    ASSERT_NE(iter.Last(&other), nullptr);
    tree.Insert(&e);
    iter.End();
    other.Insert(&e);

    CBTreeIter detached;
    EXPECT_ASSERT(detached.Prev(), "!m_forward");
}

// Long random sequences against std::multiset, with the shape checked along
// the way.
TEST(BTree, ModelAgainstStdMultiset) {
    struct Less {
        bool operator()(const Extent& a, const Extent& b) const { return CompareSizeOffset(&a, &b, nullptr) < 0; }
    };
    std::multiset<Extent, Less> model;
    CBTree tree;
    tree.Init(CompareSizeOffset, sizeof(Extent));
    std::mt19937 rng(4242);
    for (int step = 0; step < 200000; ++step) {
        // Phases of growth and shrinkage take the tree through every depth
        // up to four levels and back.
        bool growing = (step / 25000) % 2 == 0;
        Extent e{uint32_t(rng() % 2000), uint32_t(rng() % 8)};   // many duplicates
        uint32_t op = rng() % 10;
        if (op < (growing ? 7u : 3u)) {
            tree.Insert(&e);
            model.insert(e);
        } else if (op < 9) {
            // Mostly records that are there.
            if (!model.empty() && rng() % 4) {
                auto it = model.lower_bound(e);
                if (it == model.end())
                    it = model.begin();
                e = *it;
            }
            bool present = model.find(e) != model.end();
            ASSERT_EQ(tree.Remove(&e), present) << "step " << step;
            if (present)
                model.erase(model.find(e));
        } else {
            auto* found = static_cast<Extent*>(tree.Find(&e, CompareSizeOffset, nullptr));
            ASSERT_EQ(found != nullptr, model.count(e) != 0) << "step " << step;
        }
        if (step % 5000 == 0 || model.size() < 40) {
            std::vector<Extent> records = CheckTree(tree, CompareSizeOffset);
            ASSERT_EQ(records.size(), model.size()) << "step " << step;
            size_t i = 0;
            for (const Extent& m : model) {
                ASSERT_EQ(records[i].size, m.size);
                ASSERT_EQ(records[i].offset, m.offset);
                ++i;
            }
        }
    }
    std::vector<Extent> backward = Backwards(tree);
    ASSERT_EQ(backward.size(), model.size());
    auto it = model.rbegin();
    for (const Extent& e : backward) {
        EXPECT_EQ(e.size, it->size);
        EXPECT_EQ(e.offset, it->offset);
        ++it;
    }
}

// Duplicates that compare equal but differ: removal takes some equal record,
// and what remains is still one of each removed-from group.
TEST(BTree, ModelWithSizeOnlyComparison) {
    std::multiset<uint32_t> model;
    CBTree tree;
    tree.Init(CompareSize, sizeof(Extent));
    std::mt19937 rng(8);
    for (int step = 0; step < 60000; ++step) {
        Extent e{uint32_t(rng() % 300), uint32_t(step)};
        if (rng() % 2) {
            tree.Insert(&e);
            model.insert(e.size);
        } else {
            bool present = model.count(e.size) != 0;
            ASSERT_EQ(tree.Remove(&e), present);
            if (present)
                model.erase(model.find(e.size));
        }
    }
    std::vector<Extent> records = CheckTree(tree, CompareSize);
    ASSERT_EQ(records.size(), model.size());
    size_t i = 0;
    for (uint32_t size : model)
        EXPECT_EQ(records[i++].size, size);
    tree.Clear();
    EXPECT_EQ(tree.Root(), nullptr);
    tree.Insert(&records[0]);   // usable again after Clear
    EXPECT_EQ(tree.Root()->count, 1u);
}

}  // namespace
