// Texture sizes, levels of detail and the video-memory budget.
#include "core/error/error.h"
#include "engine/gr/dx9/dx9context.h"
#include "engine/gr/dx9/dx9texture.h"
#include "engine/gr/dx9/dx9texture_internal.h"

#include <algorithm>
#include <vector>

namespace {

// Limits how far one frame can lower detail: at most four textures, one level each.
constexpr uint32_t MAX_DROPS_PER_FRAME = 4;
constexpr uint32_t FRAMES_BEFORE_RESTORE = 600;
// Detail returns only while usage stays this many bytes under the budget, so that a restored level
// does not push the next frame over it again.
constexpr uint64_t RESTORE_MARGIN = 1048576;

// Only managed textures used in the current frame count; changing others would not relieve this
// frame.
bool InBudget(const Dx9Context* context, const Dx9Texture* texture) {
    return texture->pool == SYS_D3DPOOL_MANAGED && !(texture->flags & DX9_TEX_NO_BUDGET) &&
           texture->lastUse == context->frameCounter;
}

}  // namespace

// Bits per pixel. The block formats give their average: a 4x4 DXT1 block takes 8 bytes, so 64 / 16
// = 4 bits, and the others take 16 bytes, so 8 bits. An unlisted format gives 0 and so counts as
// no bytes.
uint32_t Dx9TextureFormatBits(uint32_t d3dFormat) {
    switch (d3dFormat) {
    case SYS_D3DFMT_R8G8B8: return 24;
    case SYS_D3DFMT_A8R8G8B8:
    case SYS_D3DFMT_X8R8G8B8:
    case SYS_D3DFMT_G16R16:
    case SYS_D3DFMT_V16U16: return 32;
    case SYS_D3DFMT_R5G6B5:
    case SYS_D3DFMT_X1R5G5B5:
    case SYS_D3DFMT_A1R5G5B5:
    case SYS_D3DFMT_A4R4G4B4:
    case SYS_D3DFMT_A8R3G3B2:
    case SYS_D3DFMT_X4R4G4B4:
    case SYS_D3DFMT_A8P8:
    case SYS_D3DFMT_V8U8: return 16;
    case SYS_D3DFMT_R3G3B2:
    case SYS_D3DFMT_A8:
    case SYS_D3DFMT_DXT2:
    case SYS_D3DFMT_DXT3:
    case SYS_D3DFMT_DXT4:
    case SYS_D3DFMT_DXT5: return 8;
    case SYS_D3DFMT_DXT1: return 4;
    default: return 0;
    }
}

// Estimates the memory from level lod downwards. A mip chain adds about a third: 256x256 at 32
// bits with 9 levels and lod 1 is 128 * 128 * 4 = 65536, times 4 / 3 = 87381 bytes. A single-level
// texture ignores lod.
uint64_t Dx9TextureBytes(uint32_t width, uint32_t height, uint32_t bits, uint32_t levels, uint32_t lod) {
    if (levels < 2)
        lod = 0;
    // Each side stays at least 1, and the test avoids a shift by 32 or more, which is undefined.
    const uint64_t w = std::max<uint64_t>(1, lod < 32 ? width >> lod : 0);
    const uint64_t h = std::max<uint64_t>(1, lod < 32 ? height >> lod : 0);
    const uint64_t bytes = h * bits * w / 8;
    return levels >= 2 ? bytes * 4 / 3 : bytes;
}

// Direct3D honours SetLOD only for managed textures; those of 16 pixels or fewer are not worth
// reducing.
bool Dx9TextureLodApplies(const Dx9Texture* texture) {
    return texture->pool == SYS_D3DPOOL_MANAGED && uint64_t(texture->width) * texture->height > 16 &&
           !(texture->flags & DX9_TEX_FULL_DETAIL) && texture->Base();
}

// A texture with the bias flag starts one level finer than the base, but never below level 0.
uint32_t Dx9TextureInitialLod(const Dx9Textures* t, const Dx9Texture* texture) {
    uint32_t lod = t->baseLod;
    if ((texture->flags & DX9_TEX_LOD_BIAS) && lod > 0)
        --lod;
    return lod;
}

// Keeps aboveBase equal to the number of textures coarser than the base level: the old level is
// counted out before the new one is counted in. The byte estimate has to follow the level, since
// the balancing reads it.
void Dx9TextureSetLod(Dx9Textures* t, Dx9Texture* texture, uint32_t lod) {
    if (!Dx9TextureLodApplies(texture))
        return;
    lod = std::min(lod, texture->levels ? texture->levels - 1 : 0);
    if (texture->lod > t->baseLod && t->aboveBase)
        --t->aboveBase;
    if (lod > t->baseLod)
        ++t->aboveBase;
    texture->lod = lod;
    texture->Base()->SetLOD(lod);
    texture->bytes = Dx9TextureBytes(texture->width, texture->height, texture->bitsPerPixel, texture->levels, lod);
}

void Dx9TextureSetBaseLod(Dx9Context* context, uint32_t baseLod) {
    Dx9Textures* t = Dx9TexturesOf(context);
    if (baseLod == t->baseLod)
        return;
    t->baseLod = baseLod;
    t->aboveBase = 0;
    if (context->devLost)
        return;
    for (Dx9Texture* texture = t->list.Head(); texture; texture = t->list.Next(texture)) {
        // The count was cleared: the old level no longer counts against it.
        texture->lod = std::min(texture->lod, baseLod);
        Dx9TextureSetLod(t, texture, Dx9TextureInitialLod(t, texture));
    }
}

// Lowers detail when surfaces and this frame's resources exceed the budget, and otherwise may
// restore one level of one texture. Surfaces that take seven eighths of the budget end it at once:
// with a budget of 64 MB, from 56 MB on.
void Dx9TextureBalanceBudget(Dx9Context* context, uint64_t surfaceBytes) {
    Dx9Textures* t = context->textures;
    const uint64_t budget = context->videoMemoryBudget;
    const uint64_t s = surfaceBytes;
    uint64_t used = context->resourceBytesThisFrame;
    if (!t || !budget || s >= budget / 8 * 7)
        return;

    std::vector<Dx9Texture*> candidates;
    if (s + used > budget) {
        t->lastReduction = context->frameCounter;
        for (Dx9Texture* texture = t->list.Head(); texture; texture = t->list.Next(texture))
            if (InBudget(context, texture) && Dx9TextureLodApplies(texture) && texture->lod + 1 < texture->levels)
                candidates.push_back(texture);
        // Takes the finest level first and, among equals, the larger priority value; the stable
        // sort leaves other ties in list order.
        std::stable_sort(candidates.begin(), candidates.end(), [](const Dx9Texture* a, const Dx9Texture* b) {
            if (a->lod != b->lod)
                return a->lod < b->lod;
            return a->priority > b->priority;
        });
        for (uint32_t i = 0; i < candidates.size() && i < MAX_DROPS_PER_FRAME && s + used > budget; ++i) {
            Dx9Texture* texture = candidates[i];
            const uint64_t before = texture->bytes;
            Dx9TextureSetLod(t, texture, texture->lod + 1);
            // Subtracts what the drop saved, so the loop stops as soon as the estimate fits. The
            // min calls keep the unsigned values from wrapping.
            used -= std::min(used, before - std::min(before, texture->bytes));
        }
        return;
    }

    // Restoring waits until more than 600 frames have passed since the last reduction. The test
    // against RESTORE_MARGIN comes first because the subtraction after it would wrap for a tiny
    // budget.
    if (!t->aboveBase || context->frameCounter - t->lastReduction <= FRAMES_BEFORE_RESTORE ||
        budget < RESTORE_MARGIN || s + used >= budget - RESTORE_MARGIN)
        return;
    for (Dx9Texture* texture = t->list.Head(); texture; texture = t->list.Next(texture))
        if (InBudget(context, texture) && texture->lod > t->baseLod)
            candidates.push_back(texture);
    if (candidates.empty())
        return;
    // The reverse order of the reduction: the coarsest level first, then the smaller priority
    // value.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Dx9Texture* a, const Dx9Texture* b) {
        if (a->lod != b->lod)
            return a->lod > b->lod;
        return a->priority < b->priority;
    });
    Dx9Texture* texture = candidates.front();
    // The level is above baseLod here, so lod - 1 cannot wrap. The finer size replaces the current
    // one in the sum before the budget is tested.
    const uint64_t finer =
        Dx9TextureBytes(texture->width, texture->height, texture->bitsPerPixel, texture->levels, texture->lod - 1);
    if (s + used - std::min(used, texture->bytes) + finer < budget - RESTORE_MARGIN)
        Dx9TextureSetLod(t, texture, texture->lod - 1);
}
