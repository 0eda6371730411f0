/*
 * Checks the order in which ids are reused, the bounds, the clearing and the assertion on a null
 * record. The records are locals, since the manager stores their addresses and frees none of them.
 */
#include "base/rtl/container/idmanager.h"

#include "testing/zv_test.h"

#include <vector>

namespace {

struct IdRecord {
    int value;
};

TEST(IdManager, IdsStartAtOneAndReuseTheLastReleasedFirst) {
    TIdManager<IdRecord> ids;
    IdRecord r[6] = {{10}, {11}, {12}, {13}, {14}, {15}};
    EXPECT_FALSE(ids.Validate(0));
    EXPECT_EQ(ids.Count(), 1u);
    EXPECT_EQ(ids.m_refArray[0], nullptr);
    EXPECT_EQ(ids.New(&r[0]), 1u);
    EXPECT_EQ(ids.New(&r[1]), 2u);
    EXPECT_EQ(ids.New(&r[2]), 3u);
    EXPECT_EQ(ids.New(&r[3]), 4u);
    EXPECT_TRUE(ids.Delete(2));
    EXPECT_TRUE(ids.Delete(4));
    EXPECT_TRUE(ids.Delete(1));
    EXPECT_FALSE(ids.Validate(1));
    EXPECT_EQ(ids.Get(2), nullptr);
    // Last released first: 1, then 4, then 2, then a new index.
    EXPECT_EQ(ids.New(&r[4]), 1u);
    EXPECT_EQ(ids.New(&r[5]), 4u);
    EXPECT_EQ(ids.New(&r[0]), 2u);
    EXPECT_EQ(ids.New(&r[1]), 5u);
    EXPECT_EQ(ids.Get(1)->value, 14);
    EXPECT_EQ(ids.Get(4)->value, 15);
    EXPECT_EQ(ids.Get(3)->value, 12);
    // Indices 0 to 5: the three reused ids added nothing to the array.
    EXPECT_EQ(ids.Count(), 6u);
}

TEST(IdManager, ValidateBoundsEveryId) {
    TIdManager<IdRecord> ids;
    IdRecord a{1};
    uint32_t id = ids.New(&a);
    // id is 1, so id + 1 is the array's count, the first index out of range. 0 is in range and
    // fails because its slot is null.
    const uint32_t bad[] = {0, id + 1, 1000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    for (uint32_t value : bad) {
        EXPECT_FALSE(ids.Validate(value)) << value;
        EXPECT_EQ(ids.Get(value), nullptr) << value;
        EXPECT_FALSE(ids.Delete(value)) << value;
    }
    EXPECT_TRUE(ids.Validate(id));
    // Released twice: the second release is refused and the free list does
    // not hand the id out twice.
    EXPECT_TRUE(ids.Delete(id));
    EXPECT_FALSE(ids.Delete(id));
    IdRecord b{2}, c{3};
    EXPECT_EQ(ids.New(&b), id);
    EXPECT_NE(ids.New(&c), id);
}

TEST(IdManager, ClearStartsAgainFromOne) {
    TIdManager<IdRecord> ids;
    IdRecord a{1}, b{2};
    ids.New(&a);
    ids.New(&b);
    // Leaves 1 on the free list. If Clear kept that list, the next New would write to index 1 of
    // an array that holds only index 0.
    ids.Delete(1);
    ids.Clear();
    EXPECT_FALSE(ids.Validate(1));
    EXPECT_FALSE(ids.Validate(2));
    EXPECT_EQ(ids.New(&b), 1u);
    EXPECT_EQ(ids.New(&a), 2u);
}

TEST(IdManager, NullRecordIsMisuse) {
    CIdManager ids;
    EXPECT_ASSERT(ids.New(nullptr), "record");
}

}  // namespace
