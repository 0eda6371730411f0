#include "engine/map/terrain/trnbitstore.h"

void CTrnBitReader::Init(const uint8_t* data, size_t bytes) {
    m_start = data;
    m_end = data + bytes;
    m_cur = data;
    m_window = 0;
    m_windowBits = 0;
    m_reserve = 0;
    m_reserveBits = 0;
    const size_t take = bytes < 4 ? bytes : 4;
    for (size_t i = 0; i < take; ++i)
        m_window |= uint32_t(m_cur[i]) << (24 - 8 * i);
    m_cur += take;
    m_windowBits = uint32_t(take) * 8;
}

void CTrnBitReader::Refill() {
    while (m_windowBits < 32) {
        if (!m_reserveBits) {
            const size_t left = size_t(m_end - m_cur);
            if (!left)
                return;
            if (left >= 4) {
                m_reserve = uint32_t(m_cur[0]) << 24 | uint32_t(m_cur[1]) << 16 | uint32_t(m_cur[2]) << 8 | m_cur[3];
                m_cur += 4;
                m_reserveBits = 32;
            } else {
                m_reserve = 0;
                for (size_t i = 0; i < left; ++i)
                    m_reserve |= uint32_t(m_cur[i]) << (24 - 8 * i);
                m_cur += left;
                m_reserveBits = uint32_t(left) * 8;
            }
        }
        const uint32_t need = 32 - m_windowBits;
        const uint32_t take = need < m_reserveBits ? need : m_reserveBits;
        // take < 32 here: the window held bits before this refill, or the
        // reserve was just loaded with fewer than the window's width.
        m_window |= uint32_t(uint64_t(m_reserve) >> (32 - take) << (32 - m_windowBits - take));
        m_reserve = uint32_t(uint64_t(m_reserve) << take);
        m_reserveBits -= take;
        m_windowBits += take;
    }
}

void CTrnBitWriter::StoreWord(uint32_t word) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (m_cur < m_limit)
            *m_cur++ = uint8_t(word >> shift);
        else
            m_dropped = true;
    }
}

void CTrnBitWriter::Flush() {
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
    if (!width || bytes < (width * n + 18) / 8)
        return false;
    for (uint32_t i = 0; i < n; ++i)
        values[i] = uint8_t(reader.Read(width));
    *count = n;
    *cursor += (11 + width * n + 7) / 8;
    return true;
}
