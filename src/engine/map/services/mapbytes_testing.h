// Byte images of map payloads for the map writer and tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

using MapBytes = std::vector<uint8_t>;

// The appends of mapreader.h (MapWriteU32 and the rest) onto a MapBytes.
struct CMapBytesBuffer {
    MapBytes* bytes;
    void Add(uint8_t value) { bytes->push_back(value); }
    void Append(const uint8_t* p, size_t n) { bytes->insert(bytes->end(), p, p + n); }
};
