#include "game/const/colorlist.h"

#include "game/const/character.h"
#include "game/const/const_test_util.h"
#include "testing/zv_test.h"

namespace {

TEST(ColorList, RunsStayInsideTheirSexsList) {
    struct Kind {
        const char* name;
        const ConstColorBytes* (*get)(uint32_t, uint32_t, uint32_t, uint32_t*);
        uint32_t listSize;
    } kinds[] = {
        {"hair", ConstColorHairGetColors, CONST_COLOR_HAIR_COLORS},
        {"skin", ConstColorSkinGetColors, CONST_COLOR_SKIN_COLORS},
    };
    for (const Kind& kind : kinds) {
        for (uint32_t race = 0; race < CONST_COLOR_RACES; ++race)
            for (uint32_t profession = 0; profession < CHAR_PROFESSIONS; ++profession) {
                uint32_t count0 = 99, count1 = 99;
                const ConstColorBytes* list0 = kind.get(race, 0, profession, &count0);
                const ConstColorBytes* list1 = kind.get(race, 1, profession, &count1);
                ASSERT_NE(list0, nullptr);
                ASSERT_NE(list1, nullptr);
                // The same run of each sex's list, the lists one after the other.
                EXPECT_EQ(count0, count1);
                EXPECT_EQ(list1 - list0, ptrdiff_t(kind.listSize)) << kind.name << " " << race << " " << profession;
                EXPECT_LE(count0, kind.listSize);
            }
    }
}

// Character creation offers as many hair and skin colours as the runs hold,
// and turns each choice into a value through the character table, which
// refuses a choice past its own count: the two counts must agree for every
// chapter, sex and profession, and each choice must be one the random looks
// may draw (bit 0 of its flag word), or a new character gets no looks.
TEST(ColorList, RunsMatchTheCharacterTablesChoicesAndMayBeDrawn) {
    struct Kind {
        const char* name;
        const ConstColorBytes* (*get)(uint32_t, uint32_t, uint32_t, uint32_t*);
        uint32_t property;
        uint32_t (*flags)(uint32_t);
    } kinds[] = {
        {"hair", ConstColorHairGetColors, CHAR_APPEARANCE_HAIR_COLOR, ConstColorHairGetFlags},
        {"skin", ConstColorSkinGetColors, CHAR_APPEARANCE_SKIN_COLOR, ConstColorSkinGetFlags},
    };
    for (const Kind& kind : kinds)
        for (uint32_t chapter = 0; chapter < CHAR_APPEARANCE_CAMPAIGNS; ++chapter)
            for (uint32_t sex = 0; sex < CHAR_APPEARANCE_SEXES; ++sex)
                for (uint32_t profession = 1; profession < CHAR_PROFESSIONS; ++profession) {
                    uint32_t count = 0;
                    kind.get(chapter, sex, profession, &count);
                    EXPECT_EQ(count, ConstCharGetAppearanceCount(kind.property, chapter, profession, sex))
                        << kind.name << " chapter " << chapter << " sex " << sex << " profession " << profession;
                    for (uint32_t i = 0; i < count; ++i)
                        EXPECT_EQ(kind.flags(i) & 1, 1u) << kind.name << " " << i;
                }
}

TEST(ColorList, ArgumentsFromOutside) {
    uint32_t count = 99;
    ExpectLoggedOutOfRange("race < arrsize(s_colorInfo)", [&] {
        EXPECT_EQ(ConstColorHairGetColors(CONST_COLOR_RACES, 0, 1, &count), nullptr);
        EXPECT_EQ(count, 0u);
    });
    ExpectLoggedOutOfRange("profession < arrsize(s_colorInfo[0])",
                           [&] { EXPECT_EQ(ConstColorSkinGetColors(0, 0, CHAR_PROFESSIONS, &count), nullptr); });
    ExpectLoggedOutOfRange("sex <= 1", [&] { EXPECT_EQ(ConstColorSkinGetColors(0, 2, 1, &count), nullptr); });
    ExpectLoggedOutOfRange("index < arrsize(s_flags)",
                           [] { EXPECT_EQ(ConstColorHairGetFlags(CONST_COLOR_HAIR_COLORS), 0u); });
    ExpectLoggedOutOfRange("index < arrsize(s_flags)",
                           [] { EXPECT_EQ(ConstColorSkinGetFlags(CONST_COLOR_SKIN_COLORS), 0u); });
}

}  // namespace
