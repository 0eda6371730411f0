// The facade's path debug views: the wall model of the path maps, and the
// walkable-tile mask shown on the terrain as its overlay.
#include "core/error/error.h"
#include "engine/gr/gr.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/map/map.h"
#include "engine/map/path/path.h"
#include "engine/map/terrain/trnterrain.h"

#include <algorithm>

namespace {

// The red channel of a 5-6-5 pixel at 15 of 31.
constexpr uint16_t MASK_ON = 30720;

uint32_t NextPow2(uint32_t x) {
    uint32_t p = 1;
    while (p < x)
        p <<= 1;
    return p;
}

}  // namespace

void MapPathMaskToImage(const GrDims& srcDims, const uint8_t* src, const GrDims& dstDims, uint16_t* dst) {
    ASSERT_MSG(dstDims.x >= srcDims.x && dstDims.y >= srcDims.y, "dstDims.x >= srcDims.x && dstDims.y >= srcDims.y");
    ASSERT_MSG(MathIsPow2(dstDims.x) && MathIsPow2(dstDims.y), "MathIsPow2(dstDims.x) && MathIsPow2(dstDims.y)");
    if (srcDims.x == dstDims.x && srcDims.y == dstDims.y) {
        for (uint32_t i = 0; i < srcDims.x * srcDims.y; ++i)
            dst[i] = src[i] ? MASK_ON : 0;
        return;
    }
    // In units where a source cell is dstDims.x by dstDims.y, a destination
    // pixel is srcDims.x by srcDims.y: it overlaps at most four cells.
    const uint64_t area = uint64_t(srcDims.x) * srcDims.y;
    for (uint32_t y = 0; y < dstDims.y; ++y) {
        const uint32_t y0 = y * srcDims.y, y1 = y0 + srcDims.y;
        for (uint32_t x = 0; x < dstDims.x; ++x) {
            const uint32_t x0 = x * srcDims.x, x1 = x0 + srcDims.x;
            uint64_t sum = 0;
            for (uint32_t cy = y0 / dstDims.y; cy < srcDims.y && cy * dstDims.y < y1; ++cy) {
                const uint32_t oy = std::min(y1, (cy + 1) * dstDims.y) - std::max(y0, cy * dstDims.y);
                for (uint32_t cx = x0 / dstDims.x; cx < srcDims.x && cx * dstDims.x < x1; ++cx) {
                    const uint32_t ox = std::min(x1, (cx + 1) * dstDims.x) - std::max(x0, cx * dstDims.x);
                    sum += uint64_t(ox) * oy * src[cy * srcDims.x + cx];
                }
            }
            const uint64_t value = (sum + area / 2) / area;
            dst[y * dstDims.x + x] = uint16_t((((value * 15 + 128) >> 8) << 11) & 0xFFFF);
        }
    }
}

void MapPathToggleDebug(uint32_t argb) {
    MapRecord* map = MapGetCurrent();
    ASSERT_MSG(map, "map");
    if (map->path)
        PathDebugToggle(map->path, argb, MapGetAltitude);
}

void MapTogglePathOverlay() {
    MapRecord* map = MapGetCurrent();
    ASSERT_MSG(map, "map");
    // The mask is shown on the terrain: a map without one shows nothing.
    if (!map->terrain || !map->path)
        return;
    if (map->pathOverlayShown) {
        TrnSetDisplayMode(map->terrain, 0);
        map->pathOverlayShown = 0;
        return;
    }
    uint32_t tileDims[2];
    TArray<uint8_t> mask;
    PathBuildTileMap(map->path, map->params.rect, tileDims, &mask);
    if (!tileDims[0] || !tileDims[1])
        return;
    const uint32_t side = std::max(NextPow2(tileDims[0]), NextPow2(tileDims[1]));
    const GrDims dims = {side, side};
    void** bits = static_cast<void**>(GrImageAlloc(GR_FORMAT_RGB565, &dims, 1, nullptr));
    ASSERT_MSG(bits, "bits");
    MapPathMaskToImage({tileDims[0], tileDims[1]}, mask.Ptr(), dims, static_cast<uint16_t*>(bits[0]));
    HGrTexture texture = GrTextureCreate(bits, GR_FORMAT_RGB565, &dims, 1, 0);
    GrImageFree(bits);
    TrnSetOverlayTexture(map->terrain, texture);
    HandleClose(texture);
    TrnSetDisplayMode(map->terrain, 1);
    map->pathOverlayShown = 1;
}
