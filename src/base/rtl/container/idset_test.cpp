/*
 * Checks the probing, the full-table assertion and the growth in AddMany with small tables whose
 * slots can be worked out by hand. A random run then compares the set with std::set after each
 * batch.
 */
#include "base/rtl/container/idset.h"

#include "testing/zv_test.h"

#include <random>
#include <set>
#include <vector>

namespace {

TEST(IdCache, AddAndContains) {
    CIdCache set;
    EXPECT_EQ(set.Contains(5), 0);   // empty
    set.Init(3);
    // 2 x 3 = 6 slots, rounded up to 8, so the mask is 7.
    EXPECT_EQ(set.Slots(), 8u);
    EXPECT_EQ(set.Add(5), 1);
    EXPECT_EQ(set.Add(5), 0);
    EXPECT_EQ(set.Add(13), 1);   // same start slot as 5: probes on
    EXPECT_EQ(set.Add(0xFFFFFFFF), 1);   // wraps from the last slot
    // 0xFFFFFFFF holds slot 7, so 7 goes on to slot 0.
    EXPECT_EQ(set.Add(7), 1);
    EXPECT_EQ(set.Count(), 4u);
    for (uint32_t id : {5u, 13u, 0xFFFFFFFFu, 7u})
        EXPECT_EQ(set.Contains(id), 1) << id;
    // 6, 21 and 0xFFFFFFF7 start at the occupied slots 6, 5 and 7 and probe on to the empty slot
    // 1. 0 is turned away before any probe.
    for (uint32_t id : {0u, 6u, 21u, 0xFFFFFFF7u})
        EXPECT_EQ(set.Contains(id), 0) << id;
    set.Clear();
    EXPECT_EQ(set.Count(), 0u);
    EXPECT_EQ(set.Slots(), 8u);
    EXPECT_EQ(set.Contains(5), 0);
}

TEST(IdCache, FullTableAsserts) {
    CIdCache set;
    set.Init(1);
    EXPECT_EQ(set.Slots(), 2u);
    set.Add(1);
    set.Add(2);
    EXPECT_EQ(set.Contains(3), 0);   // a full table ends the probe at its start
    EXPECT_ASSERT(set.Add(3), "index != start");
}

TEST(IdCache, AddManyRebuildsPastTwoThirds) {
    CIdCache set;
    set.Init(3);
    const uint32_t five[] = {1, 2, 3, 4, 5};
    set.AddMany(5, five);   // 5 x 3 < 16: no rebuild
    EXPECT_EQ(set.Slots(), 8u);
    const uint32_t sixth[] = {6};
    set.AddMany(1, sixth);   // 6 x 3 >= 16
    EXPECT_EQ(set.Slots(), 16u);
    EXPECT_EQ(set.Count(), 6u);
    const uint32_t repeats[] = {6, 7, 7, 1, 8};
    set.AddMany(5, repeats);   // (6 + 5) x 3 >= 32: rebuild to 2 x 11 -> 32
    EXPECT_EQ(set.Slots(), 32u);
    EXPECT_EQ(set.Count(), 8u);
    for (uint32_t id = 1; id <= 8; ++id)
        EXPECT_EQ(set.Contains(id), 1);
    // A set never sized is sized by its first AddMany.
    CIdCache fresh;
    fresh.AddMany(3, repeats);
    EXPECT_EQ(fresh.Count(), 2u);
    // Sized for the three ids given, not the two distinct ones: 2 x 3 = 6, rounded up to 8.
    EXPECT_EQ(fresh.Slots(), 8u);
}

TEST(IdCache, AgreesWithStdSet) {
    // The fixed seed makes a failure repeatable.
    std::mt19937 random(11);
    CIdCache set;
    std::set<uint32_t> model;
    set.Init(4);
    for (int round = 0; round < 200; ++round) {
        std::vector<uint32_t> batch;
        // A batch can be empty or hold repeats; the 1 + keeps out 0, which marks an empty slot.
        for (int i = int(random() % 20); i > 0; --i)
            batch.push_back(1 + random() % 3000);
        set.AddMany(uint32_t(batch.size()), batch.data());
        model.insert(batch.begin(), batch.end());
        ASSERT_EQ(set.Count(), model.size());
        for (int probe = 0; probe < 20; ++probe) {
            uint32_t id = 1 + random() % 3000;
            ASSERT_EQ(set.Contains(id), int(model.count(id)));
        }
    }
}

}  // namespace
