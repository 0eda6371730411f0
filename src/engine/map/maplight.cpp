#include "engine/map/maplight.h"

#include "base/rtl/shared/handle.h"
#include "core/error/error.h"
#include "engine/map/mapdata_internal.h"
#include "engine/map/services/mapreader.h"

float LightIntensity(uint8_t code) { return 0.234375f * float(code) - 30.0f; }

MapLight* LightCreate() { return new MapLight; }

bool LightLoad(MapLight* light, uint32_t dataBytes, const void* data) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    CMapReader reader(bytes, bytes + dataBytes);
    uint16_t count = 0;
    if (!reader.Header(MAP_LIGHT_SIGNATURE, MAP_LIGHT_VERSION) || !reader.U16(&count) ||
        !reader.Has(size_t(count) * MAP_LIGHT_RECORD_BYTES))
        return false;
    light->records.GrowBy(count);
    light->lights.GrowBy(count);
    for (uint32_t i = 0; i < count; ++i) {
        int32_t x = 0, y = 0, z = 0;
        uint32_t nearRange = 0, farRange = 0;
        uint8_t code = 0;
        MapLightRecord record;
        reader.I32(&x);
        reader.I32(&y);
        reader.I32(&z);
        reader.U32(&nearRange);
        reader.U32(&farRange);
        reader.U8(&record.color[0]);
        reader.U8(&record.color[1]);
        reader.U8(&record.color[2]);
        reader.U8(&code);
        record.position = {float(x), float(y), float(z)};
        record.intensity = LightIntensity(code);
        record.nearRange = float(nearRange);
        record.farRange = float(farRange);
        light->records.Add(record);

        // The front end's colour word holds blue, green and red from the
        // lowest byte up.
        uint32_t color = uint32_t(record.color[2]) | uint32_t(record.color[1]) << 8 | uint32_t(record.color[0]) << 16;
        HGrLight handle = GrLightCreate(GR_LIGHT_OMNI, &color, record.intensity);
        GrLightSetDiffuse(handle, &color, record.intensity);
        GrVector3 position = {record.position.x, record.position.y, record.position.z};
        GrLightSetPosition(handle, &position, 0);
        GrLightSetRange(handle, record.nearRange, record.farRange);
        light->lights.Add(handle);
    }
    return true;
}

void LightDestroy(MapLight* light) {
    if (!light)
        return;
    for (HGrLight handle : light->lights)
        HandleClose(handle);
    delete light;
}

void MapChunkLightCreate(const MapDims&, uint32_t, uint32_t, MsProgress*, MapRecord* map) {
    ASSERT(!map->light);
    map->light = LightCreate();
}

void MapChunkLightDestroy(uint32_t stage, MapRecord* map) {
    ASSERT(stage == MAP_STAGE_BLOATED);
    ASSERT(map->light);
    LightDestroy(map->light);
    map->light = nullptr;
}

bool MapChunkLightLoad(uint32_t stage, const char16_t*, uint32_t, uintptr_t, uint32_t dataBytes, const uint8_t* data,
                       const char16_t*, MsProgress*, MapRecord* map) {
    ASSERT(stage == MAP_STAGE_BLOATED);
    ASSERT(!map->light);
    MapLight* light = LightCreate();
    if (!data || !LightLoad(light, dataBytes, data)) {
        // The map load does not destroy the entry that failed.
        LightDestroy(light);
        return false;
    }
    map->light = light;
    return true;
}
