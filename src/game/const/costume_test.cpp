/*
 * Checks the costume getters against fixed body values and against the searches, which must lead
 * from each stored key back to a set that holds it. Refused arguments must be logged and give 0.
 * Since the log holds back repeated lines, calls that reach the same check use different bad
 * indices.
 */
#include "game/const/costume.h"

#include "game/const/const_test_util.h"
#include "testing/zv_test.h"

namespace {

TEST(Costume, BodyValues) {
    // Sets 1 to 21 carry the value 44, and the last two, 22 and 23, carry 0.
    for (uint32_t set = 1; set <= COSTUME_BODY_COUNT; ++set)
        EXPECT_EQ(ConstCostumeGetBody(set), set <= 21 ? 44u : 0u) << set;
    ExpectLoggedOutOfRange("set - 1 < COSTUME_BODY_COUNT", [] { EXPECT_EQ(ConstCostumeGetBody(0), 0u); });
    ExpectLoggedOutOfRange("set - 1 < COSTUME_BODY_COUNT", [] { EXPECT_EQ(ConstCostumeGetBody(24), 0u); });
    ExpectLoggedOutOfRange("set - 1 < COSTUME_HAT_COUNT", [] { EXPECT_EQ(ConstCostumeGetHat(0), 0u); });
    ExpectLoggedOutOfRange("set - 1 < COSTUME_HAT_COUNT", [] { EXPECT_EQ(ConstCostumeGetHatModel(60, 1), 0u); });
    ExpectLoggedOutOfRange("slot < 4", [] { EXPECT_EQ(ConstCostumeGetBodyModel(1, 4, 1), 0u); });
    ExpectLoggedOutOfRange("profession < CHAR_PROFESSIONS",
                           [] { EXPECT_EQ(ConstCostumeGetBodyModel(1, 0, CHAR_PROFESSIONS), 0u); });
}

TEST(Costume, FindGivesTheFirstSetWithTheKey) {
    for (uint32_t profession = 0; profession < CHAR_PROFESSIONS; ++profession) {
        for (uint32_t set = 1; set <= COSTUME_BODY_COUNT; ++set) {
            uint32_t key = ConstCostumeGetBodyModel(set, 0, profession);
            uint32_t found = ConstCostumeFindBody(profession, key);
            // Stops the test on 0, because the lookup of set 0 below would only be refused.
            ASSERT_GE(found, 1u);
            // Not an equality, since sets may share a key: if sets 2 and 5 did, the search made
            // for set 5 would give 2.
            EXPECT_LE(found, set);
            EXPECT_EQ(ConstCostumeGetBodyModel(found, 0, profession), key);
        }
        for (uint32_t set = 1; set <= COSTUME_HAT_COUNT; ++set) {
            uint32_t key = ConstCostumeGetHatModel(set, profession);
            uint32_t found = ConstCostumeFindHat(profession, key);
            ASSERT_GE(found, 1u);
            EXPECT_LE(found, set);
            EXPECT_EQ(ConstCostumeGetHatModel(found, profession), key);
        }
        // A key that no set has.
        EXPECT_EQ(ConstCostumeFindBody(profession, 0xDEADBEEF), 0u);
        EXPECT_EQ(ConstCostumeFindHat(profession, 0xDEADBEEF), 0u);
    }
    // Uses 12 because CHAR_PROFESSIONS itself, 11, was already logged at the same shared check by
    // the test above.
    ExpectLoggedOutOfRange("profession < CHAR_PROFESSIONS", [] { EXPECT_EQ(ConstCostumeFindHat(12, 0), 0u); });
}

}  // namespace
