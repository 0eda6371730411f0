// The chunk-table row of the VisData chunk. A map loads without its VisData
// when the chunk is damaged: the terrain alone then decides what is seen.
#include "core/error/error.h"
#include "engine/map/mapdata_internal.h"
#include "engine/map/mapvis.h"

void MapChunkVisDataDestroy(uint32_t, MapRecord* map) {
    VisDataFree(map->visData);
    map->visData = nullptr;
}

bool MapChunkVisDataLoad(uint32_t stage, const char16_t*, uint32_t, uintptr_t, uint32_t dataBytes,
                         const uint8_t* data, const char16_t*, MsProgress*, MapRecord* map) {
    ASSERT(stage == MAP_STAGE_BLOATED);
    ASSERT(!map->visData);
    map->visData = VisDataLoad(map->params.rect, dataBytes, data);
    if (map->visData)
        MapVisSetMargin(map->visData->margin);
    return true;
}
