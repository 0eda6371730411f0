/*
 * Builds a collision payload in the layout the parser reads, with both counts taken from the
 * shapes given.
 */
#include "engine/map/collision/collwrite_testing.h"

#include "engine/map/collision/collapi.h"
#include "engine/map/services/mapreader.h"

MapBytes MapWriteCollision(const std::vector<std::vector<MapWriteCollisionPoint>>& shapes) {
    MapBytes bytes;
    CMapBytesBuffer out{&bytes};
    MapWriteU32(&out, COLLISION_SIGNATURE);
    MapWriteU8(&out, COLLISION_VERSION);
    // The total is summed beforehand because it precedes the shapes in the payload.
    size_t points = 0;
    for (const auto& shape : shapes)
        points += shape.size();
    MapWriteU16(&out, uint16_t(shapes.size()));
    MapWriteU16(&out, uint16_t(points));
    for (const auto& shape : shapes) {
        MapWriteU8(&out, uint8_t(shape.size()));
        for (const MapWriteCollisionPoint& point : shape) {
            // The cast keeps the bits of a negative coordinate: -5 is written as 0xFFFFFFFB and
            // read back as -5.
            MapWriteU32(&out, uint32_t(point.x));
            MapWriteU32(&out, uint32_t(point.y));
            MapWriteU8(&out, point.flags);
        }
    }
    return bytes;
}
