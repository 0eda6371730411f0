// The standard CRC-32 (reflected, polynomial 0xEDB88320, as in zip and PNG),
// which the archive keeps for every stream it stores.
#pragma once

#include <cstddef>
#include <cstdint>

// Continues crc over bytes of data. The register starts as crc inverted and
// the result is inverted again, so a start of 0 gives the standard CRC of the
// data, and feeding data in pieces (each call given the previous result)
// gives the same value as one call over all of it. Data may be null only
// when bytes is 0.
uint32_t CrcCompute(uint32_t crc, const void* data, size_t bytes);
