// Sound chunk payloads and their name lists for tests, fuzz seeds and
// tools/mapgen. Never in the product.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MapSoundWriteEmitter {
    uint16_t first, second;   // name indices, 0xFFFF none
    int32_t x, y;
    uint32_t inner, outer, middle;
};
std::vector<uint8_t> MapSoundWritePayload(uint16_t firstDefault, uint16_t secondDefault,
                                          const std::vector<MapSoundWriteEmitter>& emitters);
// The names one after another, each with its terminator, and the empty
// name that ends the list.
std::u16string MapSoundWriteNames(const std::vector<std::u16string>& names);
