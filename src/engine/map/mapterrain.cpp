// The chunk-table row of the terrain: the flat default, the import of the
// Bloated chunk, and the bloat, which imports its own output at once so
// that the conversion's later steps can read the heights.
#include "base/rtl/context/prop.h"
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/map/mapdata_internal.h"
#include "engine/map/terrain/trndata.h"

namespace {

// The terrain flags of the map: the parameters' flag word.
uint32_t TerrainFlags(const MapParams& params) { return params.flags; }

}  // namespace

void MapChunkTerrainCreate(const MapDims&, uint32_t type, uint32_t, MsProgress*, MapRecord* map) {
    ASSERT(!map->terrain);
    if (type != MAP_TYPE_CLIENT) {
        LogMsg(LOG_SEVERITY_ERROR, "Client cannot create server maps");
        return;
    }
    map->terrain = TrnCreate(map->params.rect, TerrainFlags(map->params), PropIsInteractive() != 0);
}

void MapChunkTerrainDestroy(uint32_t stage, MapRecord* map) {
    ASSERT(stage == MAP_STAGE_BLOATED);
    if (!map->terrain)
        return;
    TrnDestroy(map->terrain);
    map->terrain = nullptr;
}

bool MapChunkTerrainLoad(uint32_t stage, const char16_t*, uint32_t, uintptr_t, uint32_t dataBytes,
                         const uint8_t* data, const char16_t* filenames, MsProgress* progress, MapRecord* map) {
    ASSERT(stage == MAP_STAGE_BLOATED);
    ASSERT(!map->terrain);
    if (!data || !dataBytes)
        return false;
    map->terrain = TrnImport(map->params.rect, TerrainFlags(map->params), dataBytes, data,
                             filenames ? filenames : u"", progress, PropIsInteractive() != 0);
    return map->terrain != nullptr;
}

bool MapChunkTerrainBloat(uint32_t stage, uint32_t, uint32_t dataBytes, const uint8_t* data, const char16_t*,
                          MapConvertState* state, MsProgress* progress, TArray<uint8_t>* output) {
    if (stage != MAP_STAGE_BLOATED)
        return true;
    if (!data)
        return false;
    if (!TrnDataBloat(state->params.rect, dataBytes, data, progress, output))
        return false;
    // The conversion needs the heights only: no tile texture is opened and
    // no graphics object made.
    ASSERT(!state->terrain);
    state->terrain = TrnImport(state->params.rect, TerrainFlags(state->params), output->Count(), output->Ptr(), u"",
                               progress, false);
    return state->terrain != nullptr;
}
