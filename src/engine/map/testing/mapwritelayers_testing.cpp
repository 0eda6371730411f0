/*
 * Serialises the payloads of single map layers, field by field, into a byte vector wrapped by a
 * CMapBytesBuffer. Parameters, mission and lights open with a signature word and a version byte
 * from WriteHeader, while the map header writes its version as a full word. Lists are preceded by
 * a 16-bit count, so a caller must keep them to 65535 entries.
 */
#include "engine/map/maplight.h"
#include "engine/map/mapmission.h"
#include "engine/map/mapparams.h"
#include "engine/map/services/mapreader.h"
#include "engine/map/testing/mapwrite_testing.h"

namespace {

void WriteHeader(CMapBytesBuffer* out, uint32_t signature, uint8_t version) {
    MapWriteU32(out, signature);
    MapWriteU8(out, version);
}

}  // namespace

MapBytes MapWriteHeader(uint32_t version) {
    MapBytes bytes;
    CMapBytesBuffer out{&bytes};
    MapWriteU32(&out, 0x39871124);
    MapWriteU32(&out, version);
    return bytes;
}

MapBytes MapWriteParams(const MapParams& params, const char16_t* filename) {
    MapBytes bytes;
    CMapBytesBuffer out{&bytes};
    WriteHeader(&out, MAP_PARAMS_SIGNATURE, MAP_PARAMS_VERSION);
    MapWriteF32(&out, params.rect.x0);
    MapWriteF32(&out, params.rect.y0);
    MapWriteF32(&out, params.rect.x1);
    MapWriteF32(&out, params.rect.y1);
    MapWriteU32(&out, params.flags);
    // XOR undoes itself, so a reader deriving the same key from the same filename gets the GUID
    // back. Another filename may give another key.
    uint32_t key = MapParamsGuidKey(filename);
    for (uint32_t word : params.guid)
        MapWriteU32(&out, word ^ key);
    return bytes;
}

MapParams MapWriteParamsOfChunks(uint32_t chunksX, uint32_t chunksY, const uint32_t guid[4]) {
    MapParams params = {};
    // The halves round down, so an odd count puts its extra chunk on the positive side: 5 chunks
    // run from -2 to 3 chunk sizes. The negation comes after the cast to float, since negating the
    // unsigned half would wrap.
    params.rect = {-float(chunksX / 2) * MAP_CHUNK_SIZE, -float(chunksY / 2) * MAP_CHUNK_SIZE,
                   float(chunksX - chunksX / 2) * MAP_CHUNK_SIZE, float(chunksY - chunksY / 2) * MAP_CHUNK_SIZE};
    params.flags = 3u << MAP_PARAMS_TEXTURE_LEVEL_SHIFT | MAP_PARAMS_FLAG_HIGH_TEXTURES;
    for (uint32_t i = 0; i < 4; ++i)
        params.guid[i] = guid[i];
    return params;
}

MapBytes MapWriteMissionPayload(const MapWriteMission& mission) {
    MapBytes bytes;
    CMapBytesBuffer out{&bytes};
    WriteHeader(&out, MAP_MISSION_SIGNATURE, MAP_MISSION_VERSION);
    for (const CVector3* v : {&mission.eye, &mission.target}) {
        MapWriteF32(&out, v->x);
        MapWriteF32(&out, v->y);
        MapWriteF32(&out, v->z);
    }
    // Leaving here omits the counts too, unlike three empty lists, which still add three 16-bit
    // zeros.
    if (!mission.writeLists)
        return bytes;
    for (const std::vector<MapWriteStartPoint>& list : mission.points) {
        MapWriteU16(&out, uint16_t(list.size()));
        // A point takes 13 bytes; the casts keep the bit patterns of negative coordinates and
        // angles.
        for (const MapWriteStartPoint& point : list) {
            MapWriteU32(&out, uint32_t(point.x));
            MapWriteU32(&out, uint32_t(point.y));
            MapWriteU8(&out, uint8_t(point.angle));
            MapWriteU32(&out, point.value);
        }
    }
    MapWriteU16(&out, uint16_t(mission.words.size()));
    for (const auto& [word0, word1] : mission.words) {
        MapWriteU32(&out, word0);
        MapWriteU32(&out, word1);
    }
    return bytes;
}

MapBytes MapWriteLightPayload(const std::vector<MapWriteLight>& lights) {
    MapBytes bytes;
    CMapBytesBuffer out{&bytes};
    WriteHeader(&out, MAP_LIGHT_SIGNATURE, MAP_LIGHT_VERSION);
    MapWriteU16(&out, uint16_t(lights.size()));
    for (const MapWriteLight& light : lights) {
        MapWriteU32(&out, uint32_t(light.x));
        MapWriteU32(&out, uint32_t(light.y));
        MapWriteU32(&out, uint32_t(light.z));
        MapWriteU32(&out, light.nearRange);
        MapWriteU32(&out, light.farRange);
        MapWriteU8(&out, light.red);
        MapWriteU8(&out, light.green);
        MapWriteU8(&out, light.blue);
        MapWriteU8(&out, light.code);
    }
    return bytes;
}
