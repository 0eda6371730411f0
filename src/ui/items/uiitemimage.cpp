/*
 * Works out what an item icon draws: flags, key codes and counts go in, and cell numbers, an
 * alpha, a frame colour, a mark or digits come out. UiItemAtlasCell then turns a cell number on a
 * sheet into texture coordinates. The functions share no state and need no call order. Where
 * several flags are set, the order of the tests decides which one wins.
 */
#include "ui/items/uiitemimage.h"

uint32_t UiItemAtlasCellCount(const UiItemAtlas& atlas) {
    if (!atlas.cellWidth || !atlas.cellHeight)
        return 0;
    // Integer division drops partial cells: 128 / 52 gives 2 columns.
    return (atlas.texWidth / atlas.cellWidth) * (atlas.texHeight / atlas.cellHeight);
}

bool UiItemAtlasCell(const UiItemAtlas& atlas, uint32_t index, UiItemTexRect* rect) {
    // This also rejects sheets without cells, so countX is not zero in the divisions below.
    if (index >= UiItemAtlasCellCount(atlas))
        return false;
    // Cells run along a row first, so the row is the index over the cells
    // per row; sheets with more columns than rows (the digits) depend on it.
    const uint32_t countX = atlas.texWidth / atlas.cellWidth;
    const uint32_t col = index % countX;
    const uint32_t row = index / countX;
    const float w = static_cast<float>(atlas.texWidth);
    const float h = static_cast<float>(atlas.texHeight);
    const float x0 = static_cast<float>(col * atlas.cellWidth);
    const float y0 = static_cast<float>(row * atlas.cellHeight);
    rect->u0 = (x0 + 0.5f) / w;
    rect->v0 = (y0 + 0.5f) / h;
    rect->u1 = (x0 + static_cast<float>(atlas.cellWidth) - 0.5f) / w;
    rect->v1 = (y0 + static_cast<float>(atlas.cellHeight) - 0.5f) / h;
    return true;
}

bool UiItemShowsFrame(uint32_t displayFlags) {
    return !(displayFlags & (UI_ITEM_FLAG_NO_FRAME_A | UI_ITEM_FLAG_NO_FRAME_B));
}

// FRAME2 wins over CELL3 here, while the overlay looks at CELL3 first: 0x1004 gives frame 2 and
// overlay 3.
uint32_t UiItemFrameCell(uint32_t displayFlags) {
    if (displayFlags & UI_ITEM_FLAG_FRAME2)
        return 2;
    if (displayFlags & UI_ITEM_FLAG_CELL3)
        return 3;
    return 0;
}

uint32_t UiItemOverlayCell(uint32_t displayFlags) {
    if (displayFlags & UI_ITEM_FLAG_CELL3)
        return 3;
    if (displayFlags & UI_ITEM_FLAG_FADED)
        return 2;
    if (displayFlags & UI_ITEM_FLAG_OVERLAY1)
        return 1;
    return 0;
}

uint32_t UiItemIconAlpha(uint32_t displayFlags) { return (displayFlags & UI_ITEM_FLAG_FADED) ? 192u : 255u; }

uint32_t UiItemExtraMark(uint32_t displayFlags) {
    if (displayFlags & UI_ITEM_FLAG_MARK5)
        return UI_ITEM_MODEL_MARK5;
    if (displayFlags & UI_ITEM_FLAG_MARK4)
        return UI_ITEM_MODEL_MARK4;
    return UI_ITEM_MODELS;
}

bool UiItemShowsTooltip(uint32_t displayFlags) {
    return !(displayFlags & (UI_ITEM_FLAG_NO_TIP | UI_ITEM_FLAG_FADED));
}

uint32_t UiItemFrameTint(uint32_t displayFlags, uint32_t kind, uint32_t itemFlags, bool tintPref) {
    constexpr uint32_t WHITE = 0xFFFFFFFFu;
    if (!tintPref || UiItemFrameCell(displayFlags) != 0)
        return WHITE;
    if (kind != UI_ITEM_KIND_CLIENT && kind != UI_ITEM_KIND_PVP)
        return WHITE;
    // Green is tested first, so 0x400010 is green, not purple. Red alone leaves the frame white.
    if (itemFlags & UI_ITEM_TINT_GREEN)
        return (itemFlags & UI_ITEM_TINT_RED) ? 0xFFED1C24u : 0xFF00FF00u;
    if (itemFlags & UI_ITEM_TINT_PURPLE)
        return 0xFFAF78FFu;
    if (itemFlags & UI_ITEM_TINT_GOLD)
        return 0xFFFFD232u;
    return WHITE;
}

int32_t UiItemKeyGlyph(uint32_t keyCode) {
    if (keyCode >= '1' && keyCode <= '9')
        return static_cast<int32_t>(keyCode - '1');
    if (keyCode == '0' || keyCode == '_')
        return 9;
    if (keyCode >= ' ' && keyCode <= '+')
        return static_cast<int32_t>(keyCode - ' ') + 10;
    // '`' comes just before 'a', so it gives glyph 0 and 'a' gives 1.
    if (keyCode >= '`' && keyCode <= 'h')
        return static_cast<int32_t>(keyCode - '`');
    return -1;
}

bool UiItemStackOverrideValid(uint32_t count) {
    // The none value is far above the maximum and needs its own test.
    return count == UI_ITEM_STACK_NONE || count <= UI_ITEM_STACK_SIZE_MAX;
}

uint32_t UiItemCountDigits(uint32_t count, uint32_t digits[UI_ITEM_DIGITS]) {
    // Clamping first keeps the digits within the array's four entries.
    const uint32_t n = count > UI_ITEM_COUNT_SHOWN_MAX ? UI_ITEM_COUNT_SHOWN_MAX : count;
    uint32_t used = 0;
    if (n >= 1000)
        digits[used++] = n / 1000 % 10;
    // Testing the value, not the digit, keeps inner zeros: 1000 gives 1, 0, 0, 0.
    if (n >= 100)
        digits[used++] = n / 100 % 10;
    if (n > 9)
        digits[used++] = n / 10 % 10;
    if (n > 1)
        digits[used++] = n % 10;
    return used;
}
