// The Shore chunk's import, the layer's life and its light.
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/map/services/mapreader.h"
#include "engine/map/services/mapchunkid.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/shores/shore_internal.h"

#include <algorithm>
#include <cmath>

namespace {

// The bound leaves room for later arithmetic: a coordinate difference of 2e9 squares to 4e18, far
// within a float.
bool Finite(float v) { return std::isfinite(v) && std::fabs(v) <= 1e9f; }

// Stops at the first bad field and may leave the chain half filled, which is harmless because
// ShoreLoad then drops the whole layer.
bool ReadChain(CMapReader* r, const std::vector<const char16_t*>& names, ShoreChain* chain) {
    uint32_t flags = 0, count = 0, texture = 0;
    if (!r->U32(&flags) || !r->F32(&chain->height) || !r->F32(&chain->opacity) || !r->F32(&chain->frequency) ||
        !r->U32(&count))
        return false;
    // Opacity is tested for being inside its range and the answer turned round, so that NaN fails
    // as well.
    if (!Finite(chain->height) || !Finite(chain->frequency) || !(chain->opacity >= 0 && chain->opacity <= 1))
        return false;
    // A chain is a line: at least two points, each read whole.
    if (count < 2 || !r->Has(size_t(count) * 8))
        return false;
    chain->loop = flags & SHORE_FLAG_LOOP;
    // The check above ties count to the bytes that remain, so a false count cannot ask for a huge
    // allocation.
    chain->points.resize(count);
    for (CVector2& p : chain->points)
        if (!r->F32(&p.x) || !r->F32(&p.y) || !Finite(p.x) || !Finite(p.y))
            return false;
    // The texture names an entry of the dependency list.
    if (!r->U32(&texture) || texture >= names.size())
        return false;
    // The chain keeps its own copy, as names points into the caller's memory.
    chain->m_texture = names[texture];
    chain->x0 = chain->x1 = chain->points[0].x;
    chain->y0 = chain->y1 = chain->points[0].y;
    for (const CVector2& p : chain->points) {
        chain->x0 = std::min(chain->x0, p.x);
        chain->x1 = std::max(chain->x1, p.x);
        chain->y0 = std::min(chain->y0, p.y);
        chain->y1 = std::max(chain->y1, p.y);
    }
    return true;
}

bool Read(CMapReader* r, const std::vector<const char16_t*>& names, ShoreLayer* shore) {
    uint32_t magic = 0, version = 0, count = 0;
    if (!r->U32(&magic) || magic != SHORE_CHUNK_MAGIC || !r->U32(&version) || version != SHORE_CHUNK_VERSION ||
        !r->U32(&count))
        return false;
    // Each chain takes at least 40 bytes.
    if (!r->Has(size_t(count) * 40))
        return false;
    // The 40 bytes are five fields of 4, two points of 8 and a texture index of 4.
    shore->chains.resize(count);
    for (ShoreChain& chain : shore->chains)
        if (!ReadChain(r, names, &chain))
            return false;
    // The end record must follow the last chain directly; what comes after its header is not
    // looked at.
    const uint8_t* cursor = r->Cursor();
    uint32_t length = 0;
    return MsChunkReadTag(MAP_STAGE_BLOATED, &cursor, r->End(), MS_CHUNK_TAG_END, &length);
}

}  // namespace

ShoreLayer* ShoreCreate(const CRect& mapRect) {
    ShoreLayer* shore = new ShoreLayer;
    ShoreMap& m = shore->map;
    m.rect = mapRect;
    m.columns = int32_t(std::lround((mapRect.x1 - mapRect.x0) / SHORE_CELL_SIZE));
    m.rows = int32_t(std::lround((mapRect.y1 - mapRect.y0) / SHORE_CELL_SIZE));
    // A point outside the map: the first update always builds.
    m.camera = {2 * mapRect.x0 - mapRect.x1, 2 * mapRect.y1 - mapRect.y0, 0};
    return shore;
}

ShoreLayer* ShoreLoad(const CRect& mapRect, uint32_t bytes, const uint8_t* data, const char16_t* names) {
    ASSERT_MSG(!bytes || data, "!bloatDataLength || bloatData");
    std::vector<const char16_t*> list;
    // Splits the names at their terminators and stops at the empty one; their order gives the
    // numbers that chains use. Null names leave the list empty, and then only a chunk without
    // chains loads.
    for (const char16_t* name = names; name && *name;) {
        list.push_back(name);
        while (*name)
            ++name;
        ++name;
    }
    ShoreLayer* shore = ShoreCreate(mapRect);
    CMapReader reader(data, data ? data + bytes : nullptr);
    if (!Read(&reader, list, shore)) {
        ShoreDestroy(shore);
        return nullptr;
    }
    return shore;
}

void ShoreDestroy(ShoreLayer* shore) {
    ASSERT_MSG(shore, "shore");
    // ShoreCell has no destructor that closes its models, so this must come before the delete.
    for (ShoreCell& cell : shore->map.m_grid)
        IShoreFreeCell(&cell);
    delete shore;
}

// Works out each channel as directional light scaled by the direction's z, plus ambient. With z 1,
// intensity 0.5, directional 255 and no ambient it gives 127. A negative z can take the sum below
// 0, which is stored as 0, as is a result that is not finite.
void ShoreSetLight(ShoreLayer* shore, const CVector3& d, const uint8_t directional[3], float directionalIntensity,
                   const uint8_t ambient[3], float ambientIntensity) {
    ASSERT_MSG(shore, "shore");
    for (uint32_t k = 0; k < 3; ++k) {
        const float v = std::floor(255 * (d.z * directionalIntensity * float(directional[k]) / 255 +
                                          ambientIntensity * float(ambient[k]) / 255));
        shore->map.colour[k] = uint8_t(std::isfinite(v) ? std::clamp(v, 0.0f, 255.0f) : 0);
    }
}
