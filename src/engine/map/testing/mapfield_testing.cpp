/*
 * Writes a Bloated client map in memory from a header, parameters and a walkable grid with circle
 * obstacles, then loads it with MapLoadData and makes it current. Each field restores the map it
 * found, so nested fields must end in reverse order.
 */
#include "engine/map/testing/mapfield_testing.h"

#include "engine/map/mapdata.h"
#include "engine/map/path/pathwrite_testing.h"
#include "engine/map/record/maprecord.h"
#include "engine/map/testing/mapwrite_testing.h"

#include <cmath>

CMapTestField::CMapTestField(const MapTestFieldDesc& desc) {
    const uint32_t guid[4] = {0x6669656c, 0x64, desc.chunks, uint32_t(desc.obstacles.size())};
    const char16_t* name = u"field";
    const MapParams params = MapWriteParamsOfChunks(desc.chunks, desc.chunks, guid);
    m_rect = params.rect;

    PathGridMap field;
    // Rounded up so that the last cell may be narrower: a side of 6144 with cells of 1000 gives 7
    // cells, the last 144 wide.
    const uint32_t cells = uint32_t(std::ceil((m_rect.x1 - m_rect.x0) / desc.cell));
    for (uint32_t i = 0; i <= cells; ++i) {
        const float at = std::fmin(m_rect.x0 + desc.cell * float(i), m_rect.x1);
        field.xs.push_back(at);
        field.ys.push_back(m_rect.y0 + (at - m_rect.x0));
    }
    field.walkable.assign(size_t(cells) * cells, 1);
    PathGridWorld world = PathGridWorldOf(field);
    world.obstacles = desc.obstacles;

    CMapBuilder builder;
    builder.SetData(MAP_CHUNK_HEADER, MAP_STAGE_BLOATED, MapWriteHeader());
    builder.SetData(MAP_CHUNK_PARAMS, MAP_STAGE_BLOATED, MapWriteParams(params, name));
    builder.SetData(MAP_CHUNK_PATH, MAP_STAGE_BLOATED, PathWriteBloated(world));
    const MapBytes image = builder.Image();
    MsProgress progress;
    m_map = MapLoadData(MAP_TYPE_CLIENT, name, 0, uint32_t(image.size()), image.data(), &progress);
    if (!m_map)
        return;
    m_previous = MapGetCurrent();
    MapSetCurrent(m_map);
}

CMapTestField::~CMapTestField() {
    if (!m_map)
        return;
    // The previous map goes back first, so the current map is never a destroyed one.
    MapSetCurrent(m_previous);
    MapDestroy(m_map);
}
