// Team colours and guild tabards painted into an emblem texture.
#pragma once

#include "engine/gr/gr.h"
#include "game/const/color.h"

#include <cstdint>

// A guild's emblem block: three packed guild colours, the background
// (shape), the layer, the emblem image and the pattern.
struct CompositeTabard {
    uint32_t colorA;
    uint32_t colorB;
    uint32_t colorC;
    uint32_t background;
    uint32_t layer;
    uint32_t emblem;
    uint32_t pattern;
};
constexpr uint32_t COMPOSITE_TABARD_PATTERNS = 14;   // 0 none, 1 to 13

// The five adjustment values of a pattern 1..13; patterns past the table
// (from a guild message) take pattern 0: none.
const ConstColorRecord* CompositeTabardPattern(uint32_t pattern);
// The emblem image's column at a resolution.
int32_t CompositeTabardEmblemX(uint32_t resolution);

// Paints the team colour (teamColorId non-zero) or the tabard into target.
void CompositeTabardCompose(HGrTexture target, uint32_t resolution, uint32_t teamColorId,
                            const CompositeTabard* tabard);
