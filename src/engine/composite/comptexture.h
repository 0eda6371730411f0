// The textures composites are painted with: the shared cache of piece
// textures (full or half resolution, and placeholders scaled up from the
// half-resolution companion while a file is not downloaded yet), the
// monster skin cache, a model's blit textures, and the two blits that copy
// a piece's texture into a model's blit texture region by region.
#pragma once

#include "engine/gr/gr.h"
#include "engine/model/model.h"
#include "game/const/color.h"

#include <cstdint>
#include <string>

constexpr uint32_t COMPOSITE_BLIT_SKIN = 0;
constexpr uint32_t COMPOSITE_BLIT_ARMOR = 1;
constexpr uint32_t COMPOSITE_BLIT_EMBLEM = 2;
constexpr uint32_t COMPOSITE_RESOLUTIONS = 2;   // 0 full, 1 half
constexpr uint32_t COMPOSITE_TEXTURE_FLAGS = 64;

// CompositeTextureGet flags.
constexpr uint32_t COMPOSITE_TEX_HALF = 0x1;          // half resolution
constexpr uint32_t COMPOSITE_TEX_PLACEHOLDER = 0x2;   // a placeholder may stand in for a missing file
constexpr uint32_t COMPOSITE_CACHE_HALF_KEY = 0x80000000u;

// Blit modes (the texture blit flags).
constexpr uint32_t COMPOSITE_BLT_COPY = 0;
constexpr uint32_t COMPOSITE_BLT_BLEND = 1;
constexpr uint32_t COMPOSITE_BLT_BLEND_COLOR = 3;   // blend, keep the target's alpha
constexpr uint32_t COMPOSITE_BLT_ALPHA = 4;         // write alpha only
constexpr uint32_t COMPOSITE_BLT_BLEND_ALPHA = 5;   // blend, alpha only

// The divisor of sizes and coordinates at a resolution.
uint32_t CompositeScale(uint32_t resolution);
// A file id's archive path as texture files are named.
std::string CompositeTexturePath(uint32_t fileId);

// Queues the colour's adjustment on the texture.
void CompositeColorApply(const ConstColorRecord& color, HGrTexture texture);

// A handle of its own on the piece texture of fileId (below); *placeholder
// says whether it is one.
HGrTexture CompositeTextureGet(uint32_t fileId, uint32_t flags, bool* placeholder);
// Drops both caches.
void CompositeCacheClear();
// Entries in the piece cache, and whether the key (file id, | bit 31 for
// half resolution) is cached and as a placeholder.
uint32_t CompositeCacheCount();
bool CompositeCacheFind(uint32_t key, bool* placeholder);
// The monster skin cache: a handle of its own, or null.
HGrTexture CompositeMonsterSkinGet(uint32_t classId);
void CompositeMonsterSkinPut(uint32_t classId, HGrTexture texture);

// A model's blit texture for the blit id at the resolution.
HGrTexture CompositeBlitTextureCreate(uint32_t blitId, uint32_t resolution, uint32_t flags);

// The bounding box of a component's regions on a page (full-resolution
// texels); inverted (right < left) when it paints nothing there.
GrRect CompositeRegionBounds(uint32_t profession, uint32_t sex, uint32_t blitId, uint32_t component);
// The temporary a masked tint is made in for bounds of w x h texels.
GrDims CompositeMaskedTempDims(uint32_t w, uint32_t h);

void CompositeTextureBlitPlain(HModel model, HGrTexture source, uint32_t profession, uint32_t sex, uint32_t blitId,
                               uint32_t component, uint32_t resolution, uint32_t mode);
// The same tinted with colour, only where the mask (when given) lets it.
void CompositeTextureBlitTinted(HModel model, HGrTexture source, uint32_t profession, uint32_t sex, uint32_t blitId,
                                uint32_t component, uint32_t resolution, uint32_t mode, const ConstColorRecord& color,
                                HGrTexture mask);
