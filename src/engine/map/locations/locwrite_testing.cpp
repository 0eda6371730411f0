/*
 * Builds locations payloads in memory for the tests, in either stage. Both writers lay down the
 * same 8-byte header and then one record for each list, even an empty one. Fields are written as
 * given, with no scaling, so the test decides the stored values.
 */
#include "engine/map/locations/locwrite_testing.h"

#include "engine/map/locations/locations.h"
#include "engine/map/services/mapchunkid.h"
#include "engine/map/services/mapreader.h"
#include "engine/map/services/mschunk.h"

namespace {

MapBytes ToBytes(const TArray<uint8_t>& buffer) { return MapBytes(buffer.Ptr(), buffer.Term()); }

}  // namespace

MapBytes MapWriteLocationsStripped(const std::vector<MapWriteLocation> lists[2]) {
    TArray<uint8_t> buffer;
    MapWriteU32(&buffer, LOCATIONS_SIGNATURE);
    MapWriteU32(&buffer, 0);
    for (uint32_t tag = 0; tag < LOCATIONS_LISTS; ++tag) {
        MsChunkWriteTag(MAP_STAGE_STRIP, tag, 0, nullptr, &buffer);
        // The cast keeps only the low 16 bits, so a list must stay within 65535 points for the
        // count to match the points written.
        MapWriteU16(&buffer, uint16_t(lists[tag].size()));
        for (const MapWriteLocation& point : lists[tag]) {
            MapWriteF32(&buffer, point.x);
            MapWriteF32(&buffer, point.y);
            MapWriteU8(&buffer, point.angle);
            MapWriteU16(&buffer, point.value);
        }
    }
    MsChunkWriteTag(MAP_STAGE_STRIP, MS_CHUNK_TAG_END, 0, nullptr, &buffer);
    return ToBytes(buffer);
}

MapBytes MapWriteLocationsBloated(const std::vector<MapWriteLocationBloated> lists[2], bool endTag) {
    TArray<uint8_t> buffer;
    MapWriteU32(&buffer, LOCATIONS_SIGNATURE);
    MapWriteU32(&buffer, 0);
    for (uint32_t tag = 0; tag < LOCATIONS_LISTS; ++tag) {
        uint32_t lengthPos = 0;
        // lengthPos keeps the place of the length until the points are written and the patch can
        // fill it in. Stripped records carry no length, so their writer passes null.
        MsChunkWriteTag(MAP_STAGE_BLOATED, tag, 0, &lengthPos, &buffer);
        MapWriteU16(&buffer, uint16_t(lists[tag].size()));
        for (const MapWriteLocationBloated& point : lists[tag]) {
            MapWriteF32(&buffer, point.x);
            MapWriteF32(&buffer, point.y);
            MapWriteF32(&buffer, point.value);
            MapWriteF32(&buffer, point.angle);
        }
        MsChunkPatchLength(MAP_STAGE_BLOATED, lengthPos, &buffer);
    }
    // Without the end tag the payload stops right after the last list, which gives a test the
    // unfinished form.
    if (endTag)
        MsChunkWriteTag(MAP_STAGE_BLOATED, MS_CHUNK_TAG_END, 0, nullptr, &buffer);
    return ToBytes(buffer);
}
