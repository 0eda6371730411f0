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
