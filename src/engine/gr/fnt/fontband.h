// Glyph bands: the visible part of a line of text drawn, band by band, into
// 8-bit coverage buffers of at most 256 x 256 pixels, which the text models
// convert into page pixels and stack on 256 x 256 pages.
#pragma once

#include "engine/gr/fnt/grfont.h"

#include <cstdint>
#include <vector>

constexpr uint32_t FONT_MAX_CX = 256;
constexpr uint32_t FONT_MAX_CY = 256;

// Columns x0 to x1 and rows y0 to y1 of the text, in text pixels (x1, y1
// exclusive; row 0 is the cell's top row). A band's region starts one column
// left of the text's first visible one, so x0 may be -1.
struct FontBandRegion {
    int32_t x0, y0, x1, y1;
};

struct FontBand {
    GrDims m_bandDims{4, 4};
    // Coverage, rows of m_bandDims.x bytes.
    std::vector<uint8_t> m_buffer;
    FontBandRegion m_region{};

    // height: the text's height on screen; pos: its lower left corner; clip:
    // the rectangle outside which nothing shows (null: none), y upward;
    // textDims: the text's width and height in pixels.
    void Init(float height, float posX, float posY, const GrRectF* clip, GrDims textDims);
    // False when band i does not exist. nextLeft is the last column a band
    // after this one may restart its walk at.
    bool GetBand(uint32_t i, GrDims* dims, FontBandRegion* region, int32_t* nextLeft) const;
    void GetPagePos(uint32_t i, uint32_t* page, GrDims* pos) const;
    void LayoutPages(uint32_t* pageCount, GrDims* pageDims, GrDims* lastPageDims) const;
    void Clear(GrDims dims);
};

// Draws band i of the text [*textPos, end) into band's buffer: false when
// there is no band i. textPos and penX come in where the walk of the band
// before left them and go out where the next band restarts; minTop and
// maxBottom gather the visible rows.
bool GrFontRenderBand(HGrFont font, FontBand* band, uint32_t i, GrDims* bandDims, const char16_t* end,
                      const char16_t** textPos, uint32_t* penX, uint32_t flags, uint32_t* minTop,
                      uint32_t* maxBottom);
