/*
 * Turns a locations payload into lists in memory, and rewrites a Stripped payload as a Bloated
 * one. Both paths start with ReadHeader, then walk the records up to the end tag and refuse the
 * payload at the first record that does not hold. The load steps by each record's stored length;
 * the bloat has no length to go by and works out the size from the point count. What
 * LocationsBloat appends is in the form LocationsLoad reads.
 */
#include "engine/map/locations/locations.h"

#include "core/error/error.h"
#include "engine/map/services/mapchunkid.h"
#include "engine/map/services/mapreader.h"
#include "engine/map/services/mschunk.h"

namespace {

constexpr float LOCATIONS_VALUE_SCALE = 0.9999847f;
constexpr float LOCATIONS_ANGLE_SCALE = 0.024543693f;   // 2 pi / 256

bool ReadHeader(CMapReader* reader) {
    uint32_t signature = 0, zero = 1;
    return reader->U32(&signature) && reader->U32(&zero) && signature == LOCATIONS_SIGNATURE && zero == 0;
}

// One Bloated list record: its count of points must fit in the record.
bool LoadList(const uint8_t* record, uint32_t length, TArray<MapLocationPoint>* list) {
    CMapReader reader(record, record + length);
    uint16_t count = 0;
    // This one test covers the whole loop, so the reads below go unchecked: a count of 2 needs 32
    // bytes after the count. It stands before GrowBy so that a false count reserves nothing.
    if (!reader.U16(&count) || !reader.Has(size_t(count) * LOCATIONS_BLOATED_POINT_BYTES))
        return false;
    list->GrowBy(count);
    for (uint32_t i = 0; i < count; ++i) {
        MapLocationPoint point;
        reader.F32(&point.x);
        reader.F32(&point.y);
        reader.F32(&point.value);
        reader.F32(&point.angle);
        list->Add(point);
    }
    return true;
}

bool LoadRecords(const uint8_t* cursor, const uint8_t* end, MapLocations* locations) {
    for (;;) {
        uint32_t tag = 0, length = 0;
        if (!MsChunkReadNext(MAP_STAGE_BLOATED, &cursor, end, &tag, &length))
            return false;
        // The end tag must be tested before the list range, which would refuse 255 as an unknown
        // tag.
        if (tag == MS_CHUNK_TAG_END)
            return true;
        if (tag >= LOCATIONS_LISTS || !LoadList(cursor, length, &locations->lists[tag]))
            return false;
        cursor += length;
    }
}

}  // namespace

MapLocations* LocationsCreate() { return new MapLocations; }

void LocationsDestroy(MapLocations* locations) {
    ASSERT(locations);
    delete locations;
}

MapLocations* LocationsLoad(uint32_t dataBytes, const void* data) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    CMapReader reader(bytes, bytes + dataBytes);
    if (!ReadHeader(&reader))
        return nullptr;
    MapLocations* locations = LocationsCreate();
    if (!LoadRecords(reader.Cursor(), reader.End(), locations)) {
        LocationsDestroy(locations);
        return nullptr;
    }
    // The counts are final only here, since a repeated tag adds to the same list.
    for (TArray<MapLocationPoint>& list : locations->lists)
        list.SetAlloc(list.Count(), list.Count());
    return locations;
}

bool LocationsBloat(uint32_t dataBytes, const void* data, TArray<uint8_t>* output) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    CMapReader reader(bytes, bytes + dataBytes);
    if (!ReadHeader(&reader))
        return false;
    // The 8 header bytes are the same in both stages. From here on a false return leaves in output
    // whatever was appended so far.
    output->Append(bytes, 8);
    for (;;) {
        // MsChunkReadNext moves only this copy; the reader itself then steps over the one-byte
        // tag.
        const uint8_t* cursor = reader.Cursor();
        uint32_t tag = 0;
        if (!MsChunkReadNext(MAP_STAGE_STRIP, &cursor, reader.End(), &tag, nullptr))
            return false;
        reader.Skip(1);
        if (tag == MS_CHUNK_TAG_END) {
            MsChunkWriteTag(MAP_STAGE_BLOATED, MS_CHUNK_TAG_END, 0, nullptr, output);
            return true;
        }
        uint16_t count = 0;
        if (tag >= LOCATIONS_LISTS || !reader.U16(&count) ||
            !reader.Has(size_t(count) * LOCATIONS_STRIPPED_POINT_BYTES))
            return false;
        uint32_t lengthPos = 0;
        // The length goes in as 0 and is patched once the points are written; a record of one
        // point comes to 2 + 16 = 18 bytes.
        MsChunkWriteTag(MAP_STAGE_BLOATED, tag, 0, &lengthPos, output);
        MapWriteU16(output, count);
        for (uint32_t i = 0; i < count; ++i) {
            float x = 0, y = 0;
            uint8_t angle = 0;
            uint16_t value = 0;
            reader.F32(&x);
            reader.F32(&y);
            // Stripped holds the angle before the value and Bloated the value before the angle, so
            // a point is read in full before any of it is written.
            reader.U8(&angle);
            reader.U16(&value);
            MapWriteF32(output, x);
            MapWriteF32(output, y);
            // A value of 1000 becomes 999.9847, and an angle of 64 becomes 1.5707964.
            MapWriteF32(output, float(value) * LOCATIONS_VALUE_SCALE);
            MapWriteF32(output, float(angle) * LOCATIONS_ANGLE_SCALE);
        }
        MsChunkPatchLength(MAP_STAGE_BLOATED, lengthPos, output);
    }
}
