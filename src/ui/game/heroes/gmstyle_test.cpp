// The looks windows' rules: the stylist's wrap, word and hair-colour dolls,
// the roster's chatter and name confirmation, the dye mix and its warnings.
#include "ui/game/heroes/gmheroes_fixture.h"

#include "base/rtl/mem/array.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmarkuptext.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "game/const/character.h"
#include "game/const/color.h"
#include "engine/controls/ctltext.h"
#include "game/item/itemui.h"
#include "game/const/gametable.h"
#include "ui/doll/gmdoll.h"
#include "ui/game/heroes/gmstyle.h"

#include <map>

namespace gmheroestest {
namespace {

uint32_t Put(uint32_t word, uint32_t prop, uint32_t value) {
    return (word & ~CharCliAppearanceEncode(prop, 0xFFFFFFFF)) | CharCliAppearanceEncode(prop, value);
}

uint32_t BaseWord() {
    uint32_t word = 0;
    word = Put(word, 3, 1);
    word = Put(word, 0, 2);
    word = Put(word, 1, 1);
    word = Put(word, 2, 3);
    return word;
}

constexpr uint32_t RED = 1, BLUE = 2, GREEN = 3;
constexpr uint32_t ARMOUR = 600;

TEST(GmStyleRules, StepsWrapAtBothEnds) {
    const struct {
        uint32_t value, max, want;
    } cases[] = {
        {0, 5, 0}, {5, 5, 5}, {6, 5, 0}, {7, 5, 5}, {uint32_t(-1), 5, 5}, {3, 5, 3}, {1, 0, 0}, {2, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GmStylistWrap(c.value, c.max), c.want) << c.value << " of " << c.max;
}

TEST(GmStyleRules, TheWordTakesOnlyValuesThatFitTheirProperty) {
    const uint32_t base = BaseWord();
    const uint32_t none = uint32_t(-1);
    const struct {
        GmStyleValues values;
        uint32_t prop, want;
    } cases[] = {
        {{7, none, none, none, none, false}, 2, 7},
        {{64, none, none, none, none, false}, 2, 3},     // past the style's room: kept
        {{none, 31, none, none, none, false}, 1, 31},
        {{none, 32, none, none, none, false}, 1, 1},
        {{none, none, 4, none, none, false}, 7, 4},
        {{none, none, none, 9, none, false}, 0, 9},
        {{none, none, none, none, 15, false}, 5, 7},     // size 15 stored as 15 - 8
        {{none, none, none, none, 0, false}, 5, 8},      // size 0 stored as -8 in four bits
        {{none, none, none, none, 16, false}, 5, 0},     // past the size range: kept
        {{none, none, none, none, none, true}, 6, 1},    // the sex flips
        {{none, none, none, none, none, false}, 6, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CharCliAppearanceDecode(c.prop, GmStylistWord(base, c.values)), c.want) << "property " << c.prop;
    // Nothing else moves.
    EXPECT_EQ(GmStylistWord(base, {none, none, none, none, none, false}), base);
}

TEST(GmStyleRules, HairColourDollsStandOnTheSubstituteStyle) {
    const struct {
        uint32_t profession, sex, style, want;
    } cases[] = {
        {4, 0, 19, 15}, {3, 0, 0, 3}, {3, 1, 4, 3}, {1, 1, 20, 10}, {2, 1, 22, 2}, {10, 0, 1, 0}, {9, 0, 3, 2},
        {3, 1, 0, 0},  // no row: the style itself
        {1, 0, 2, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GmStylistHairColorStyle(c.profession, c.sex, c.style), c.want);
    // A listed (profession, sex, style): the colour dolls show style 3, the
    // other pickers keep the chosen style.
    uint32_t word = Put(Put(BaseWord(), 3, 1), 2, 0);
    EXPECT_EQ(CharCliAppearanceDecode(2, GmStylistPickerWord(1, word, 4)), 3u);
    EXPECT_EQ(CharCliAppearanceDecode(1, GmStylistPickerWord(1, word, 4)), 4u);
    EXPECT_EQ(CharCliAppearanceDecode(2, GmStylistPickerWord(0, word, 4)), 0u);
    EXPECT_EQ(CharCliAppearanceDecode(0, GmStylistPickerWord(0, word, 4)), 4u);
    EXPECT_EQ(CharCliAppearanceDecode(7, GmStylistPickerWord(7, word, 5)), 5u);
    EXPECT_EQ(CharCliAppearanceDecode(2, GmStylistPickerWord(2, word, 40)), 40u);
}

TEST(GmRosterRules, ChatterWrapsOverFourteenStyles) {
    const struct {
        uint32_t chatter;
        int32_t d;
        uint32_t want;
    } cases[] = {{0, 1, 1}, {12, 1, 13}, {13, 1, 0}, {0, -1, 13}, {5, -1, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(GmRosterChatterStep(c.chatter, c.d), c.want);
    EXPECT_EQ(GmRosterChatterText(0), 93735u);
    EXPECT_EQ(GmRosterChatterText(12), 93895u);
    EXPECT_EQ(GmRosterChatterText(13), 93911u);
}

TEST(GmRosterRules, TheTypedNameConfirmsAfterNormalisation) {
    const struct {
        const char16_t* typed;
        bool ok;
    } cases[] = {
        {u"Ayla Stone", true},    {u"ayla stone", true},   {u"  AYLA   stone ", true}, {u"Ayla Ston", false},
        {u"AylaStone", false},    {u"", false},            {u"Ayla Stone x", false},
        {u"Ayla\tStone", true},   // any white space between words is one space
    };
    for (const auto& c : cases)
        EXPECT_EQ(GmNameConfirmMatches(c.typed, u"Ayla Stone"), c.ok) << std::string(c.typed, c.typed + 0);
    // A typed text longer than any name is no match (and no overflow).
    const std::u16string longText(500, u'a');
    EXPECT_FALSE(GmNameConfirmMatches(longText.c_str(), u"Ayla Stone"));
    // A name kept with other capitals is typed in the normal form too.
    EXPECT_TRUE(GmNameConfirmMatches(u"koro mcvale", u"Koro McVale"));
    EXPECT_FALSE(GmNameConfirmMatches(u"anything", u"   "));
}

TEST(GmDyeRules, TheMixCodeAppendsEachDyesColoursInSlotOrder) {
    const struct {
        uint32_t colours[DYE_SLOTS];
        uint32_t want;
    } cases[] = {
        {{0, 0, 0, 0}, 0},
        {{RED, 0, 0, 0}, RED},
        {{RED, BLUE, 0, 0}, RED << 4 | BLUE},
        {{0, BLUE, 0, RED}, BLUE << 4 | RED},
        {{GREEN << 4 | RED, 0, 0, 0}, RED << 4 | GREEN},          // lowest group first
        {{RED, BLUE, GREEN, RED}, RED << 12 | BLUE << 8 | GREEN << 4 | RED},
        {{0x321, 0x54, 0, 0}, 0x2345 & 0xFFFF},                    // five colours: the last four kept
        {{0x301, 0, 0, 0}, 1},                                     // a 0 group ends the dye's code
    };
    for (const auto& c : cases)
        EXPECT_EQ(GmDyeMixCode(c.colours), c.want) << std::hex << c.want;
}

TEST(GmDyeRules, ColourCountsIgnoreOrder) {
    EXPECT_EQ(GmDyeCountColours(0), 0u);
    EXPECT_EQ(GmDyeCountColours(0x12), GmDyeCountColours(0x21));
    EXPECT_EQ(GmDyeCountColours(0x112), GmDyeCountColours(0x211));
    EXPECT_NE(GmDyeCountColours(0x112), GmDyeCountColours(0x122));
    EXPECT_EQ(GmDyeCountColours(0x1), 1u << 2);
    EXPECT_EQ(GmDyeCountColours(0x11), 2u << 2);
    EXPECT_EQ(GmDyeCountColours(0x1111), 0u);   // counters wrap at four
}

TEST(GmDyeRules, TheMixedColourAveragesTheInverse) {
    EXPECT_EQ(GmDyeMixedColor(0), 0xFF808080u);
    uint8_t a[3], b[3];
    ConstColorBytesToRgb(ConstItemGetColor(RED, 0), a);
    ConstColorBytesToRgb(ConstItemGetColor(BLUE, 0), b);
    const uint32_t one = GmDyeMixedColor(RED);
    EXPECT_EQ(one, 0xFF000000u | uint32_t(a[0]) << 16 | uint32_t(a[1]) << 8 | a[2]);
    const uint32_t two = GmDyeMixedColor(RED << 4 | BLUE);
    for (uint32_t ch = 0; ch < 3; ++ch) {
        const uint32_t want = 255 - ((255 - a[ch]) + (255 - b[ch])) / 2;
        EXPECT_EQ((two >> (16 - 8 * ch)) & 0xFF, want) << ch;
    }
}

TEST(GmDyeRules, WarningsInTheirOrder) {
    const uint32_t dyed = 0x20000000;
    const struct {
        GmDyeMix mix;
        uint32_t want;
    } cases[] = {
        {{0, 0, 0, {RED, 0, 0, 0}}, 56451},                            // no item
        {{ARMOUR, 0, 0, {0, 0, 0, 0}}, 56450},                         // no dye
        {{ARMOUR, 0, 0, {RED, BLUE << 4 | GREEN, 0, 0}}, 56400},       // single beside several
        {{ARMOUR, 0, 0, {RED, RED, 0, 0}}, 56453},                     // one colour twice
        {{ARMOUR, 0, 0, {RED, 0, RED, RED}}, 56453},
        {{ARMOUR, 0, 0, {RED, BLUE, 0, 0}}, 0},                        // two colours
        {{ARMOUR, 0, 0, {RED, 0, 0, 0}}, 0},                           // one dye
        {{ARMOUR, dyed, RED << 4 | BLUE, {BLUE, RED, 0, 0}}, 56452},   // the colours it has, in any order
        {{ARMOUR, 0, RED << 4 | BLUE, {BLUE, RED, 0, 0}}, 0},          // not dyed: its colour is no mix
        {{ARMOUR, dyed, RED, {BLUE, 0, 0, 0}}, 0},
        {{0, 0, 0, {0, 0, 0, 0}}, 56451},                              // the first that holds
    };
    for (const auto& c : cases)
        EXPECT_EQ(GmDyeWarning(c.mix), c.want);
}

TEST(GmDyeRules, EachEquipmentSlotHasItsPose) {
    const uint32_t want[ITEM_EQUIP_SLOTS] = {7, 8, 9, 10, 11, 12, 13, 9, 11};
    for (uint32_t slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot)
        EXPECT_EQ(GmDyeViewOfSlot(slot), want[slot]);
    EXPECT_EQ(GmDyeViewOfSlot(9), GM_DOLL_POSE_NONE);
}

}  // namespace
}  // namespace gmheroestest
