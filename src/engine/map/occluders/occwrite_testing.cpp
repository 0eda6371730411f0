/*
 * Builds an occluders payload in memory: signature, version and list tag, a 16-bit entry count,
 * then for each entry its vertex count, id and coordinates, and a closing 255 byte.
 */
#include "engine/map/occluders/occwrite_testing.h"

#include "base/rtl/mem/array.h"
#include "engine/map/occluders/occluders.h"
#include "engine/map/services/mapreader.h"

std::vector<uint8_t> OccludersWritePayload(const std::vector<OccludersWriteEntry>& entries) {
    TArray<uint8_t> out(256);
    MapWriteU32(&out, OCCLUDERS_SIGNATURE);
    MapWriteU32(&out, OCCLUDERS_VERSION);
    MapWriteU8(&out, uint8_t(OCCLUDERS_TAG_LIST));
    MapWriteU16(&out, uint16_t(entries.size()));
    for (const OccludersWriteEntry& e : entries) {
        // The count takes one byte, so an entry may hold at most 255 vertices.
        MapWriteU8(&out, uint8_t(e.vertices.size()));
        MapWriteU32(&out, e.id);
        for (const CVector3& v : e.vertices) {
            MapWriteF32(&out, v.x);
            MapWriteF32(&out, v.y);
            MapWriteF32(&out, v.z);
        }
    }
    MapWriteU8(&out, 255);
    return {out.begin(), out.end()};
}
