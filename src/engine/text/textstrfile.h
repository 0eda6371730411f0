// String files: the records of one language's strings, one after the other
// in id order.
//
// A record is a 6-byte header {u16 bytes (header included), u16 base,
// u8 bits, u8 reserved} and its payload. A plain record (base 0, bits 16, an
// even payload) holds UTF-16LE units without a terminator; any other header
// makes the payload a stream of bits-wide codes, least significant bit first:
// 0 ends the string, 1 to 31 are the characters of a fixed table, 32 and up
// the character base + code - 32.
#pragma once

#include "base/rtl/mem/array.h"

#include <cstdint>

constexpr uint32_t TEXT_STRING_HEADER_BYTES = 6;
constexpr uint32_t TEXT_STRING_CODE_TABLE_COUNT = 31;

// The character of table code 1 .. 31 (index code - 1).
extern const char16_t s_textStringCodeTable[TEXT_STRING_CODE_TABLE_COUNT];

struct TextStringHeader {
    uint16_t bytes;
    uint16_t base;
    uint8_t bits;
};

TextStringHeader TextStringReadHeader(const uint8_t* record);

// The size of the record at offset of a file of size bytes, or 0 when it is
// not a record: it runs past the end, is shorter than its header, or has a
// code width outside 1 .. 16.
uint32_t TextStringRecordCheck(const uint8_t* data, uint32_t size, uint32_t offset);

// The terminated string of a record already checked, its payload deciphered
// with key first when key is not 0 (the key's 8 bytes in little-endian
// order). scratch holds the deciphered payload. False, with an empty string,
// when a packed payload is not a string: a code past U+FFFF or no end code.
bool TextStringUnpack(const uint8_t* record, uint64_t key, TArray<char16_t>* string, TArray<uint8_t>* scratch);
