// The client's chunk-file container: "ffwm", a type byte, then chunks of
// {u32 id, u32 size, data}, little-endian, unpadded. Models, terrain
// textures, map data and more are chunk files; the type byte tells the
// kind. The module parses an image held in memory (no file I/O), hands out
// chunk data by id, builds chunks in growable buffers and writes the whole
// file into a byte array.
//
// Images come from downloaded content: check one with RiffGetType before
// opening it (RiffOpen asserts on a bad header). A truncated last chunk is
// dropped silently, empty chunks with a log line; a later chunk of an id
// replaces the earlier one's data, and chunks keep their first-seen order.
#pragma once

#include "base/rtl/mem/array.h"

#include <cstdint>

struct HandleRecord;
using HRiff = HandleRecord*;

constexpr uint32_t RIFF_SIGNATURE = 0x6D776666;  // "ffwm" read little-endian
constexpr uint8_t RIFF_TYPE_INVALID = 0;
constexpr uint8_t RIFF_TYPES = 9;                 // valid types are 1 to 8
constexpr unsigned RIFF_HEADER_BYTES = 5;

constexpr uint32_t RIFF_CREATE_NO_COPY = 1;  // the caller keeps the image alive and frees it
constexpr uint32_t RIFF_CREATE_WRITE = 2;    // chunks may be written
constexpr uint32_t RIFF_CREATE_APPEND = 4;   // only new chunks may be written

// The type, or 0 when the image is shorter than the header, lacks the
// signature or has a type above 8.
uint8_t RiffGetType(unsigned bytes, const void* data);
HRiff RiffOpen(uint32_t flags, unsigned dataBytes, const void* data);
HRiff RiffCreate(uint8_t type);  // empty and writable

// The chunk's data and size (valid until the chunk is rewritten or the file
// closed), or null with 0 for a missing or empty chunk.
const uint8_t* RiffChunkLock(HRiff riff, uint32_t id, unsigned* bytes);
void RiffChunkUnlock(HRiff riff, uint32_t id);
// The chunk's write buffer, emptied, for the caller to fill; a missing
// chunk is created at the end of the order. Unlocking makes the buffer's
// contents the chunk's data (an empty chunk is not written out).
TArray<uint8_t>* RiffChunkLockWrite(HRiff riff, uint32_t id);
void RiffChunkUnlockWrite(HRiff riff, uint32_t id);
// Appends the whole file to buffer: header, then every non-empty chunk in
// chunk order.
void RiffWrite(HRiff riff, TArray<uint8_t>* buffer);
