/*
 * Checks the district lookups against expected values written out by hand, so a change to the
 * tables in the implementation has to be repeated here.
 */
#include "net/services/district.h"
#include "testing/zv_test.h"

#include <algorithm>
#include <vector>

namespace {

// The last rows cover the edges: 7 is one past the last region, and the any-region marker counts
// only as the second argument, so -2 with -2 gives 0.
TEST(District, RegionsCompatible) {
    // Groups {0, 0, 0, 0, 0, 6, 7}.
    const struct {
        int a, b, expected;
    } cases[] = {
        {0, 0, 1}, {0, 4, 1}, {3, 1, 1}, {5, 5, 1}, {6, 6, 1}, {5, 6, 0}, {4, 5, 0}, {6, 0, 0},
        {0, GC_DISTRICT_REGION_ANY, 1}, {4, GC_DISTRICT_REGION_ANY, 1}, {5, GC_DISTRICT_REGION_ANY, 0},
        {6, GC_DISTRICT_REGION_ANY, 0}, {7, GC_DISTRICT_REGION_ANY, 0}, {7, 7, 0}, {0, 7, 0},
        {100, 0, 0}, {-1, 0, 0}, {0, -1, 0}, {-2, -2, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GcDistrictRegionsCompatible(c.a, c.b), c.expected) << c.a << ", " << c.b;
}

TEST(District, LanguagesOfARegion) {
    const std::vector<int> region2{0, 2, 3, 4, 5, 9, 10};
    uint32_t count = 0;
    const int* languages = GcGetDistrictLanguages(2, &count);
    EXPECT_EQ(std::vector<int>(languages, languages + count), region2);
    // Regions 7 and -1 don't exist, yet they still get the one-entry list.
    for (int region : {0, 1, 3, 6, 7, -1}) {
        languages = GcGetDistrictLanguages(region, &count);
        EXPECT_EQ(std::vector<int>(languages, languages + count), std::vector<int>{0}) << region;
    }
    // The range takes in the gaps between listed languages, such as 1 and 6 to 8, and values
    // beyond both ends.
    for (int language = -1; language <= 17; ++language) {
        bool listed = std::find(region2.begin(), region2.end(), language) != region2.end();
        EXPECT_EQ(GcDistrictLanguageAllowed(2, language), listed ? language : 0) << language;
        EXPECT_EQ(GcDistrictLanguageAllowed(1, language), 0) << language;
    }
}

}  // namespace
