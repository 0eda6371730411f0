/*
 * Feeds the item name composer hand-built code words and compares the names, description lines and
 * flags it gives with expected texts. The word helpers pack a property and its arguments, Run
 * composes and turns the coded results into readable strings, and the larger tests loop over a
 * table of cases through it. In an expected text a hash sign starts a string id, parentheses hold
 * its parameters, a plus joins appended parts, id 2 stands between lines, and "(null)" means that
 * no text was given. One composer serves a whole test, so a composition must not depend on what
 * the one before it left behind.
 */
#include "game/item/itemname.h"

#include "base/rtl/context/clienttime.h"
#include "base/rtl/context/prop_testing.h"
#include "engine/text/textdescribe_testing.h"
#include "game/const/character.h"
#include "game/const/color.h"
#include "game/const/item.h"
#include "game/const/skill.h"
#include "game/item/itemcode.h"
#include "testing/zv_test.h"

#include <string>
#include <vector>

namespace {

constexpr uint32_t BASE = 5000;

// Puts the property at bit 20, the first argument at bit 8 and the second in the low 8 bits.
// Nothing is masked: a2 above 255 would spill into a1, and a1 has to stay within 0x3FF to leave
// bits 18 and 19 clear. Negative arguments are written as 10-bit two's complement, so 0x3FE means
// -2.
uint32_t W(uint32_t property, uint32_t a1, uint32_t a2) { return (property << 20) | (a1 << 8) | a2; }
// One argument takes the room of both, for numbers too large for W, such as 70000 with property
// 581. It may not exceed 0x3FFFF, or it would run into the bits above.
uint32_t W18(uint32_t property, uint32_t a18) { return (property << 20) | a18; }
// A name-part word: attribute in bits 1-16, bit 0 suffix, bit 17 upgrade.
uint32_t NamePart(uint32_t attribute, bool suffix, bool upgrade) {
    // Attribute 10 gives the low bits 20 as a prefix and 21 as a suffix. An attribute above 0xFFFF
    // would reach bit 17 and turn the word into an upgrade.
    return (7u << 20) | (upgrade ? 1u << 17 : 0) | (attribute << 1) | (suffix ? 1 : 0);
}

// Matches how TextDescribe prints an id without parameters. The digits are plain ASCII, so copying
// them one by one into UTF-16 loses nothing.
std::u16string Id(TextStringId id) {
    std::string digits = std::to_string(id);
    return u"#" + std::u16string(digits.begin(), digits.end());
}
// Numeric parameters appear as bare digits, without the hash sign that would make them a string
// id.
std::u16string Num(uint32_t n) {
    std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

// Run releases the text buffers before it returns, so the results are kept as owned strings and
// not as the composer's pointers.
struct Composed {
    std::u16string name;
    std::u16string singular;
    std::u16string description;
    // The composer's own state bits after the call, such as ITEM_NAME_UPGRADE_SEEN, not the item
    // flags that went in.
    uint32_t flags;
};

class ItemNameTest : public PropContextTest {
protected:
    // Logged lines read the real clock (the event module's slot is in the
    // program too).
    void SetUp() override {
        // The override replaces the base fixture's set-up, which therefore has to be called by
        // hand.
        PropContextTest::SetUp();
        TimeUseRealClock();
    }
    // Composes once and returns the results as readable text. Mind the argument order: Compose
    // takes the quantity before the type and the scale level before the request, and they are all
    // plain integers, so a swap would still compile.
    Composed Run(const std::vector<uint32_t>& code, uint32_t itemType, uint32_t itemFlags, uint32_t request,
                 uint32_t quantity, uint32_t value = 0, uint32_t extraGold = 0, uint32_t scaleLevel = 0) {
        // Starting from null, a result that the composer leaves unset is described as "(null)" and
        // not read through an indeterminate pointer.
        const char16_t* name = nullptr;
        const char16_t* singular = nullptr;
        const char16_t* description = nullptr;
        // For an empty vector data() may be null, so the count of 0 has to keep the composer from
        // reading any word.
        const char16_t* last =
            m_composer.Compose(TextEncodeId(BASE), quantity, itemType, scaleLevel, request, itemFlags, value,
                               extraGold, uint32_t(code.size()), code.data(), &name, &singular, &description);
        // Compares addresses, not text: Compose returns the pointer it stored as the description,
        // null included.
        EXPECT_EQ(last, description);
        // Describing copies the texts, so it has to come before the buffers are released on the
        // next line.
        Composed out{TextDescribe(name), TextDescribe(singular), TextDescribe(description), m_composer.Flags()};
        TextReleaseBuffers();
        return out;
    }
    // Shared by the Run calls of one test. SkillLinesAndSuffixes leans on that: after a run that
    // named skill 1, the next run has to read skill 0 again.
    CItemName m_composer;
};

// Each wrapped one-item form has a counted partner six ids higher that takes the number as its
// first parameter: prefix 2352 and 2358, both parts 2353 and 2359, dye with prefix 2354 and 2360,
// suffix 2355 and 2361, dye alone 2356 and 2362. The plain name has no wrapper for one item and
// uses 2357 when counted.
TEST_F(ItemNameTest, NameFormsByQuantityPrefixSuffixAndDye) {
    const std::u16string base = Id(BASE);
    // The name ids are looked up in the item tables, so the expected texts follow the data if an
    // id there changes.
    const std::u16string p = Id(ConstItemGetAttributeName(10));
    const std::u16string s = Id(ConstItemGetAttributeName(11));
    // The dye's name goes in as a nested text under id 8. Together with a prefix it selects form
    // 2354, where a suffix part would select 2353.
    const std::u16string dye = u"#8(" + Id(ConstItemGetColorName(3)) + u")";
    const uint32_t prefix = NamePart(10, false, false);
    const uint32_t suffix = NamePart(11, true, false);
    const uint32_t dyed = W(589, 3, 0);
    struct Case {
        const char* what;
        std::vector<uint32_t> code;
        uint32_t quantity;
        uint32_t request;
        std::u16string name;
    } cases[] = {
        {"plain", {}, 1, 0, base},
        {"plain, three", {}, 3, 0, u"#2357(3," + base + u")"},
        {"plain, always counted", {}, 1, ITEM_NAME_REQ_QUANTITY, u"#2357(1," + base + u")"},
        {"prefix", {prefix}, 1, 0, u"#2352(" + base + u"," + p + u")"},
        {"prefix, two", {prefix}, 2, 0, u"#2358(2," + base + u"," + p + u")"},
        {"suffix", {suffix}, 1, 0, u"#2355(" + base + u"," + s + u")"},
        {"suffix, two", {suffix}, 2, 0, u"#2361(2," + base + u"," + s + u")"},
        {"both", {prefix, suffix}, 1, 0, u"#2353(" + base + u"," + p + u"," + s + u")"},
        {"both, five", {prefix, suffix}, 5, 0, u"#2359(5," + base + u"," + p + u"," + s + u")"},
        {"dye alone", {dyed}, 1, 0, u"#2356(" + base + u"," + dye + u")"},
        {"dye alone, two", {dyed}, 2, 0, u"#2362(2," + base + u"," + dye + u")"},
        {"dye and prefix", {prefix, dyed}, 1, 0, u"#2354(" + base + u"," + p + u"," + dye + u")"},
        {"dye and prefix, four", {prefix, dyed}, 4, 0, u"#2360(4," + base + u"," + p + u"," + dye + u")"},
        // Only the first prefix and the first suffix part count.
        {"second parts", {prefix, NamePart(12, false, false), suffix, NamePart(13, true, false)}, 1, 0,
         u"#2353(" + base + u"," + p + u"," + s + u")"},
        {"name parts skipped", {prefix, W(594, 4, 0), suffix}, 1, ITEM_NAME_REQ_NO_NAME_PARTS, base},
    };
    // No case asks for colour, so the names appear without a colour wrapper around them.
    for (const Case& c : cases) {
        Composed out = Run(c.code, 2, 0, c.request, c.quantity);
        EXPECT_EQ(out.name, c.name) << c.what;
    }
    // The singular form is the one-item form whatever the quantity.
    EXPECT_EQ(Run({prefix, dyed}, 2, 0, 0, 4).singular, u"#2354(" + base + u"," + p + u"," + dye + u")");
    // Type 20 counts its value.
    EXPECT_EQ(Run({}, 20, 0, 0, 1, 7).name, u"#2357(7," + base + u")");
}

// The name's wrapper is 2365 by default and 2367 once there is a rarity line, while item flags
// choose 2368 (bit 17), 2370 (bit 22), 2371 (bit 4) or 65820 (bits 4 and 28). A rarity line shares
// the wrapper chosen by a flag; without one it has 2364 where the name has 2367.
TEST_F(ItemNameTest, ColouredNamesAndLines) {
    const std::u16string base = Id(BASE);
    struct Case {
        const char* what;
        uint32_t itemFlags;
        std::vector<uint32_t> code;
        std::u16string name;
        std::u16string description;
    } cases[] = {
        {"common, nothing coloured", 0, {}, u"#2365(" + base + u")", u"(null)"},
        {"a rarity line takes colour 3", 0, {W(555, 0, 4)}, u"#2367(" + base + u")", u"#2364(#2466(4))"},
        {"bit 17", 1u << 17, {W(555, 0, 4)}, u"#2368(" + base + u")", u"#2368(#2466(4))"},
        {"bit 22", 1u << 22, {W(555, 0, 4)}, u"#2370(" + base + u")", u"#2370(#2466(4))"},
        {"bit 4", 1u << 4, {W(555, 0, 4)}, u"#2371(" + base + u")", u"#2371(#2466(4))"},
        {"bits 4 and 28", (1u << 4) | (1u << 28), {W(555, 0, 4)}, u"#65820(" + base + u")", u"#65820(#2466(4))"},
        {"colour 1 and 0 lines", 0, {W(610, 0, 0) | ITEM_CODE_GROUP_END, W(581, 0, 9)}, u"#2365(" + base + u")",
         u"#2363(#2505)+#2+#2366(#2438(#2377,9))"},
        {"a qualifier", 0, {W(513, 0, 7)}, u"#2367(" + base + u")", u"#2364(#2430(#2372,7))+#2366(#2472(#2484))"},
    };
    for (const Case& c : cases) {
        Composed out = Run(c.code, 2, c.itemFlags, ITEM_NAME_REQ_COLOR, 1);
        EXPECT_EQ(out.name, c.name) << c.what;
        // A line and its qualifier are wrapped apart: for property 513 the line sits in 2364 and
        // the qualifier, inside 2472, in 2366.
        EXPECT_EQ(out.description, c.description) << c.what;
    }
    // A requirement qualifier with the second wrapper asked for.
    Composed out = Run({W(14, 3, 9), W(555, 0, 4)}, 2, 0, ITEM_NAME_REQ_COLOR | ITEM_NAME_REQ_QUALIFIER, 1);
    // The qualifier word comes first but is printed last, because it waits for the 555 line. The
    // extra request bit changes its wrapper from 2366 to 2369 and leaves the line's 2364 alone.
    EXPECT_EQ(out.description, u"#2364(#2466(4))+#2369(#2472(#2483(" + Id(ConstAttribGetNameId(3)) + u",9)))");
}

TEST_F(ItemNameTest, RareItemsKeepTheirNameWhole) {
    // Bit 4 without bit 28: no prefix, no suffix, coloured lines in colour 6.
    Composed out = Run({NamePart(10, false, false), NamePart(11, true, false), W(555, 0, 1)}, 2, 1u << 4,
                       ITEM_NAME_REQ_COLOR, 1);
    // Without item flag bit 4 the same two name parts would wrap the base in form 2353. Here just
    // the colour wrapper is left.
    EXPECT_EQ(out.name, u"#2371(" + Id(BASE) + u")");
    EXPECT_EQ(out.description, u"#2371(#2466(1))");
}

TEST_F(ItemNameTest, UpgradeNames) {
    const std::u16string label = Id(ConstItemGetAttributeName(20));
    // On a component the upgrade names the item; elsewhere it is a line.
    // (An attribute without a name is no upgrade name: the plain form.)
    Composed component = Run({NamePart(20, false, true)}, 8, 0, 0, 3);
    // The table decides which result is right. If attribute 20 has no name, the component falls
    // back to the counted plain form for its 3 items; otherwise the upgrade text replaces both the
    // base name and the quantity.
    if (ConstItemGetAttributeName(20) == TEXT_STRING_NONE)
        EXPECT_EQ(component.name, u"#2357(3," + Id(BASE) + u")");
    else
        EXPECT_EQ(component.name, u"#56261(" + label + u")");
    EXPECT_EQ(component.description, u"(null)");
    // Two upgrade words, but one line is expected: attribute 20 comes first and is shown, and 21
    // adds nothing.
    Composed weapon = Run({NamePart(20, false, true), NamePart(21, false, true)}, 2, 0, 0, 1);
    EXPECT_EQ(weapon.name, Id(BASE));
    EXPECT_EQ(weapon.description, u"#56261(" + label + u")");
    EXPECT_TRUE(weapon.flags & ITEM_NAME_UPGRADE_SEEN);
}

TEST_F(ItemNameTest, HeaderAndFooterLines) {
    struct Case {
        const char* what;
        uint32_t itemType;
        uint32_t itemFlags;
        uint32_t request;
        uint32_t quantity;
        // Worth of one item, multiplied by the quantity and split at the thousand: 3 * 500 = 1500
        // prints as 1 and 500. The product has to stop at the 32-bit maximum: 65535 * 4294967295
        // prints as 4294967 and 295, where a wrapped product would print 4294901 and 761.
        uint32_t value;
        // An even 2000 prints through 2499 with the single parameter 2, not through 2500 with two
        // parts. It also appends 71729 to the name. Zero adds neither, even when the request asks
        // for it.
        uint32_t extraGold;
        std::u16string name;
        std::u16string description;
    } cases[] = {
        {"bit 23", 2, 1u << 23, 0, 1, 0, 0, Id(BASE), u"#2453"},
        {"bits 26-27 of 2", 2, 2u << 26, 0, 1, 0, 0, Id(BASE), u"#55327"},
        {"bits 26-27 of 3", 2, 3u << 26, 0, 1, 0, 0, Id(BASE), u"(null)"},
        {"bits 1 and 14", 2, (1u << 1) | (1u << 14), 0, 1, 0, 0, Id(BASE), u"#70534"},
        {"bits 1 and 14 on type 0", 0, (1u << 1) | (1u << 14), 0, 1, 0, 0, Id(BASE), u"(null)"},
        {"type header 0", 0, 0, ITEM_NAME_REQ_TYPE_HEADER, 1, 0, 0, Id(BASE), u"#2461"},
        {"type header 8", 8, 0, ITEM_NAME_REQ_TYPE_HEADER, 1, 0, 0, Id(BASE), u"#2454"},
        {"type header 11", 11, 0, ITEM_NAME_REQ_TYPE_HEADER, 1, 0, 0, Id(BASE), u"#2457"},
        {"type header 11 bit 5", 11, 1u << 5, ITEM_NAME_REQ_TYPE_HEADER, 1, 0, 0, Id(BASE), u"#2458"},
        {"type header 11 bit 8", 11, 1u << 8, ITEM_NAME_REQ_TYPE_HEADER, 1, 0, 0, Id(BASE), u"(null)"},
        {"type header 21", 21, 0, ITEM_NAME_REQ_TYPE_HEADER, 1, 0, 0, Id(BASE), u"#2460"},
        {"two-handed", 2, 1u << 21, 0, 1, 0, 0, Id(BASE), u"#2452"},
        {"two-handed type 32", 32, 1u << 21, 0, 1, 0, 0, Id(BASE), u"#2451"},
        {"two-handed type 5", 5, 1u << 21, 0, 1, 0, 0, Id(BASE), u"(null)"},
        {"value line", 2, 1, ITEM_NAME_REQ_VALUE_LINE, 3, 500, 0, u"#2357(3," + Id(BASE) + u")",
         u"#2442(#2393,#2500(1,500))"},
        {"value line needs flag bit 0", 2, 0, ITEM_NAME_REQ_VALUE_LINE, 3, 500, 0, u"#2357(3," + Id(BASE) + u")",
         u"(null)"},
        {"no value line for bags", 3, 1, ITEM_NAME_REQ_VALUE_LINE, 1, 500, 0, Id(BASE), u"(null)"},
        {"value line at the count's top", 2, 1, ITEM_NAME_REQ_VALUE_LINE, 65535, 0xFFFFFFFF, 0,
         u"#2357(65535," + Id(BASE) + u")", u"#2442(#2393,#2500(4294967,295))"},
        {"extra gold", 2, 0, ITEM_NAME_REQ_EXTRA_GOLD, 1, 0, 2000, Id(BASE) + u"+#71729",
         u"#2442(#71728,#2499(2))"},
        {"no extra gold to show", 2, 0, ITEM_NAME_REQ_EXTRA_GOLD, 1, 0, 0, Id(BASE), u"(null)"},
        {"type line 10", 10, 0, ITEM_NAME_REQ_TYPE_LINE, 1, 0, 0, Id(BASE), u"#2456"},
        {"type line 33", 33, 0, ITEM_NAME_REQ_TYPE_LINE, 1, 0, 0, Id(BASE), u"#771"},
        {"type line 2", 2, 0, ITEM_NAME_REQ_TYPE_LINE, 1, 0, 0, Id(BASE), u"(null)"},
        {"lines in order", 0, (1u << 23) | (2u << 26), ITEM_NAME_REQ_TYPE_HEADER | ITEM_NAME_REQ_TYPE_LINE, 1, 0, 0,
         Id(BASE), u"#2461+#2+#2453+#2+#55327+#2+#2462"},
    };
    for (const Case& c : cases) {
        Composed out = Run({}, c.itemType, c.itemFlags, c.request, c.quantity, c.value, c.extraGold);
        EXPECT_EQ(out.name, c.name) << c.what;
        EXPECT_EQ(out.description, c.description) << c.what;
    }
}

TEST_F(ItemNameTest, TypeSeventeenHasNoPropertyLines) {
    // Both words give lines on a type 2 item. For type 17 the code is passed over, which the flag
    // checked below reports.
    Composed out = Run({W(555, 0, 4), W(610, 0, 0)}, 17, 0, 0, 1);
    EXPECT_EQ(out.description, u"(null)");
    EXPECT_TRUE(out.flags & ITEM_NAME_SKIP_CODE);
}

TEST_F(ItemNameTest, OnlyTheLastOfARepeatedProperty) {
    // Two 556 words in different groups: one line, from the last.
    Composed out = Run({W(556, 5, 0) | ITEM_CODE_GROUP_END, W(556, 0x3FE, 0)}, 2, 0, 0, 1);
    // 0x3FE is -2 in ten bits, which selects the negative form 2430 with the magnitude 2. The
    // first word must leave no trace, not even the separator that its group end would bring.
    EXPECT_EQ(out.description, u"#2430(#2071,2)");
}

TEST_F(ItemNameTest, ScaledValues) {
    // The second argument is the starting value and the first the top value, so level 10 gives 5 +
    // (15 - 5) * 10 / 20 = 10.
    EXPECT_EQ(Run({W(573, 15, 5)}, 2, 0, 0, 1, 0, 0, 10).description, u"#2438(#2372,10)+#2472(#51163)");
    // Level 0 does not scale: the line shows both ends, 5 and 15, through id 2440 in place of
    // 2438.
    EXPECT_EQ(Run({W(573, 15, 5)}, 2, 0, 0, 1, 0, 0, 0).description, u"#2440(#2372,5,15)+#2472(#51163)");
    // The top value may be the smaller one. The number then falls with the level, from 15 down to
    // 5 at level 20.
    EXPECT_EQ(Run({W(573, 5, 15)}, 2, 0, 0, 1, 0, 0, 20).description, u"#2438(#2372,5)+#2472(#51163)");
    // A level past the top stays at the top value.
    EXPECT_EQ(Run({W(573, 5, 15)}, 2, 0, 0, 1, 0, 0, 99).description, u"#2438(#2372,5)+#2472(#51163)");
}

// A word can be a qualifier, which prints nothing until a line follows it, a line, or a line that
// brings its own qualifier. Item flags stay 0 and colour is not requested, so the texts show no
// colour wrappers.
TEST_F(ItemNameTest, PropertyLines) {
    // Attribute 3 reaches a line in three ways: from the word's own argument (542), from a 633
    // before it that prints nothing itself (635), or from a 542 after it, even a hidden one (644).
    const std::u16string attr3 = Id(ConstAttribGetNameId(3));
    const std::u16string dmg2 = Id(ConstCharGetDamageName(2));
    const std::u16string kind4 = Id(ConstCharGetKindName(4));
    const std::u16string cond1 = Id(ConstCharGetConditionName(1));
    // Property 631 prints the condition in its second argument first, so 1 and 2 come out as 2,
    // then 1. If one of them does not exist, as with 9 and 2, neither line is printed.
    const std::u16string cond2 = Id(ConstCharGetConditionName(2));
    const std::u16string desc7 = Id(ConstItemGetDescription(7));
    // Builds the composer's layout for a qualified line: the line, then id 2472 around the
    // qualifier. It is not for lines without one, as 2472 would be left with empty parentheses.
    auto q = [](const std::u16string& line, const std::u16string& extra) { return line + u"+#2472(" + extra + u")"; };
    struct Case {
        // Printed on failure, since a mismatch in any row is reported from the same statement in
        // the loop.
        const char* what;
        // Signed arguments are two's complement: 0x3F9 is 1017 - 1024 = -7 and prints through the
        // negative form with 7, and 0x200 is the lowest value, -512. Property 649 is signed over
        // 18 bits, so 0x3FFFF is -1.
        std::vector<uint32_t> code;
        // The type can change the number: 620 with 5 prints 5 for type 4 and 15 for type 7. 621
        // with 5 prints 10 for type 19, while type 2 lists 15, 10 and 5, each with its own
        // qualifier.
        uint32_t itemType;
        // Only the 606 rows set this, because that property prints nothing unless the type line is
        // asked for.
        uint32_t request;
        // Numbers may be derived: 515 with 30 prints 100 - 30 = 70, and 585 prints the part above
        // 100, so 130 gives 30 and 100 gives no line. One word can also make several lines: 627
        // repeats its line with 80, 60, 40 and 20 in the qualifier.
        std::u16string description;
    } cases[] = {
        // Qualifiers alone wait for a line.
        {"1 alone", {W(1, 3, 9)}, 2, 0, u"(null)"},
        {"1", {W(1, 3, 9), W(555, 0, 4)}, 2, 0, q(u"#2466(4)", u"#2473(" + attr3 + u",9)")},
        {"3 and 4 joined", {W(3, 0, 0), W(4, 0, 0), W(555, 0, 4)}, 2, 0, q(u"#2466(4)", u"#2477+#2475+#2480")},
        {"5", {W(5, 2, 0), W(555, 0, 4)}, 2, 0, q(u"#2466(4)", u"#2476(" + dmg2 + u")")},
        {"5 past the damage table", {W(5, 14, 0), W(555, 0, 4)}, 2, 0, q(u"#2466(4)", u"#2476(#3)")},
        {"6", {W(6, 12, 0)}, 2, 0, u"#2474(#2389,12)"},
        {"6 with bit 31", {W(6, 12, 0) | 0x80000000, W(555, 0, 4)}, 2, 0, q(u"#2466(4)", u"#2473(#2390,12)")},
        {"8", {W(8, 4, 0), W(555, 0, 4)}, 2, 0, q(u"#2466(4)", u"#2479(" + kind4 + u")")},
        {"11", {W(11, 2, 0), W(555, 0, 4)}, 2, 0, q(u"#2466(4)", u"#52124(#931)")},
        {"20 of a class without a name", {W(20, 13, 0), W(555, 0, 4)}, 2, 0, u"#2466(4)"},
        {"15", {W(15, 6, 0), W(555, 0, 4)}, 2, 0, q(u"#2466(4)", u"#27726(6)")},
        {"513", {W(513, 0, 7)}, 2, 0, q(u"#2430(#2372,7)", u"#2484")},
        {"515", {W(515, 30, 0)}, 2, 0, u"#2431(#2374,70)"},
        {"518", {W(518, 0, 5)}, 2, 0, u"#2431(#2380,5)"},
        {"519", {W(519, 3, 5)}, 2, 0, q(u"#2430(#56143,5)", u"#2439(#2376,3)")},
        {"524", {W(524, 0, 5)}, 2, 0, u"#2430(#2385,5)"},
        {"527 positive", {W(527, 7, 0)}, 2, 0, u"#2436(#2372,7)"},
        {"527 negative", {W(527, 0x3F9, 0)}, 2, 0, u"#2430(#2372,7)"},
        {"619 negative", {W(619, 0x200, 0)}, 2, 0, u"#2430(#56143,512)"},
        {"529", {W(529, 2, 6)}, 2, 0, q(u"#2436(#2372,6)", u"#2476(" + dmg2 + u")")},
        {"532", {W(532, 4, 6)}, 2, 0, q(u"#2436(#2372,6)", u"#2479(" + kind4 + u")")},
        {"540", {W(540, 0, 6)}, 2, 0, q(u"#2436(#2372,6)", u"#2488")},
        {"539", {W(539, 9, 6)}, 2, 0, q(u"#2436(#2372,6)", u"#2491(#2386,9)")},
        {"541", {W(541, 9, 0)}, 2, 0, u"#2437(#2374,9)"},
        {"542", {W(542, 3, 2)}, 2, 0, q(u"#2436(" + attr3 + u",2)", u"#2482")},
        {"544", {W(544, 9, 0)}, 2, 0, q(u"#2432(#2375)", u"#2439(#2376,9)")},
        {"569", {W(569, 9, 3)}, 2, 0, q(u"#2433(#2392," + attr3 + u")", u"#2439(#2376,9)")},
        {"548 negative", {W(548, 0x3FF, 0)}, 2, 0, u"#2431(#2382,1)"},
        {"552", {W(552, 4, 2)}, 2, 0, q(u"#2437(#2380,2)", u"#2491(#2386,4)")},
        {"562", {W(562, 0, 2)}, 2, 0, q(u"#2436(#2383,2)", u"#2488")},
        {"568", {W(568, 4, 0)}, 2, 0, q(u"#2436(#2386,4)", u"#2490")},
        {"570 on line 0", {W(570, 4, 1)}, 2, 0, q(u"#2432(#2392)", u"#2439(#2376,4)")},
        {"602", {W(602, 0, 4)}, 2, 0, q(u"#2467", u"#2439(#2376,4)")},
        {"572 twice", {W(572, 4, 0), W(572, 6, 0)}, 2, 0, u"#2438(#2372,6)"},
        {"575", {W(575, 4, 3)}, 2, 0, q(u"#2437(#2373,3)", u"#2439(#2376,4)")},
        {"577", {W(577, 3, 5)}, 2, 0, q(u"#2436(" + attr3 + u",1)", u"#2497(5)")},
        {"579 then 578", {W(579, 3, 12), W18(578, 1)}, 2, 0,
         q(u"#2436(" + attr3 + u",12)", u"#2494(" + Id(ConstSkillGetData(1)->name) + u")")},
        {"580", {W(580, 44, 0)}, 2, 0, u"#2464(44)"},
        {"581", {W18(581, 70000)}, 2, 0, u"#2438(#2377,70000)"},
        {"583", {W18(583, 1)}, 2, 0, q(u"#2471(" + Id(ConstSkillGetData(1)->name) + u")", u"#2481")},
        {"584 without damage type", {W(584, 9, 3)}, 2, 0, u"#2440(#2382,3,9)"},
        {"587 then 584", {W(587, 2, 0), W(584, 9, 3)}, 2, 0, u"#2441(#2382," + dmg2 + u",3,9)"},
        {"585 at 100", {W(585, 100, 0)}, 2, 0, u"(null)"},
        {"585 above 100", {W(585, 130, 0)}, 2, 0, u"#2437(#2380,30)"},
        {"587 on a component", {W(587, 2, 0)}, 8, 0, u"#2443(#2380," + dmg2 + u")"},
        {"589 colour 1", {W(589, 1, 0)}, 2, 0, u"#2442(#2378," + Id(ConstItemGetColorName(1)) + u")"},
        {"593", {W(593, 0, 3)}, 2, 0, u"#2438(#2384,3)"},
        {"594", {W(594, 3, 0)}, 2, 0, u"#2438(#2388,3)"},
        {"596", {W(596, 0, 3)}, 2, 0, u"#2439(#2391,3)"},
        {"603", {W(603, 2, 0)}, 2, 0, u"#37404(#931)"},
        {"603 no class text", {W(603, 13, 0)}, 2, 0, u"(null)"},
        {"606 without the type line", {W(606, 1, 0)}, 2, 0, u"(null)"},
        {"606", {W(606, 1, 0)}, 2, ITEM_NAME_REQ_TYPE_LINE, u"#2448"},
        {"606 past the tool texts", {W(606, 40, 0)}, 2, ITEM_NAME_REQ_TYPE_LINE, u"(null)"},
        {"607", {W(607, 0, 0)}, 2, 0, u"#2470"},
        {"609", {W(609, 1, 0)}, 5, 0, u"#69415(#69417)"},
        {"609 past the tool texts", {W(609, 9, 0)}, 5, 0, u"#69415(#100298)"},
        {"609 not type 5", {W(609, 1, 0)}, 2, 0, u"(null)"},
        {"611", {W(611, 12, 0)}, 2, 0, u"#84432"},
        {"615", {W(615, 7, 1)}, 2, 0, u"#2446(7)"},
        {"620 type 4", {W(620, 0, 5)}, 4, 0, u"#2436(#2383,5)"},
        {"620 type 7", {W(620, 0, 5)}, 7, 0, u"#2436(#2383,15)"},
        {"621 type 19", {W(621, 5, 0)}, 19, 0, u"#2436(#2386,10)"},
        {"621 three", {W(621, 5, 0)}, 2, 0,
         u"#2436(#2386,15)+#2472(#51815)+#2+#2436(#2386,10)+#2472(#51816)+#2+#2436(#2386,5)+#2472(#51817)"},
        {"622", {W(622, 4, 0)}, 2, 0,
         u"#2436(#2372,4)+#2472(#27726(1))+#2+#2436(#2372,4)+#2472(#27726(3))+#2+#2436(#2372,4)+#2472(#27726(5))"},
        {"627", {W(627, 4, 0)}, 2, 0,
         u"#2436(#2372,4)+#2472(#2491(#2386,80))+#2+#2436(#2372,4)+#2472(#2491(#2386,60))+#2+"
         u"#2436(#2372,4)+#2472(#2491(#2386,40))+#2+#2436(#2372,4)+#2472(#2491(#2386,20))"},
        {"629 type 13", {W(629, 5, 2)}, 13, 0, u"#53729(" + dmg2 + u",5)"},
        {"631", {W(631, 1, 2)}, 2, 0, q(u"#2471(" + cond2 + u")", u"#2482") + u"+#2+" + q(u"#2471(" + cond1 + u")", u"#2482")},
        {"631 with no condition", {W(631, 9, 2)}, 2, 0, u"(null)"},
        {"632", {W18(632, 7)}, 2, 0, desc7},
        {"633 then 635", {W(633, 3, 8), W(635, 6, 0)}, 2, 0, q(u"#2438(#2372,6)", u"#2473(" + attr3 + u",8)")},
        {"635 with no requirement", {W(635, 6, 0)}, 2, 0, u"#2438(#2372,6)"},
        {"637", {W(633, 3, 8), W(637, 0x3FE, 0)}, 2, 0, q(u"#2430(#2069,2)", u"#2473(" + attr3 + u",8)")},
        {"634 group 46", {W(633, 46, 8), W(634, 9, 3)}, 2, 0,
         q(u"#2440(#2382,3,9)", u"#2473(#2078,8)") + u"+#2+" + q(u"#2440(#2382,3,9)", u"#2473(#2080,8)") + u"+#2+" +
             q(u"#2440(#2382,3,9)", u"#2473(#2082,8)") + u"+#2+" + q(u"#2440(#2382,3,9)", u"#2473(#2084,8)")},
        {"639", {W(639, 4, 0)}, 2, 0, u"#2430(#56143,4)"},
        {"640 without requirement", {W(640, 4, 0)}, 2, 0, q(u"#56260(#2375)", u"#2439(#2376,4)")},
        {"642 with requirement", {W(633, 3, 1), W(642, 4, 0)}, 2, 0,
         q(u"#2433(#2392," + attr3 + u")", u"#2439(#2376,4)")},
        {"643", {W(643, 4, 0)}, 2, 0, q(u"#2436(#56454,1)", u"#2439(#2376,4)")},
        {"644 with a later 542", {W(644, 0, 2), W(542, 3, 1) | ITEM_CODE_HIDDEN}, 2, 0,
         q(u"#2436(" + attr3 + u",2)", u"#2481")},
        {"644 without", {W(644, 0, 2)}, 2, 0, q(u"#2436(#56454,2)", u"#2481")},
        {"645", {W(645, 1, 0)}, 2, 0, q(u"#2471(" + cond1 + u")", u"#2481")},
        {"649 negative", {W18(649, 0x3FFFF)}, 2, 0, u"#2430(#2069,1)"},
        {"hidden words add nothing", {W(555, 0, 4) | ITEM_CODE_HIDDEN}, 2, 0, u"(null)"},
        {"reserved words add nothing", {0xC0100000, 0xFFFFFFFF}, 2, 0, u"(null)"},
        {"unknown properties add nothing", {W(2, 1, 1), W(700, 1, 1), W(1023, 1, 1)}, 2, 0, u"(null)"},
        {"the terminator ends the code", {W(555, 0, 4), ITEM_CODE_TERMINATOR, W(555, 0, 5)}, 2, 0, u"#2466(4)"},
        {"a group per line", {W(555, 0, 4) | ITEM_CODE_GROUP_END, W(555, 0, 5)}, 2, 0, u"#2466(4)+#2+#2466(5)"},
        {"one group, one line", {W(555, 0, 4), W(555, 0, 5)}, 2, 0, u"#2466(4)+#2466(5)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Run(c.code, c.itemType, 0, c.request, 1).description, c.description) << c.what;
}

TEST_F(ItemNameTest, PropertyVariants) {
    // The properties that share a shape with another, each with its own
    // texts: a qualifier (or none) beside a line on line 1 in the rarity
    // colour.
    const std::u16string dmg2 = Id(ConstCharGetDamageName(2));
    const std::u16string attr3 = Id(ConstAttribGetNameId(3));
    struct Case {
        // The rows carry no label; a failure prints the property number taken from this word.
        uint32_t word;
        // Empty for a word that is a qualifier alone; the loop then supplies a line for it.
        std::u16string line;
        std::u16string extra;   // empty: no qualifier
    } cases[] = {
        {W(9, 0, 0), u"", u"#2484"},
        {W(10, 0, 0), u"", u"#2496"},
        {W(12, 0, 0), u"", u"#2489"},
        {W(13, 0, 0), u"", u"#2495"},
        {W(16, 6, 0), u"", u"#31874(6)"},
        {W(17, 0, 0), u"", u"#2490"},
        {W(18, 0, 0), u"", u"#52062"},
        {W(19, 0, 0), u"", u"#52064"},
        {W(20, 2, 0), u"", u"#52125(#931)"},
        {W(14, 3, 9), u"", u"#2483(" + attr3 + u",9)"},
        {W(514, 0, 7), u"#2430(#2372,7)", u"#2485"},
        {W(516, 30, 0), u"#2431(#2375,70)", u""},
        {W(517, 0, 5), u"#2431(#2379,5)", u""},
        {W(520, 0, 5), u"#2430(#56143,5)", u"#2487"},
        {W(521, 0, 5), u"#2430(#56143,5)", u"#2488"},
        {W(522, 0, 5), u"#2430(#56143,5)", u"#2490"},
        {W(523, 0, 5), u"#2430(#2383,5)", u""},
        {W(525, 0, 5), u"#2430(#2386,5)", u""},
        {W(526, 0, 5), u"#2430(#2387,5)", u""},
        {W(528, 0, 6), u"#2436(#2372,6)", u""},
        {W(530, 0, 6), u"#2436(#2372,6)", u"#2477"},
        {W(531, 0, 6), u"#2436(#2372,6)", u"#2477"},
        {W(533, 0, 6), u"#2436(#2372,6)", u"#2480"},
        {W(534, 0, 6), u"#2436(#2372,6)", u"#2480"},
        {W(535, 0, 6), u"#2436(#2372,6)", u"#2484"},
        {W(536, 0, 6), u"#2436(#2372,6)", u"#2485"},
        {W(537, 0, 6), u"#2436(#2372,6)", u"#2487"},
        {W(538, 9, 6), u"#2436(#2372,6)", u"#2492(#2386,9)"},
        {W(543, 3, 2), u"#2436(" + attr3 + u",2)", u"#2481"},
        {W(545, 9, 3), u"#2433(#2375," + attr3 + u")", u"#2439(#2376,9)"},
        {W(546, 3, 0), u"#2436(#2382,3)", u""},
        {W(547, 0, 2), u"#2437(#2380,2)", u""},
        {W(549, 0, 2), u"#2437(#2380,2)", u"#2478"},
        {W(550, 0, 2), u"#2437(#2380,2)", u"#2487"},
        {W(551, 4, 2), u"#2437(#2380,2)", u"#2492(#2386,4)"},
        {W(553, 0, 2), u"#2437(#2380,2)", u"#2488"},
        {W(554, 0, 2), u"#2437(#2380,2)", u"#2490"},
        {W(557, 0, 2), u"#2436(#2383,2)", u""},
        {W(558, 3, 0), u"#2436(#2072,3)", u""},
        {W(559, 0, 2), u"#2436(#2383,2)", u"#2487"},
        {W(560, 4, 2), u"#2436(#2383,2)", u"#2492(#2386,4)"},
        {W(561, 4, 2), u"#2436(#2383,2)", u"#2491(#2386,4)"},
        {W(563, 3, 0), u"#2436(#2069,3)", u""},
        {W(564, 4, 0), u"#2436(#2386,4)", u""},
        {W(565, 3, 0), u"#2436(#2070,3)", u""},
        {W(566, 4, 0), u"#2436(#2386,4)", u"#2487"},
        {W(567, 4, 0), u"#2436(#2386,4)", u"#2488"},
        {W(570, 4, 0), u"#2432(#2392)", u"#2439(#2376,4)"},
        {W(571, 0, 4), u"#2465", u"#2439(#2376,4)"},
        {W(574, 0, 2), u"#2437(#2373,2)", u""},
        {W18(582, 1), u"#2468(" + Id(ConstSkillGetData(1)->name) + u")", u"#2481"},
        {W(608, 0, 0), u"#2469", u""},
        {W(613, 3, 0), u"#2436(#2071,3)", u""},
        {W(623, 4, 0), u"#2436(#2372,4)", u"#31874(1)"},   // the first of three
        {W(626, 4, 0), u"#2436(#2372,4)", u"#52063(1)"},
        {W(628, 4, 0), u"#2436(#2372,4)", u"#53730"},
        {W(641, 3, 0), u"#2436(#2372,3)", u""},
        {W(646, 5, 2), u"#53729(" + dmg2 + u",5)", u""},
    };
    for (const Case& c : cases) {
        // A line-less qualifier shows beside a line that follows it.
        std::vector<uint32_t> code = {c.word};
        std::u16string line = c.line;
        if (line.empty()) {
            // The 555 word has to come after the qualifier, which attaches to a line that follows.
            // W(9, 0, 0) thus expects 2466 with 4, then 2472 around 2484.
            code.push_back(W(555, 0, 4));
            line = u"#2466(4)";
        }
        std::u16string expected = c.extra.empty() ? line : line + u"+#2472(" + c.extra + u")";
        // Shapes that repeat a line with other qualifiers: compare the first.
        std::u16string got = Run(code, 16, 0, 0, 1).description;
        // Only the opening is compared, which admits rows such as 623 that go on with further
        // lines. A shorter result, "(null)" among them, is clipped by substr without an exception
        // and compares unequal.
        EXPECT_EQ(got.substr(0, expected.size()), expected) << ItemCodeProperty(c.word);
    }
}

// The line a skill property makes for a skill at an item rank.
std::u16string SkillLineText(uint32_t skillId, uint32_t rank) {
    // The row is read without a null check, so skillId has to be in the table; the callers pass 0
    // and 1.
    const ConstSkillData* skill = ConstSkillGetData(skillId);
    // Ranks count from 1: rank 1 gives 1 / 2 = 0, rank 2 gives 16 / 2 = 8 and rank 3 gives 31 / 2
    // = 15. Zero is set apart because 15 * 0 - 14 would wrap in unsigned arithmetic.
    uint32_t attributeRank = rank ? (15 * rank - 14) / 2 : 0;
    uint32_t value = ConstSkillScale(attributeRank, skill->scaled1[0], skill->scaled1[1]);
    std::u16string extra;
    if (skill->flags & (1u << 16))
        extra += u"#2481";
    // 2475 joins two qualifiers and so appears only when both bits are set: 2481, 2475, 2482.
    if (skill->flags & (1u << 17))
        extra += std::u16string(extra.empty() ? u"" : u"+#2475+") + u"#2482";
    // The value is a parameter of the skill's own short description, and id 8 wraps the two as
    // nested text.
    std::u16string line = u"#8(" + Id(skill->shortDesc) + u"(" + Num(value) + u"))";
    if (!extra.empty())
        line += u"+#2472(" + extra + u")";
    return line;
}

TEST_F(ItemNameTest, SkillLinesAndSuffixes) {
    // Ends the test here if skill 1 has no row, because the next line already reads through the
    // pointer.
    ASSERT_NE(ConstSkillGetData(1), nullptr);
    const std::u16string name = Id(ConstSkillGetData(1)->name);
    // 600 names the skill for a 601 that follows; after a suffix part the
    // suffix becomes the skill with its rank (item rank 2: attribute rank 8).
    Composed out = Run({W18(600, 1), NamePart(11, true, false), W18(601, 1)}, 2, 0, 0, 1);
    // The name of attribute 11 is gone from the suffix: 2443 puts the skill's name and the rank
    // text 2395 in its place.
    EXPECT_EQ(out.name, u"#2355(" + Id(BASE) + u",#8(#2443(" + name + u",#2395)))");
    EXPECT_EQ(out.description, SkillLineText(1, 2));
    // Without a later 601, 600 is a line of its own at rank 1, and a 601
    // before it reads the skill the composer started with (0).
    out = Run({W18(601, 1), W18(600, 1)}, 2, 0, 0, 1);
    // 601 stores the rank less one, so its argument 1 is rank 2.
    EXPECT_EQ(out.description, SkillLineText(0, 2) + u"+#2+" + SkillLineText(1, 1));
    // 638 carries skill and rank in one word.
    out = Run({NamePart(11, true, false), W18(638, (1u << 16) | 1)}, 2, 0, 0, 1);
    // The low 16 bits hold the skill and the bits above them the rank less one: (1 << 16) | 1 is
    // skill 1 at rank 2, with the same result as the 600 and 601 pair.
    EXPECT_EQ(out.name, u"#2355(" + Id(BASE) + u",#8(#2443(" + name + u",#2395)))");
    EXPECT_EQ(out.description, SkillLineText(1, 2));
    // Rank 4 and above: the plain skill name.
    out = Run({NamePart(11, true, false), W18(638, (3u << 16) | 1)}, 2, 0, 0, 1);
    EXPECT_EQ(out.name, u"#2355(" + Id(BASE) + u",#8(" + name + u"))");
}

TEST_F(ItemNameTest, SlayingSuffixNeedsTheKindTwoWordsBack) {
    const std::u16string slaying = Id(ConstCharGetKindSlayingName(4));
    // When 546 is reached, the word before it is the suffix part and the one before that names
    // kind 4. The order of the three matters, as the suffix text is taken from the kind.
    Composed out = Run({W(8, 4, 0), NamePart(11, true, false), W(546, 5, 0)}, 2, 0, 0, 1);
    EXPECT_EQ(out.name, u"#2355(" + Id(BASE) + u"," + slaying + u")");
    // Another group in between breaks the pattern.
    out = Run({W(8, 4, 0) | ITEM_CODE_GROUP_END, NamePart(11, true, false), W(546, 5, 0)}, 2, 0, 0, 1);
    EXPECT_EQ(out.name, u"#2355(" + Id(BASE) + u"," + Id(ConstItemGetAttributeName(11)) + u")");
}

TEST_F(ItemNameTest, DamagePrefixAfterAPrefixPart) {
    // The damage type 2 set by 587 replaces the prefix text of attribute 10 in the name, and 634
    // prints the damage line with that type.
    Composed out = Run({NamePart(10, false, false), W(587, 2, 0), W(634, 9, 3)}, 2, 0, ITEM_NAME_REQ_COLOR, 1);
    EXPECT_EQ(out.name, u"#2367(#2352(" + Id(BASE) + u"," + Id(ConstCharGetDamageName2(2)) + u"))");
    // The damage line takes the rarity colour while the prefix flag is set,
    // and no requirement means "no attribute".
    EXPECT_EQ(out.description, u"#2364(#2441(#2382," + Id(ConstCharGetDamageName(2)) + u",3,9))+#2366(#2472(#2473(" +
                                   Id(TEXT_STRING_NONE) + u",0)))");
    // This bit is working state of one composition and has to be cleared by the time Run reads the
    // flags.
    EXPECT_FALSE(out.flags & ITEM_NAME_DAMAGE_PREFIX);
}

// Two outcomes are expected. A qualifier, requirement, colour or skill out of range is dropped,
// and the rest prints as if it were not there; where a text needs a name in that place, it gets
// 100298, the "no string" id.
TEST_F(ItemNameTest, ServerValuesThatNameNothing) {
    // Each of these names nothing; the name is composed without it, and
    // table indexes past their rows read as "no string".
    struct Case {
        const char* what;
        // Indexes go up to the largest a field can hold: 1023 in ten bits, 0x3FFFF in eighteen. In
        // the last row 584 prints its second argument first, so 1 and 2 come out as 2,1, unsorted.
        std::vector<uint32_t> code;
        std::u16string description;
        std::u16string name;
    } cases[] = {
        {"1 past the attributes", {W(1, 51, 9), W(555, 0, 4)}, u"#2466(4)", Id(BASE)},
        {"14 past the attributes", {W(14, 1023, 9), W(555, 0, 4)}, u"#2466(4)", Id(BASE)},
        {"8 past the kinds", {W(8, 12, 0), W(555, 0, 4)}, u"#2466(4)", Id(BASE)},
        {"589 past the colours", {W(589, 14, 0)}, u"(null)", Id(BASE)},
        {"name part past the attributes", {NamePart(0xFFFF, false, false)}, u"(null)",
         u"#2352(" + Id(BASE) + u",#100298)"},
        {"description past the table", {W18(632, 354)}, u"#100298", Id(BASE)},
        {"requirement past the attributes", {W(633, 52, 1), W(635, 6, 0)}, u"#2438(#2372,6)", Id(BASE)},
        {"skill past the table", {W18(600, 0x3FFFF)}, u"(null)", Id(BASE)},
        {"damage type past the table", {W(587, 1023, 0), W(584, 1, 2)}, u"#2441(#2382,#100298,2,1)", Id(BASE)},
    };
    for (const Case& c : cases) {
        Composed out = Run(c.code, 2, 0, 0, 1);
        EXPECT_EQ(out.description, c.description) << c.what;
        EXPECT_EQ(out.name, c.name) << c.what;
    }
}

TEST_F(ItemNameTest, BadBaseNamesBecomeNoString) {
    const uint32_t code[] = {W(555, 0, 4)};
    const char16_t* name = nullptr;
    // Not coded text at all.
    const char16_t bad[] = {u'x', 0};
    // Calls Compose directly, because Run passes BASE as the name. The singular and description
    // pointers may be null when just the name is wanted.
    m_composer.Compose(bad, 1, 2, 0, 0, 0, 0, 0, 1, code, &name, nullptr, nullptr);
    EXPECT_EQ(TextDescribe(name), u"#100298");
    // Valid, but nested as deep as text may go: the composer could not wrap it.
    std::u16string deep;
    // Each round opens one level, id 8 with parameter 10. Id 5 then sits innermost, and the append
    // closes each level with one terminator.
    for (uint32_t i = 0; i < TEXT_NESTING_MAX; ++i)
        deep += {char16_t(WORD_VALUE_BASE + 8), char16_t(WORD_VALUE_BASE + 10)};
    deep += char16_t(WORD_VALUE_BASE + 5);
    deep.append(TEXT_NESTING_MAX, TERM_INTERMEDIATE);
    ASSERT_TRUE(TextValidateCoded(deep.c_str()));
    // The text is valid by itself, but the composer adds levels of its own, two in the call below:
    // 2367 around 2357.
    EXPECT_FALSE(ItemNameBaseIsValid(deep.c_str()));
    m_composer.Compose(deep.c_str(), 3, 2, 0, ITEM_NAME_REQ_COLOR, 0, 0, 0, 1, code, &name, nullptr, nullptr);
    // Just the base is replaced; the count of 3 and the colour wrapper are still applied.
    EXPECT_EQ(TextDescribe(name), u"#2367(#2357(3,#100298))");
    EXPECT_TRUE(ItemNameBaseIsValid(TextEncode(8, 10, TextEncodeId(5), 0)));
}

}  // namespace
