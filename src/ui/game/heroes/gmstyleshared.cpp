// The looks windows' answers from the world and their hand-made layouts.
#include "base/rtl/context/pseudorandom.h"
#include "ui/game/heroes/gmheroworld.h"
#include "ui/game/heroes/gmstyle_internal.h"

#include <algorithm>

// Passes the looks windows' questions and requests to callbacks held by the hero world, and
// positions the child frames of three windows by hand. A callback may be unset, so each wrapper
// tests it first: queries then answer 0 or false, and requests do nothing. A caller therefore
// can't tell a real 0 from an absent callback. The layout functions compute rectangles from the
// window size alone and hand them to one shared helper, with y growing upward from the bottom
// edge.
uint32_t GmStyleAppearance() {
    const GmHeroWorld& world = GmHeroGetWorld();
    return world.appearance ? world.appearance() : 0;
}

void GmStyleSendAppearance(uint32_t word) {
    if (GmHeroGetWorld().sendAppearance)
        GmHeroGetWorld().sendAppearance(word);
}

uint32_t GmStyleFeatureAvailable(uint32_t feature) {
    const GmHeroWorld& world = GmHeroGetWorld();
    return world.featureAvailable ? world.featureAvailable(feature) : 0;
}

uint32_t GmStyleFeatureCount(uint32_t feature) {
    const GmHeroWorld& world = GmHeroGetWorld();
    return world.featureCount ? world.featureCount(feature) : 0;
}

bool GmStyleIsGameMaster() {
    const GmHeroWorld& world = GmHeroGetWorld();
    return world.isGameMaster && world.isGameMaster();
}

// Draws from Random() directly, so it needs no world callback.
uint32_t GmStyleRandom() { return Random(); }

void GmStylePlaySound(uint32_t fileId) {
    if (GmHeroGetWorld().playSound)
        GmHeroGetWorld().playSound(fileId);
}

uint32_t GmStyleEquipped(uint32_t slot) {
    const GmHeroWorld& world = GmHeroGetWorld();
    return world.equipped ? world.equipped(slot) : 0;
}

uint32_t GmStyleStatsVisMask() {
    const GmHeroWorld& world = GmHeroGetWorld();
    return world.statsVisMask ? world.statsVisMask() : 0;
}

namespace {

// A child that isn't found is skipped, so a layout may name children the window lacks. Width and
// height are clamped at zero because subtractions in a small window can go negative; x and y are
// not clamped.
void Place(FrameId parent, int32_t code, float x, float y, float w, float h) {
    if (FrameId child = FrameGetChild(parent, code))
        FrameSetRect(child, {x, y}, {std::max(0.0f, w), std::max(0.0f, h)});
}

}  // namespace

// The stylist without its form: the preview on the left, the pickers in
// rows on the right, the buttons along the bottom. Rows count from the top.
void StyleLayoutStylist(FrameId frame, const FrameMsgSize& size) {
    const float w = size.width, h = size.height;
    const float line = 20, button = 26, pickerRow = 92;
    // The left column stops growing at 220: a width of 600 gives 220 and leaves 372 for the right,
    // while 400 gives 160 and 232.
    const float left = std::min(220.0f, w * 0.4f);
    const float right = w - left - 8;
    Place(frame, STYLIST_CHILD_PREVIEW, 0, button + 8 + 2 * line, left, h - button - 8 - 2 * line);
    Place(frame, STYLIST_CHILD_SEX, 0, button + 8 + line, left, line);
    Place(frame, STYLIST_CHILD_HELM, 0, button + 8, left, line);
    Place(frame, STYLIST_CHILD_CANCEL, w - 100, 0, 100, button);
    Place(frame, STYLIST_CHILD_APPLY, w - 204, 0, 100, button);
    Place(frame, STYLIST_CHILD_RANDOM, 0, 0, 100, button);
    // From here top is the lower edge of the last row placed, so it must drop by a row's height
    // before that row is placed.
    float top = h;
    top -= 2 * line;
    Place(frame, STYLIST_CHILD_INFO, left + 8, top, right, 2 * line);
    const int32_t rows[4][2] = {{STYLIST_CHILD_FACE_LABEL, STYLIST_CHILD_FACE},
                                {STYLIST_CHILD_STYLE_LABEL, STYLIST_CHILD_HAIR_STYLE},
                                {STYLIST_CHILD_COLOR_LABEL, STYLIST_CHILD_HAIR_COLOR},
                                {-1, STYLIST_CHILD_SKIN}};
    for (const auto& row : rows) {
        top -= line;
        // A code of -1 means no label, but the label's line is still subtracted, keeping the
        // pickers evenly spaced. At height 600 the size row lands at 92, above the cost text,
        // which ends at 74.
        if (row[0] >= 0)
            Place(frame, row[0], left + 8, top, right, line);
        top -= pickerRow;
        Place(frame, row[1], left + 8, top, right, pickerRow);
    }
    top -= line;
    Place(frame, STYLIST_CHILD_SIZE, left + 8, top, right, line);
    Place(frame, STYLIST_CHILD_COST, left + 8, button + 8, right, 2 * line);
}

void StyleLayoutRoster(FrameId frame, const FrameMsgSize& size) {
    const float w = size.width, h = size.height;
    const float line = 20, button = 26, pickerRow = 92;
    const float left = std::min(220.0f, w * 0.4f);
    const float right = w - left - 8;
    Place(frame, ROSTER_CHILD_PREVIEW, 0, button + 8, left, h - button - 8);
    Place(frame, ROSTER_CHILD_CANCEL, w - 100, 0, 100, button);
    Place(frame, ROSTER_CHILD_APPLY, w - 204, 0, 100, button);
    Place(frame, ROSTER_CHILD_RANDOM, w - 308, 0, 100, button);
    Place(frame, ROSTER_CHILD_PICKER, left + 8, h - pickerRow, right, pickerRow);
    Place(frame, ROSTER_CHILD_INFO, left + 8, h - pickerRow - 3 * line, right, 3 * line);
    Place(frame, ROSTER_CHILD_CHATTER, left + 8, h - pickerRow - 4 * line - 8, right, line);
    // The height left between buttons and chatter: at 500 it is 266, spanning 34 to 300, with
    // chatter starting at 320.
    Place(frame, ROSTER_CHILD_COST, left + 8, button + 8, right, h - pickerRow - 5 * line - button - 16);
}

void StyleLayoutDye(FrameId frame, const FrameMsgSize& size) {
    const float w = size.width, h = size.height;
    const float line = 20, button = 26, slot = 52;
    Place(frame, DYE_CHILD_CANCEL, w - 100, 0, 100, button);
    Place(frame, DYE_CHILD_APPLY, w - 204, 0, 100, button);
    Place(frame, DYE_CHILD_WARNING, 0, button + 4, w, line);
    // Slot codes must be consecutive from DYE_CHILD_SLOT1. Slots start 60 apart: 4, 64, 124.
    for (uint32_t i = 0; i < DYE_SLOTS; ++i)
        Place(frame, DYE_CHILD_SLOT1 + int32_t(i), 4 + float(i) * (slot + 8), h - 64, slot, 64);
    Place(frame, DYE_CHILD_PREVIEW, 0, button + 8 + line, w, h - 72 - button - 8 - line);
}
