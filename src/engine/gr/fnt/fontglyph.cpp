// Glyph tables and kerning profiles (see fontglyph.h).
#include "engine/gr/fnt/fontglyph.h"

#include "core/error/error.h"

#include <algorithm>

// Stores glyphs in a chained hash table and measures their ink in four quarters of the cell for
// kerning. Compute takes its measurements from a reader's spans, while SetBox gives all quarters
// the full glyph width and clears kerned. SetSlots belongs before the first Add, which allocates
// mask + 1 home slots; Find uses the same mask, so changing it later would send lookups to the
// wrong slots.
void FontKernProfile::SetBox(uint32_t glyphWidth) {
    for (int q = 0; q < 4; ++q) {
        left[q] = 0;
        width[q] = glyphWidth;
    }
    kerned = 0;
}

void FontKernProfile::Compute(FontRleReader* reader, uint32_t above, uint32_t below, uint32_t threshold) {
    uint32_t lo[4] = {~0u, ~0u, ~0u, ~0u};
    uint32_t hi[4] = {0, 0, 0, 0};
    const uint32_t w = reader->m_width;
    const uint32_t total = above + reader->m_height + below;
    uint32_t pos = 0;
    uint8_t coverage = 0;
    uint32_t length = 0;
    while (reader->ReadSpan(&coverage, &length)) {
        if (coverage >= threshold) {
            // A span may cross row ends: widen each row's quarter by the
            // columns the span covers in it.
            uint32_t p = pos, end = pos + length;
            while (p < end) {
                uint32_t row = p / w, col = p % w;
                uint32_t last = std::min(end - p, w - col) + col - 1;
                // Last column covered in this row: with w 10, p 7 and end 25 it is min(18, 3) + 7
                // - 1 = 9.
                uint32_t q = std::min<uint32_t>(((above + row) * 4) / total, 3);
                lo[q] = std::min(lo[q], col);
                hi[q] = std::max(hi[q], last);
                p += last - col + 1;
            }
        }
        pos += length;
    }
    // A quarter without ink keeps left at ~0u and gets width 0.
    for (int q = 0; q < 4; ++q) {
        left[q] = lo[q];
        width[q] = lo[q] == ~0u ? 0 : hi[q] - lo[q] + 1;
    }
    kerned = 1;
}

void FontGlyphTable::SetSlots(uint32_t count) {
    uint32_t slots = 1;
    while (slots < count)
        slots <<= 1;
    mask = slots - 1;
}

void FontGlyphTable::Add(uint16_t ch, const FontGlyph& glyph) {
    ASSERT_MSG(ch, "ch");
    if (entries.empty())
        entries.assign(size_t(mask) + 1, FontGlyph{});
    const uint32_t home = ch & mask;
    uint32_t next = 0;
    // The old occupant moves to the end and the new glyph links to it. Appended entries never have
    // index 0, so 0 can end a chain.
    if (entries[home].ch) {
        entries.push_back(entries[home]);
        next = uint32_t(entries.size() - 1);
    }
    entries[home] = glyph;
    entries[home].ch = ch;
    entries[home].next = next;
}

const FontGlyph* FontGlyphTable::Find(uint32_t ch) const {
    if (!ch || entries.empty())
        return nullptr;
    uint32_t i = ch & mask;
    for (;;) {
        const FontGlyph& g = entries[i];
        if (g.ch == ch)
            return &g;
        if (!g.next)
            return nullptr;
        i = g.next;
    }
}

FontGlyph* FontGlyphTable::Next(uint32_t* index) {
    // A start value of -1 wraps to 0 here.
    for (uint32_t i = *index + 1; i < entries.size(); ++i) {
        if (entries[i].ch) {
            *index = i;
            return &entries[i];
        }
    }
    *index = uint32_t(entries.size());
    return nullptr;
}
