// The item image's layout rules: flag tables, tint, key glyphs, count
// digits and the cells of square and non-square sheets.
#include "ui/items/uiitemimage.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One set of display flags with the answer expected from each of the six flag functions, so a row
// also shows which answers a flag must leave alone.
struct FlagRow {
    uint32_t flags;
    bool frame;
    uint32_t frameCell, overlayCell, alpha, mark;
    bool tip;
};

// The combined rows fix the precedence. With 0x0C the overlay is cell 3 rather than the faded cell
// 2, yet the alpha still drops to 192 and the tip stays hidden. With 0x1004 the frame takes cell 2
// while the overlay takes cell 3.
TEST(UiItemImage, DisplayFlagsChooseCellsMarksAndTip) {
    const FlagRow rows[] = {
        {0, true, 0, 0, 255, UI_ITEM_MODELS, true},
        {0x01, false, 0, 0, 255, UI_ITEM_MODELS, true},
        {0x02, false, 0, 0, 255, UI_ITEM_MODELS, true},
        {0x04, true, 3, 3, 255, UI_ITEM_MODELS, true},
        {0x08, true, 0, 2, 192, UI_ITEM_MODELS, false},
        {0x0C, true, 3, 3, 192, UI_ITEM_MODELS, false},
        {0x40, true, 0, 0, 255, UI_ITEM_MODEL_MARK4, true},
        {0x80, true, 0, 0, 255, UI_ITEM_MODEL_MARK5, true},
        {0xC0, true, 0, 0, 255, UI_ITEM_MODEL_MARK5, true},
        {0x400, true, 0, 0, 255, UI_ITEM_MODELS, false},
        {0x800, true, 0, 1, 255, UI_ITEM_MODELS, true},
        {0x808, true, 0, 2, 192, UI_ITEM_MODELS, false},
        {0x1000, true, 2, 0, 255, UI_ITEM_MODELS, true},
        {0x1004, true, 2, 3, 255, UI_ITEM_MODELS, true},
    };
    for (const FlagRow& row : rows) {
        SCOPED_TRACE(row.flags);
        EXPECT_EQ(UiItemShowsFrame(row.flags), row.frame);
        EXPECT_EQ(UiItemFrameCell(row.flags), row.frameCell);
        EXPECT_EQ(UiItemOverlayCell(row.flags), row.overlayCell);
        EXPECT_EQ(UiItemIconAlpha(row.flags), row.alpha);
        EXPECT_EQ(UiItemExtraMark(row.flags), row.mark);
        EXPECT_EQ(UiItemShowsTooltip(row.flags), row.tip);
    }
}

TEST(UiItemImage, FrameTintFollowsItemFlagsOnThePlainFrame) {
    struct Row {
        uint32_t display, kind, itemFlags;
        bool pref;
        uint32_t tint;
    };
    // Purple wins over gold (0x420000) and green over purple (0x400010), while the red bit without
    // green leaves the frame white. Display flags 0x04 and 0x1000 select another frame cell and so
    // lose the tint; 0x800 changes just the overlay and keeps it.
    const Row rows[] = {
        {0, UI_ITEM_KIND_CLIENT, 0x10, true, 0xFF00FF00u},
        {0, UI_ITEM_KIND_CLIENT, 0x10000010, true, 0xFFED1C24u},
        {0, UI_ITEM_KIND_CLIENT, 0x10000000, true, 0xFFFFFFFFu},
        {0, UI_ITEM_KIND_PVP, 0x400000, true, 0xFFAF78FFu},
        {0, UI_ITEM_KIND_PVP, 0x420000, true, 0xFFAF78FFu},
        {0, UI_ITEM_KIND_CLIENT, 0x20000, true, 0xFFFFD232u},
        {0, UI_ITEM_KIND_CLIENT, 0x400010, true, 0xFF00FF00u},
        {0, UI_ITEM_KIND_UNLOCK, 0x10, true, 0xFFFFFFFFu},
        {0, UI_ITEM_KINDS, 0x10, true, 0xFFFFFFFFu},
        {0, UI_ITEM_KIND_CLIENT, 0x10, false, 0xFFFFFFFFu},
        {0x04, UI_ITEM_KIND_CLIENT, 0x10, true, 0xFFFFFFFFu},
        {0x1000, UI_ITEM_KIND_CLIENT, 0x10, true, 0xFFFFFFFFu},
        {0x800, UI_ITEM_KIND_CLIENT, 0x10, true, 0xFF00FF00u},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.display << " " << row.kind << " " << row.itemFlags);
        EXPECT_EQ(UiItemFrameTint(row.display, row.kind, row.itemFlags, row.pref), row.tint);
    }
}

TEST(UiItemImage, KeyCodesMapToGlyphs) {
    // The codes next to each range are here to catch a bound that is off by one: 0x1F before the
    // space, ',' after '+' and 'i' after 'h'. 0x10000031 is '1' with a high bit set and must give
    // no glyph, so the code may not be cut down to its low byte.
    const std::pair<uint32_t, int32_t> rows[] = {
        {0, -1},   {'1', 0},  {'5', 4},  {'9', 8},  {'0', 9},  {'_', 9},  {' ', 10}, {'+', 21},
        {'`', 0},  {'h', 8},  {'i', -1}, {',', -1}, {'A', -1}, {'a', 1},  {0x1F, -1}, {0x10000031, -1},
    };
    for (const auto& [code, glyph] : rows) {
        SCOPED_TRACE(code);
        EXPECT_EQ(UiItemKeyGlyph(code), glyph);
    }
    // Every glyph lies on the key sheet.
    for (uint32_t code = 0; code < 256; ++code) {
        const int32_t glyph = UiItemKeyGlyph(code);
        if (glyph >= 0) {
            UiItemTexRect rect;
            // The sheet has 128 / 24 = 5 columns and 5 rows, so 25 cells; the highest glyph, 21,
            // fits. A new key range that ran past the sheet would fail here.
            EXPECT_TRUE(UiItemAtlasCell(UI_ITEM_ATLAS_KEY, static_cast<uint32_t>(glyph), &rect)) << code;
        }
    }
}

// The rows 10, 100 and 1000 check that zeros after the first digit are kept, and 9999 and 10000
// sit on either side of the clamp.
TEST(UiItemImage, CountDigitsLeftToRightAndClampedPastFour) {
    const std::pair<uint32_t, std::vector<uint32_t>> rows[] = {
        {0, {}},
        {1, {}},
        {2, {2}},
        {9, {9}},
        {10, {1, 0}},
        {25, {2, 5}},
        {100, {1, 0, 0}},
        {250, {2, 5, 0}},
        {1000, {1, 0, 0, 0}},
        {9999, {9, 9, 9, 9}},
        {10000, {9, 9, 9, 9}},
        {123456, {9, 9, 9, 9}},
        {0xFFFFFFFFu, {9, 9, 9, 9}},
    };
    for (const auto& [count, want] : rows) {
        SCOPED_TRACE(count);
        uint32_t digits[UI_ITEM_DIGITS] = {};
        const uint32_t used = UiItemCountDigits(count, digits);
        // Only the first used entries are compared, since the function leaves the rest of the
        // array unwritten.
        EXPECT_EQ(std::vector<uint32_t>(digits, digits + used), want);
    }
}

TEST(UiItemImage, StackOverrideIsNoneOrAtMostAFullStack) {
    EXPECT_TRUE(UiItemStackOverrideValid(UI_ITEM_STACK_NONE));
    EXPECT_TRUE(UiItemStackOverrideValid(0));
    EXPECT_TRUE(UiItemStackOverrideValid(250));
    EXPECT_FALSE(UiItemStackOverrideValid(251));
    // One below the none value is still refused: the exact value counts as none, not large numbers
    // in general.
    EXPECT_FALSE(UiItemStackOverrideValid(0xFFFFFFFEu));
}

TEST(UiItemImage, AtlasCellsRunAlongRowsOnNonSquareSheets) {
    // The digit sheet holds 6 x 3 cells: digit 9 is the fourth cell of the
    // second row, well inside the texture.
    EXPECT_EQ(UiItemAtlasCellCount(UI_ITEM_ATLAS_DIGITS), 18u);
    UiItemTexRect rect = {};
    ASSERT_TRUE(UiItemAtlasCell(UI_ITEM_ATLAS_DIGITS, 9, &rect));
    // With 6 columns, cell 9 is column 9 % 6 = 3 and row 9 / 6 = 1. It starts at texel 60, 20, and
    // the half texel inset gives 60.5 to 79.5 across.
    EXPECT_FLOAT_EQ(rect.u0, 60.5f / 128);
    EXPECT_FLOAT_EQ(rect.u1, 79.5f / 128);
    EXPECT_FLOAT_EQ(rect.v0, 20.5f / 64);
    EXPECT_FLOAT_EQ(rect.v1, 39.5f / 64);
    ASSERT_TRUE(UiItemAtlasCell(UI_ITEM_ATLAS_DIGITS, UI_ITEM_MARK4_CELL, &rect));
    EXPECT_FLOAT_EQ(rect.u0, 100.5f / 128);
    EXPECT_FLOAT_EQ(rect.v0, 20.5f / 64);
    // The last column ends at texel 119.5 of 128 and the last row at 59.5 of 64, so the leftover
    // strip at the right and bottom belongs to no cell.
    for (uint32_t i = 0; i < 18; ++i) {
        ASSERT_TRUE(UiItemAtlasCell(UI_ITEM_ATLAS_DIGITS, i, &rect));
        EXPECT_LE(rect.u1, 1.0f);
        EXPECT_LE(rect.v1, 1.0f);
        EXPECT_LT(rect.u0, rect.u1);
        EXPECT_LT(rect.v0, rect.v1);
    }
    // A value of 7 cannot be a texture coordinate, so a write by the refused call would show.
    // Index 18 is the first one past the sheet.
    UiItemTexRect untouched = {7, 7, 7, 7};
    EXPECT_FALSE(UiItemAtlasCell(UI_ITEM_ATLAS_DIGITS, 18, &untouched));
    EXPECT_EQ(untouched.u0, 7);
    // The frame sheet: 2 x 2 cells of 52 x 64; cell 3 is the lower right.
    EXPECT_EQ(UiItemAtlasCellCount(UI_ITEM_ATLAS_FRAME), 4u);
    ASSERT_TRUE(UiItemAtlasCell(UI_ITEM_ATLAS_FRAME, 3, &rect));
    EXPECT_FLOAT_EQ(rect.u0, 52.5f / 128);
    EXPECT_FLOAT_EQ(rect.v0, 64.5f / 128);
    EXPECT_FLOAT_EQ(rect.v1, 127.5f / 128);
    // A degenerate sheet has no cells.
    EXPECT_EQ(UiItemAtlasCellCount({128, 128, 0, 24}), 0u);
    // A cell larger than its sheet gives 16 / 32 = 0 columns. Index 0 must be refused before it is
    // divided by that column count.
    EXPECT_FALSE(UiItemAtlasCell({16, 16, 32, 32}, 0, &rect));
}

}  // namespace
