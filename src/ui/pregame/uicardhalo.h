// The halo around each card of the card carousel: a thin bevelled frame of
// about 0.39 x 0.39 units whose four corners are separate vertex groups, so
// that the carousel can move each corner to its card's face corner. Built
// once, on first use, and read-only afterwards.
#pragma once

#include <cstdint>

// Position, group, normal and one texture coordinate pair.
constexpr uint32_t UI_CARD_HALO_FVF = 0x107;
constexpr uint32_t UI_CARD_HALO_VERTICES = 184;
constexpr uint32_t UI_CARD_HALO_INDICES = 1014;
constexpr uint32_t UI_CARD_HALO_GROUPS = 4;
// Groups by corner: top left, top right, bottom left, bottom right.
constexpr uint32_t UI_CARD_HALO_GROUP_TOP_LEFT = 0;
constexpr uint32_t UI_CARD_HALO_GROUP_TOP_RIGHT = 1;
constexpr uint32_t UI_CARD_HALO_GROUP_BOTTOM_LEFT = 2;
constexpr uint32_t UI_CARD_HALO_GROUP_BOTTOM_RIGHT = 3;

struct UiCardHaloVertex {
    float position[3];
    uint32_t group;
    float normal[3];
    float uv[2];
};
static_assert(sizeof(UiCardHaloVertex) == 36, "the halo's vertex format is 36 bytes");

// UI_CARD_HALO_VERTICES vertices and UI_CARD_HALO_INDICES indices (a
// triangle list).
const UiCardHaloVertex* UiCardHaloVertices();
const uint16_t* UiCardHaloIndices();
