#include "base/rtl/mem/pool.h"

#include "base/rtl/mem/mem.h"
#include "testing/zv_test.h"

#include <cstdlib>
#include <malloc.h>
#include <string>
#include <vector>

namespace {

// Records the size of every block the pool takes from the heap.
std::vector<size_t> s_blockBytes;

const MemHeapOps s_recordingHeap = {
    [](size_t bytes) -> void* {
        s_blockBytes.push_back(bytes);
        return std::malloc(bytes);
    },
    std::realloc,
    std::free,
    [](const void* block) { return malloc_usable_size(const_cast<void*>(block)); },
    [](void* block, size_t bytes) { return malloc_usable_size(block) >= bytes; },
};

class PoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_blockBytes.clear();
        m_previous = MemSetHeap(&s_recordingHeap);
    }
    void TearDown() override { MemSetHeap(m_previous); }

    // Node counts of the blocks taken while handing out `nodes` nodes.
    static std::vector<size_t> BlockNodes(TPool& pool, uint32_t nodeBytes, size_t nodes) {
        size_t first = s_blockBytes.size();
        for (size_t i = 0; i < nodes; ++i)
            pool.Alloc(nodeBytes, "PoolTest");
        std::vector<size_t> counts;
        for (size_t i = first; i < s_blockBytes.size(); ++i)
            counts.push_back((s_blockBytes[i] - 8) / nodeBytes);
        return counts;
    }

    const MemHeapOps* m_previous = nullptr;
};

TEST_F(PoolTest, BlocksDoubleBetweenTheirLimits) {
    struct Case {
        uint32_t nodeBytes;
        std::vector<size_t> blocks;
    };
    const Case cases[] = {
        // 256 / 12 = 21 nodes first, doubling up to 32768 / 12 = 2730.
        {12, {21, 42, 84, 168, 336, 672, 1344, 2688, 2730, 2730}},
        // Large nodes: 2 first, at most 512.
        {100, {2, 4, 8, 16, 32, 64, 128, 256, 512, 512}},
        {8, {32, 64, 128, 256, 512, 1024, 2048, 4096, 4096}},
        // Beyond 256 bytes a block starts with one node.
        {1000, {1, 2, 4, 8}},
    };
    for (const Case& c : cases) {
        TPool pool;
        size_t total = 0;
        for (size_t n : c.blocks)
            total += n;
        EXPECT_EQ(BlockNodes(pool, c.nodeBytes, total), c.blocks) << c.nodeBytes << "-byte nodes";
        // A block is its nodes plus the 8-byte header.
        EXPECT_EQ(s_blockBytes.back(), 8 + c.blocks.back() * c.nodeBytes);
    }
}

TEST_F(PoolTest, DestroyStartsAgainAtTheSmallestBlock) {
    TPool pool;
    EXPECT_EQ(BlockNodes(pool, 12, 21 + 42), (std::vector<size_t>{21, 42}));
    pool.Destroy();
    EXPECT_EQ(BlockNodes(pool, 12, 1), (std::vector<size_t>{21}));
}

TEST_F(PoolTest, LastNodeOfABlockComesFirstAndFreedNodesAreReused) {
    TPool pool;
    auto* first = static_cast<uint8_t*>(pool.Alloc(16, "PoolTest"));
    auto* second = static_cast<uint8_t*>(pool.Alloc(16, "PoolTest"));
    EXPECT_EQ(first - second, 16);   // handed out from the block's end down
    EXPECT_EQ(s_blockBytes.size(), 1u);
    pool.Free(first);
    EXPECT_EQ(pool.Alloc(16, "PoolTest"), first);
    EXPECT_EQ(s_blockBytes.size(), 1u);   // nodes never go back to the heap one by one
}

TEST_F(PoolTest, NodesAreDistinctAndWritable) {
    TPool pool;
    std::vector<uint64_t*> nodes;
    for (int i = 0; i < 5000; ++i) {
        auto* node = static_cast<uint64_t*>(pool.Alloc(24, "PoolTest"));
        node[0] = node[1] = node[2] = uint64_t(i);
        nodes.push_back(node);
    }
    for (int i = 0; i < 5000; i += 2)
        pool.Free(nodes[i]);
    for (int i = 1; i < 5000; i += 2)
        ASSERT_EQ(nodes[i][2], uint64_t(i));
}

TEST_F(PoolTest, NodesMustHoldAPointer) {
    TPool pool;
    EXPECT_ASSERT(pool.Alloc(4, "PoolTest"), "nodeBytes >= sizeof(void*)");
}

}  // namespace
