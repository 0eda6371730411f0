// The glyph encoding's reader (see fontrle.h).
#include "engine/gr/fnt/fontrle.h"

#include <algorithm>

const uint8_t FONT_RLE_LEVELS[16] = {0, 102, 121, 141, 151, 165, 175, 189, 198, 206, 214, 222, 231, 239, 247, 255};

bool FontRleReader::Fail() {
    m_failed = true;
    m_remaining = 0;
    m_spanCount = 0;
    return false;
}

bool FontRleReader::Nibble(uint32_t* n) {
    if (m_cursor >= m_end)
        return Fail();
    if (m_phase == 0) {
        *n = *m_cursor & 0xF;
        m_phase = 1;
    } else {
        *n = *m_cursor >> 4;
        m_phase = 0;
        ++m_cursor;
    }
    return true;
}

bool FontRleReader::SmallNumber(uint32_t* n) {
    uint32_t a = 0;
    if (!Nibble(&a))
        return false;
    if (a < 8) {
        *n = a;
        return true;
    }
    uint32_t b = 0;
    if (!Nibble(&b))
        return false;
    *n = (a & 7) + 8 * b;
    return true;
}

bool FontRleReader::RunLength(uint32_t* n) {
    uint32_t a = 0;
    if (!Nibble(&a))
        return false;
    uint32_t length = a + 1;
    while (a == 15) {
        if (!Nibble(&a))
            return false;
        length += a;
    }
    *n = length;
    return true;
}

bool FontRleReader::NextSpan() {
    uint32_t length = 1;
    if (m_rleType == 1) {
        uint32_t k = 0;
        if (!Nibble(&k))
            return false;
        m_coverage = FONT_RLE_LEVELS[k];
        if ((k == 0 || k == 15) && !RunLength(&length))
            return false;
    } else {
        m_coverage = m_coverage ? 0 : 255;
        if (!RunLength(&length))
            return false;
    }
    // A span past the glyph's last pixel is broken data, not a shorter span.
    if (length > m_remaining)
        return Fail();
    m_spanCount = length;
    return true;
}

bool FontRleReader::Begin(const uint8_t* data, const uint8_t* end) {
    m_cursor = data;
    m_end = end;
    m_phase = 0;
    m_failed = false;
    m_remaining = 0;
    m_spanCount = 0;
    uint32_t width = 0, height = 0, type = 0;
    if (!data || data > end || !SmallNumber(&m_top) || !SmallNumber(&width) || !SmallNumber(&height) ||
        !Nibble(&type))
        return Fail();
    if (type != 0 && type != 1 && type != 15)
        return Fail();
    m_width = width + 1;
    m_height = height + 1;
    m_rleType = type;
    m_remaining = m_width * m_height;
    m_coverage = type == 0 ? 255 : 0;
    return NextSpan();
}

bool FontRleReader::ReadPixel(uint8_t* coverage) {
    if (!m_remaining)
        return false;
    *coverage = m_coverage;
    --m_remaining;
    if (--m_spanCount == 0 && m_remaining)
        NextSpan();
    return true;
}

bool FontRleReader::ReadSpan(uint8_t* coverage, uint32_t* length) {
    if (!m_remaining)
        return false;
    *coverage = m_coverage;
    *length = m_spanCount;
    m_remaining -= m_spanCount;
    m_spanCount = 0;
    if (m_remaining)
        NextSpan();
    return true;
}

bool FontRleReader::Skip(uint32_t count) {
    while (count && m_remaining) {
        uint32_t take = std::min(count, m_spanCount);
        m_spanCount -= take;
        m_remaining -= take;
        count -= take;
        if (!m_spanCount && m_remaining && !NextSpan())
            return false;
    }
    return count == 0 && !m_failed;
}
