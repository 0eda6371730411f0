// The composite-model calls the icons and tabards are made with, reached
// through one table that the program fills at start-up once the composite
// module is there (and tests fill with their stand-in). Without a table, or
// with a member left null, an icon comes out as the empty icon and a
// tabard as a plain cape.
#pragma once

#include "engine/gr/gr.h"

#include <cstdint>

struct UiCompositeCalls {
    // The icon texture of an item from its item data; *texture stays null
    // when the item has none.
    void (*getItemIcon)(uint32_t itemId, HGrTexture* texture) = nullptr;
    // The icon texture of an icon file with item flags, a dye variant and
    // a colour value.
    HGrTexture (*getIconTexture)(uint32_t fileId, uint32_t itemFlags, uint32_t variant, uint32_t color) = nullptr;
    // A texture a tabard is drawn into: resolution 1 full, 0 small.
    HGrTexture (*createTabardTexture)(uint32_t resolution) = nullptr;
    // Draws a guild emblem (28 bytes, null for the default) into a tabard
    // texture; value is the first word of the tabard record.
    void (*drawTabard)(HGrTexture texture, const void* emblem, uint32_t value) = nullptr;
    // The file a composite item's file id stands for (items whose flags
    // have 0x4); without the member the id is taken as it is.
    uint32_t (*translateFileId)(uint32_t fileId) = nullptr;
};

// The table is copied; null forgets it.
void UiSetCompositeCalls(const UiCompositeCalls* calls);
const UiCompositeCalls& UiGetCompositeCalls();
