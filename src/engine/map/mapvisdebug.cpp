// The visibility grid's debug picture: the terrain around the camera with
// what the trace hides darkened, so that a wrong trace shows at a glance.
#include "core/error/error.h"
#include "engine/map/mapvis.h"
#include "engine/map/record/maprecord.h"
#include "engine/map/terrain/trnterrain.h"

#include <climits>

namespace {

// Halves and quarters of each 5-6-5 channel.
constexpr uint16_t DARKEN_MASK[3] = {0xFFFF, 0x7BEF, 0x39E7};

bool Hidden(uint32_t level, uint32_t x, uint32_t y) {
    const uint32_t* words = MapVisGetLevel(MAP_VIS_VISIBLE, level, nullptr);
    const uint32_t rowWords = ((MAP_CX >> level) + 31) / 32;
    return !((words[y * rowWords + x / 32] >> (x % 32)) & 1);
}

}  // namespace

void MapVisBuildDebugImage(const MapRecord* map, float waterHeight, uint16_t* pixels) {
    ASSERT(map && pixels);
    int32_t ox, oy;
    MapVisGetOrigin(&ox, &oy);
    const ITerrain::Terrain* terrain = map->terrain;
    uint32_t colourCount = 0;
    const uint16_t* colours = terrain ? TrnGetTileColors(terrain, &colourCount) : nullptr;
    constexpr uint32_t levelMask = (1u << (MAP_VIS_MIP_LEVELS - 1)) - 1;
    static_assert(!(VIS_DEBUG_SIDE & levelMask));
    for (uint32_t py = 0; py < VIS_DEBUG_SIDE; ++py)
        for (uint32_t px = 0; px < VIS_DEBUG_SIDE; ++px) {
            ASSERT_MSG(px < VIS_DEBUG_SIDE, "xImage < DEBUG_CX");
            ASSERT_MSG(py < VIS_DEBUG_SIDE, "yImage < DEBUG_CY");
            uint16_t colour = 0;
            const int64_t tx = int64_t(ox) + 2 * px, ty = int64_t(oy) + 2 * py;
            if (terrain && ox != INT_MIN && tx >= 0 && ty >= 0 && tx < int64_t(terrain->dims.x) &&
                ty < int64_t(terrain->dims.y)) {
                const ITerrain::MapMgr& m = terrain->mapMgr;
                const uint8_t id = m.tileIds.Cell(uint32_t(tx), uint32_t(ty));
                const uint32_t texture = id < m.tileTable.Count() ? m.tileTable[id] : 0;
                colour = texture < colourCount ? colours[texture] : 0xFFFF;
                if (m.heights.Cell(uint32_t(tx), uint32_t(ty)) > waterHeight)
                    colour = VIS_DEBUG_WATER;
            }
            const uint32_t shade = Hidden(0, px, py) ? (Hidden(4, px >> 4, py >> 4) ? 2 : 1) : 0;
            pixels[py * VIS_DEBUG_SIDE + px] = uint16_t((colour >> shade) & DARKEN_MASK[shade]);
        }
}
