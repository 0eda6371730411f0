/*
 * Pins the character rules to worked values: appearance packing, attribute costs, skill prices and
 * experience ranges. Some calls go through the CharCli names, which shows that these forward to
 * the same rules.
 */
#include "game/char/chardata.h"

#include "game/char/charcli.h"

#include "testing/zv_test.h"

namespace {

TEST(CharData, AppearanceSlotsPackIntoOneWord) {
    // 37 is 0x25, moved up by 24 bits.
    EXPECT_EQ(CharDataAppearanceEncode(2, 37), 0x25000000u);
    EXPECT_EQ(CharDataAppearanceEncode(4, 9), 0x40000000u);   // only the low 2 bits
    // Slot 6 is bit 0 alone, the one bit that is clear here.
    EXPECT_EQ(CharDataAppearanceDecode(6, 0xFFFFFFFE), 0u);
    // The eight slots fill the word without overlap.
    uint32_t all = 0;
    // Encoding all ones gives the slot's whole mask; no mask may share a bit with those before it,
    // and together they must fill the word.
    for (uint32_t slot = 0; slot < CHAR_APPEARANCE_SLOTS; ++slot) {
        const uint32_t bits = CharDataAppearanceEncode(slot, 0xFFFFFFFF);
        EXPECT_EQ(all & bits, 0u) << slot;
        all |= bits;
        EXPECT_EQ(CharDataAppearanceDecode(slot, bits), CharDataAppearanceDecode(slot, 0xFFFFFFFF)) << slot;
    }
    EXPECT_EQ(all, 0xFFFFFFFFu);
    EXPECT_EQ(CharCliAppearanceDecode(3, CharCliAppearanceEncode(3, 7)), 7u);
}

TEST(CharData, AttributePointsAndSkillPrices) {
    EXPECT_EQ(CharDataGetAttribPoints(0), 0u);
    EXPECT_EQ(CharDataGetAttribPoints(1), 1u);
    EXPECT_EQ(CharDataGetAttribPoints(12), 20u);
    // The step after rank 11 costs what rank 12 costs.
    EXPECT_EQ(CharDataGetAttribPointsNext(11), 20u);
    EXPECT_EQ(CharDataGetAttribPointsNext(12), CHAR_ATTRIB_NO_NEXT);
    EXPECT_EQ(CharDataGetSkillPrice(0), 50u);
    EXPECT_EQ(CharDataGetSkillPrice(20), 1000u);
    EXPECT_EQ(CharDataGetSkillPrice(25), 1000u);
    EXPECT_EQ(CharCliGetSkillPrice(6), 125u);
}

TEST(CharData, ExperienceBuysSkillPoints) {
    const uint32_t firsts[] = {0, 2000, 4600, 7800};
    for (uint32_t n = 0; n < 4; ++n)
        EXPECT_EQ(CharDataExperienceGetSkillRequirement(n), firsts[n]);
    // 21 is the last point of the quadratic part; 22 and 23 come from the linear one, 15000 apart.
    EXPECT_EQ(CharDataExperienceGetSkillRequirement(21), 168000u);
    EXPECT_EQ(CharDataExperienceGetSkillRequirement(22), 182600u);
    EXPECT_EQ(CharDataExperienceGetSkillRequirement(23), 197600u);
    struct Case {
        uint32_t experience, low, high;
    };
    // Mostly pairs around a threshold: 1999 still belongs to point 0, while 2000 opens point 1.
    const Case cases[] = {
        {0, 0, 2000},           {1999, 0, 2000},          {2000, 2000, 4600},       {167999, 154000, 168000},
        {168000, 168000, 182600}, {182599, 168000, 182600}, {182600, 182600, 197600},
        // The top of the server's word: the next requirement no longer fits.
        {0xFFFFFFFF, 4294952600u, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        // Starting at 1 shows that a result of 0 was really written.
        uint32_t low = 1, high = 1;
        CharCliExperienceGetSkillRange(c.experience, &low, &high);
        EXPECT_EQ(low, c.low) << c.experience;
        EXPECT_EQ(high, c.high) << c.experience;
    }
    // Every requirement up to the linear part lies on its own range's floor.
    for (uint32_t n = 0; n < 40; ++n) {
        const uint32_t need = CharDataExperienceGetSkillRequirement(n);
        // Tries the floor, one above it and the last value before the next point; 40 rounds cross
        // the change of formula at 22.
        for (uint32_t e : {need, need + 1, CharDataExperienceGetSkillRequirement(n + 1) - 1}) {
            uint32_t low = 0, high = 0;
            CharDataExperienceGetSkillRange(e, &low, &high);
            EXPECT_EQ(low, need) << e;
        }
    }
}

}  // namespace
