/*
 * Checks the colour functions against numbers worked out by hand and against the tables they read.
 * Mixing is covered in two stages: MixBytes is first called with colours made up here, then
 * ConstItemColorUnpack must reach the same mix from the nibbles of a dye combination. Numbers
 * outside the tables are mostly gathered in one test that captures the log, since they must be
 * both reported and survived. The tests share no changing data, so they can run in any order.
 */
#include "base/rtl/math/colour.h"
#include "base/rtl/log/log_testing.h"
#include "base/rtl/math/math.h"
#include "game/const/color.h"
#include "game/const/color_internal.h"
#include "testing/zv_test.h"

#include <cmath>

namespace {

constexpr float PI = 3.14159265358979f;

// A tolerance of 0 asks for exact equality, which holds where both records come from the same
// bytes or constants. EXPECT rather than ASSERT lets a failure show all five floats.
void ExpectRecord(const ConstColorRecord& got, const ConstColorRecord& want, float tolerance, const char* what) {
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(got.c[i], want.c[i], tolerance) << what << " c" << i;
}

// The rows pin the neutral, the lowest and the highest bytes. A hue byte of 128 is half of 256, so
// half a turn, or PI; 255 in b[1] gives 4 * 255 / 256, just under 4.
TEST(ConstColor, ByteColoursUnpackByTheirFiveScales) {
    struct Case {
        ConstColorBytes bytes;
        ConstColorRecord record;
    } cases[] = {
        {{{128, 64, 0, 64, 128}}, CONST_COLOR_IDENTITY},
        {{{0, 0, 0, 0, 0}}, {{-128.0f / 255.0f, 0.0f, 0.0f, 0.0f, 0.0f}}},
        {{{255, 255, 128, 255, 255}}, {{127.0f / 255.0f, 4.0f * 255 / 256, PI, 4.0f * 255 / 256, 2.0f * 255 / 256}}},
    };
    for (const Case& c : cases) {
        ConstColorRecord record;
        ConstColorUnpackBytes(c.bytes, &record);
        ExpectRecord(record, c.record, 1e-6f, "bytes");
    }
}

// At full saturation and hue 0, red is twice the lightness of 0.25, so 127.5 of 255, rounded to
// 128. It stands in the third byte because blue comes first.
TEST(ConstColor, ByteColoursToRgbComeOutBlueFirst) {
    struct Case {
        ConstColorBytes bytes;
        uint8_t bgr[3];
    } cases[] = {
        {{{0, 0, 0, 0, 0}}, {64, 64, 64}},          // no saturation: grey at lightness 0.25
        {{{0, 0, 77, 0, 255}}, {191, 191, 191}},    // lightness 0.75, hue ignored
        {{{0, 0, 0, 64, 0}}, {0, 0, 128}},          // full saturation at hue 0: red
        {{{0, 0, 0, 255, 0}}, {0, 0, 128}},         // saturation stops at 1
    };
    for (const Case& c : cases) {
        uint8_t bgr[3];
        ConstColorBytesToRgb(c.bytes, bgr);
        EXPECT_EQ(bgr[0], c.bgr[0]);
        EXPECT_EQ(bgr[1], c.bgr[1]);
        EXPECT_EQ(bgr[2], c.bgr[2]);
    }
}

// The last row takes the limits of int8_t: -128 + 100 leaves -28, still negative after the one
// added turn, 127 gives 1.27 + 1 and -128 gives a scale of -0.28.
TEST(ConstColor, HueScaleTakesSignedPercentages) {
    struct Case {
        int8_t hue, a, b;
        float out[3];
    } cases[] = {
        {0, 0, 0, {0.0f, 1.0f, 1.0f}},
        {25, -50, 100, {0.5f * PI, 0.5f, 2.0f}},
        {-10, 0, 0, {0.9f * 2 * PI, 1.0f, 1.0f}},   // negative: counted back from 100
        {-128, 127, -128, {-0.28f * 2 * PI, 2.27f, -0.28f}},
    };
    for (const Case& c : cases) {
        float out[3];
        ConstColorHueScale(c.hue, c.a, c.b, out);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(out[i], c.out[i], 1e-5f) << int(c.hue) << " " << i;
    }
}

// 0 and 0xFFFF reach both ends of the five ranges. 1u << 7 sets the lowest bit of the hue field
// alone, so c2 moves by one of its 31 steps while the other floats stay at their minimum.
TEST(ConstColor, PackedItemColoursSpreadEachFieldOverItsRange) {
    struct Case {
        uint32_t packed;
        ConstColorRecord record;
    } cases[] = {
        {ITEM_COLOR_PACKED_IDENTITY, CONST_COLOR_IDENTITY},
        {0, {{-0.25f, 0.5f, 0.0f, 0.0f, 1.0f}}},
        {0xFFFF, {{0.0f, 1.25f, 2 * PI, 2.214f, 1.3f}}},
        {1u << 7, {{-0.25f, 0.5f, 2 * PI / 31, 0.0f, 1.0f}}},
    };
    for (const Case& c : cases) {
        ConstColorRecord record;
        ConstItemColorUnpack(c.packed, 0, 0, &record);
        // The identity's contrast field lands on 14/31 of 2.214, a hair below 1.
        ExpectRecord(record, c.record, 2e-4f, "packed");
    }
    // The flag swaps which of the two numbers means untinted, so each is tried with and without
    // it.
    EXPECT_TRUE(ConstItemColorIsIdentity(ITEM_COLOR_PACKED_IDENTITY, 0));
    EXPECT_FALSE(ConstItemColorIsIdentity(0, 0));
    EXPECT_TRUE(ConstItemColorIsIdentity(0, ITEM_FLAG_DYED));
    EXPECT_FALSE(ConstItemColorIsIdentity(ITEM_COLOR_PACKED_IDENTITY, ITEM_FLAG_DYED));
}

// Brightness 0 and 15 must hit the ends of the range, and 5 lies a third of the way: colour 4
// gives -1 + 1.1 / 3 = -0.633. The c2 expected here is the second fixed factor of the row, since
// c0 comes from the brightness.
TEST(ConstColor, GuildColoursSpreadBrightnessOverTheirRange) {
    struct Case {
        uint32_t color, brightness;
        float c0, c2;
    } cases[] = {
        {3, 15, 0.7f, 0.96f},
        {3, 0, -0.1f, 0.96f},
        {0, 0, -0.4f, 0.0f},
        {15, 15, 0.6f, 0.0f},
        {4, 5, -1.0f + 5.0f / 15.0f * 1.1f, 1.41f},
    };
    for (const Case& c : cases) {
        ConstColorRecord record;
        ConstColorGuildRecord(c.color, c.brightness, &record);
        EXPECT_NEAR(record.c[0], c.c0, 1e-6f) << c.color << "," << c.brightness;
        EXPECT_FLOAT_EQ(record.c[2], c.c2);
        uint32_t packed = ConstColorGuildPack(c.color, c.brightness);
        EXPECT_EQ(packed, c.color * 16 + c.brightness);
        uint32_t color, brightness;
        // Closes the round trip with the pack above; the parts compared next mean nothing if
        // unpacking fails, hence ASSERT.
        ASSERT_TRUE(ConstColorGuildUnpack(packed, &color, &brightness));
        EXPECT_EQ(color, c.color);
        EXPECT_EQ(brightness, c.brightness);
    }
}

// 0xFFFFFFFF also shows that the clamp comes before the subtraction of 1: unclamped, 0xFFFFFFFE
// would fail the index check and give the values of no team. Id 0 takes that failing path and is
// tested with the other outside numbers.
TEST(ConstColor, TeamColoursClampAboveSeven) {
    struct Case {
        uint32_t id;
        uint32_t a, b;
        TextStringId name;
        float hue;
    } cases[] = {
        {1, 0xFF0000FF, 0xFF99CCFF, 2174, 3.89f},
        {2, 0xFFFF0000, 0xFFFF9999, 2175, 0.0f},
        {6, 0xFF00FF00, 0xFF99FF99, 2179, 1.89f},
        {7, 0xFF606060, 0xFFCCCCCC, 2180, 0.0f},
        {9, 0xFF606060, 0xFFCCCCCC, 2180, 0.0f},
        {0xFFFFFFFF, 0xFF606060, 0xFFCCCCCC, 2180, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConstColorGetTeamColorA(c.id), c.a) << c.id;
        EXPECT_EQ(ConstColorGetTeamColorB(c.id), c.b) << c.id;
        EXPECT_EQ(ConstColorGetTeamColorName(c.id), c.name) << c.id;
        EXPECT_FLOAT_EQ(ConstColorGetTeamColor(c.id).c[2], c.hue) << c.id;
    }
}

// Colour numbers from servers: out of range is logged and untinted, never fatal.
TEST(ConstColor, OutsideNumbersFailSoftly) {
    // Stands before the first bad number, so that the Saw calls below can find what was logged.
    LogCapture log;
    EXPECT_EQ(ConstColorGetTeamColorA(0), 0u);
    EXPECT_EQ(ConstColorGetTeamColorName(0), TEXT_STRING_NONE);
    ExpectRecord(ConstColorGetTeamColor(0), CONST_COLOR_IDENTITY, 0.0f, "team 0");
    EXPECT_TRUE(log.Saw(u"colorId"));

    ConstColorRecord record;
    ConstColorGuildRecord(16, 0, &record);
    ExpectRecord(record, CONST_COLOR_IDENTITY, 0.0f, "guild colour 16");
    ConstColorGuildRecord(0, 16, &record);
    ExpectRecord(record, CONST_COLOR_IDENTITY, 0.0f, "guild brightness 16");
    EXPECT_EQ(ConstColorGuildPack(16, 0), 0u);
    EXPECT_EQ(ConstColorGuildPack(0, 16), 0u);
    // Starts at 9, so the 0 expected below must have been written by the failing call. 256 is the
    // first number that does not fit into a byte.
    uint32_t color = 9, brightness = 9;
    EXPECT_FALSE(ConstColorGuildUnpack(256, &color, &brightness));
    EXPECT_EQ(color, 0u);
    EXPECT_TRUE(log.Saw(u"packed < 256"));

    EXPECT_EQ(ConstItemGetColorName(ITEM_COLORS), TEXT_STRING_NONE);
    ConstColorUnpackBytes(ConstItemGetColor(ITEM_COLORS, 0), &record);
    ExpectRecord(record, CONST_COLOR_IDENTITY, 0.0f, "item colour 14");
    ConstColorUnpackBytes(ConstItemGetColor(0, ITEM_MATERIALS), &record);
    ExpectRecord(record, CONST_COLOR_IDENTITY, 0.0f, "material 50");

    // No dye, a lone nibble that is no dye colour, a combination of only
    // such nibbles, and five dyes: all untinted.
    for (uint32_t packed : {0u, 14u, 15u, 0xEFu, 0x11111u}) {
        // Spoils the record in each round, so a path that returned without writing it would be
        // caught.
        record.c[1] = 7.0f;
        ConstItemColorUnpack(packed, ITEM_FLAG_DYED, 0, &record);
        ExpectRecord(record, CONST_COLOR_IDENTITY, 0.0f, "dye combination");
    }
    // Only 0x11111 leads to this message: 14 and 15 fail the check on a single colour, and 0xEF
    // ends with no dyes and no failed check.
    EXPECT_TRUE(log.Saw(u"colorCount < arrsize(colors)"));
}

TEST(ConstColor, ItemColourNamesAndDyeList) {
    EXPECT_EQ(ConstItemGetColorName(0), 2156u);
    // The ids jump between colours 10 and 11, so both sides of the jump are checked.
    EXPECT_EQ(ConstItemGetColorName(10), 2166u);
    EXPECT_EQ(ConstItemGetColorName(11), 53231u);
    EXPECT_EQ(ConstItemGetColorName(13), 92318u);
    const uint32_t dyes[] = {9, 2, 3, 4, 5, 6, 7, 8};
    for (uint32_t i = 0; i < 8; ++i) {
        ASSERT_NE(ConstItemGetDyeColor(i), nullptr);
        EXPECT_EQ(*ConstItemGetDyeColor(i), dyes[i]);
    }
    EXPECT_EQ(ConstItemGetDyeColor(8), nullptr);
}

// Both sides unpack the same five table bytes, so they must agree exactly; a detour through
// MixBytes would add 10 to b[1]. Dye 0 is left out because it returns before the table is read.
TEST(ConstColor, OneDyeIsItsTableColour) {
    for (uint32_t material : {0u, 1u, 49u}) {
        for (uint32_t dye = 1; dye < ITEM_COLORS; ++dye) {
            ConstColorRecord record, want;
            ConstItemColorUnpack(dye, ITEM_FLAG_DYED, material, &record);
            ConstColorUnpackBytes(ConstItemGetColor(dye, material), &want);
            ExpectRecord(record, want, 0.0f, "one dye");
        }
    }
    // A material beyond the table counts as material 1.
    ConstColorRecord beyond, one;
    ConstItemColorUnpack(5, ITEM_FLAG_DYED, 200, &beyond);
    ConstItemColorUnpack(5, ITEM_FLAG_DYED, 1, &one);
    ExpectRecord(beyond, one, 0.0f, "material 200");
}

TEST(ConstColor, DyesMixInRgbAndRaiseTheContrast) {
    const ConstColorBytes dyes[] = {
        {{100, 70, 0, 64, 40}},
        {{128, 64, 85, 64, 128}},
        {{140, 90, 170, 40, 200}},
        {{60, 240, 30, 64, 60}},
    };
    for (const ConstColorBytes& dye : dyes) {
        // Two of the same dye mix to that dye's RGB form, which becomes the
        // new hue, saturation and lightness bytes; b1 rises by 10.
        const ConstColorBytes pair[2] = {dye, dye};
        ConstColorBytes mixed;
        IConstColor::MixBytes(pair, 2, &mixed);
        uint8_t bgr[3];
        ConstColorBytesToRgb(dye, bgr);
        float h, s, l;
        ColorRgbToHsl(bgr[2] / 255.0f, bgr[1] / 255.0f, bgr[0] / 255.0f, &h, &s, &l);
        // Repeats the formulas of MixBytes without the stop at 255, which suffices here: the
        // largest b[1], 240, gives 250.
        const ConstColorBytes want = {{dye.b[0], uint8_t(dye.b[1] + 10), uint8_t(MathRoundToInt(h * 255.0f)),
                                       uint8_t(MathRoundToInt((s + 0.1f) * 255.0f / 4.0f)),
                                       uint8_t(MathRoundToInt(l * 255.0f))}};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(mixed.b[i], want.b[i]) << int(dye.b[2]) << " byte " << i;
    }

    // Four dyes: b0 and b1 are the integer averages; b1 stops at 255.
    ConstColorBytes mixed;
    // The sums are 428 and 464, so b[0] is 107 and b[1] is 116 + 10 = 126.
    IConstColor::MixBytes(dyes, 4, &mixed);
    EXPECT_EQ(mixed.b[0], (100 + 128 + 140 + 60) / 4);
    EXPECT_EQ(mixed.b[1], 10 + (70 + 64 + 90 + 240) / 4);
    const ConstColorBytes bright[2] = {{{0, 250, 0, 0, 0}}, {{0, 254, 0, 0, 0}}};
    // The average of 252 plus 10 is 262, which would wrap to 6 in a byte.
    IConstColor::MixBytes(bright, 2, &mixed);
    EXPECT_EQ(mixed.b[1], 255);

    // The mix is RGB by RGB, rounded up: a black and a white grey give the
    // lighter middle.
    const ConstColorBytes greys[2] = {{{0, 0, 0, 0, 0}}, {{0, 0, 0, 0, 255}}};
    IConstColor::MixBytes(greys, 2, &mixed);
    EXPECT_EQ(mixed.b[4], 128);   // (64 + 191) / 2 rounded up, of 255
    EXPECT_EQ(mixed.b[3], 6);     // (0 + 0.1) * 255 / 4
}

TEST(ConstColor, DyeCombinationsMixTheirNibbles) {
    // The table's colours of dyes 3 and 5, mixed by hand, equal the packed
    // combination in either nibble order and with gaps and 14/15 between.
    ConstColorBytes pair[2] = {ConstItemGetColor(3, 7), ConstItemGetColor(5, 7)};
    ConstColorBytes mixed;
    IConstColor::MixBytes(pair, 2, &mixed);
    ConstColorRecord want;
    ConstColorUnpackBytes(mixed, &want);
    // 0x53 and 0x35 swap the order, 0x5E03 adds an empty nibble and a 14, 0x5F3 adds a 15. Sums
    // and averages do not depend on the order of the dyes, so the match is exact.
    for (uint32_t packed : {0x53u, 0x35u, 0x5E03u, 0x5F3u}) {
        ConstColorRecord record;
        ConstItemColorUnpack(packed, ITEM_FLAG_DYED, 7, &record);
        ExpectRecord(record, want, 0.0f, "pair");
    }
}

// 174, 9 and 32 are each one past the last index, the smallest that must fall back.
TEST(ConstColor, TabardArtFallsBackToTheFirstEntry) {
    EXPECT_EQ(ConstGuildGetEmblemCount(), 174u);
    EXPECT_EQ(ConstGuildGetValidEmblemCount(), 172u);
    EXPECT_EQ(ConstGuildGetTabardShapeCount(), 9u);
    EXPECT_EQ(ConstGuildGetTabardPatternCount(), 32u);
    EXPECT_EQ(ConstGuildGetEmblemFile(174), ConstGuildGetEmblemFile(0));
    EXPECT_EQ(ConstGuildGetTabardShape(9), ConstGuildGetTabardShape(0));
    // Compares addresses: a shape is a row of two numbers, so shape 8 starts 8 * 2 = 16 elements
    // after shape 0. This also shows that the last valid index does not fall back.
    EXPECT_EQ(ConstGuildGetTabardShape(8), ConstGuildGetTabardShape(0) + 16);
    EXPECT_EQ(ConstGuildGetTabardPattern(32), ConstGuildGetTabardPattern(0));
}

}  // namespace
