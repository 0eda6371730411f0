/*
 * Checks the sort in two ways: small inputs whose tags show where equal keys end up, and larger
 * ones compared by key alone with std::sort or with their neighbours. The tag plays no part in the
 * comparison.
 */
#include "engine/model/file/mdlsort.h"

#include "testing/zv_test.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

struct Rec {
    uint32_t key;
    char tag;
};

uint32_t KeyOf(const Rec& r) { return r.key; }

std::vector<Rec> Sorted(std::vector<Rec> records) {
    MdlSort(records.data(), uint32_t(records.size()), KeyOf);
    return records;
}

std::string Tags(const std::vector<Rec>& records) {
    std::string tags;
    for (const Rec& r : records)
        tags += r.tag;
    return tags;
}

TEST(MdlSort, EqualKeysEndInTheProceduresOrder) {
    // The middle record is the first pivot; the order of equal keys is the
    // procedure's, worked by hand.
    EXPECT_EQ(Tags(Sorted({{2, 'a'}, {1, 'b'}, {2, 'c'}, {1, 'd'}})), "bdac");
    // The swap with the middle gives b, a, c; the scans then pass all the equal keys and nothing
    // else moves.
    EXPECT_EQ(Tags(Sorted({{5, 'a'}, {5, 'b'}, {5, 'c'}})), "bac");
    EXPECT_EQ(Tags(Sorted({})), "");
    EXPECT_EQ(Tags(Sorted({{1, 'x'}})), "x");
}

TEST(MdlSort, SortsLikeAnyCorrectSort) {
    uint32_t seed = 12345;
    for (uint32_t n : {2u, 3u, 10u, 100u, 1000u, 5000u}) {
        // A range of 2 makes nearly all keys equal, while 1 << 30 makes repeats rare.
        for (uint32_t range : {2u, 16u, 1u << 30}) {
            std::vector<Rec> records;
            for (uint32_t i = 0; i < n; ++i) {
                // The fixed seed repeats the same inputs on every run.
                seed = seed * 1664525u + 1013904223u;
                records.push_back({(seed >> 8) % range, char('a' + i % 26)});
            }
            std::vector<uint32_t> keys;
            for (const Rec& r : records)
                keys.push_back(r.key);
            std::sort(keys.begin(), keys.end());
            const std::vector<Rec> sorted = Sorted(records);
            for (uint32_t i = 0; i < n; ++i)
                ASSERT_EQ(sorted[i].key, keys[i]) << n << " " << range;
        }
    }
}

// The sort asserts its stack depth, so outgrowing it would fail here.
TEST(MdlSort, OrderedAndReversedInputsStayWithinTheStack) {
    for (bool reversed : {false, true}) {
        std::vector<Rec> records;
        for (uint32_t i = 0; i < 100000; ++i)
            records.push_back({reversed ? 100000 - i : i, 'r'});
        const std::vector<Rec> sorted = Sorted(records);
        for (uint32_t i = 1; i < sorted.size(); ++i)
            ASSERT_LE(sorted[i - 1].key, sorted[i].key);
    }
}

}  // namespace
