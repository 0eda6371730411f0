/*
 * Paints a team colour or a guild tabard into an emblem page, from the bottom up: background,
 * layer, pattern, emblem. CompositeTabardCompose finds the picture files in the guild tables,
 * takes their textures from the piece cache and blits them onto the target. The background's tint
 * is applied to the target itself, so it must come before the other steps; the later tints go on
 * shared copies.
 */
#include "engine/composite/comptabard.h"

#include "base/rtl/shared/handle.h"
#include "core/error/error.h"
#include "engine/composite/comptexture.h"
#include "game/const/composite.h"

namespace {

// Indexed by pattern number; the five values go to CompositeColorApply in this order.
// CompositeTabardPattern gives null instead of row 0.
constexpr ConstColorRecord s_patterns[COMPOSITE_TABARD_PATTERNS] = {
    {{0.0f, 1.0f, 0.0f, 1.0f, 1.0f}},     // 0: none
    {{0.15f, 0.6f, 0.0f, 0.0f, 1.0f}},    {{0.15f, 1.0f, 0.8f, 0.65f, 1.0f}}, {{0.15f, 1.0f, 0.6f, 0.9f, 0.4f}},
    {{0.15f, 0.9f, 0.0f, 0.9f, 0.35f}},   {{0.15f, 1.0f, 3.8f, 0.8f, 0.5f}},  {{0.15f, 0.8f, 2.2f, 0.6f, 0.7f}},
    {{0.15f, 0.5f, 5.0f, 1.0f, 0.2f}},    {{0.15f, 1.0f, 0.5f, 0.8f, 0.7f}},  {{0.15f, 0.0f, 0.0f, 0.0f, 0.0f}},
    {{0.3f, 0.8f, 0.0f, 0.0f, 1.0f}},     {{0.15f, 1.0f, 5.8f, 0.7f, 0.6f}},  {{0.3f, 1.0f, 0.0f, 0.0f, 1.0f}},
    {{0.9f, 1.0f, 2.8f, 0.9f, 1.0f}},
};

ConstColorRecord GuildColor(uint32_t packed) {
    uint32_t color = 0, brightness = 0;
    ConstColorGuildUnpack(packed, &color, &brightness);
    ConstColorRecord record;
    ConstColorGuildRecord(color, brightness, &record);
    return record;
}

void BltWhole(HGrTexture target, HGrTexture source, int32_t x, uint32_t mode) {
    const GrPoint at{x, 0};
    GrTextureBltWhole(target, &at, source, mode);
}

}  // namespace

const ConstColorRecord* CompositeTabardPattern(uint32_t pattern) {
    return pattern && pattern < COMPOSITE_TABARD_PATTERNS ? &s_patterns[pattern] : nullptr;
}

int32_t CompositeTabardEmblemX(uint32_t resolution) {
    const int32_t w = int32_t(ConstCompositeGetDims(COMPOSITE_BLIT_EMBLEM).x);
    // Two thirds of the page width, rounded down to a multiple of 4, less 64, and only then
    // scaled: a page 256 wide gives 170, 168, 104, and 52 at resolution 1.
    return ((2 * w / 3) / 4 * 4 - 64) / int32_t(CompositeScale(resolution));
}

void CompositeTabardCompose(HGrTexture target, uint32_t resolution, uint32_t teamColorId,
                            const CompositeTabard* tabard) {
    ASSERT(teamColorId || tabard);
    // The pictures must shrink with the page: 3 makes CompositeTextureGet load the full file and
    // drop its top level.
    const uint32_t cacheFlags = resolution == 1 ? 3 : 0;
    const uint32_t* files = ConstGuildGetTabardShape(tabard ? tabard->background : 0);

    // Background, tinted with the team colour or the first guild colour.
    // A table row without files (content not supplied) paints no picture.
    HGrTexture background = files[0] ? CompositeTextureGet(files[0], cacheFlags, nullptr) : nullptr;
    if (background)
        BltWhole(target, background, 0, COMPOSITE_BLT_COPY);
    CompositeColorApply(teamColorId ? ConstColorGetTeamColor(teamColorId) : GuildColor(tabard->colorA), target);
    if (!tabard) {
        HandleCloseSafe(background);
        return;
    }

    const uint32_t layerFile = ConstGuildGetTabardPattern(tabard->layer);
    // The layer file is blitted for its alpha onto a copy of the background picture, so without a
    // background this step is skipped.
    if (layerFile && background) {
        HGrTexture layer = CompositeTextureGet(layerFile, cacheFlags, nullptr);
        HGrTexture copy = GrTextureCreateShared(background);
        BltWhole(copy, layer, 0, COMPOSITE_BLT_ALPHA);
        ConstColorRecord color = GuildColor(tabard->colorB);
        if (teamColorId) {
            color = ConstColorGetTeamColor(teamColorId);
            // With a team colour the layer takes the same colour as the background, its first
            // value lowered by 0.25.
            color.c[0] -= 0.25f;
        }
        CompositeColorApply(color, copy);
        BltWhole(target, copy, 0, COMPOSITE_BLT_BLEND_COLOR);
        HandleClose(copy);
        HandleClose(layer);
    }

    const ConstColorRecord* pattern = CompositeTabardPattern(tabard->pattern);
    if (pattern && files[1]) {
        HGrTexture second = CompositeTextureGet(files[1], cacheFlags, nullptr);
        HGrTexture copy = GrTextureCreateShared(second);
        // Two passes: the picture as it is, then its adjusted copy blended as colour. The
        // adjustment goes on the copy because the cache hands the same texture to other callers.
        BltWhole(target, second, 0, COMPOSITE_BLT_BLEND_ALPHA);
        CompositeColorApply(*pattern, copy);
        GrTextureUnpack(copy, 1);
        BltWhole(target, copy, 0, COMPOSITE_BLT_BLEND_COLOR);
        HandleClose(copy);
        HandleClose(second);
    }

    if (const uint32_t emblemFile = ConstGuildGetEmblemFile(tabard->emblem)) {
        HGrTexture emblem = CompositeTextureGet(emblemFile, cacheFlags, nullptr);
        HGrTexture copy = GrTextureCreateShared(emblem);
        // The same two passes as for the pattern, moved to the emblem's column and tinted with the
        // third guild colour.
        const int32_t x = CompositeTabardEmblemX(resolution);
        BltWhole(target, copy, x, COMPOSITE_BLT_BLEND_ALPHA);
        CompositeColorApply(GuildColor(tabard->colorC), copy);
        GrTextureUnpack(copy, 1);
        BltWhole(target, copy, x, COMPOSITE_BLT_BLEND_COLOR);
        HandleClose(copy);
        HandleClose(emblem);
    }
    HandleCloseSafe(background);
}
