// Fuzz seeds of the map's parsers, made by the map writer.
#pragma once

#include "engine/map/testing/mapwrite_testing.h"

#include <vector>

// The input of the sub-record target: one byte choosing what reads the
// rest (MAP_FUZZ_*), then the payload.
constexpr uint8_t MAP_FUZZ_RECORDS = 0;      // sub-records, stage in bits 2..3
constexpr uint8_t MAP_FUZZ_PATH = 1;         // a dependency list
constexpr uint8_t MAP_FUZZ_LOCATIONS = 2;    // Stripped locations, bloated and loaded
constexpr uint8_t MAP_FUZZ_COLLISION = 3;    // a collision payload, parsed and gathered
inline uint8_t MapFuzzSelector(uint8_t what, uint32_t stage) { return uint8_t(what | stage << 2); }

std::vector<MapBytes> MapSeedsMsChunk();
// The file id the map targets convert and load every image under (their
// map parameters are scrambled for its name).
constexpr uint32_t MAP_FUZZ_FILE_ID = 0x3000;
// The generated world with props as the file server sends it, with a
// chunk of every row of the client's chunk table (VisData and the outside
// path library's mesh added to what the world writes).
MapBytes MapFuzzFullWorld();
// What the full world names, written into the default archive as a
// download leaves it: the props' and the ground cover's models and
// textures, the tile textures, the water's, sky's and foam's textures. The
// map targets put them there once, so that the props and the ground cover
// convert and the layers load what they name. False when a file cannot be
// written.
bool MapFuzzWriteWorldFiles();
// Bloated client maps: the converted worlds (the full world needs
// MapFuzzWriteWorldFiles first) and a few smaller ones.
std::vector<MapBytes> MapSeedsLoad();
// Stripped client maps as the file server sends them: the full world,
// worlds of a few sizes and seeds, and a map of a header and parameters
// alone.
std::vector<MapBytes> MapSeedsConvert();
// VisData payloads for a map of MAP_FUZZ_VIS_CHUNKS x MAP_FUZZ_VIS_CHUNKS
// terrain chunks: occluder tops over the generated world's terrain (its
// ridges raised by a prop's height), records for some chunks only, and none.
constexpr uint32_t MAP_FUZZ_VIS_CHUNKS = 8;
std::vector<MapBytes> MapSeedsVisData();
// Seeds of fuzz_map_layers: a byte picking the chunk (0 CubeMap, 1
// Occluders, 2 Sound), a point of three floats, then the payload: the
// generated world's chunks and small hand-made ones.
std::vector<MapBytes> MapSeedsLayers();
