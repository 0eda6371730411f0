// Glyph tables and kerning profiles of the glyph-page fonts.
#pragma once

#include "engine/gr/fnt/fontrle.h"

#include <cstdint>
#include <vector>

// The ink of a glyph in four horizontal quarters of the cell: the first ink
// column of each quarter relative to the glyph's left edge and the number of
// columns from there to the last (0: no ink in the quarter).
struct FontKernProfile {
    uint32_t left[4];
    uint32_t width[4];
    uint32_t kerned;

    // reader stands at the glyph's first pixel; above and below are the
    // cell rows over and under the glyph.
    void Compute(FontRleReader* reader, uint32_t above, uint32_t below, uint32_t threshold);
    void SetBox(uint32_t glyphWidth);
};

// The part of a glyph to draw: glyph columns x0 to x1 and cell rows y0 to
// y1 (x1, y1 exclusive).
struct FontGlyphClip {
    uint32_t x0, y0, x1, y1;
};

struct FontGlyph {
    // Draws the clipped part of the glyph whose encoding lies in [data,
    // end): glyph column clip.x0 of cell row r lands on dest + (r -
    // clip.y0) x pitch, each pixel the larger of the coverage there and the
    // glyph's. A broken glyph draws what it read before the break.
    static void Draw(const FontGlyph& glyph, uint8_t* dest, const uint8_t* data, const uint8_t* end, uint32_t pitch,
                     const FontGlyphClip& clip);
    // The glyph's width and height from its header (0, 0 when broken).
    static void GetDims(const FontGlyph& glyph, const uint8_t* data, const uint8_t* end, uint32_t* width,
                        uint32_t* height);

    uint32_t dataOffset;
    FontKernProfile profile;
    uint32_t rangeIndex;
    uint16_t ch;   // 0: an empty slot
    uint32_t next;
};

// A hash of glyphs by character: mask + 1 home slots, collisions chained in
// entries appended after them, the newest glyph of a slot in the slot.
struct FontGlyphTable {
    std::vector<FontGlyph> entries;
    uint32_t mask = 2047;

    void Add(uint16_t ch, const FontGlyph& glyph);
    const FontGlyph* Find(uint32_t ch) const;
    // The used entry after index (start with -1 as uint32_t), or null.
    FontGlyph* Next(uint32_t* index);
    void SetSlots(uint32_t count);
    void Clear() { std::vector<FontGlyph>().swap(entries); }
};
