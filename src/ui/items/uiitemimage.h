// The item image control's layout rules: which cells of the shared icon art
// an item shows for its display flags, the tint of its frame, the key glyph
// in its corner and the digits of its stack count. Everything here is a
// pure function of the control's state so that every window (inventory,
// bags, merchants, trade, rewards) draws one item the same way.
#pragma once

#include <cstdint>

// Kinds of item id.
constexpr uint32_t UI_ITEM_KIND_CLIENT = 0;   // a record of the item client
constexpr uint32_t UI_ITEM_KIND_PVP = 1;      // a row of the PvP item table
constexpr uint32_t UI_ITEM_KIND_UNLOCK = 2;   // a row of the unlock table
constexpr uint32_t UI_ITEM_KINDS = 3;         // also: no item

// Display flags.
constexpr uint32_t UI_ITEM_FLAG_NO_FRAME_A = 0x01;
constexpr uint32_t UI_ITEM_FLAG_NO_FRAME_B = 0x02;
constexpr uint32_t UI_ITEM_FLAG_CELL3 = 0x04;        // frame and overlay cell 3
constexpr uint32_t UI_ITEM_FLAG_FADED = 0x08;        // overlay cell 2, icon at alpha 192
constexpr uint32_t UI_ITEM_FLAG_COUNT = 0x20;        // show the stack count
constexpr uint32_t UI_ITEM_FLAG_MARK4 = 0x40;
constexpr uint32_t UI_ITEM_FLAG_MARK5 = 0x80;        // wins over MARK4
constexpr uint32_t UI_ITEM_FLAG_TIP_LEFT = 0x100;    // the tooltip opens above the icon's left edge
constexpr uint32_t UI_ITEM_FLAG_ALT_ICON = 0x200;    // the shared alternative icon
constexpr uint32_t UI_ITEM_FLAG_NO_TIP = 0x400;
constexpr uint32_t UI_ITEM_FLAG_OVERLAY1 = 0x800;
constexpr uint32_t UI_ITEM_FLAG_FRAME2 = 0x1000;

// Item flags (of the item record or the PvP row) that tint the frame.
constexpr uint32_t UI_ITEM_TINT_GREEN = 0x10;
constexpr uint32_t UI_ITEM_TINT_RED = 0x10000000;     // with GREEN
constexpr uint32_t UI_ITEM_TINT_PURPLE = 0x400000;
constexpr uint32_t UI_ITEM_TINT_GOLD = 0x20000;

// Models of one icon, by index.
constexpr uint32_t UI_ITEM_MODEL_FRAME = 0;
constexpr uint32_t UI_ITEM_MODEL_KEY = 1;
constexpr uint32_t UI_ITEM_MODEL_ICON = 2;
constexpr uint32_t UI_ITEM_MODEL_OVERLAY = 3;
constexpr uint32_t UI_ITEM_MODEL_MARK4 = 4;
constexpr uint32_t UI_ITEM_MODEL_MARK5 = 5;
constexpr uint32_t UI_ITEM_MODEL_DIGIT0 = 6;
constexpr uint32_t UI_ITEM_MODELS = 10;
constexpr uint32_t UI_ITEM_DIGITS = 4;

// The stack count override: none, or at most this many.
constexpr uint32_t UI_ITEM_STACK_NONE = 0xFFFFFFFFu;
constexpr uint32_t UI_ITEM_STACK_SIZE_MAX = 250;
// The widest count four digits show; larger counts are drawn as this.
constexpr uint32_t UI_ITEM_COUNT_SHOWN_MAX = 9999;

// Art of the icon and the cells inside it.
constexpr uint32_t UI_ITEM_ART_FRAME = 108152;    // 128 x 128, 52 x 64 cells
constexpr uint32_t UI_ITEM_ART_KEY = 143031;      // 128 x 128, 24 x 24 cells
constexpr uint32_t UI_ITEM_ART_OVERLAY = 108154;  // 128 x 128, 52 x 64 cells
constexpr uint32_t UI_ITEM_ART_DIGITS = 107278;   // 128 x 64, 20 x 20 cells
constexpr uint32_t UI_ITEM_ART_MARK5 = 337391;    // 32 x 32
constexpr uint32_t UI_ITEM_ART_ALT_ICON = 197730;
constexpr uint32_t UI_ITEM_MARK4_CELL = 11;       // of the digit sheet

// A sheet of equal cells, in texels.
struct UiItemAtlas {
    uint32_t texWidth, texHeight;
    uint32_t cellWidth, cellHeight;
};
constexpr UiItemAtlas UI_ITEM_ATLAS_FRAME = {128, 128, 52, 64};
constexpr UiItemAtlas UI_ITEM_ATLAS_KEY = {128, 128, 24, 24};
constexpr UiItemAtlas UI_ITEM_ATLAS_DIGITS = {128, 64, 20, 20};

// A texture rectangle in 0..1, v downward from the texture's top.
struct UiItemTexRect {
    float u0, v0, u1, v1;
};

// The number of whole cells of a sheet (0 for an empty or degenerate one).
uint32_t UiItemAtlasCellCount(const UiItemAtlas& atlas);
// Cell i of a sheet, read row by row, inset by half a texel on every side so
// that filtering never reaches the neighbour. False (and rect untouched)
// when the sheet has no cell i.
bool UiItemAtlasCell(const UiItemAtlas& atlas, uint32_t index, UiItemTexRect* rect);

// The frame is drawn unless either no-frame flag is set.
bool UiItemShowsFrame(uint32_t displayFlags);
// The frame cell: 2, 3 or 0.
uint32_t UiItemFrameCell(uint32_t displayFlags);
// The overlay cell: 3, 2, 1 or 0.
uint32_t UiItemOverlayCell(uint32_t displayFlags);
// The icon's alpha: 192 when faded, else 255.
uint32_t UiItemIconAlpha(uint32_t displayFlags);
// The extra mark model (UI_ITEM_MODEL_MARK4/5), or UI_ITEM_MODELS for none.
uint32_t UiItemExtraMark(uint32_t displayFlags);
// Windows bind a tooltip unless the item is faded or asks for none.
bool UiItemShowsTooltip(uint32_t displayFlags);

// The frame's colour (ARGB). Only the plain frame (cell 0) of an item is
// tinted, and only with the player's tint preference on; unlock rows carry
// no tint flags.
uint32_t UiItemFrameTint(uint32_t displayFlags, uint32_t kind, uint32_t itemFlags, bool tintPref);

// The key glyph for a key code, or -1 for none: '1'..'9' glyphs 0-8, '0'
// and '_' glyph 9, ' '..'+' glyphs 10-21, '`'..'h' glyphs 0-8.
int32_t UiItemKeyGlyph(uint32_t keyCode);

// Whether a stack count override may be stored (none, or 0..250).
bool UiItemStackOverrideValid(uint32_t count);

// The digits of a count, left to right, into digits[0..3]; returns how many.
// A count of 0 or 1 shows nothing; counts beyond four digits are drawn as
// the widest count shown, since servers send what the control can't hold.
uint32_t UiItemCountDigits(uint32_t count, uint32_t digits[UI_ITEM_DIGITS]);
