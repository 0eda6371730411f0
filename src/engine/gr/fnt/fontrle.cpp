// The glyph encoding's readers (see fontrle.h).
#include "engine/gr/fnt/fontrle.h"

#include <algorithm>

// Decodes a glyph as spans of equal coverage. Begin reads the header and the first span;
// ReadPixel, ReadSpan and Skip use up the current span and call NextSpan while pixels remain, so
// the next span is ready before the next call. Fail sets m_remaining to 0, which makes later reads
// return false.
const uint8_t FONT_RLE_LEVELS[16] = {0, 102, 121, 141, 151, 165, 175, 189, 198, 206, 214, 222, 231, 239, 247, 255};

bool FontNibbleStream::RefillTail() {
    const size_t avail = m_cursor < m_end ? size_t(m_end - m_cursor) : 0;
    if (!avail)
        return false;
    // Packs the last bytes lowest first, two nibbles each: 3 bytes give a count of 6. At most
    // eight bytes fit in m_bits.
    m_bits = 0;
    for (size_t i = 0; i < avail; ++i)
        m_bits |= uint64_t(m_cursor[i]) << (8 * i);
    m_cursor = m_end;
    m_count = uint32_t(2 * avail);
    return true;
}

bool FontRleReader::Fail() {
    m_failed = true;
    m_remaining = 0;
    m_spanCount = 0;
    return false;
}

bool FontRleReader::NextSpan() {
    uint32_t length = 0;
    if (!m_stream.Span(m_rleType, &m_coverage, &length))
        return Fail();
    // A span past the glyph's last pixel is broken data, not a shorter span.
    if (length > m_remaining)
        return Fail();
    m_spanCount = length;
    return true;
}

bool FontRleReader::Begin(const uint8_t* data, const uint8_t* end) {
    m_stream = FontNibbleStream(data, end);
    m_failed = false;
    m_remaining = 0;
    m_spanCount = 0;
    FontRleStart start;
    if (!data || data > end || !FontRleBegin(&m_stream, &start))
        return Fail();
    m_top = start.top;
    m_width = start.width;
    m_height = start.height;
    m_rleType = start.type;
    m_remaining = start.width * start.height;
    m_coverage = start.coverage;
    m_spanCount = start.length;
    return true;
}

bool FontRleReader::ReadPixel(uint8_t* coverage) {
    if (!m_remaining)
        return false;
    *coverage = m_coverage;
    --m_remaining;
    // If the next span is broken, this pixel still counts as read; the failure shows on the next
    // call.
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
    // Running out of pixels before count reaches 0 is a failure too.
    return count == 0 && !m_failed;
}
