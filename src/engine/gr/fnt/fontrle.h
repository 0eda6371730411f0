// The reader of one glyph in the fonts' 4-bit run-length encoding.
//
// Font files are downloaded content, so the reader is bounded by the end of
// the data it was given: a glyph whose header or spans run past it, name an
// unknown type or overrun the glyph's pixel count fails softly (Failed()),
// and every read after that returns false.
#pragma once

#include <cstdint>

// Coverage of a type-1 level nibble.
extern const uint8_t FONT_RLE_LEVELS[16];

struct FontRleReader {
    const uint8_t* m_cursor = nullptr;
    const uint8_t* m_end = nullptr;
    uint32_t m_phase = 0;   // 1: the high nibble of *m_cursor comes next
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
    const uint8_t* End() const { return m_cursor + m_phase; }
    bool Failed() const { return m_failed; }

private:
    bool Nibble(uint32_t* n);
    bool SmallNumber(uint32_t* n);
    bool RunLength(uint32_t* n);
    bool NextSpan();
    bool Fail();
};
