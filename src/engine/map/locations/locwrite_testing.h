// The writer of locations payloads, Stripped and Bloated.
#pragma once

#include "engine/map/services/mapbytes_testing.h"

#include <vector>

struct MapWriteLocation {
    float x, y;
    uint8_t angle;     // 256ths of a turn
    uint16_t value;
};
// Stripped: the lists as tags 0 and 1, then the end tag.
MapBytes MapWriteLocationsStripped(const std::vector<MapWriteLocation> lists[2]);
// Bloated: the lists' points as the client reads them.
struct MapWriteLocationBloated {
    float x, y, value, angle;
};
MapBytes MapWriteLocationsBloated(const std::vector<MapWriteLocationBloated> lists[2], bool endTag = true);
