/*
 * Turns code counts per length and a symbol list into a prefix code, and decodes it from a bit
 * stream. Init comes first, since Read and Set check against its symbol count and longest length.
 * Build then numbers the codes by counting upward, spreads the short ones over a 256-entry table
 * and keeps index and code ranges per length for DecodeSlow. The decoder holds a pointer to the
 * table, so a table that is filled again needs another Build.
 */
#include "engine/map/terrain/trnhuffman.h"

#include "base/rtl/math/math.h"

#include <cstring>

void CTrnHuffmanTable::Init(uint32_t symbolCount, uint32_t maxLength) {
    ASSERT(symbolCount >= 2 && symbolCount <= TRN_HUFFMAN_MAX_SYMBOLS);
    ASSERT(maxLength >= 1 && maxLength <= TRN_HUFFMAN_MAX_LENGTH);
    m_total = 0;
    m_symbolCount = symbolCount;
    m_maxLength = maxLength;
    std::memset(m_counts, 0, sizeof m_counts);
}

bool CTrnHuffmanTable::Read(CTrnBitReader& reader, uint32_t widthBits) {
    ASSERT(m_symbolCount);
    const uint32_t width = reader.Read(widthBits) + 1;
    if (width > 31)
        return false;
    uint64_t total = 0;
    uint64_t kraft = 0;   // code space used, in units of 2^-maxLength
    for (uint32_t length = 1; length <= m_maxLength; ++length) {
        m_counts[length] = reader.Read(width);
        total += m_counts[length];
        // With a longest length of 3, counts of 1, 1 and 2 add 4 + 2 + 2 = 8 units, exactly the
        // full 2^3. Counts below 2^31 and shifts below 31 keep the 64-bit sum from wrapping.
        kraft += uint64_t(m_counts[length]) << (m_maxLength - length);
    }
    if (!reader.BitsLeft())
        return false;
    if (total > m_symbolCount || kraft > uint64_t(1) << m_maxLength)
        return false;
    m_total = uint32_t(total);
    // Just enough bits for the largest symbol: 256 symbols take 8 bits each, 257 take 9.
    const uint32_t symbolBits = MathHighBitPos(m_symbolCount - 1) + 1;
    for (uint32_t i = 0; i < m_total; ++i)
        m_symbols[i] = uint16_t(reader.Read(symbolBits));
    return true;
}

void CTrnHuffmanTable::Set(const uint32_t* counts, const uint16_t* symbols) {
    ASSERT(m_symbolCount);
    uint64_t total = 0;
    uint64_t kraft = 0;
    for (uint32_t length = 1; length <= m_maxLength; ++length) {
        m_counts[length] = counts[length];
        total += counts[length];
        kraft += uint64_t(counts[length]) << (m_maxLength - length);
    }
    ASSERT(total <= m_symbolCount);
    ASSERT(kraft <= uint64_t(1) << m_maxLength);
    m_total = uint32_t(total);
    // memcpy must not get a null pointer even for zero bytes, and an empty table may come without
    // symbols.
    if (m_total)
        std::memcpy(m_symbols, symbols, sizeof(uint16_t) * m_total);
}

void CTrnHuffmanDecoder::Build(const CTrnHuffmanTable& table) {
    m_table = &table;
    std::memset(m_fast, 0, sizeof m_fast);
    const uint16_t* symbols = table.Symbols();
    uint32_t code = 0;
    uint32_t index = 0;
    for (uint32_t length = 1; length <= table.MaxLength(); ++length) {
        const uint32_t count = table.Count(length);
        if (count) {
            m_firstIndex[length] = index;
            m_firstCode[length] = code;
            m_lastCode[length] = code + count - 1;
        } else {
            m_firstIndex[length] = 0;
            m_firstCode[length] = 0;
            m_lastCode[length] = 0xFFFFFFFF;
        }
        // The table's Kraft sum keeps every code within its length, so the
        // spans below stay inside the fast table.
        for (uint32_t i = 0; i < count; ++i, ++code, ++index) {
            if (length > 8)
                continue;
            // A short code owns every byte value that starts with it: code 2 of length 2 (binary
            // 10) fills entries 128 to 191.
            const uint32_t first = code << (8 - length);
            const uint32_t last = ((code + 1) << (8 - length)) - 1;
            ASSERT(last < 256);
            for (uint32_t b = first; b <= last; ++b)
                m_fast[b] = symbols[index] | length << 16;
        }
        // The next unused code with a zero appended starts the next length: counts of 1, 1 and 2
        // give 0, 10, 110 and 111.
        code <<= 1;
    }
}

// Entered when the next 8 bits start with no code of up to 8 bits, so matching resumes at length
// 9. Without a match it has still consumed 8 bits, or the longest length if that is more.
uint32_t CTrnHuffmanDecoder::DecodeSlow(CTrnBitReader& reader) const {
    uint32_t code = reader.Peek(8);
    reader.Skip(8);
    const uint32_t maxLength = m_table->MaxLength();
    for (uint32_t length = 9; length <= maxLength; ++length) {
        code = code * 2 + reader.Peek(1);
        reader.Skip(1);
        if (m_lastCode[length] != 0xFFFFFFFF && code <= m_lastCode[length]) {
            // A code below the first of its length extends a shorter code,
            // which would have matched already: the index is in range.
            if (!ALWAYS(code >= m_firstCode[length]))
                return 0;
            return m_table->Symbols()[m_firstIndex[length] + code - m_firstCode[length]];
        }
    }
    return 0;
}
