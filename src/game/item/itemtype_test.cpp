/*
 * Checks the item-type table, the two upgrade rules, the gold text and the item code helpers,
 * mostly by running lists of inputs with their expected answers. The expected values are written
 * out and not computed from the table, so an accidental edit of a covered row is noticed. Each
 * list mixes ordinary values with gaps and the first value out of range. The type, upgrade and
 * code tests need no context; the gold tests compose text and use the prop context fixture.
 */
#include "game/item/itemtype.h"

#include "base/rtl/context/prop_testing.h"
#include "engine/text/textdescribe_testing.h"
#include "game/item/itemcode.h"
#include "testing/zv_test.h"

#include <string>

namespace {

// Types 3, 14, 23 and 33 are gaps inside the table, which must give the default row and not a
// zeroed one. ITEM_TYPES and 0xFFFFFFFF cover the range check.
TEST(ItemType, EquipSlotsMasksAndNames) {
    struct Case {
        uint32_t type;
        uint32_t slot;
        // Written out separately from the slot: slot 8 must give 0x100, and the "no slot" value 9
        // must give 0.
        uint32_t mask;
        TextStringId name;
        uint32_t classFlags;
    } cases[] = {
        {0, 2, 0x4, 37284, 0},
        {1, 0, 0x1, TEXT_STRING_NONE, 0x400},
        {2, 0, 0x1, 37285, 0x1E9},
        {ITEM_TYPE_BAG, ITEM_EQUIP_SLOTS, 0, TEXT_STRING_NONE, 0},
        {4, 5, 0x20, 37287, 0x182},
        {ITEM_TYPE_COMPONENT, ITEM_EQUIP_SLOTS, 0, 37290, 0},
        {12, 1, 0x2, 37294, 0x351},
        {14, ITEM_EQUIP_SLOTS, 0, TEXT_STRING_NONE, 0},
        {22, 0, 0x1, 37314, 0x365},
        {23, ITEM_EQUIP_SLOTS, 0, TEXT_STRING_NONE, 0},
        {26, 0, 0x1, 37317, 0x1E5},
        {33, ITEM_EQUIP_SLOTS, 0, TEXT_STRING_NONE, 0},
        {ITEM_TYPE_BOOK, ITEM_EQUIP_SLOTS, 0, 69414, 0},
        {44, 7, 0x80, 89031, 0x2},
        {45, 8, 0x100, 89032, 0x2},
        {ITEM_TYPES, ITEM_EQUIP_SLOTS, 0, TEXT_STRING_NONE, 0},
        {0xFFFFFFFF, ITEM_EQUIP_SLOTS, 0, TEXT_STRING_NONE, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ItemTypeGetEquipSlot(c.type), c.slot) << c.type;
        EXPECT_EQ(ItemTypeGetEquipMask(c.type), c.mask) << c.type;
        EXPECT_EQ(ItemTypeGetNameId(c.type), c.name) << c.type;
        EXPECT_EQ(ItemTypeGetClassFlags(c.type), c.classFlags) << c.type;
    }
}

TEST(ItemType, ClassTexts) {
    // Classes 0, 13, 17 and 22 are gaps within the list. 29 is the last entry and 30 the first
    // past the end, so a line added or lost in the middle of the table shows up here.
    struct Case {
        uint32_t itemClass;
        TextStringId text;
    } cases[] = {
        {0, TEXT_STRING_NONE}, {1, 34036}, {2, 931},   {12, 952},   {13, TEXT_STRING_NONE}, {14, 911},
        {17, TEXT_STRING_NONE}, {19, 923}, {22, TEXT_STRING_NONE}, {23, 32219}, {29, 51773},
        {30, TEXT_STRING_NONE}, {1023, TEXT_STRING_NONE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ItemTypeClassText(c.itemClass), c.text) << c.itemClass;
}

TEST(ItemUpgrade, FitsClassByTypeOrClassFlagBit) {
    // The six target classes that map to a flag bit each have a row that fits by that bit, and
    // most are paired with a base type that lacks it. The last row has a base type out of range,
    // whose flags are 0.
    struct Case {
        uint32_t targetClass;
        uint32_t baseType;
        bool fits;
    } cases[] = {
        {2, 2, true},      // the same type fits whatever the flags
        {3, 3, true},
        {40, 2, true},     // bit 0 of 0x1E9
        {40, 4, false},    // 0x182 lacks bit 0
        {0, 4, true},      // bit 1
        {0, 2, false},
        {41, 22, true},    // bit 2 of 0x365
        {41, 2, false},
        {38, 2, true},     // bit 3
        {39, 12, true},    // bit 4 of 0x351
        {39, 2, false},
        {37, 2, true},     // bit 5
        {37, 12, false},
        {5, 2, false},     // no rule
        {40, ITEM_TYPES, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ItemUpgradeFitsClass(c.targetClass, c.baseType), c.fits) << c.targetClass << " on " << c.baseType;
}

TEST(ItemUpgrade, FitsFlagsRules) {
    // The three component kinds. Flags that come from the base item are written as plain numbers,
    // to keep the two sides apart.
    constexpr uint32_t B16 = 1u << 16, B20 = 1u << 20, B26 = 1u << 26;
    struct Case {
        const char* what;
        uint32_t componentFlags;
        uint32_t baseType;
        uint32_t baseFlags;
        // Some rows differ only in this value: base flags 0x42 are refused when strict and
        // accepted otherwise. That shows that the extra rule, and not the class flag, makes the
        // difference.
        bool strict;
        bool fits;
    } cases[] = {
        {"no kind", 0, 2, 0, false, false},
        {"two kinds", B16 | B20, 2, 0, false, false},
        {"three kinds", B16 | B20 | B26, 2, 0, false, false},
        {"bit 26 needs base bit 27", B26, 2, 0, false, false},
        {"bit 26 rule bit 6 of 0x1E9", B26, 2, 1u << 27, false, true},
        {"bit 26 rule bit 6 of 0x182", B26, 4, 1u << 27, false, false},
        {"bit 16 rule bit 7", B16, 2, 0, true, true},
        {"bit 16 strict 0x442 is 0x42", B16, 2, 0x42, true, false},
        {"bit 16 lax 0x442 is 0x42", B16, 2, 0x42, false, true},
        {"bit 16 strict with bit 10", B16, 2, 0x442, true, true},
        {"bit 16 base bit 14", B16, 2, 1u << 14, false, false},
        {"bit 16 rule bit 7 of 0x351", B16, 12, 0, false, false},
        {"bit 20 rule bit 8", B20, 2, 0, false, true},
        {"bit 20 strict class bit 9 without base bit 10", B20, 12, 0, true, false},
        {"bit 20 strict class bit 9 with base bit 10", B20, 12, 1u << 10, true, true},
        {"bit 20 lax class bit 9", B20, 12, 0, false, true},
        {"bit 20 base bit 15", B20, 2, 1u << 15, false, false},
        {"type out of range", B20, ITEM_TYPES, 0, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ItemUpgradeFitsFlags(c.componentFlags, c.baseType, c.baseFlags, c.strict), c.fits) << c.what;
}

// ItemGoldText writes into the rotating text buffers, so these cases run with a prop context.
class ItemGoldTest : public PropContextTest {};

TEST_F(ItemGoldTest, PlatinumAndGoldAcrossThresholds) {
    // The amounts sit around the thousand, where the wording changes. The largest, 4294967295,
    // splits into 4294967 platinum and 295 gold. An exact multiple such as 2000 leaves out the
    // gold part even in the long form.
    struct Case {
        uint32_t amount;
        bool longForm;
        const char16_t* text;
    } cases[] = {
        {0, true, u"#2498(0)"},
        {999, false, u"#2498(999)"},
        {1000, false, u"#2499(1)"},
        {1001, true, u"#2500(1,1)"},
        {1001, false, u"#2501(1,1)"},
        {1500, true, u"#2500(1,500)"},
        {2000, true, u"#2499(2)"},
        {999999, false, u"#2501(999,999)"},
        {0xFFFFFFFF, true, u"#2500(4294967,295)"},
    };
    // Each text is described and compared at once, before a later call can reuse its buffer.
    for (const Case& c : cases)
        EXPECT_EQ(TextDescribe(ItemGoldText(c.amount, c.longForm)), c.text) << c.amount;
}

TEST(ItemCode, ArgumentsAndLookups) {
    // Property 587 with a1 = 5, a2 = 7; property 647 with a18 = 0x2ABCD.
    const uint32_t code[] = {(587u << 20) | (5u << 8) | 7, ITEM_CODE_HIDDEN | (647u << 20) | 0x2ABCD,
                             0xC8000000, (603u << 20) | (0x3FFu << 8), ITEM_CODE_TERMINATOR, (592u << 20) | 9};
    // The upper argument alone, 5; the next check gets the whole 18 bits, 0x507, from the same
    // word.
    EXPECT_EQ(ItemCodeGetArg(code, 6, ITEM_PROP_DAMAGE_TYPE, 14), 5u);
    EXPECT_EQ(ItemCodeGetValue(code, 6, ITEM_PROP_DAMAGE_TYPE, 14), (5u << 8) | 7);
    // The hidden mark on this word does not keep the lookup from finding it.
    EXPECT_EQ(ItemCodeGetValue(code, 6, ITEM_PROP_BOOK, 33), 0x2ABCDu);
    // The upper argument is ten bits wide, so 0x3FF, with its top bit set, reads as -1.
    EXPECT_EQ(ItemCodeArg1Signed(code[3]), -1);
    // Bit 17 is the sign of the 18-bit argument and is set in 0x2ABCD: 175053 - 262144 = -87091.
    EXPECT_EQ(ItemCodeArg18Signed(code[1]), int32_t(0x2ABCD) - 0x40000);
    // The reserved word is no property, and nothing after the terminator
    // is read.
    EXPECT_EQ(ItemCodeGetArg(code, 6, ITEM_PROP_CRAFT_ELEMENT, 41), 41u);
    // The count limits the search as well: with 2, a word further on is not seen and the default
    // comes back. A count of 0 reads no word.
    EXPECT_EQ(ItemCodeGetArg(code, 2, ITEM_PROP_UPGRADE_CLASS, 99), 99u);
    EXPECT_EQ(ItemCodeGetArg(code, 0, ITEM_PROP_DAMAGE_TYPE, 14), 14u);
}

TEST(ItemCode, MeasureNeedsTheTerminatorWithinTheBound) {
    // Four words longer than the limit, so that a terminator can be placed beyond it and still lie
    // inside the array.
    uint32_t words[ITEM_CODE_WORDS_MAX + 4] = {};
    uint32_t count = 99;
    EXPECT_FALSE(ItemCodeMeasure(words, 3, &count));
    // A failed measure also writes the count, replacing the 99 with 0.
    EXPECT_EQ(count, 0u);
    words[2] = ITEM_CODE_TERMINATOR;
    EXPECT_TRUE(ItemCodeMeasure(words, 3, &count));
    // The count leaves the terminator out: found at index 2, it gives 2.
    EXPECT_EQ(count, 2u);
    // The terminator is still at index 2, but a bound of 2 covers only indices 0 and 1.
    EXPECT_FALSE(ItemCodeMeasure(words, 2, &count));
    words[0] = ITEM_CODE_TERMINATOR;
    EXPECT_TRUE(ItemCodeMeasure(words, 1, &count));
    // A terminator in first place is a valid, empty code, so the true answer and not the count
    // tells it from a failure.
    EXPECT_EQ(count, 0u);
    // A terminator past the longest code is not looked for, whatever the
    // caller's bound.
    words[0] = words[2] = 0;
    // One place too far: the longest code has its terminator at index ITEM_CODE_WORDS_MAX, which
    // the last check accepts.
    words[ITEM_CODE_WORDS_MAX + 1] = ITEM_CODE_TERMINATOR;
    EXPECT_FALSE(ItemCodeMeasure(words, ITEM_CODE_WORDS_MAX + 4, &count));
    words[ITEM_CODE_WORDS_MAX] = ITEM_CODE_TERMINATOR;
    EXPECT_TRUE(ItemCodeMeasure(words, ITEM_CODE_WORDS_MAX + 4, &count));
    EXPECT_EQ(count, ITEM_CODE_WORDS_MAX);
}

}  // namespace
