// The locations layer of a map: two lists of located points whose meaning
// is the server's; the client only loads and keeps them.
//
// Payload: u32 signature, u32 0, then sub-records: tags 0 and 1 each a list
// (u16 count and the points), 255 the end. Bloated points are 16 bytes
// {x, y, value, angle} as floats; Stripped ones 11 bytes {x f32, y f32, u8
// angle in 256ths of a turn, u16 value}.
#pragma once

#include "base/rtl/mem/array.h"

#include <cstdint>

constexpr uint32_t LOCATIONS_SIGNATURE = 0x090923F8;
constexpr uint32_t LOCATIONS_LISTS = 2;
constexpr uint32_t LOCATIONS_STRIPPED_POINT_BYTES = 11;
constexpr uint32_t LOCATIONS_BLOATED_POINT_BYTES = 16;

struct MapLocationPoint {
    float x, y;
    float value;
    float angle;   // radians
};

struct MapLocations {
    TArray<MapLocationPoint> lists[LOCATIONS_LISTS]{TArray<MapLocationPoint>(16), TArray<MapLocationPoint>(16)};
};

MapLocations* LocationsCreate();
void LocationsDestroy(MapLocations* locations);
// The Bloated payload; null when it is not one (wrong header, a record
// that does not fit, an unknown tag or no end record).
MapLocations* LocationsLoad(uint32_t dataBytes, const void* data);
// Stripped payload to Bloated, appended to output; false for a bad payload.
bool LocationsBloat(uint32_t dataBytes, const void* data, TArray<uint8_t>* output);
