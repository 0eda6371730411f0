// Huffman decoding of the Layer III spectrum: the standard's code tables
// (data, mp3hufftab.cpp) and the decoding structures Mp3Startup builds from
// them: a first-level lookup by the next 8 bits, and a binary tree for the
// longer codes.
#pragma once

#include <cstdint>

struct Mp3HuffCode {
    uint16_t code;   // read most significant bit first
    uint8_t length;
};

struct Mp3HuffTable {
    const Mp3HuffCode* codes;   // width * width pairs, row by x; null for table 0
    uint8_t width;
    uint8_t linbits;
};

extern const Mp3HuffTable g_mp3HuffTables[32];
extern const Mp3HuffCode* const g_mp3CountTables[2];

// A decoder for one code set, in up to three steps.
// - lookup, by the next 8 bits: the value (x << 4 | y for pairs, v w x y for
//   quadruples) in bits 0-7 and the code's length in bits 8-11 for codes of
//   at most 8 bits; for longer ones MP3_HUFF_LEAF, the bit count k - 1 of the
//   second step in bits 12-14 and its table's offset in bits 0-11;
// - second, by the k bits after those 8: the value and the whole length
//   (bits 8-12), or MP3_HUFF_LEAF and the tree node reached after 16 bits;
// - tree: per node and bit the child node, MP3_HUFF_LEAF | value, or
//   MP3_HUFF_NONE where no code goes. Damaged data that runs into a place
//   where no code goes stops there with the value 0.
constexpr uint16_t MP3_HUFF_LEAF = 0x8000;
constexpr uint16_t MP3_HUFF_NONE = 0xFFFF;
constexpr uint32_t MP3_HUFF_NODES = 512;
constexpr uint32_t MP3_HUFF_SECOND = 1024;

struct Mp3HuffDecoder {
    uint16_t lookup[256];
    uint16_t second[MP3_HUFF_SECOND];
    uint16_t tree[MP3_HUFF_NODES][2];
};

// Builds every decoder from the table data; false on a fault in the data.
bool Mp3BuildHuffDecoders();

// Builds the decoder of a code set of count entries; false when the codes
// do not form a prefix code (a fault in the table data).
bool Mp3BuildHuffDecoder(const Mp3HuffCode* codes, uint32_t count, uint32_t width, Mp3HuffDecoder* out);

// The decoder of table_select (tables 4 and 14 read with 5 and 15), and of
// count-1 set 0 (A) or 1 (B). Null for table 0.
const Mp3HuffDecoder* Mp3PairDecoder(uint32_t tableSelect);
const Mp3HuffDecoder* Mp3CountDecoder(uint32_t set);

// Decodes one code at *bitPos from buf: the value, with *bitPos advanced by
// the code's length.
inline uint32_t Mp3HuffDecode(const Mp3HuffDecoder* dec, const uint8_t* buf, uint32_t* bitPos);

#include "engine/sound/mp3/mp3bits.h"

inline uint32_t Mp3HuffDecode(const Mp3HuffDecoder* dec, const uint8_t* buf, uint32_t* bitPos) {
    const uint32_t word = Mp3Word(buf, *bitPos);
    const uint16_t e = dec->lookup[word >> 24];
    if (!(e & MP3_HUFF_LEAF)) {
        *bitPos += e >> 8;
        return e & 0xFF;
    }
    const uint32_t k = ((e >> 12) & 7) + 1;
    const uint16_t e2 = dec->second[(e & 0xFFF) + ((word << 8) >> (32 - k))];
    if (!(e2 & MP3_HUFF_LEAF)) {
        *bitPos += e2 >> 8;
        return e2 & 0xFF;
    }
    // Codes longer than 16 bits: down the tree, one bit at a time. The
    // longest code is 19 bits and the word holds at least 25.
    uint32_t node = e2 & 0x3FF;
    uint32_t used = 16;
    uint32_t bits = word << 16;
    for (;;) {
        const uint16_t next = dec->tree[node][bits >> 31];
        bits <<= 1;
        ++used;
        if (next == MP3_HUFF_NONE) {
            *bitPos += used;
            return 0;
        }
        if (next & MP3_HUFF_LEAF) {
            *bitPos += used;
            return next & 0xFF;
        }
        node = next;
        if (used >= 24) {
            *bitPos += used;
            return 0;
        }
    }
}
