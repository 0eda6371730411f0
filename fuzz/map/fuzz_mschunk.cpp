// Sub-records and dependency lists of downloaded maps, and the Stripped
// payloads read through them: no read past the payload, no fault. The
// first byte chooses the reader (see mapseeds_testing.h), the rest is the
// payload.
#include "engine/map/collision/collapi.h"
#include "engine/map/locations/locations.h"
#include "engine/map/services/mapchunkid.h"
#include "engine/map/services/mappath.h"
#include "engine/map/services/mschunk.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

// Goes over the same payload up to three times from its start: reading record by record, skipping
// record by record, then one read by tag. The strip stage ends after the first pass.
void WalkRecords(uint32_t stage, const uint8_t* begin, const uint8_t* end) {
    const uint8_t* cursor = begin;
    uint32_t tag = 0, length = 0;
    // The strip stage asks for no length, so the loop there moves on only by what the reader
    // itself does to the cursor.
    uint32_t* lengthOut = stage == MAP_STAGE_STRIP ? nullptr : &length;
    while (MsChunkReadNext(stage, &cursor, end, &tag, lengthOut)) {
        Check(cursor <= end);
        if (stage != MAP_STAGE_STRIP) {
            // The length is compared with the bytes left before the cursor moves, so the addition
            // cannot form a pointer beyond the end.
            Check(length <= size_t(end - cursor));
            cursor += length;
        }
    }
    Check(cursor <= end);
    if (stage == MAP_STAGE_STRIP)
        return;
    cursor = begin;
    while (MsChunkSkip(stage, &cursor, end))
        Check(cursor <= end);
    Check(cursor <= end);
    cursor = begin;
    // The payload's own first byte serves as the tag; testing the cursor first keeps an empty
    // payload from being dereferenced.
    if (cursor < end && MsChunkReadTag(stage, &cursor, end, *begin, &length))
        Check(length <= size_t(end - cursor));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size || size > (1u << 20))
        return 0;
    // A copy of exactly the payload, so that the sanitizer sees any read
    // beyond it.
    std::vector<uint8_t> payload(data + 1, data + size);
    const uint8_t* begin = payload.data();
    const uint8_t* end = begin + payload.size();
    uint32_t bytes = uint32_t(payload.size());
    // The low two bits choose the reader and the rest the stage: 0x04 walks records at stage 1 %
    // MAP_STAGES, 0x07 goes to collision.
    switch (data[0] & 3) {
    case 0:
        WalkRecords((data[0] >> 2) % MAP_STAGES, begin, end);
        break;
    case 1:
        if (bytes) {
            TArray<char16_t> names;
            if (MapPathRead(bytes, begin, &names)) {
                // MapPathWrite gets a pointer and no count, so the list needs a closing zero.
                names.Add(0);
                TArray<uint8_t> again;
                MapPathWrite(names.Ptr(), &again);
            }
        }
        break;
    case 2: {
        TArray<uint8_t> bloated;
        if (LocationsBloat(bytes, begin, &bloated)) {
            MapLocations* locations = LocationsLoad(bloated.Count(), bloated.Ptr());
            // Whatever the expansion accepts must also load; a refusal here is a failure.
            Check(locations != nullptr);
            LocationsDestroy(locations);
        }
        break;
    }
    default:
        if (MapCollision* collision = CollisionLoad(bytes, begin, 1)) {
            TArray<CollisionPathVertex> vertices;
            TArray<CollisionPortalPoint> portals;
            CollisionGatherPathing(collision, &vertices, &portals);
            // Gathering must give exactly one vertex for each collision point.
            Check(vertices.Count() == collision->points.Count());
            CollisionDestroy(collision);
        }
        break;
    }
    return 0;
}
