/*
 * Reads and writes the tagged records of map chunks in their two layouts. At the Stripped stage a
 * record starts with its tag byte alone; at other stages a 32-bit little-endian length follows the
 * tag. Readers advance the caller's cursor, and a writer that does not yet know a length saves its
 * position, appends the payload and then patches it.
 */
#include "engine/map/services/mschunk.h"

#include "core/endian/endian.h"
#include "engine/map/services/mapchunkid.h"

namespace {

// Raw and Bloated: takes tag and length, then says whether the record fits.
bool ReadHeader(const uint8_t** cursor, const uint8_t* end, uint32_t* tag, uint32_t* length) {
    // Too few bytes leave the cursor and both outputs untouched; a length that overruns the end
    // also fails, but with the header already consumed.
    if (end - *cursor < ptrdiff_t(MS_CHUNK_HEADER_BYTES))
        return false;
    *tag = (*cursor)[0];
    *length = EndianLoad32(*cursor + 1);
    *cursor += MS_CHUNK_HEADER_BYTES;
    return *length <= size_t(end - *cursor);
}

}  // namespace

bool MsChunkReadTag(uint32_t stage, const uint8_t** cursor, const uint8_t* end, uint32_t tag, uint32_t* length) {
    if (stage == MAP_STAGE_STRIP) {
        ASSERT(length == nullptr);
        if (*cursor >= end)
            return false;
        // The byte is consumed even when the tag differs.
        return *(*cursor)++ == tag;
    }
    // These stay zero when the header is cut short; a request for tag 0 then matches, but fits is
    // false and the call still fails.
    uint32_t found = 0, bytes = 0;
    bool fits = ReadHeader(cursor, end, &found, &bytes);
    if (found != tag)
        return false;
    if (length)
        *length = bytes;
    return fits;
}

bool MsChunkReadNext(uint32_t stage, const uint8_t** cursor, const uint8_t* end, uint32_t* tag, uint32_t* length) {
    if (stage == MAP_STAGE_STRIP) {
        if (*cursor >= end)
            return false;
        *tag = *(*cursor)++;
        if (length)
            *length = 0;
        return true;
    }
    uint32_t bytes = 0;
    bool fits = ReadHeader(cursor, end, tag, &bytes);
    if (length)
        *length = bytes;
    return fits;
}

bool MsChunkSkip(uint32_t stage, const uint8_t** cursor, const uint8_t* end) {
    // Stripped records carry no length to skip by.
    ASSERT(stage != MAP_STAGE_STRIP);
    uint32_t tag = 0, length = 0;
    if (!ReadHeader(cursor, end, &tag, &length))
        return false;
    *cursor += length;
    return true;
}

void MsChunkWriteTag(uint32_t stage, uint32_t tag, uint32_t length, uint32_t* lengthPos, TArray<uint8_t>* buffer) {
    ASSERT(tag < 256);
    buffer->Add(uint8_t(tag));
    if (stage == MAP_STAGE_STRIP)
        return;
    // An offset rather than a pointer, because later appends may move the buffer.
    if (lengthPos)
        *lengthPos = buffer->Count();
    uint8_t bytes[4];
    EndianStore32(bytes, length);
    buffer->Append(bytes, 4);
}

void MsChunkPatchLength(uint32_t stage, uint32_t lengthPos, TArray<uint8_t>* buffer) {
    ASSERT(stage != MAP_STAGE_STRIP);
    ASSERT(lengthPos + 4 <= buffer->Count());
    // Counts what was appended after the length field: with the field at 11 and 35 bytes in the
    // buffer, 35 - 11 - 4 = 20. Patch before the next record is started, or its bytes are counted
    // too.
    uint32_t length = buffer->Count() - lengthPos - 4;
    EndianStore32(buffer->Ptr() + lengthPos, length);
}
