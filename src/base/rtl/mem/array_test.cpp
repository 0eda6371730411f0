/*
 * Tests the growth rule, the buffer step, the array template and the sorted lookup built on it.
 * The growth rule is first checked by table and then serves as the model for the capacities that
 * repeated adds must produce. A long random run mirrors each operation in a std::vector and
 * compares the full contents after every step. The lookup tests check the reported position and
 * then use it for inserting.
 */
#include "base/rtl/mem/array.h"

#include "testing/zv_test.h"

#include <random>
#include <vector>

namespace {

TEST(Array, CalcAllocFollowsTheGrowthRule) {
    struct Case {
        uint32_t requested, current, chunk;
        uint32_t expected, chunkAfter;
    };
    // In the row {1100, 1024, 64} the request is at least 1024 + 64, so it is rounded up to 18
    // chunks, 1152. In {1060, 1024, 64} it falls short of 1088 but has reached 16 * 64, so the
    // chunk becomes 128 and 1024 + 128 gives 1152 too.
    const Case cases[] = {
        {10, 0, 64, 10, 64},          // first allocation: exactly the request
        {70, 64, 64, 128, 64},        // small arrays double
        {100, 64, 64, 128, 64},
        {3, 2, 64, 4, 64},            // below the chunk: the larger of request and double
        {50, 2, 64, 50, 64},
        {200, 100, 64, 200, 64},      // at or beyond double: exactly the request
        {1100, 1024, 64, 1152, 64},   // a chunk or more past the capacity: rounded up to the chunk
        {1088, 1024, 64, 1088, 64},
        {1060, 1024, 64, 1152, 128},  // past 16 chunks the chunk doubles first
        {1023, 1000, 64, 1064, 64},   // below 16 chunks: one more chunk
        {1024, 1000, 64, 1128, 128},  // exactly 16 chunks
    };
    for (const Case& c : cases) {
        // The function may write through the pointer, so each row works on a copy of its chunk.
        uint32_t chunk = c.chunk;
        EXPECT_EQ(ArrayCalcAlloc(c.requested, c.current, &chunk), c.expected)
            << c.requested << " with " << c.current << " allocated, chunk " << c.chunk;
        EXPECT_EQ(chunk, c.chunkAfter) << c.requested << " with " << c.current << " allocated";
    }
}

TEST(Array, ReallocBufferKeepsABlockThatCanHoldTheBytes) {
    EXPECT_EQ(ArrayReallocBuffer(nullptr, 0), nullptr);
    void* block = ArrayReallocBuffer(nullptr, 16);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(ArrayReallocBuffer(block, 8), block);
    void* moved = ArrayReallocBuffer(block, 1 << 20);
    EXPECT_NE(moved, block);   // the caller copies, then frees the old block
    MemFree(block);
    MemFree(moved);
}

TEST(Array, GrowthKeepsElementsAndFollowsCalcAlloc) {
    TArray<uint32_t> array;
    uint32_t chunk = array.Chunk();
    uint32_t expectedAlloc = 0;
    for (uint32_t i = 0; i < 5000; ++i) {
        // Add asks for more room only when the array is full, so the model recomputes at the same
        // moments. The capacity goes 1, 2, 4 and on to 128, then 192, and by the end the chunk has
        // risen from 64 to 512.
        if (i == expectedAlloc)
            expectedAlloc = ArrayCalcAlloc(i + 1, expectedAlloc, &chunk);
        EXPECT_EQ(array.Add(i * 3), i);
        ASSERT_EQ(array.Capacity(), expectedAlloc) << "after " << i + 1 << " adds";
    }
    EXPECT_EQ(array.Chunk(), chunk);
    for (uint32_t i = 0; i < 5000; ++i)
        ASSERT_EQ(array[i], i * 3);
    EXPECT_EQ(array.Bytes(), 5000 * sizeof(uint32_t));
    EXPECT_EQ(array.Top(), 4999u * 3);
    EXPECT_EQ(array.Term() - array.Ptr(), 5000);
}

TEST(Array, SetAllocIsExactAndMayShrink) {
    TArray<int> array;
    for (int i = 0; i < 10; ++i)
        array.Add(i);
    // The count drops to 2 before the storage changes, so a smaller block never receives more than
    // the kept elements.
    array.SetAlloc(4, 2);
    EXPECT_EQ(array.Capacity(), 4u);
    EXPECT_EQ(array.Count(), 2u);
    EXPECT_EQ(array[1], 1);
    array.SetAlloc(100, 3);   // the third element is not initialised
    EXPECT_EQ(array.Capacity(), 100u);
    EXPECT_EQ(array[0], 0);
    // Zero bytes yield a null block, and the array frees its old storage without copying.
    array.SetAlloc(0, 0);
    EXPECT_EQ(array.Ptr(), nullptr);
}

TEST(Array, SetCountAllocNeverShrinksTheCapacity) {
    TArray<int> array;
    array.SetCountAlloc(100, 100);
    EXPECT_EQ(array.Capacity(), 100u);
    array.SetCountAlloc(10, 5);
    EXPECT_EQ(array.Capacity(), 100u);
    EXPECT_EQ(array.Count(), 5u);
    // GrowBy counts from the 5 elements in use, not from the capacity of 100, so the request is
    // 205.
    array.GrowBy(200);
    EXPECT_EQ(array.Count(), 5u);
    EXPECT_GE(array.Capacity(), 205u);
}

TEST(Array, AddOfAnOwnElementSurvivesTheGrowth) {
    TArray<uint64_t> array;
    array.Add(42);
    for (int i = 0; i < 100; ++i)
        array.Add(array[0]);
    for (uint64_t value : array)
        EXPECT_EQ(value, 42u);
    // The 101 elements sit in a capacity of 128, so nothing is reallocated here, but the tail
    // shifts across element 50 while the argument still refers to it. Insert therefore copies the
    // value first.
    array.Insert(0, array[50]);
    EXPECT_EQ(array.Count(), 102u);
}

TEST(Array, Misuse) {
    TArray<int> array;
    EXPECT_ASSERT(array.Top(), "m_count");
    array.Add(1);
    EXPECT_ASSERT(array[1], "index < m_count");
    EXPECT_ASSERT(array.SetCount(2), "count <= this->m_count");
    // With one element the tail length 1 - 3 wraps to 4294967294. The 64-bit sum 4 + 4294967294 is
    // far above the count, so the destination check fires.
    EXPECT_ASSERT(array.Insert(3, 0), "destIndex + count <= this->m_count");
    // Here index + 1 wraps to 0 and the tail length to 2, so the destination range fits the new
    // count of 2. Only the source check can refuse this index.
    EXPECT_ASSERT(array.Insert(0xFFFFFFFF, 0), "sourceIndex + count <= this->m_count");
}

// Long random operation sequences checked against std::vector.
TEST(Array, ModelAgainstStdVector) {
    // A chunk of 8 lets the run reach the later growth rules early: the chunk can start doubling
    // at a request of 128 elements.
    TArray<uint32_t> array(8);
    std::vector<uint32_t> model;
    // The fixed seed makes a failing step repeatable.
    std::mt19937 rng(777);
    // Gives 0 to n - 1. n must not be 0, so callers add to the count or test it first.
    auto pick = [&](uint32_t n) { return uint32_t(rng() % n); };
    for (int step = 0; step < 50000; ++step) {
        uint32_t count = uint32_t(model.size());
        switch (pick(14)) {
            case 0:
            case 1:
            case 2:
            case 3:
                model.push_back(uint32_t(rng()));
                EXPECT_EQ(array.Add(model.back()), count);
                break;
            case 4:
            case 5: {
                uint32_t index = pick(count + 1);
                uint32_t value = uint32_t(rng());
                model.insert(model.begin() + index, value);
                array.Insert(index, value);
                break;
            }
            case 6: {   // shrink
                uint32_t n = pick(count + 1);
                model.resize(n);
                array.SetCount(n);
                break;
            }
            case 7: {   // grow the count through SetCountAlloc, filling the new tail
                uint32_t n = count + pick(40);
                // The capacity is at least n, as SetCountAlloc requires. The added elements hold
                // no defined values until the loop below fills them.
                array.SetCountAlloc(n + pick(10), n);
                for (uint32_t i = count; i < n; ++i) {
                    model.push_back(uint32_t(rng()));
                    array[i] = model.back();
                }
                break;
            }
            case 8: {   // exact capacity, possibly cutting the count
                uint32_t capacity = pick(count + 20);
                // SetAlloc requires the count to fit the capacity, so the model is cut to the same
                // length.
                uint32_t n = std::min(count, capacity);
                model.resize(n);
                array.SetAlloc(capacity, n);
                EXPECT_EQ(array.Capacity(), capacity);
                break;
            }
            case 9:
                array.GrowBy(pick(100));
                EXPECT_GE(array.Capacity(), count);
                break;
            case 10:
                if (count) {
                    uint32_t index = pick(count);
                    model[index] = uint32_t(rng());
                    array[index] = model[index];
                }
                break;
            case 11:
                // Freed in only one of twenty picks, so the array has time to grow between resets.
                if (pick(20) == 0) {
                    model.clear();
                    array.Free();
                    EXPECT_EQ(array.Capacity(), 0u);
                    EXPECT_EQ(array.Ptr(), nullptr);
                }
                break;
            case 12: {   // a run from elsewhere, possibly empty
                std::vector<uint32_t> run(pick(30));
                for (uint32_t& value : run)
                    value = uint32_t(rng());
                model.insert(model.end(), run.begin(), run.end());
                // An empty run may have a null pointer; Append copies nothing when n is 0.
                array.Append(run.data(), run.size());
                break;
            }
            case 13:   // a run of its own, which the growth may move
                if (count) {
                    uint32_t from = pick(count);
                    uint32_t n = 1 + pick(count - from);
                    model.insert(model.end(), model.begin() + from, model.begin() + from + n);
                    array.Append(array.Ptr() + from, n);
                }
                break;
        }
        ASSERT_EQ(array.Count(), model.size()) << "step " << step;
        ASSERT_GE(array.Capacity(), array.Count());
        for (uint32_t i = 0; i < model.size(); ++i)
            ASSERT_EQ(array[i], model[i]) << "step " << step << " index " << i;
    }
}

struct Record {
    uint32_t key;
    uint32_t payload;
};

TEST(SortArray, FindGivesTheLowerBound) {
    TArray<Record> array;
    // Starts away from 0, so the check below proves that the lookup stored a position even in an
    // empty array.
    uint32_t at = 99;
    EXPECT_EQ(SortArrayFind(array, 5, &at), nullptr);
    EXPECT_EQ(at, 0u);

    // Added in ascending order, which the binary search relies on. The repeated 20 tests which of
    // two equal keys is found.
    for (uint32_t key : {10u, 20u, 20u, 30u})
        array.Add({key, key + 1});
    struct Case {
        uint32_t key;
        bool found;
        uint32_t insertIndex;
    };
    // For key 20, mid is 2, then 1, and both hold 20, so hi falls to 1. Then mid 0 holds 10 and lo
    // becomes 1, the first of the pair.
    const Case cases[] = {
        {5, false, 0}, {10, true, 0}, {15, false, 1}, {20, true, 1},   // the first of equal keys
        {25, false, 3}, {30, true, 3}, {31, false, 4},                 // above all: the count
    };
    for (const Case& c : cases) {
        Record* record = SortArrayFind(array, c.key, &at);
        EXPECT_EQ(record != nullptr, c.found) << c.key;
        EXPECT_EQ(at, c.insertIndex) << c.key;
        if (record) {
            EXPECT_EQ(record, &array[at]);
        }
    }
}

TEST(SortArray, InsertingAtTheReportedPlaceKeepsTheOrder) {
    TArray<Record> array;
    std::mt19937 rng(5);
    for (int i = 0; i < 2000; ++i) {
        uint32_t key = rng() % 500;
        uint32_t at;
        Record* found = SortArrayFind(array, key, &at);
        if (found) {
            EXPECT_EQ(found->key, key);
            // Present keys are skipped, so the array holds each of the 500 possible keys at most
            // once and the final check can demand strictly rising order.
            continue;
        }
        // Records before this place have smaller keys and those from it on have larger ones, so
        // the array stays sorted for the next lookup.
        array.Insert(at, {key, 0});
    }
    for (uint32_t i = 1; i < array.Count(); ++i)
        ASSERT_LT(array[i - 1].key, array[i].key);
}

}  // namespace
