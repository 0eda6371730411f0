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

// A decoder for one code set. Lookup entries: bits 0-7 the value (x << 4 | y
// for pairs, v w x y for quadruples) and bits 8-11 the code's length when it
// is at most 8 bits; MP3_HUFF_LEAF set sends the decoder into the tree at
// the node in bits 0-9, reached after the 8 bits looked at. Tree nodes hold
// per bit the child node, or MP3_HUFF_LEAF | value, or MP3_HUFF_NONE where
// no code goes (damaged data stops there with the value 0).
constexpr uint16_t MP3_HUFF_LEAF = 0x8000;
constexpr uint16_t MP3_HUFF_NONE = 0xFFFF;
constexpr uint32_t MP3_HUFF_NODES = 512;

struct Mp3HuffDecoder {
    uint16_t lookup[256];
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
    // Past the first 8 bits: down the tree, one bit at a time. The longest
    // code is 19 bits, so 24 bits of the word always suffice.
    uint32_t node = e & 0x3FF;
    uint32_t used = 8;
    uint32_t bits = word << 8;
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
