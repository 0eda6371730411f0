/*
 * Tests the ring queue through its public calls: order from head to tail, growth after wrapping,
 * truncation, and the asserts on empty or out-of-range use. Expected values come from counting
 * loops or, in the random run, from a std::deque given the same pushes and pops. Each test builds
 * its own queue, so none depends on another.
 */
#include "base/rtl/container/fifo.h"

#include "testing/zv_test.h"

#include <deque>
#include <random>

namespace {

TEST(Fifo, PushesAtTheTailAndTakesFromTheHead) {
    TFifo<uint32_t> fifo;
    for (uint32_t id = 8; id-- > 0;)
        fifo.Push(id);
    EXPECT_EQ(fifo.Count(), 8u);
    EXPECT_EQ(fifo.Head(), 7u);
    EXPECT_EQ(fifo[7], 0u);
    for (uint32_t want = 8; want-- > 0;)
        EXPECT_EQ(fifo.Pop(), want);
    EXPECT_EQ(fifo.Count(), 0u);
    EXPECT_ASSERT(fifo.Pop(), "m_count");
    EXPECT_ASSERT(fifo[0], "index < m_count");
}

// A queue that has wrapped round its block keeps its order when it grows,
// and matches a reference queue through a random run.
TEST(Fifo, WrapsAndGrowsInOrder) {
    TFifo<uint32_t> fifo;
    std::deque<uint32_t> reference;
    std::mt19937 random(7);
    for (uint32_t step = 0; step < 5000; ++step) {
        // Two draws in three push, so the queue tends to grow through several doublings while the
        // pops keep moving the head.
        if (reference.empty() || random() % 3) {
            fifo.Push(step);
            reference.push_back(step);
        } else {
            ASSERT_EQ(fifo.Pop(), reference.front());
            reference.pop_front();
        }
        ASSERT_EQ(fifo.Count(), reference.size());
        if (!reference.empty()) {
            ASSERT_EQ(fifo.Head(), reference.front());
            ASSERT_EQ(fifo[fifo.Count() - 1], reference.back());
        }
    }
    for (uint32_t i = 0; i < reference.size(); ++i)
        EXPECT_EQ(fifo[i], reference[i]);
}

TEST(Fifo, SetCountAllocGrowsAndKeepsTheHead) {
    TFifo<uint32_t> fifo;
    fifo.SetCountAlloc(100, 0);
    EXPECT_GE(fifo.Capacity(), 100u);
    EXPECT_EQ(fifo.Count(), 0u);

    // Wrap the queue, then cut it to its first three values.
    for (uint32_t i = 0; i < 90; ++i)
        fifo.Push(i);
    for (uint32_t i = 0; i < 80; ++i)
        fifo.Pop();
    // The block has 100 slots and the head stands at 80, so 90 to 99 fill its end and 100 to 119
    // wrap to slots 0 to 19.
    for (uint32_t i = 90; i < 120; ++i)
        fifo.Push(i);
    uint32_t capacity = fifo.Capacity();
    fifo.SetCountAlloc(10, 3);
    EXPECT_EQ(fifo.Capacity(), capacity);   // never shrinks
    ASSERT_EQ(fifo.Count(), 3u);
    EXPECT_EQ(fifo.Pop(), 80u);
    EXPECT_EQ(fifo.Pop(), 81u);
    EXPECT_EQ(fifo.Pop(), 82u);

    fifo.Clear();
    fifo.Push(5);
    EXPECT_ASSERT(fifo.SetCountAlloc(10, 2), "count <= m_count");
    EXPECT_ASSERT(fifo.SetCountAlloc(1, 2), "count <= capacity");
}

}  // namespace
