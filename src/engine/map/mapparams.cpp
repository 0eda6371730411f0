/*
 * Fills in a map's rectangle, flags and GUID, from bare dimensions or from a stored payload, and
 * sets the model texture mode that goes with the texture level. The chunk handlers at the end wrap
 * MapParamsCreate and MapParamsLoad. Creating sets the mode at once; loading sets it only for
 * level 0, so for other levels MapParamsApplyTextureMode has to follow.
 */
#include "engine/map/mapparams.h"

#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "engine/map/mapdata_internal.h"
#include "engine/map/services/mapreader.h"
#include "engine/model/model.h"

namespace {

uint32_t TextureLevel(uint32_t flags) { return flags >> MAP_PARAMS_TEXTURE_LEVEL_SHIFT; }

}  // namespace

void MapParamsCreate(const MapDims& dims, MapParams* params) {
    uint32_t chunksX = MathRoundToUnsigned(dims.x / MAP_CHUNK_SIZE);
    uint32_t chunksY = MathRoundToUnsigned(dims.y / MAP_CHUNK_SIZE);
    // The rounded count must give the size back exactly: 1000 / 3072 rounds to 0 chunks, and 0 is
    // not 1000.
    ASSERT(float(chunksX) * MAP_CHUNK_SIZE == dims.x);
    ASSERT(float(chunksY) * MAP_CHUNK_SIZE == dims.y);
    // A map without a rectangle yet (no Map Parameters chunk) still gets
    // one chunk each way: no layer is sized by an empty rectangle.
    chunksX = chunksX ? chunksX : 1;
    chunksY = chunksY ? chunksY : 1;
    *params = {};
    // Integer halving puts an odd chunk on the positive side: 3 chunks run from -1 to 2 chunk
    // sizes, 1 chunk from 0 to 1.
    params->rect = {-float(chunksX / 2) * MAP_CHUNK_SIZE, -float(chunksY / 2) * MAP_CHUNK_SIZE,
                    float(chunksX - chunksX / 2) * MAP_CHUNK_SIZE, float(chunksY - chunksY / 2) * MAP_CHUNK_SIZE};
    params->flags = 3u << MAP_PARAMS_TEXTURE_LEVEL_SHIFT | MAP_PARAMS_FLAG_HIGH_TEXTURES;
    ModelSetTexMode(1);
}

bool MapParamsLoad(const char16_t* filename, uint32_t dataBytes, const void* data, MapParams* params) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    CMapReader reader(bytes, bytes + dataBytes);
    if (!reader.Header(MAP_PARAMS_SIGNATURE, MAP_PARAMS_VERSION) || !reader.Has(MAP_PARAMS_BYTES - 5))
        return false;
    MapParams read;
    reader.F32(&read.rect.x0);
    reader.F32(&read.rect.y0);
    reader.F32(&read.rect.x1);
    reader.F32(&read.rect.y1);
    reader.U32(&read.flags);
    uint32_t key = MapParamsGuidKey(filename);
    // XOR undoes itself, so the writer's key restores each word; another name gives a different
    // GUID, not a failure.
    for (uint32_t& word : read.guid) {
        reader.U32(&word);
        word ^= key;
    }
    // Tested before the texture mode or *params is touched, so a refused payload changes neither.
    if (!MapRectIsUsable(read.rect))
        return false;
    uint32_t level = TextureLevel(read.flags);
    if (!level) {
        read.flags |= 1u << MAP_PARAMS_TEXTURE_LEVEL_SHIFT;
        ModelSetTexMode(0);
    }
    if (level >= 3)
        read.flags |= MAP_PARAMS_FLAG_HIGH_TEXTURES;
    else
        read.flags &= ~MAP_PARAMS_FLAG_HIGH_TEXTURES;
    *params = read;
    return true;
}

void MapParamsApplyTextureMode(const MapParams& params) { ModelSetTexMode(TextureLevel(params.flags) >= 3); }

void MapParamsResetTextureMode() { ModelSetTexMode(0); }

void MapChunkParamsCreate(const MapDims& dims, uint32_t, uint32_t, MsProgress*, MapRecord* map) {
    MapParamsCreate(dims, &map->params);
}

bool MapChunkParamsLoad(uint32_t, const char16_t* filename, uint32_t, uintptr_t, uint32_t dataBytes,
                        const uint8_t* data, const char16_t*, MsProgress*, MapRecord* map) {
    return data && MapParamsLoad(filename, dataBytes, data, &map->params);
}

bool MapChunkParamsBloat(uint32_t stage, uint32_t, uint32_t dataBytes, const uint8_t* data, const char16_t*,
                         MapConvertState* state, MsProgress*, TArray<uint8_t>* output) {
    if (stage != MAP_STAGE_BLOATED)
        return true;
    if (!data)
        return false;
    output->Append(data, dataBytes);
    // Parsing starts at the output's first byte, so output has to come in empty. The rectangle and
    // flags are not scrambled and read right under any name; the GUID words depend on it.
    return MapParamsLoad(u"FILT", output->Count(), output->Ptr(), &state->params);
}
