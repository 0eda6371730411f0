#include "engine/sound/mp3/mp3huffman.h"

#include <algorithm>
#include <cstring>

namespace {

// Code sets: the 13 pair sets of tables 1-15, the two shared linbits sets
// (16 and 24) and the two count-1 sets.
Mp3HuffDecoder s_setDecoders[15];
Mp3HuffDecoder s_countDecoders[2];
// Per table_select, the decoder of its code set.
const Mp3HuffDecoder* s_pairDecoders[32];

// Walks n bits of bits (most significant first) down from *node. True when
// it ends on an inner node (left in *node); false when a code ended or no
// code goes on, with *entry the value and the bits walked (length << 8).
bool Walk(const Mp3HuffDecoder* dec, uint32_t bits, uint32_t n, uint32_t* node, uint16_t* entry) {
    for (uint32_t b = 0; b < n; ++b) {
        const uint16_t next = dec->tree[*node][(bits >> (n - 1 - b)) & 1];
        if (next == MP3_HUFF_NONE) {
            *entry = static_cast<uint16_t>((b + 1) << 8);
            return false;
        }
        if (next & MP3_HUFF_LEAF) {
            *entry = static_cast<uint16_t>((b + 1) << 8 | (next & 0xFF));
            return false;
        }
        *node = next;
    }
    return true;
}

// The depth of the deepest code below a node.
uint32_t Depth(const Mp3HuffDecoder* dec, uint32_t node) {
    uint32_t deepest = 0;
    for (uint32_t bit = 0; bit < 2; ++bit) {
        const uint16_t next = dec->tree[node][bit];
        if (next == MP3_HUFF_NONE)
            continue;
        deepest = std::max(deepest, (next & MP3_HUFF_LEAF) ? 1u : 1u + Depth(dec, next));
    }
    return deepest;
}

}  // namespace

bool Mp3BuildHuffDecoder(const Mp3HuffCode* codes, uint32_t count, uint32_t width, Mp3HuffDecoder* out) {
    std::memset(out->tree, 0xFF, sizeof(out->tree));
    uint32_t nodes = 1;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t len = codes[i].length;
        if (len == 0 || len > 19)
            return false;
        // Pairs keep x << 4 | y; quadruples (width 0) their own 4 bits.
        const uint16_t value = static_cast<uint16_t>(width ? (i / width) << 4 | (i % width) : i);
        uint32_t node = 0;
        for (uint32_t b = 0; b < len; ++b) {
            const uint32_t bit = (codes[i].code >> (len - 1 - b)) & 1;
            uint16_t& child = out->tree[node][bit];
            if (b + 1 == len) {
                if (child != MP3_HUFF_NONE)
                    return false;   // another code runs through or ends here
                child = MP3_HUFF_LEAF | value;
                break;
            }
            if (child == MP3_HUFF_NONE) {
                if (nodes >= MP3_HUFF_NODES)
                    return false;
                child = static_cast<uint16_t>(nodes++);
            } else if (child & MP3_HUFF_LEAF) {
                return false;   // a shorter code is a prefix of this one
            }
            node = child;
        }
    }
    // The first step: 8 bits of every byte value down the tree.
    uint32_t secondUsed = 0;
    for (uint32_t v = 0; v < 256; ++v) {
        uint32_t node = 0;
        uint16_t entry = 0;
        if (!Walk(out, v, 8, &node, &entry)) {
            out->lookup[v] = entry;
            continue;
        }
        // The second step: as many bits as the deepest code below needs,
        // at most 8.
        const uint32_t k = std::min<uint32_t>(Depth(out, node), 8);
        if (k == 0 || secondUsed + (1u << k) > MP3_HUFF_SECOND)
            return false;
        out->lookup[v] = static_cast<uint16_t>(MP3_HUFF_LEAF | (k - 1) << 12 | secondUsed);
        for (uint32_t w = 0; w < (1u << k); ++w) {
            uint32_t deeper = node;
            uint16_t e2 = 0;
            if (Walk(out, w, k, &deeper, &e2))
                e2 = static_cast<uint16_t>(MP3_HUFF_LEAF | deeper);
            else
                e2 = static_cast<uint16_t>(e2 + (8 << 8));   // count the first 8 bits in
            out->second[secondUsed + w] = e2;
        }
        secondUsed += 1u << k;
    }
    return true;
}

bool Mp3BuildHuffDecoders() {
    bool ok = true;
    uint32_t sets = 0;
    for (uint32_t t = 1; t < 32; ++t) {
        const Mp3HuffTable& table = g_mp3HuffTables[t];
        if (table.codes == g_mp3HuffTables[t - 1].codes) {
            s_pairDecoders[t] = s_pairDecoders[t - 1];
            continue;
        }
        if (sets >= 15)
            return false;
        Mp3HuffDecoder* dec = &s_setDecoders[sets++];
        ok &= Mp3BuildHuffDecoder(table.codes, table.width * table.width, table.width, dec);
        s_pairDecoders[t] = dec;
    }
    for (uint32_t s = 0; s < 2; ++s)
        ok &= Mp3BuildHuffDecoder(g_mp3CountTables[s], 16, 0, &s_countDecoders[s]);
    return ok;
}

const Mp3HuffDecoder* Mp3PairDecoder(uint32_t tableSelect) {
    return tableSelect >= 32 ? nullptr : s_pairDecoders[tableSelect];
}

const Mp3HuffDecoder* Mp3CountDecoder(uint32_t set) {
    return &s_countDecoders[set & 1];
}
