// The fonts' 4-bit run-length encoding of one glyph: a header of four
// numbers (top row, width - 1, height - 1, type), then spans of coverage.
// Types 0 and 15 alternate runs of 0 and 255 (type 0 starting clear, type 15
// inked); type 1 gives a single pixel of one of 14 levels, or a run of 0 or
// 255.
//
// Font files are downloaded content, so both readers are bounded by the end
// of the data they were given: a glyph whose header or spans run past it,
// name an unknown type or overrun the glyph's pixel count fails softly.
#pragma once

#include "core/endian/endian.h"

#include <cstddef>
#include <cstdint>

// Coverage of a type-1 level nibble.
extern const uint8_t FONT_RLE_LEVELS[16];

// The nibbles of a glyph, the low one of each byte first, up to sixteen
// from each load. Drawing walks glyphs with it directly, so its steps are
// inlined into the drawing loops.
struct FontNibbleStream {
    const uint8_t* m_cursor = nullptr;
    const uint8_t* m_end = nullptr;
    uint64_t m_bits = 0;
    uint32_t m_count = 0;   // nibbles left in m_bits, the next one lowest

    FontNibbleStream() = default;
    FontNibbleStream(const uint8_t* at, const uint8_t* end) : m_cursor(at), m_end(end) {}

    // Where the byte after the last nibble read lies: a glyph that ends on a
    // low nibble leaves the high one as padding.
    const uint8_t* Position() const { return m_cursor - m_count / 2; }

    [[gnu::always_inline]] bool Nibble(uint32_t* n) {
        if (!m_count && !Refill())
            return false;
        *n = uint32_t(m_bits & 15);
        m_bits >>= 4;
        --m_count;
        return true;
    }
    // The header's numbers: below 8 in one nibble, else the low three bits
    // and eight times the next nibble.
    [[gnu::always_inline]] bool SmallNumber(uint32_t* n) {
        uint32_t a = 0, b = 0;
        if (!Nibble(&a))
            return false;
        if (a < 8) {
            *n = a;
            return true;
        }
        if (!Nibble(&b))
            return false;
        *n = (a & 7) + 8 * b;
        return true;
    }
    // A run: the nibble plus one, with every further nibble added while the
    // last one read was 15.
    [[gnu::always_inline]] bool RunLength(uint32_t* length) {
        uint32_t a = 0;
        if (!Nibble(&a))
            return false;
        *length = a + 1;
        while (a == 15) {
            if (!Nibble(&a))
                return false;
            *length += a;
        }
        return true;
    }
    // The next span of a glyph of the type; *coverage holds the last span's.
    [[gnu::always_inline]] bool Span(uint32_t type, uint8_t* coverage, uint32_t* length) {
        if (type == 1) {
            uint32_t k = 0;
            if (!Nibble(&k))
                return false;
            *coverage = FONT_RLE_LEVELS[k];
            *length = 1;
            return (k != 0 && k != 15) || RunLength(length);
        }
        *coverage = *coverage ? 0 : 255;
        return RunLength(length);
    }

private:
    [[gnu::always_inline]] bool Refill() {
        if (m_end - m_cursor >= 8) {
            m_bits = EndianLoad64(m_cursor);
            m_cursor += 8;
            m_count = 16;
            return true;
        }
        return RefillTail();
    }
    // The last bytes of the data, fewer than eight.
    bool RefillTail();
};

// A glyph's header and its first span: the header's numbers as the sizes
// they stand for, and the coverage and length of the first span.
struct FontRleStart {
    uint32_t top = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t type = 0;
    uint8_t coverage = 0;
    uint32_t length = 0;
};

// False when the header or the first span runs past the data, the type is
// unknown or the first span overruns the glyph.
[[gnu::always_inline]] inline bool FontRleBegin(FontNibbleStream* stream, FontRleStart* start) {
    uint32_t top = 0, w = 0, h = 0, type = 0;
    if (!stream->SmallNumber(&top) || !stream->SmallNumber(&w) || !stream->SmallNumber(&h) || !stream->Nibble(&type) ||
        (type != 0 && type != 1 && type != 15))
        return false;
    start->top = top;
    start->width = w + 1;
    start->height = h + 1;
    start->type = type;
    start->coverage = type == 0 ? 255 : 0;
    return stream->Span(type, &start->coverage, &start->length) && start->length <= start->width * start->height;
}

// A glyph's pixels one by one or span by span, for the font's set-up (the
// glyphs' sizes, ends and kerning profiles) and the tests; a broken glyph
// fails softly (Failed()) and every read after that returns false.
struct FontRleReader {
    FontNibbleStream m_stream;
    uint32_t m_top = 0;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_remaining = 0;
    uint32_t m_spanCount = 0;
    uint8_t m_coverage = 0;
    uint32_t m_rleType = 0;
    bool m_failed = false;

    // Reads the header at data and the first span; false when the glyph is
    // broken.
    bool Begin(const uint8_t* data, const uint8_t* end);
    bool ReadPixel(uint8_t* coverage);
    // The rest of the current span, whole.
    bool ReadSpan(uint8_t* coverage, uint32_t* length);
    // False when the glyph ended (or broke) before count pixels were
    // skipped; all ones skips the whole glyph.
    bool Skip(uint32_t count);
    // Where the next glyph starts.
    const uint8_t* End() const { return m_stream.Position(); }
    bool Failed() const { return m_failed; }

private:
    bool NextSpan();
    bool Fail();
};
