// The texture modification queue: changes that run at once when nothing
// they depend on is outstanding, and otherwise wait in order across the
// textures they involve, run at the end of each frame within a work budget,
// and run at once, without the budget, when the back end or a reader needs
// the texture.
#include "base/rtl/log/log.h"
#include "base/rtl/mem/mem.h"
#include "core/error/error.h"
#include "engine/gr/device/grperf.h"
#include "engine/gr/textures/grtexture.h"
#include "engine/gr/img/imgadjust.h"
#include "engine/gr/img/imgalphaunpack.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgmip.h"

#include <algorithm>
#include <cstring>

// Units of work allowed between counter resets. The count is tested before a step and not after,
// so a 10-unit blit started at 59 still runs whole and leaves the counter at 69.
constexpr uint32_t GR_TEXTURE_MOD_LIMIT = 60;
// A blended blit from a source larger than this costs more work.
constexpr uint32_t GR_TEXTURE_MOD_LARGE = 64;

enum : uint32_t {
    MOD_ADJUST = 1,
    MOD_BLT = 3,
    MOD_COPY = 4,
    MOD_REMOVE_LEVEL = 7,
    MOD_UNPACK = 8,
};

// One queued change. It sits in the queue of its target and, if it reads another texture, in that
// one's queue too, and runs only once it heads both. That keeps changes in order across textures
// without a global queue.
struct CIGrTextureMod {
    // prev and next point to whole modifications, not to links, because a neighbour may hold the
    // same data as its source or as its target; LinkOf finds which.
    struct Link {
        CIGrTexture2dData* data = nullptr;
        CIGrTextureMod* prev = nullptr;
        CIGrTextureMod* next = nullptr;
    };
    CIGrTexture2dData* m_source = nullptr;   // counted
    Link m_linkSource;
    Link m_linkTarget;
    uint32_t m_modType = 0;
    // Blit: destination x, y; source rectangle; level offset; blit flags.
    // Level removal: the invalidate flag in word 0. Adjustment: brightness,
    // contrast, hue, saturation, lightness as float bits. Unpack: the key.
    uint32_t m_payload[8] = {};

    // Expects data to be one of the two ends: whatever is not the target is taken for the source,
    // unchecked. NewMod refuses equal ends, which would make the answer ambiguous.
    Link& LinkOf(const CIGrTexture2dData* data) {
        return m_linkTarget.data == data ? m_linkTarget : m_linkSource;
    }
    // The target is not counted, unlike the source, so a modification must be freed before its
    // target goes.
    CIGrTexture2dData* Target() const { return m_linkTarget.data; }
};

namespace {

// Units spent since the last reset, by changes run at once and by queued ones alike; forced work
// adds to it too.
uint32_t s_workCounter;
uint32_t s_workLimit = GR_TEXTURE_MOD_LIMIT;

// Data with pending modifications, in the order they last got one.
TList<CIGrTexture2dData>& ModList() {
    static TList<CIGrTexture2dData> s_list(&CIGrTexture2dData::m_modLink);
    return s_list;
}

// Appends mod to data's queue. The links of the previous tail are searched for data, so mod must
// be wholly linked on one side before the next modification arrives.
void LinkInto(CIGrTextureMod* mod, CIGrTextureMod::Link& link, CIGrTexture2dData* data) {
    link.data = data;
    link.prev = data->m_modTail;
    link.next = nullptr;
    if (!data->m_modTail) {
        ASSERT_MSG(!data->m_modHead, "!data->m_modHead");
        data->m_modHead = mod;
    } else {
        ASSERT_MSG(link.prev->m_linkTarget.data == data || link.prev->m_linkSource.data == data,
                   "prev->m_linkTarget.data == data");
        link.prev->LinkOf(data).next = mod;
    }
    data->m_modTail = mod;
    // Linking again moves data to the end, which keeps the list in order of the latest change.
    ModList().Link(data, LIST_LINK_BEFORE);
}

// Takes a modification out of one queue, from any position. A link without data belongs to a
// change that has no source, and is left alone.
void UnlinkFrom(CIGrTextureMod::Link& link) {
    CIGrTexture2dData* data = link.data;
    if (!data) {
        ASSERT_MSG(!link.prev, "!prev");
        ASSERT_MSG(!link.next, "!next");
        return;
    }
    if (link.prev)
        link.prev->LinkOf(data).next = link.next;
    else
        data->m_modHead = link.next;
    if (link.next)
        link.next->LinkOf(data).prev = link.prev;
    else
        data->m_modTail = link.prev;
    ASSERT_MSG(!data->m_modHead || data->m_modTail, "!data->m_modHead || data->m_modTail");
    // Data stays on the list only while it has queued work; the poll relies on this to see that a
    // queue has emptied.
    if (!data->m_modHead)
        data->m_modLink.Unlink();
    link = {};
}

// Both links go before the source is released: the release may destroy the source, whose queue
// must not still point at this modification.
void FreeMod(CIGrTextureMod* mod) {
    UnlinkFrom(mod->m_linkSource);
    UnlinkFrom(mod->m_linkTarget);
    if (mod->m_source)
        mod->m_source->Release();
    delete mod;
}

// Makes a change and puts it last in the queues of its textures; the caller fills in the payload.
// The source is held by a reference until the change is freed, so its other users may let go of it
// first.
CIGrTextureMod* NewMod(uint32_t type, CIGrTexture2dData* target, CIGrTexture2dData* source) {
    ASSERT_MSG(target, "target");
    ASSERT_MSG(target != source, "target != source");
    ASSERT_MSG(!target->IsRenderTarget(), "!target->IsRenderTarget()");
    ASSERT_MSG(!source || !source->IsRenderTarget(), "!source || !source->IsRenderTarget()");
    auto* mod = new CIGrTextureMod;
    mod->m_modType = type;
    if (source) {
        source->AddRef();
        mod->m_source = source;
        // The source is linked before the target, so it comes ahead of it in the list and the poll
        // reaches its earlier work first.
        LinkInto(mod, mod->m_linkSource, source);
    }
    LinkInto(mod, mod->m_linkTarget, target);
    return mod;
}

// Only blending costs units. A 64 x 64 source costs 1 and a 128 x 128 one 10; one side above 64 is
// enough for the higher price.
uint32_t BltUnits(const CIGrTexture2dData* source, uint32_t flags) {
    if (!(flags & GR_BLT_BLEND))
        return 0;
    return source->m_dims.x > GR_TEXTURE_MOD_LARGE || source->m_dims.y > GR_TEXTURE_MOD_LARGE ? 10 : 1;
}

// Rebuilds levels from..levels - 1 over the region (x0, y0, x1, y1 of level
// 0) from the level above, as a blit does for the levels it cannot copy.
void RebuildLevels(CIGrTexture2dData* d, const uint32_t* region, uint32_t from) {
    Coord2u block;
    ImgFmtGetBlockDims(&block, d->m_format);
    const uint32_t blockBytes = ImgFmtGetBlockBytes(d->m_format);
    uint32_t pitches[MAX_LEVEL_COUNT];
    ImgCalcLevelPitches(d->m_format, d->m_dims.x, d->m_levels, pitches);
    // Levels go from large to small because each is filtered from the one just above, which must
    // already hold its new pixels.
    for (uint32_t level = from; level < d->m_levels; ++level) {
        // In blocks of the level: the start rounded down, the end up.
        const Coord2u dims = ImgLevelDims(d->m_dims, level);
        const uint32_t bx1 = (dims.x + block.x - 1) / block.x, by1 = (dims.y + block.y - 1) / block.y;
        // The start is kept on the last block at most, so a small level still has one block to
        // rebuild.
        const uint32_t x0 = std::min((region[0] >> level) / block.x, bx1 - 1);
        const uint32_t y0 = std::min((region[1] >> level) / block.y, by1 - 1);
        // The end is rounded up so that a partly covered texel counts. With 1 x 1 blocks, a region
        // from 8 to 16 in a 16-wide texture gives texels 4 to 8 at level 1 and 0 to 1 at level 4.
        const uint32_t ex = (region[2] + (1u << level) - 1) >> level, ey = (region[3] + (1u << level) - 1) >> level;
        // At least one block wide and never past the level. The start was limited to bx1 - 1
        // above, so the lower bound of the clamp cannot exceed the upper.
        const uint32_t x1 = std::clamp((ex + block.x - 1) / block.x, x0 + 1, bx1);
        const uint32_t y1 = std::clamp((ey + block.y - 1) / block.y, y0 + 1, by1);
        ImgBltMipRect(d->m_bits, d->m_format, d->m_dims, pitches, block, blockBytes, {x0, y0, x1, y1}, level);
    }
}

// Gate for each step that writes to d. A refused step does nothing and costs nothing, and if it
// was queued it is still freed, so it cannot block the steps behind it.
bool StepAllowed(CIGrTexture2dData* d) {
    if (!d->m_valid)
        return false;   // the placeholder of a failed file is never modified
    ASSERT_MSG(d->m_flags & GR_TEXTURE_ENABLE_MODIFICATION, "m_flags & GR_TEXTURE_ENABLE_MODIFICATION");
    ASSERT_MSG(!d->IsRenderTarget(), "!(m_flags & DDI_TEXTURE_RENDER_TARGET)");
    return true;
}

// Runs one blit, either straight from IGrTextureQueueBlt or from the queue. The rectangle is
// checked here and not when queued, since earlier queued steps may change the size or level count
// of either texture.
void ProcessBlt(CIGrTexture2dData* d, CIGrTexture2dData* s, const uint32_t* payload) {
    if (!StepAllowed(d))
        return;
    ASSERT_MSG(d->m_ready, "m_ready");
    uint32_t dx = payload[0], dy = payload[1];
    uint32_t x0 = payload[2], y0 = payload[3], x1 = payload[4], y1 = payload[5];
    const uint32_t levelOffset = payload[6], flags = payload[7];
    bool newPixels = false;
    if (!d->m_bits) {
        d->m_bits = ImgMemAlloc(d->m_format, d->m_dims, d->m_levels, nullptr);
        if (x1 - x0 != d->m_dims.x || y1 - y0 != d->m_dims.y)
            for (uint32_t level = 0; level < d->m_levels; ++level)
                std::fill_n(static_cast<uint8_t*>(d->m_bits[level]),
                            ImgCalcFormatLevelSize(d->m_format, d->m_dims, level), uint8_t(0));
        newPixels = true;
    }
    // The source's pixels may have been dropped after an upload, so they are fetched again before
    // they are read.
    s->ReloadIfReleased();
    ASSERT_MSG(s->m_bits, "source.m_bits");
    ASSERT_MSG(s->m_ready, "source.m_ready");
    if (!s->m_valid)
        return;
    // This must come before n is worked out below: the subtraction is unsigned and would wrap for
    // an offset past the last level.
    if (!d->m_levels || levelOffset >= s->m_levels) {
        LogMsg(LOG_SEVERITY_ERROR, "ProcessBlt(): Level offset beyond available level data");
        return;
    }
    // Both formats may come from files: a pair no blitter joins (or flags
    // the destination has no channel for) is content's fault, not ours.
    if (!ImgBltIsPossible(d->m_format, s->m_format, flags, true)) {
        LogMsg(LOG_SEVERITY_ERROR, "ProcessBlt(): No blit from format %u into format %u with flags 0x%x",
               s->m_format, d->m_format, flags);
        return;
    }
    const uint32_t w = d->m_dims.x, h = d->m_dims.y;
    const Coord2u sourceDims = ImgLevelDims(s->m_dims, levelOffset);
    // The corner is brought inside the destination first, so that w + x0 - dx below cannot wrap. A
    // 64-wide source blitted to x = 48 of a 64-wide texture gets x1 = 64 + 0 - 48 = 16, and fills
    // columns 48 to 63. A corner on the far edge leaves an empty rectangle, which is logged.
    dx = std::min(dx, w);
    dy = std::min(dy, h);
    x1 = std::min(x1, sourceDims.x);
    y1 = std::min(y1, sourceDims.y);
    x1 = std::min(x1, w + x0 - dx);
    y1 = std::min(y1, h + y0 - dy);
    if (x0 >= x1 || y0 >= y1) {
        LogMsg(LOG_SEVERITY_ERROR, "ProcessBlt(): Rectangle entirely outside bounds");
        return;
    }
    // The levels both sides have, counted from levelOffset in the source. At least 1, as both
    // counts were checked above.
    const uint32_t n = std::min(s->m_levels - levelOffset, d->m_levels);
    uint32_t passes = 0;
    // When source level and destination match in size and the rectangle covers them, whole levels
    // are converted and the missing ones built from them; otherwise only the region is touched, at
    // each level.
    if (d->m_dims.x == sourceDims.x && d->m_dims.y == sourceDims.y && x0 == 0 && y0 == 0 && x1 == sourceDims.x &&
        y1 == sourceDims.y && dx == 0 && dy == 0) {
        ImgBltLevels(d->m_bits, nullptr, d->m_format, nullptr, s->m_bits + levelOffset, nullptr, s->m_format, nullptr,
                     sourceDims, n, flags, &passes);
        IGrTextureBuildMips(d->m_bits, d->m_format, d->m_dims, n, d->m_levels);
    } else {
        // Only the levels the source has are copied; the rest are filtered
        // from them (the blitter would read source levels that are not
        // there).
        ImgBltRect(d->m_bits, nullptr, d->m_format, {dx, dy}, d->m_dims, nullptr, s->m_bits + levelOffset, nullptr,
                   s->m_format, {x0, y0, x1, y1}, sourceDims, nullptr, n, flags, &passes);
        if (n < d->m_levels) {
            const uint32_t region[4] = {dx, dy, dx + x1 - x0, dy + y1 - y0};
            RebuildLevels(d, region, n);
        }
    }
    if (passes == 2)
        GrPerfReportBlit(__FILE__, __LINE__, "ProcessBlt()", s->m_format, d->m_format, flags);
    // New pixels concern the whole texture, so everything is invalidated. A blit from a lower
    // source level marks the whole destination, and a plain one just its clipped rectangle.
    if (newPixels) {
        d->Invalidate();
    } else if (levelOffset) {
        const uint32_t whole[4] = {0, 0, w, h};
        d->AddDirtyRect(whole);
    } else {
        const uint32_t rect[4] = {dx, dy, dx + x1 - x0, dy + y1 - y0};
        d->AddDirtyRect(rect);
    }
    // Charged only here, at the end, so a blit that was refused or logged above leaves the budget
    // alone.
    s_workCounter += BltUnits(s, flags);
}

// Drops the largest level, so the next one becomes the top: 16 x 16 with 5 levels turns into 8 x 8
// with 4. It costs no units.
void ProcessRemoveLevel(CIGrTexture2dData* d, uint32_t invalidate) {
    if (!StepAllowed(d))
        return;
    Coord2u block;
    ImgFmtGetBlockDims(&block, d->m_format);
    // Neither side may already be a single block, so a 4 x 4 DXT1 texture is refused even if it
    // has more levels.
    if (d->m_levels > 1 && d->m_dims.x != block.x && d->m_dims.y != block.y) {
        --d->m_levels;
        d->m_dims = ImgLevelDims(d->m_dims, 1);
        if (d->m_bits)
            d->m_bits = ImgMemSetLevelCount(d->m_bits, d->m_format, d->m_dims, d->m_levels);
        if (invalidate)
            d->Invalidate();
    } else {
        LogMsg(LOG_SEVERITY_ERROR, "ProcessRemoveLevel(): Attempted to remove last level");
    }
}

void MarkWhole(CIGrTexture2dData* d) {
    const uint32_t whole[4] = {0, 0, d->m_dims.x, d->m_dims.y};
    d->AddDirtyRect(whole);
}

void ProcessAdjust(CIGrTexture2dData* d, const uint32_t* payload) {
    if (!StepAllowed(d))
        return;
    float v[5];
    // The floats travel as raw bits in the integer payload, in the order GrTextureAdjust packs
    // them.
    std::memcpy(v, payload, sizeof(v));
    const float brightness = v[0], contrast = v[1], hue = v[2], saturation = v[3], lightness = v[4];
    ImgAdjustMatrix matrix;
    ImgAdjustInit(&matrix);
    // Neutral values (0, 1, 0, 1, 1) add nothing to the matrix, yet the step still marks the
    // texture and costs its unit.
    if (brightness != 0 || contrast != 1)
        ImgAdjustBrightnessContrast(brightness, contrast, &matrix);
    if (hue != 0 || saturation != 1 || lightness != 1)
        ImgAdjustHueSaturationLightness(hue, saturation, lightness, &matrix);
    // Pixels released after an upload come back first; a texture with none
    // to come back has nothing to recolour.
    if (d->ReloadIfReleased())
        ImgAdjust(d->m_bits, d->m_format, d->m_dims, d->m_levels, &matrix);
    MarkWhole(d);
    s_workCounter += 1;
}

// key is 0 or 1 here, as GrTextureUnpack reduces it before it runs or queues the step.
void ProcessUnpack(CIGrTexture2dData* d, uint32_t key) {
    if (!StepAllowed(d))
        return;
    if (d->ReloadIfReleased()) {
        ASSERT_MSG(ImgUnpackFind(d->m_format, key), "unpack");
        ImgUnpack(d->m_bits, d->m_format, d->m_dims, d->m_levels, key);
    }
    MarkWhole(d);
    s_workCounter += 1;
}

// Carries out a change that is still linked in its queues; the caller frees it afterwards, whether
// or not the step did anything.
void RunStep(CIGrTextureMod* mod) {
    CIGrTexture2dData* target = mod->Target();
    switch (mod->m_modType) {
    case MOD_BLT:
        ProcessBlt(target, mod->m_source, mod->m_payload);
        break;
    case MOD_COPY:
        if (StepAllowed(target))
            target->CopyFrom(mod->m_source);
        break;
    case MOD_REMOVE_LEVEL:
        ProcessRemoveLevel(target, mod->m_payload[0]);
        break;
    case MOD_ADJUST:
        ProcessAdjust(target, mod->m_payload);
        break;
    case MOD_UNPACK:
        ProcessUnpack(target, mod->m_payload[0]);
        break;
    default:
        ASSERT_NO_DEFAULT(m_modType);
    }
}

// Data that waits for a copy is not ready until that copy has run, so a copy at the head of its
// target's queue must not wait for the target to be ready, or neither would ever move.
bool IsCopyInto(const CIGrTextureMod* mod, const CIGrTexture2dData* data) {
    return mod->m_modType == MOD_COPY && mod->m_linkTarget.data == data;
}

}  // namespace

// Runs d's queue from the head until it is empty, blocked by another texture or, unless forced,
// out of budget. Forcing lifts the budget and finishes file reads, but never the order of steps.
void IGrTextureProcessMods(CIGrTexture2dData* d, bool forced) {
    if (!d->m_modHead || !(d->m_ready || IsCopyInto(d->m_modHead, d)))
        return;
    if (!forced && s_workCounter >= s_workLimit)
        return;
    // Freeing a step releases its source, which may be d, so d is held until the last line.
    d->AddRef();
    while (CIGrTextureMod* mod = d->m_modHead) {
        if (!forced && s_workCounter >= s_workLimit)
            break;
        // The texture at the far end of the step, or null when the step involves d alone.
        CIGrTexture2dData* other = mod->Target() != d ? mod->Target() : mod->m_linkSource.data;
        // The step must also head other's queue, and other must be ready or about to be filled by
        // this very copy. Otherwise earlier work there would be skipped or unread pixels used.
        if (other && (other->m_modHead != mod || !(other->m_ready || IsCopyInto(mod, other)))) {
            if (forced && other->m_file && !IGrTextureFileIsDone(other->m_file) && !other->m_ready) {
                // The read runs other's queued work, which may be all that
                // holds it: it stays until it has been looked at.
                other->AddRef();
                IGrTextureFileFinish(other->m_file);
                // The read may have run and freed mod, so its address is only compared, never
                // followed. If something changed, the loop starts again from d's current head.
                const bool moved = other->m_ready || other->m_modHead != mod;
                other->Release();
                if (moved)
                    continue;
            }
            break;
        }
        // The step may hold the last reference to other, and other is still needed after FreeMod.
        if (other)
            other->AddRef();
        ASSERT_MSG(mod->Target()->m_modHead == mod, "m_linkTarget.data->m_modHead == this");
        ASSERT_MSG(!mod->m_linkSource.data || mod->m_linkSource.data->m_modHead == mod,
                   "!m_linkSource.data || (m_linkSource.data->m_modHead == this)");
        RunStep(mod);
        FreeMod(mod);
        if (other) {
            // Freeing the step gave other a new head, which may have been waiting only for this
            // one. So work spreads from texture to texture within one call.
            IGrTextureProcessMods(other, forced);
            other->Release();
        }
    }
    if (!d->m_modHead)
        d->m_modLink.Unlink();
    d->Release();
}

// Queues the copy even if it could run at once. The target need not be ready: the copy runs when
// the source is ready and its earlier work is done.
void IGrTextureQueueCopy(CIGrTexture2dData* target, CIGrTexture2dData* source) {
    NewMod(MOD_COPY, target, source);
}

void IGrTextureQueueBlt(CIGrTexture* dest, uint32_t x, uint32_t y, CIGrTexture* source, const uint32_t* rect,
                        uint32_t levelOffset, uint32_t bltFlags) {
    ASSERT_MSG(IGrTextureGetType(dest) == DDI_TEXTURE_2D, "IGrTextureGetType(destPtr) == DDI_TEXTURE_2D");
    ASSERT_MSG(IGrTextureGetType(source) == DDI_TEXTURE_2D, "IGrTextureGetType(sourcePtr) == DDI_TEXTURE_2D");
    // This may give the texture data of its own in place of shared data, so the data pointer is
    // fetched only afterwards.
    IGrTextureMakeWritable(dest);
    CIGrTexture2dData* d = IGrTexture2dGetData(dest);
    CIGrTexture2dData* s = IGrTexture2dGetData(source);
    ASSERT_MSG(d->GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION, "destData.GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION");
    const uint32_t payload[8] = {x, y, rect[0], rect[1], rect[2], rect[3], levelOffset, bltFlags};
    // Running now is allowed only if neither queue holds anything; otherwise this blit would
    // overtake earlier changes to its source or destination.
    if (!d->m_modHead && d->m_ready && !s->m_modHead && s->m_ready && s_workCounter < s_workLimit) {
        ProcessBlt(d, s, payload);
        return;
    }
    CIGrTextureMod* mod = NewMod(MOD_BLT, d, s);
    std::copy(payload, payload + 8, mod->m_payload);
    d->Invalidate();
}

void GrTextureRemoveLevel(HGrTexture texture, uint32_t invalidate) {
    CIGrTexture* texturePtr = IGrTextureFromHandle(texture);
    ASSERT_MSG(IGrTextureGetType(texturePtr) == DDI_TEXTURE_2D, "IGrTextureGetType(texturePtr) == DDI_TEXTURE_2D");
    IGrTextureMakeWritable(texturePtr);
    CIGrTexture2dData* d = IGrTexture2dGetData(texturePtr);
    ASSERT_MSG(d->GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION, "data.GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION");
    // No budget test, since removing a level costs no units; only earlier work or an unfinished
    // load makes it wait.
    if (!d->m_modHead && d->m_ready) {
        ProcessRemoveLevel(d, invalidate);
        return;
    }
    CIGrTextureMod* mod = NewMod(MOD_REMOVE_LEVEL, d, nullptr);
    mod->m_payload[0] = invalidate;
    d->Invalidate();
}

namespace {

// The checks every one-texture modification makes; its private data.
CIGrTexture2dData* WritableData(HGrTexture texture) {
    CIGrTexture* texturePtr = IGrTextureFromHandle(texture);
    ASSERT_MSG(IGrTextureGetType(texturePtr) == DDI_TEXTURE_2D, "IGrTextureGetType(texturePtr) == DDI_TEXTURE_2D");
    IGrTextureMakeWritable(texturePtr);
    CIGrTexture2dData* d = IGrTexture2dGetData(texturePtr);
    ASSERT_MSG(d->GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION, "data.GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION");
    return d;
}

// The test for changes to one texture: nothing queued before it, pixels loaded and budget left.
bool RunsNow(const CIGrTexture2dData* d) {
    return !d->m_modHead && d->m_ready && s_workCounter < s_workLimit;
}

}  // namespace

void GrTextureAdjust(HGrTexture texture, float brightness, float contrast, float hue, float saturation,
                     float lightness) {
    CIGrTexture2dData* d = WritableData(texture);
    const float values[5] = {brightness, contrast, hue, saturation, lightness};
    // The same payload form serves both paths, so a queued adjustment gives the same result as an
    // immediate one.
    uint32_t payload[8] = {};
    std::memcpy(payload, values, sizeof(values));
    if (RunsNow(d)) {
        ProcessAdjust(d, payload);
        return;
    }
    CIGrTextureMod* mod = NewMod(MOD_ADJUST, d, nullptr);
    std::copy(payload, payload + 8, mod->m_payload);
    d->Invalidate();
}

void GrTextureUnpack(HGrTexture texture, uint32_t key) {
    CIGrTexture2dData* d = WritableData(texture);
    // Any non-zero key means key 1, so 7 acts as 1.
    key = key ? 1 : 0;
    if (RunsNow(d)) {
        ProcessUnpack(d, key);
        return;
    }
    CIGrTextureMod* mod = NewMod(MOD_UNPACK, d, nullptr);
    mod->m_payload[0] = key;
    d->Invalidate();
}

// Zero lifts the limit by setting it to the largest count; any other value restores 60. Units
// already spent are kept.
void GrTextureLimitModifications(uint32_t limited) { s_workLimit = limited ? GR_TEXTURE_MOD_LIMIT : 0xFFFFFFFFu; }

// Until this is called, a spent budget holds back all unforced budgeted work.
void IGrTextureResetModCounter() { s_workCounter = 0; }
uint32_t IGrTextureGetModCounter() { return s_workCounter; }

// Gives each listed texture a turn until the budget is spent. The list is read from its head each
// time, because one turn may empty the queues of other textures too.
void IGrTexturePollMods() {
    TList<CIGrTexture2dData>& list = ModList();
    // Uses the same link member as the main list, so data is on one of the two at a time, and data
    // whose queue empties while it is here unlinks itself as usual.
    TList<CIGrTexture2dData> side(&CIGrTexture2dData::m_modLink);
    while (CIGrTexture2dData* head = list.Head()) {
        IGrTextureProcessMods(head, false);
        // On a spent budget the current head stays where it is, with its remaining steps in order.
        if (s_workCounter >= s_workLimit)
            break;
        // Still at the head means blocked. It is set aside, or the loop would pick it again
        // without end.
        if (list.Head() == head)
            side.Link(head, LIST_LINK_BEFORE);
    }
    // The blocked ones go back on the list, since later polls look for pending work only there.
    list.MoveRange(&side, nullptr, nullptr, LIST_LINK_AFTER);
}

// Frees queued steps whose result nobody can see, without running them. It goes from the tail
// because a later step may read what an earlier one wrote: an earlier one is unneeded only when
// those after it are gone.
void IGrTextureDropUnobservableMods(CIGrTexture2dData* d) {
    while (CIGrTextureMod* mod = d->m_modTail) {
        CIGrTexture2dData* target = mod->Target();
        // A step into another texture must stay if that texture has an owner or has later steps of
        // its own. Everything queued before it on d then stays as well, as it may depend on it.
        if (target != d && (target->m_ownerCount || target->m_modTail != mod))
            break;
        FreeMod(mod);
    }
}

// Drops the queue without running it, including steps that only read d. FreeMod advances the head
// each time, which ends the loop.
void IGrTextureFreeMods(CIGrTexture2dData* d) {
    while (CIGrTextureMod* mod = d->m_modHead)
        FreeMod(mod);
}
