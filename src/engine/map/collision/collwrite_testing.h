// The writer of collision payloads.
#pragma once

#include "engine/map/services/mapbytes_testing.h"

#include <vector>

// Whole numbers, as stored in the payload; the parser makes floats of them.
struct MapWriteCollisionPoint {
    int32_t x, y;
    uint8_t flags;
};
MapBytes MapWriteCollision(const std::vector<std::vector<MapWriteCollisionPoint>>& shapes);
