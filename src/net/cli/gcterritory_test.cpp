/*
 * Pins the territory rules as a full table of homes against territories, and the language rules by
 * walking past both ends of the offered list. Values outside the known ranges are included because
 * they can arrive from a server.
 */
#include "net/cli/gcterritory.h"

#include "testing/zv_test.h"

#include <vector>

namespace {

TEST(GcTerritory, WhoMayUseWhich) {
    // Columns: territories -2 (international), -1, 0 .. 7.
    const int32_t territories[] = {-2, -1, 0, 1, 2, 3, 4, 5, 6, 7};
    struct Row {
        int32_t home;
        const char* usable;   // one letter per column: y usable, . not
    };
    const Row rows[] = {
        {0, "y.yyyyy..."}, {1, "y.yyyyy..."}, {2, "y.yyyyy..."}, {3, "y.yyyyy..."}, {4, "y.yyyyy..."},
        {5, ".......y.."}, {6, "........y."},
        // Homes the tables do not know, as a server might send them.
        {7, ".........."}, {8, ".........."}, {-1, ".........."}, {-2, ".........."},
        {INT32_MAX, ".........."}, {INT32_MIN, ".........."},
    };
    // The letter's position selects the territory: in home 5's row the y is at index 7, and
    // territories[7] is 5.
    for (const Row& row : rows)
        for (size_t i = 0; i < std::size(territories); ++i)
            EXPECT_EQ(GcTerritoryIsUsable(row.home, territories[i]), row.usable[i] == 'y')
                << "home " << row.home << ", territory " << territories[i];
}

TEST(GcTerritory, LanguagesOfEachTerritory) {
    // Starts at a value no call returns, so a count left unwritten would show.
    uint32_t count = 99;
    const uint32_t* list = GcTerritoryLanguages(2, &count);
    EXPECT_EQ(std::vector<uint32_t>(list, list + count), (std::vector<uint32_t>{0, 2, 3, 4, 5, 9, 10}));
    for (int32_t territory : {-2, -1, 0, 1, 3, 4, 5, 6, 7, INT32_MAX}) {
        list = GcTerritoryLanguages(territory, &count);
        ASSERT_EQ(count, 1u) << territory;
        EXPECT_EQ(list[0], 0u) << territory;
    }
    EXPECT_ASSERT(GcTerritoryLanguages(2, nullptr), "count");

    // Running to 19 covers the gaps in the list, 1 and 6 to 8, as well as numbers above its last
    // entry, 10.
    for (uint32_t language = 0; language < 20; ++language) {
        const bool offered = language == 0 || language == 2 || language == 3 || language == 4 || language == 5 ||
                             language == 9 || language == 10;
        EXPECT_EQ(GcTerritoryLanguageFor(2, language), offered ? language : 0u) << language;
        EXPECT_EQ(GcTerritoryLanguageFor(0, language), 0u) << language;
        EXPECT_EQ(GcTerritoryLanguageFor(GC_TERRITORY_INTERNATIONAL, language), 0u) << language;
    }
    EXPECT_EQ(GcTerritoryLanguageFor(2, UINT32_MAX), 0u);
}

}  // namespace
