// Tagged sub-records inside map chunk payloads. In the Raw and Bloated
// stages a record is {u8 tag, u32 length, length bytes}; in the Stripped
// stage only the tag precedes the record, whose size its reader knows from
// the tag and the contents.
//
// Payloads come from downloaded maps: every read is bounded by end and
// fails rather than reading past it; a record whose length runs past the
// end fails after the cursor has moved past its header.
#pragma once

#include "base/rtl/mem/array.h"

#include <cstdint>

constexpr uint32_t MS_CHUNK_HEADER_BYTES = 5;   // tag and length, Raw and Bloated
constexpr uint32_t MS_CHUNK_TAG_END = 255;

// Reads a header and answers whether it has the expected tag and its record
// fits before end. In the Stripped stage length must be null (there is none).
bool MsChunkReadTag(uint32_t stage, const uint8_t** cursor, const uint8_t* end, uint32_t tag, uint32_t* length);
// Reads a header whatever its tag; false when it does not fit, or (Raw and
// Bloated) its record does not.
bool MsChunkReadNext(uint32_t stage, const uint8_t** cursor, const uint8_t* end, uint32_t* tag, uint32_t* length);
// Moves past a whole record (not in the Stripped stage); false, with the
// cursor never past end, when it does not fit.
bool MsChunkSkip(uint32_t stage, const uint8_t** cursor, const uint8_t* end);

// Appends a header; lengthPos (when asked, not Stripped) gets the array
// position of the length field, for MsChunkPatchLength.
void MsChunkWriteTag(uint32_t stage, uint32_t tag, uint32_t length, uint32_t* lengthPos, TArray<uint8_t>* buffer);
// Sets the length at lengthPos to the bytes written after it since.
void MsChunkPatchLength(uint32_t stage, uint32_t lengthPos, TArray<uint8_t>* buffer);
