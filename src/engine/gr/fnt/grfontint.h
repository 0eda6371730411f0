// The font objects behind HGrFont, shared by the font's own files.
#pragma once

#include "engine/gr/fnt/fontglyph.h"
#include "engine/gr/fnt/grfont.h"
#include "base/rtl/shared/handle.h"

#include <algorithm>
#include <string>
#include <vector>

constexpr uint32_t FONT_AUTO_SPACING = 0x10;
constexpr uint32_t FONT_AUTO_SPACE_WIDTH = 0x20;

constexpr uint32_t FONT_RANGE_LOADED = 0;
constexpr uint32_t FONT_RANGE_FAILED = 1;
constexpr uint32_t FONT_RANGE_PENDING = 2;
constexpr uint32_t FONT_RANGE_BUILT_IN = 3;
constexpr uint32_t FONT_RANGE_UNLOADED = 4;

// A loaded range is dropped after this long without a lookup.
constexpr uint32_t FONT_RANGE_IDLE_MS = 300000;

struct FontDescription {
    uint32_t autoFlags;
    uint8_t levels[4];
    uint32_t spacing;
    uint32_t spaceWidth;
    uint32_t kernThreshold;
};

struct FontRange {
    uint32_t state = FONT_RANGE_PENDING;
    std::u16string fileName;
    uint32_t first = 0;
    uint32_t lastUse = 0;
    uint32_t termChar = 0;
    std::vector<uint8_t> data;
    FontGlyphTable glyphs;

    bool Covers(uint32_t ch) const { return first <= ch && ch < termChar; }
};

struct CGrFont : CRefObject {
    CGrFont();
    ~CGrFont() override;
    uint32_t dirty = 1;
    int32_t recent = -1;     // range indices; -1 for none
    int32_t previous = -1;
    GrDims cell{};
    FontDescription desc{};
    std::vector<FontRange> ranges;
};

// The glyph sheets every text model's pages go to: made with the first font
// and destroyed with the last (one reference per font).
class CIGrTexture;
class CIGrRectangleSheet;
constexpr uint32_t FONT_SHEET_SIZE = 256;
constexpr uint32_t FONT_PAGE_FORMAT = 2;   // "ARGB 4444"
struct FontSheetCache {
    uint32_t m_refCount = 0;
    std::vector<CIGrRectangleSheet*> m_sheets;

    // Places the top-left dims of an image (levels levels of imageDims in
    // format) on the first sheet with room, or on a new one: the
    // rectangle's texture with a reference for the caller, and the rectangle
    // (x0, y0, x1, y1).
    CIGrTexture* Alloc(GrDims dims, void* const* bits, uint32_t format, GrDims imageDims, uint32_t levels,
                       uint32_t rect[4]);
};
void FontSheetCacheAddRef();
void FontSheetCacheRelease();
// The cache while a font lives.
FontSheetCache* FontSheetCacheGet();
// Sheets made so far and alive (0 without fonts).
uint32_t FontSheetCount();

// Null (after the "fontPtr" assertion) when font names no font.
CGrFont* FontGet(HGrFont font);
// The font frame time: "now" for the ranges' last use.
uint32_t FontNow();
// The glyph source's entries ("glyphs"), which the calls of grfont.h run
// on unless a program selected another source.
HGrFont FontGlyphsCreate(uint32_t automatic, const GrDims* cellDims);
HGrFont FontGlyphsCreateDefault();
void FontGlyphsAddRange(HGrFont font, uint32_t first, uint32_t termChar, const char16_t* fileName);
GrDims FontGlyphsGetCellDims(HGrFont font);
void FontGlyphsMeasureText(HGrFont font, const char16_t* text, uint32_t length, float widthLimit, float height,
                           uint32_t flags, uint32_t* outChars, float* outWidth);
HGrModel FontGlyphsBuildModel(HGrFont font, const char16_t* text, uint32_t count, float height,
                              const GrVector3* position, const GrRectF* clip, const uint32_t* argb,
                              uint32_t fontFlags);
void FontGlyphsUnloadIdleRanges();
void FontGlyphsEndFrame();

// Fonts made so far.
uint32_t FontCreateCount();

void GrFontAddBuiltInRange(HGrFont font, uint32_t first, const uint8_t* data, uint32_t bytes);
const FontGlyph* GrFontFindGlyph(HGrFont font, uint32_t ch);
// The same for a font already looked up: the walks look up every character
// and need not look up the handle each time.
const FontGlyph* FontFindGlyph(CGrFont* font, uint32_t ch);
void GrFontPrepare(HGrFont font);
// Starts a reader at glyph's encoding; false when it is broken.
bool FontGlyphBegin(const CGrFont* font, const FontGlyph* glyph, FontRleReader* reader);

// The pen of the layout walk: x, where the next glyph's box may start, and
// the right end of the ink so far in each quarter of the cell height.
struct FontPen {
    uint32_t x;
    uint32_t edge[4];

    void Reset() { Set(0); }
    void Set(uint32_t value);
    uint32_t Space(uint32_t width);
    uint32_t Place(const FontKernProfile& profile, uint32_t gap, uint32_t loose);
    uint32_t Advance(const FontKernProfile& profile, uint32_t gap);
};

// Inline: both walks call them for every character.
inline void FontPen::Set(uint32_t value) {
    x = value;
    for (uint32_t& e : edge)
        e = value;
}

inline uint32_t FontPen::Space(uint32_t width) {
    uint32_t m = x;
    for (uint32_t e : edge)
        m = std::max(m, e);
    Set(m + width);
    return m;
}

inline uint32_t FontPen::Place(const FontKernProfile& profile, uint32_t gap, uint32_t loose) {
    if (!profile.kerned && !loose) {
        x = std::max(x, edge[0]) + gap;
        return x;
    }
    uint32_t reach = 0;
    for (int q = 0; q < 4; ++q) {
        if (!profile.width[q])
            continue;
        uint32_t c = profile.left[q] <= edge[q] ? edge[q] - profile.left[q] : edge[q];
        x = std::max(x, c);
        reach = std::max(reach, profile.left[q] + profile.width[q]);
    }
    x += gap;
    // No glyph may tuck under the one before by more than a third of its own
    // ink reach.
    const uint32_t third = reach / 3;
    for (uint32_t e : edge) {
        if (e >= third)
            x = std::max(x, e - third);
    }
    return x;
}

inline uint32_t FontPen::Advance(const FontKernProfile& profile, uint32_t gap) {
    x += gap;
    if (profile.kerned) {
        uint32_t m = x;
        for (int q = 0; q < 4; ++q) {
            uint32_t e = profile.width[q] ? profile.left[q] + profile.width[q] : 0;
            edge[q] = std::max(edge[q] + gap, x + e);
            m = std::max(m, edge[q]);
        }
        return m;
    }
    uint32_t e = std::max(edge[0] + gap, x + profile.width[0]);
    for (uint32_t& k : edge)
        k = e;
    return e;
}

// The pixel width of the characters of [text, end) that fit into maxWidth
// pixels, and the cell height.
GrDims GrFontLayout(HGrFont font, const char16_t* text, const char16_t* end, uint32_t maxWidth, uint32_t flags,
                    uint32_t* outChars);
