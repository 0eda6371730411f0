#include "engine/composite/comptexture.h"

#include "base/file/file.h"
#include "base/rtl/log/log.h"
#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "engine/gr/img/grimage.h"
#include "engine/gr/img/imgmem.h"
#include "game/const/composite.h"

#include <algorithm>
#include <bit>
#include <unordered_map>

namespace {

constexpr uint32_t s_scaleR[COMPOSITE_RESOLUTIONS] = {1, 2};

// One handle owned by a cache. The placeholder mark says the texture was built from the companion
// file and may be replaced once the full file exists.
struct CacheEntry {
    HGrTexture texture;
    bool placeholder;
};
// Keyed by file id, with COMPOSITE_CACHE_HALF_KEY added for half-size requests, so both sizes of
// one file can be held at once.
std::unordered_map<uint32_t, CacheEntry> s_pieceCache;
std::unordered_map<uint32_t, CacheEntry> s_monsterSkinCache;

void ClearCache(std::unordered_map<uint32_t, CacheEntry>& cache) {
    for (auto& [key, entry] : cache)
        HandleCloseSafe(entry.texture);
    cache.clear();
}

std::u16string ArchivePath(uint32_t fileId) {
    // An archive path is two UTF-16 units derived from the id; the third element is not part of
    // the returned string.
    char16_t path[3];
    FormatArchiveFileId(fileId, path);
    return std::u16string(path, path + 2);
}

// The companion image scaled up to twice its size as the top level, its own
// levels below: what stands in for the full texture until it arrives.
HGrTexture PlaceholderFromCompanion(uint32_t fileId) {
    void** srcBits = nullptr;
    uint32_t* palette = nullptr;
    uint32_t format = 0, levels = 0;
    Coord2u dims{0, 0};
    const std::u16string companion = ArchivePath(fileId + 1);
    if (!GrImageReadFile(companion.c_str(), &srcBits, &palette, &format, &dims, &levels) || !srcBits)
        return nullptr;
    HGrTexture texture = nullptr;
    const Coord2u up{dims.x * 2, dims.y * 2};
    uint32_t* upPalette = nullptr;
    // An image with a palette gets no memory here, so the function returns null and the caller
    // loads the file itself. One level more than the companion has is needed: 64 by 64 with 7
    // levels becomes 128 by 128 with 8.
    void** imgBits = palette ? nullptr : ImgMemAlloc(format, up, levels + 1, &upPalette);
    if (imgBits) {
        GrImageScale(imgBits[0], nullptr, format, up, srcBits[0], nullptr, format, dims, 1.0f);
        // Starting at imgBits + 1 puts the companion's level 0 at level 1, below the enlarged top.
        GrImageBlt(imgBits + 1, nullptr, format, srcBits, nullptr, format, dims, levels, 0);
        const GrDims size{up.x, up.y};
        texture = GrTextureCreate(imgBits, format, &size, levels + 1, COMPOSITE_TEXTURE_FLAGS);
        ASSERT(texture);
        GrImageFree(imgBits);
    }
    GrImageFree(srcBits);
    return texture;
}

void CheckBlitArgs(uint32_t profession, uint32_t blitId, uint32_t component, uint32_t resolution) {
    ASSERT_MSG(blitId < MODEL_NUM_TEX_BLITIDS, "blitId < MODEL_NUM_TEX_BLITIDS");
    ASSERT_MSG(component < COMPOSITE_COMPONENTS, "component < COMPOSITE_COMPONENTS");
    ASSERT_MSG(profession < CHAR_PROFESSIONS, "profession < CHAR_PROFESSIONS");
    ASSERT_MSG(resolution < COMPOSITE_RESOLUTIONS, "resolution < arrsize(s_scaleR)");
}

uint32_t NextPowerOfTwo(uint32_t v) { return v <= 1 ? 1 : std::bit_ceil(v); }

}  // namespace

uint32_t CompositeScale(uint32_t resolution) {
    ASSERT_MSG(resolution < COMPOSITE_RESOLUTIONS, "resolution < arrsize(s_scaleR)");
    return s_scaleR[resolution];
}

std::string CompositeTexturePath(uint32_t fileId) {
    const std::u16string wide = ArchivePath(fileId);
    // Two UTF-16 units take at most 6 bytes in UTF-8, so 16 leaves ample room for the terminator.
    char name[16];
    StrToUtf8(name, wide.c_str(), sizeof(name));
    return name;
}

void CompositeColorApply(const ConstColorRecord& color, HGrTexture texture) {
    GrTextureAdjust(texture, color.c[0], color.c[1], color.c[2], color.c[3], color.c[4]);
}

HGrTexture CompositeTextureGet(uint32_t fileId, uint32_t flags, bool* placeholder) {
    ASSERT(fileId);
    const uint32_t key = fileId | ((flags & COMPOSITE_TEX_HALF) ? COMPOSITE_CACHE_HALF_KEY : 0);
    // The half flag alone reads the companion, the next file id. With both low bits set the full
    // file is read and its top level dropped below.
    const uint32_t loadId = (flags & 3) == COMPOSITE_TEX_HALF ? fileId + 1 : fileId;
    const std::u16string path = ArchivePath(loadId);
    const bool exists = ArchiveFileExistsPath(nullptr, path.c_str());

    auto found = s_pieceCache.find(key);
    if (found != s_pieceCache.end()) {
        // An entry is replaced only if it is a placeholder, the full size is asked for and the
        // file now exists; otherwise the cached texture is good to hand out again.
        if (!found->second.placeholder || (flags & COMPOSITE_TEX_HALF) || !exists) {
            if (placeholder)
                *placeholder = found->second.placeholder;
            return HandleDuplicate(found->second.texture);
        }
        // The placeholder's file has arrived.
        HandleClose(found->second.texture);
        s_pieceCache.erase(found);
    }

    HGrTexture texture = nullptr;
    bool isPlaceholder = false;
    const std::string name = CompositeTexturePath(loadId);
    if ((flags & 3) == 3) {
        texture = GrTextureCreateFromFile(name.c_str(), COMPOSITE_TEXTURE_FLAGS);
        GrTextureRemoveLevel(texture, 0);
    } else if ((flags & 3) == COMPOSITE_TEX_PLACEHOLDER && !exists) {
        texture = PlaceholderFromCompanion(fileId);
        isPlaceholder = texture != nullptr;
    }
    // Reached by ordinary loads and also when no placeholder could be made from the companion. A
    // missing file is logged, but the texture created for it is still cached, so later requests do
    // not log again.
    if (!texture) {
        texture = GrTextureCreateFromFile(name.c_str(), COMPOSITE_TEXTURE_FLAGS);
        if (!exists)
            LogMsg(LOG_SEVERITY_ERROR, "Composite texture file %u missing.", loadId);
    }
    ASSERT(texture);
    s_pieceCache[key] = CacheEntry{texture, isPlaceholder};
    if (placeholder)
        *placeholder = isPlaceholder;
    return HandleDuplicate(texture);
}

void CompositeCacheClear() {
    ClearCache(s_pieceCache);
    ClearCache(s_monsterSkinCache);
}

uint32_t CompositeCacheCount() { return uint32_t(s_pieceCache.size()); }

// The key is the cache's own, including the half bit, not just a file id. No handle is handed out,
// so there is nothing to close.
bool CompositeCacheFind(uint32_t key, bool* placeholder) {
    auto found = s_pieceCache.find(key);
    if (found == s_pieceCache.end())
        return false;
    if (placeholder)
        *placeholder = found->second.placeholder;
    return true;
}

HGrTexture CompositeMonsterSkinGet(uint32_t classId) {
    auto found = s_monsterSkinCache.find(classId);
    return found == s_monsterSkinCache.end() ? nullptr : HandleDuplicate(found->second.texture);
}

// The cache keeps its own duplicate, so the caller still has to close the handle it passed in. An
// earlier skin of the same class is released first.
void CompositeMonsterSkinPut(uint32_t classId, HGrTexture texture) {
    auto found = s_monsterSkinCache.find(classId);
    if (found != s_monsterSkinCache.end())
        HandleClose(found->second.texture);
    s_monsterSkinCache[classId] = CacheEntry{HandleDuplicate(texture), false};
}

HGrTexture CompositeBlitTextureCreate(uint32_t blitId, uint32_t resolution, uint32_t flags) {
    const uint32_t s = CompositeScale(resolution);
    const GrDims full = ConstCompositeGetDims(blitId);
    const uint32_t format = ConstCompositeGetFormat(blitId);
    ASSERT(full.x && full.y && format < GR_FORMATS);
    const GrDims dims{full.x / s, full.y / s};
    return GrTextureCreateEmpty(format, &dims, 0, flags | (resolution == 1 ? 8 : 0));
}

GrRect CompositeRegionBounds(uint32_t profession, uint32_t sex, uint32_t blitId, uint32_t component) {
    const GrDims full = ConstCompositeGetDims(blitId);
    // Starts inside out so that the first region sets all four sides. With no regions it stays
    // that way, giving a negative width and height, which CompositeTextureBlitTinted tests for.
    GrRect bounds{int32_t(full.x), int32_t(full.y), 0, 0};
    uint32_t count = 0;
    const ConstBlitRect* regions = ConstCompositeGetBlits(profession, sex, blitId, component, &count);
    for (uint32_t i = 0; i < count; ++i) {
        bounds.left = std::min(bounds.left, regions[i].left);
        bounds.top = std::min(bounds.top, regions[i].top);
        bounds.right = std::max(bounds.right, regions[i].right);
        bounds.bottom = std::max(bounds.bottom, regions[i].bottom);
    }
    return bounds;
}

// Rounds both sides up to powers of two and makes the width at least the height: 100 by 20 becomes
// 128 by 32, and 20 by 100 becomes 128 by 128.
GrDims CompositeMaskedTempDims(uint32_t w, uint32_t h) {
    w = NextPowerOfTwo(w);
    h = NextPowerOfTwo(h);
    return GrDims{std::max(w, h), h};
}

namespace {

// Every region of the component, each from its place in the piece texture
// (whose texel (0, 0) is the bounds' corner) to its place on the page.
template <class Blit>
void ForEachRegion(uint32_t profession, uint32_t sex, uint32_t blitId, uint32_t component, uint32_t resolution,
                   Blit blit) {
    const int32_t s = int32_t(CompositeScale(resolution));
    const GrRect bounds = CompositeRegionBounds(profession, sex, blitId, component);
    const int32_t bx = bounds.left / s, by = bounds.top / s;
    uint32_t count = 0;
    const ConstBlitRect* regions = ConstCompositeGetBlits(profession, sex, blitId, component, &count);
    for (uint32_t i = 0; i < count; ++i) {
        const GrPoint dest{regions[i].left / s, regions[i].top / s};
        // Each edge is divided before the corner is subtracted, so source and destination round
        // alike. With bounds starting at 10 and a region from 30 to 70, scale 2 gives destination
        // 15 and source 10 to 30.
        const GrRect source{regions[i].left / s - bx, regions[i].top / s - by, regions[i].right / s - bx,
                            regions[i].bottom / s - by};
        blit(dest, source);
    }
}

}  // namespace

void CompositeTextureBlitPlain(HModel model, HGrTexture source, uint32_t profession, uint32_t sex, uint32_t blitId,
                               uint32_t component, uint32_t resolution, uint32_t mode) {
    CheckBlitArgs(profession, blitId, component, resolution);
    HGrTexture target = nullptr;
    // A page the model does not have is skipped silently here, while the tinted blit logs it. The
    // handle received is closed at the end.
    ModelGetTexture(model, blitId, &target, nullptr);
    if (!target)
        return;
    ForEachRegion(profession, sex, blitId, component, resolution, [&](const GrPoint& dest, const GrRect& rect) {
        GrTextureBlt(target, &dest, source, &rect, 0, mode);
    });
    HandleClose(target);
}

void CompositeTextureBlitTinted(HModel model, HGrTexture source, uint32_t profession, uint32_t sex, uint32_t blitId,
                                uint32_t component, uint32_t resolution, uint32_t mode, const ConstColorRecord& color,
                                HGrTexture mask) {
    CheckBlitArgs(profession, blitId, component, resolution);
    HGrTexture target = nullptr;
    ModelGetTexture(model, blitId, &target, nullptr);
    if (!target) {
        LogMsg(LOG_SEVERITY_ERROR, "Composite::ITextureBlit(): ModelGetTexture() with blit id %u failed", blitId);
        return;
    }
    HGrTexture temp = nullptr;
    if (mask) {
        const int32_t s = int32_t(CompositeScale(resolution));
        const GrRect bounds = CompositeRegionBounds(profession, sex, blitId, component);
        const int32_t w = bounds.right / s - bounds.left / s;
        const int32_t h = bounds.bottom / s - bounds.top / s;
        if (w <= 0 || h <= 0) {
            // A component that paints nothing on this page.
            HandleClose(target);
            return;
        }
        const GrDims dims = CompositeMaskedTempDims(uint32_t(w), uint32_t(h));
        temp = GrTextureCreateEmpty(GR_FORMAT_DXT5, &dims, 0, 0);
        const GrPoint origin{0, 0};
        // The piece goes in at the origin, so the same source rectangles fit both it and this
        // temporary. The mask then supplies the alpha that limits the tint.
        GrTextureBltWhole(temp, &origin, source, COMPOSITE_BLT_COPY);
        GrTextureBltWhole(temp, &origin, mask, COMPOSITE_BLT_ALPHA);
    } else {
        temp = GrTextureCreateShared(source);
    }
    // Only the temporary or shared copy is adjusted; source keeps its colours for its other users.
    CompositeColorApply(color, temp);
    ForEachRegion(profession, sex, blitId, component, resolution, [&](const GrPoint& dest, const GrRect& rect) {
        if (mask) {
            // With a mask the untinted piece is laid down first and the tinted copy blended over
            // it, so texels outside the mask keep their own colour. Without one, the tinted copy
            // alone is enough.
            GrTextureBlt(target, &dest, source, &rect, 0, mode);
            GrTextureBlt(target, &dest, temp, &rect, 0, COMPOSITE_BLT_BLEND_COLOR);
        } else {
            GrTextureBlt(target, &dest, temp, &rect, 0, mode);
        }
    });
    HandleClose(temp);
    HandleClose(target);
}
