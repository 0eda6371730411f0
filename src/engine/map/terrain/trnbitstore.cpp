/*
 * Holds the writer's byte output and the reader of packed lists. Bytes leave highest first, and
 * those past the limit only set the dropped flag.
 */
#include "engine/map/terrain/trnbitstore.h"

void CTrnBitWriter::StoreWord(uint32_t word) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (m_cur < m_limit)
            *m_cur++ = uint8_t(word >> shift);
        else
            m_dropped = true;
    }
}

void CTrnBitWriter::Flush() {
    // Rounds the pending bits up to bytes: 4 bits store one byte, none store nothing.
    const uint32_t bytes = (32 - m_freeBits + 7) / 8;
    for (uint32_t i = 0; i < bytes; ++i) {
        if (m_cur < m_limit)
            *m_cur++ = uint8_t(m_buffer >> (24 - 8 * i));
        else
            m_dropped = true;
    }
    m_buffer = 0;
    m_freeBits = 32;
}

bool TrnBitListRead(const uint8_t** cursor, const uint8_t* end, uint8_t values[255], uint32_t* count) {
    const size_t bytes = size_t(end - *cursor);
    if (!bytes)
        return false;
    CTrnBitReader reader;
    reader.Init(*cursor, bytes);
    const uint32_t n = reader.Read(8);
    if (!n) {
        *count = 0;
        *cursor += 1;
        return true;
    }
    const uint32_t width = reader.Read(3);
    // The 18 is 11 header bits plus 7 to round up: n = 3, w = 7 needs 39 / 8 = 4 bytes.
    if (!width || bytes < (width * n + 18) / 8)
        return false;
    for (uint32_t i = 0; i < n; ++i)
        values[i] = uint8_t(reader.Read(width));
    *count = n;
    *cursor += (11 + width * n + 7) / 8;
    return true;
}
