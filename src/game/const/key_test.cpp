/*
 * Checks the key tables against literal values: the default map's entry for each key, the coded
 * text that names a key, and the refusal of codes that fit no table. Plain keys are expected under
 * string 1521 plus the key, or as their own character in string 8. Named keys take their strings
 * from s_keyInfo, counted from CONST_KEY_FIRST. Expected texts are built with TextEncode and
 * compared as copies, so the tests check string ids and parameters rather than displayed words.
 */
#include "base/rtl/log/log_testing.h"
#include "engine/text/text.h"
#include "game/const/codedtext_test_util.h"
#include "game/const/key.h"
#include "game/const/keydata.h"
#include "testing/zv_test.h"

#include <vector>

namespace {

using ConstKey = ConstTextTest;

// The position in the list is the key and the value is what it maps to, so key 20 gives 136 and
// key 21 gives 128. Keys may share a value: 13 and 22 both give 149.
TEST_F(ConstKey, DefaultMapHasOneCodePerKey) {
    const std::vector<uint32_t> want = {
        137, 148, 208, 160, 147, 5,   6,   7,   8,   175, 158, 11,  12,  149, 195, 192, 174, 161, 190, 19,
        136, 128, 149, 23,  24,  25,  26,  27,  172, 162, 163, 173, 129, 130, 131, 132, 178, 179, 180, 181,
        184, 228, 141, 135, 116, 116, 116, 116, 48,  164, 165, 166, 167, 168, 169, 170, 171, 57,  116, 116,
        116, 116, 116, 116, 116, 162, 194, 147, 163, 146, 160, 186, 138, 139, 218, 143, 142, 140, 185, 189,
        191, 145, 183, 172, 159, 182, 188, 173, 177, 253, 144, 91,  92,  93,  94,  95,  96,  97,  98,  99,
        100, 101, 102, 103, 104, 136, 106, 116, 116, 116, 110, 111, 116, 187, 116, 187, 116,
    };
    // The size must match first: the next lines read CONST_KEYS entries through a bare pointer.
    ASSERT_EQ(want.size(), CONST_KEYS);
    const uint32_t* map = ConstKeyGetDefaultMap();
    EXPECT_EQ(std::vector<uint32_t>(map, map + CONST_KEYS), want);
    // Every entry is a key that stays itself, a named key, or none.
    for (uint32_t key = 0; key < CONST_KEYS; ++key)
        EXPECT_TRUE(map[key] == key || map[key] == CONST_KEY_NONE ||
                    (map[key] >= CONST_KEY_FIRST && map[key] < CONST_KEY_TERM))
            << key;
}

TEST_F(ConstKey, PlainKeysAreTheirCharacterOrTheirName) {
    struct Case {
        uint32_t key;
        std::u16string want;
    };
    const Case cases[] = {
        // Printable keys show their character in string 8.
        {'A', TextEncode(8, 7, u"A", 0)},
        {'7', TextEncode(8, 7, u"7", 0)},
        {14, TextEncode(8, 7, u";", 0)},
        // Space, Return and the like have no printable character.
        {21, TextEncodeId(1521 + 21)},
        {20, TextEncodeId(1521 + 20)},
        {0, TextEncodeId(1521)},
        // The function keys are numbered 1 to 12.
        {32, TextEncode(1521 + 32, 1, 1, 0)},
        {43, TextEncode(1521 + 43, 1, 12, 0)},
        // The keypad keeps its names: the operators without a number, the
        // digits 0 to 9.
        {91, TextEncodeId(1521 + 91)},
        {94, TextEncodeId(1521 + 94)},
        {95, TextEncode(1521 + 95, 1, 0, 0)},
        {104, TextEncode(1521 + 104, 1, 9, 0)},
        {106, TextEncodeId(1521 + 106)},
        // The extra mouse buttons 1 to 5.
        {107, TextEncode(1521 + 107, 1, 1, 0)},
        {111, TextEncode(1521 + 111, 1, 5, 0)},
        {CONST_KEY_NONE, TextEncodeId(1521 + 116)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CodedCopy(ConstKeyGetName(c.key)), c.want) << c.key;
}

TEST_F(ConstKey, NamedKeysCarryTheirNumbers) {
    struct Case {
        uint32_t key;
        uint32_t first;    // 0: no numbers
        uint32_t second;   // 0: one number
    };
    const Case cases[] = {
        {128, 0, 0}, {129, 1, 0}, {132, 4, 0}, {133, 0, 0}, {150, 1, 0}, {157, 8, 0}, {164, 1, 0}, {171, 8, 0},
        {180, 1, 0}, {181, 2, 0}, {182, 0, 0}, {198, 9, 0}, {201, 12, 0}, {229, 1, 1}, {230, 2, 1}, {236, 8, 1},
        {237, 1, 2}, {252, 8, 3}, {253, 0, 0}, {262, 1, 4}, {277, 8, 5}, {278, 1, 6}, {293, 8, 7}, {294, 0, 0},
        {297, 0, 0},
    };
    for (const Case& c : cases) {
        // The ids are read from the table itself, so the loop checks how a name is built and stays
        // valid when the content changes; row 0 alone is held to literal ids below.
        const ConstKeyInfo& info = s_keyInfo[c.key - CONST_KEY_FIRST];
        std::u16string shortName, longName;
        if (!c.first) {
            shortName = TextEncodeId(info.shortName);
            longName = TextEncodeId(info.longName);
        } else if (!c.second) {
            shortName = TextEncode(info.shortName, 1, c.first, 0);
            longName = TextEncode(info.longName, 1, c.first, 0);
        } else {
            // The numbers follow from the place in a block of eight: 252 is 229 + 2 * 8 + 7, so it
            // is number 8 of block 3.
            shortName = TextEncode(info.shortName, 1, c.first, 2, c.second, 0);
            longName = TextEncode(info.longName, 1, c.first, 2, c.second, 0);
        }
        EXPECT_EQ(CodedCopy(ConstKeyGetName(c.key)), shortName) << c.key;
        EXPECT_EQ(CodedCopy(ConstKeyGetLongName(c.key)), longName) << c.key;
    }
    EXPECT_EQ(s_keyInfo[0].shortName, 1417u);
    EXPECT_EQ(s_keyInfo[0].longName, 1418u);
}

// Key codes come from key maps in preferences: a code that names no key is
// logged and has no name.
TEST_F(ConstKey, CodesOutsideTheTablesHaveNoName) {
    // The capture must begin before the lookups, whose log entries are searched at the end.
    LogCapture log;
    // 117 and 127 bound the gap between the plain and the named keys, and 298 is the first code
    // past the named ones.
    for (uint32_t key : {117u, 127u, 298u, 0xFFFFFFFFu})
        EXPECT_EQ(ConstKeyGetName(key), nullptr) << key;
    // Plain keys have no long name: 0 and 116 do have a short one, as tested above.
    for (uint32_t key : {0u, 116u, 127u})
        EXPECT_EQ(ConstKeyGetLongName(key), nullptr) << key;
    EXPECT_EQ(ConstKeyGetLongName(298), nullptr);
    EXPECT_TRUE(log.Saw(u"key >= CONST_KEY_FIRST && key < CONST_KEY_TERM"));
    EXPECT_TRUE(log.Saw(u"key - CONST_KEY_FIRST < arrsize(s_keyInfo)"));
}

}  // namespace
