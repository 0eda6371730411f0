// The canonical Huffman code of the terrain's height stream: the table as the
// stream stores it (counts per code length, then the symbols in code order)
// and the decoder built from it.
#pragma once

#include "engine/map/terrain/trnbitstore.h"

#include <cstdint>

constexpr uint32_t TRN_HUFFMAN_MAX_LENGTH = 31;
constexpr uint32_t TRN_HUFFMAN_MAX_SYMBOLS = 1024;

class CTrnHuffmanTable {
public:
    // An empty table for symbols 0..symbolCount - 1 (2 to
    // TRN_HUFFMAN_MAX_SYMBOLS) with codes of 1 to maxLength bits (at most
    // TRN_HUFFMAN_MAX_LENGTH).
    void Init(uint32_t symbolCount, uint32_t maxLength);

    // Reads a widthBits-bit count width (minus 1), the code counts per length
    // and the symbols. Fails when the counts exhaust the data, and - the
    // table comes from downloaded maps - when a count is wider than 31 bits,
    // the counts name more symbols than the table holds, or they
    // over-subscribe the code space (a Kraft sum above 2^maxLength), any of
    // which would make the decoder index outside its tables.
    bool Read(CTrnBitReader& reader, uint32_t widthBits);

    uint32_t SymbolCount() const { return m_symbolCount; }
    uint32_t MaxLength() const { return m_maxLength; }
    uint32_t Count(uint32_t length) const { return m_counts[length]; }
    uint32_t Total() const { return m_total; }
    const uint16_t* Symbols() const { return m_symbols; }

    // For writers: sets the counts and the symbols in code order. Asserts
    // the limits Read checks.
    void Set(const uint32_t* counts, const uint16_t* symbols);

private:
    uint32_t m_symbolCount = 0;
    uint32_t m_maxLength = 0;
    uint32_t m_counts[TRN_HUFFMAN_MAX_LENGTH + 1] = {};   // [0] unused
    uint32_t m_total = 0;
    uint16_t m_symbols[TRN_HUFFMAN_MAX_SYMBOLS];
};

class CTrnHuffmanDecoder {
public:
    // Assigns the canonical codes: shortest first, in list order within a
    // length. The table must stay alive while the decoder is used.
    void Build(const CTrnHuffmanTable& table);

    // The next symbol. Codes of up to 8 bits come from one table look-up;
    // longer ones are matched bit by bit. A bit pattern that matches no code
    // decodes as 0.
    uint32_t Decode(CTrnBitReader& reader) const {
        const uint32_t entry = m_fast[reader.Peek(8)];
        if (entry >> 16) {
            reader.Skip(entry >> 16);
            return entry & 0xFFFF;
        }
        return DecodeSlow(reader);
    }

private:
    uint32_t DecodeSlow(CTrnBitReader& reader) const;

    const CTrnHuffmanTable* m_table = nullptr;
    uint32_t m_fast[256];   // symbol | length << 16; length 0: not in the table
    uint32_t m_firstIndex[TRN_HUFFMAN_MAX_LENGTH + 1];
    uint32_t m_firstCode[TRN_HUFFMAN_MAX_LENGTH + 1];
    uint32_t m_lastCode[TRN_HUFFMAN_MAX_LENGTH + 1];   // 0xFFFFFFFF: no codes of this length
};
