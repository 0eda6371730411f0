// Glyph bands and the drawing of glyphs into them (see fontband.h).
#include "engine/gr/fnt/fontband.h"

#include "core/error/error.h"
#include "engine/gr/fnt/fontrle.h"
#include "engine/gr/fnt/grfontint.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The smallest power of two not below v: 5 gives 8, and 0 and 1 both give 1.
uint32_t RoundUpPow2(uint32_t v) {
    uint32_t p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

// The power of two rounded down, found by counting shifts; 0 gives 0 like 1 does.
uint32_t Log2(uint32_t v) {
    uint32_t n = 0;
    while (v > 1) {
        v >>= 1;
        ++n;
    }
    return n;
}

// A float column or row clamped into 0 to limit (NaN gives 0).
int32_t Clamp(float v, uint32_t limit) {
    // Written as a negated comparison so that NaN, which compares false, takes this branch instead
    // of reaching the cast.
    if (!(v > 0))
        return 0;
    return v >= float(limit) ? int32_t(limit) : int32_t(v);
}

// A glyph that shows whole, written span by span at an offset that walks its
// rows of w pixels, pitch bytes apart. Zero coverage leaves the band as it
// is and full coverage sets it, so only the single pixels of the levels
// between take the larger of the two.
struct GlyphWriter {
    uint8_t* out;
    // Between calls at stays below rowEnd, the offset one past the current glyph row. Each writing
    // method restores this before it returns, which is why Fill always has at least one byte to
    // take. With w 3 and pitch 8, the third pixel moves at from 3 on to 8 and rowEnd to 11.
    size_t at = 0;
    size_t rowEnd;
    size_t rowSkip;
    size_t pitch;

    GlyphWriter(uint8_t* first, uint32_t w, uint32_t rowPitch)
        : out(first), rowEnd(w), rowSkip(rowPitch - w), pitch(rowPitch) {}

    [[gnu::always_inline]] void Pixel(uint8_t coverage) {
        out[at] = std::max(out[at], coverage);
        if (++at == rowEnd) {
            at += rowSkip;
            rowEnd += pitch;
        }
    }
    [[gnu::always_inline]] void Skip(uint32_t length) {
        at += length;
        // A run can cross several rows, hence the loop. With w 3 and pitch 8, skipping 7 from the
        // start goes 7, 12, 17, which is row 2, column 1.
        while (at >= rowEnd) {
            at += rowSkip;
            rowEnd += pitch;
        }
    }
    [[gnu::always_inline]] void Fill(uint32_t length) {
        while (length) {
            // Cut at the row's end, so the pitch bytes beyond the glyph's width keep what
            // neighbouring glyphs drew there.
            const uint32_t take = uint32_t(std::min<size_t>(length, rowEnd - at));
            Ink(out + at, take);
            at += take;
            length -= take;
            if (at == rowEnd) {
                at += rowSkip;
                rowEnd += pitch;
            }
        }
    }
    // Full coverage over n bytes: the runs inside a glyph are short, too
    // short for a call to memset to pay.
    [[gnu::always_inline]] static void Ink(uint8_t* p, uint32_t n) {
        constexpr uint64_t ink8 = ~uint64_t(0);
        constexpr uint32_t ink4 = ~uint32_t(0);
        if (n >= 8) {
            if (n > 16) {
                std::memset(p, 255, n);
                return;
            }
            // Two writes that may overlap cover every length from 8 to 16: for 11 they set bytes 0
            // to 7 and 3 to 10. The 4-byte pair below does the same for 4 to 7.
            std::memcpy(p, &ink8, 8);
            std::memcpy(p + n - 8, &ink8, 8);
        } else if (n >= 4) {
            std::memcpy(p, &ink4, 4);
            std::memcpy(p + n - 4, &ink4, 4);
        } else if (n) {
            // Covers 1 to 3 bytes without a branch on n: the three indices are 0, 0, 0 for 1, then
            // 0, 1, 1 for 2 and 0, 1, 2 for 3.
            p[0] = 255;
            p[n / 2] = 255;
            p[n - 1] = 255;
        }
    }
    [[gnu::always_inline]] void Span(uint8_t coverage, uint32_t length) {
        if (!coverage)
            Skip(length);
        else if (coverage == 255)
            Fill(length);
        else
            while (length--)
                Pixel(coverage);
    }
};

// Sets columns from up to but not including to, clamped to the buffer; a row outside it or an
// empty range draws nothing, so callers may pass unclipped values.
void Line(uint8_t* buffer, GrDims dims, int64_t row, int64_t from, int64_t to) {
    if (row < 0 || row >= int64_t(dims.y))
        return;
    from = std::max<int64_t>(from, 0);
    to = std::min<int64_t>(to, dims.x);
    if (from < to)
        std::memset(buffer + row * dims.x + from, 255, size_t(to - from));
}

}  // namespace

// Draws one run-length coded glyph. dest is the pixel where cell row clip.y0 and glyph column
// clip.x0 land; the clip's rows count from the top of the cell and its columns from the glyph's
// left edge. Data that ends early or has a run longer than the glyph stops the drawing, and what
// was drawn by then stays.
void FontGlyph::Draw(const FontGlyph& glyph, uint8_t* dest, const uint8_t* data, const uint8_t* end, uint32_t pitch,
                     const FontGlyphClip& clip) {
    if (!data)
        return;
    FontNibbleStream spans(data + glyph.dataOffset, end);
    FontRleStart start;
    if (!FontRleBegin(&spans, &start))
        return;
    const uint32_t t = start.top, w = start.width, h = start.height, type = start.type;
    uint8_t coverage = start.coverage;
    uint32_t length = start.length;
    // The glyph fills cell rows t to t + h - 1. The outer max keeps each range from turning
    // negative when glyph and clip do not meet.
    const uint32_t r0 = std::max(t, clip.y0);
    const uint32_t r1 = std::max(r0, std::min(clip.y1, t + h));
    const uint32_t c0 = clip.x0;
    const uint32_t c1 = std::max(c0, std::min(clip.x1, w));
    if (r0 >= r1 || c0 >= c1)
        return;
    // Glyph rows first to last - 1 are drawn, row r onto out + r x pitch.
    const uint32_t first = r0 - t, last = r1 - t;
    // Where glyph row 0, column 0 would land, which can lie before dest when the clip cuts the top
    // or left. With t 3 and clip.y0 5, first is 2 and out is two rows above dest, so row 2 lands
    // on dest's first row.
    uint8_t* out = dest + (ptrdiff_t(t) - ptrdiff_t(clip.y0)) * ptrdiff_t(pitch) - ptrdiff_t(c0);
    // Pixels not yet decoded; every later run is checked against it before it is drawn.
    uint32_t left = w * h;
    // An uncut glyph needs no test per row or column, so it goes through GlyphWriter; a cut one
    // takes the slower walk below.
    if (first == 0 && last == h && c0 == 0 && c1 == w) {
        GlyphWriter glyphOut(out, w, pitch);
        glyphOut.Span(coverage, length);
        left -= length;
        if (type == 1) {
            // Most spans of a smoothed glyph are one pixel of a level.
            while (left) {
                uint32_t k = 0;
                if (!spans.Nibble(&k))
                    return;
                // Unsigned wrap sends both 0 and 15 past this test: levels 1 to 14 are one pixel
                // each, while 0 (empty) and 15 (full) are followed by a run length.
                if (k - 1 < 14) {
                    glyphOut.Pixel(FONT_RLE_LEVELS[k]);
                    --left;
                    continue;
                }
                if (!spans.RunLength(&length) || length > left)
                    return;
                left -= length;
                if (k)
                    glyphOut.Fill(length);
                else
                    glyphOut.Skip(length);
            }
            return;
        }
        while (left) {
            // Spans of the other types alternate between empty and full, so just their lengths are
            // read.
            coverage = coverage ? 0 : 255;
            if (!spans.RunLength(&length) || length > left)
                return;
            left -= length;
            if (coverage)
                glyphOut.Fill(length);
            else
                glyphOut.Skip(length);
        }
        return;
    }
    uint32_t row = 0, col = 0;
    for (;;) {
        left -= length;
        // Spans that are empty or whose last pixel lies above the first drawn row are passed over;
        // their length still moves the position below.
        if (coverage && (row >= first || row + (col + length - 1) / w >= first)) {
            // Walk the span row by row over the drawn rectangle.
            uint32_t r = row, c = col, n = length;
            while (n && r < last) {
                const uint32_t take = std::min(n, w - c);
                if (r >= first) {
                    // The part of this row's piece inside the clip, empty when lo is not below hi.
                    // Columns 2 to 7 against a clip of 4 to 7 draw 4, 5 and 6.
                    const uint32_t lo = std::max(c, c0), hi = std::min(c + take, c1);
                    uint8_t* px = out + size_t(r) * pitch;
                    for (uint32_t x = lo; x < hi; ++x)
                        px[x] = std::max(px[x], coverage);
                }
                n -= take;
                c += take;
                if (c == w) {
                    c = 0;
                    ++r;
                }
            }
        }
        col += length;
        // Carries the position over row ends: with w 5, column 3 plus a length of 9 is 12, two
        // rows on at column 2.
        if (col >= w) {
            row += col / w;
            col %= w;
        }
        // The order matters: the next span is read only while pixels remain and the drawn rows are
        // not all passed.
        if (!left || row >= last || !spans.Span(type, &coverage, &length) || length > left)
            return;
    }
}

void FontGlyph::GetDims(const FontGlyph& glyph, const uint8_t* data, const uint8_t* end, uint32_t* width,
                        uint32_t* height) {
    FontRleReader reader;
    const bool ok = reader.Begin(data + glyph.dataOffset, end);
    *width = ok ? reader.m_width : 0;
    *height = ok ? reader.m_height : 0;
}

// Works out which font pixels of the text the clip leaves visible, then sizes the band and its
// buffer for them. Region rows count down from the text's top while posY and the clip count
// upward. No text, a zero height or a clip that misses the text leaves an all-zero region, which
// still gets a 4 x 4 band.
void FontBand::Init(float height, float posX, float posY, const GrRectF* clip, GrDims textDims) {
    m_region = {};
    m_bandDims = {4, 4};
    const uint32_t W = textDims.x, H = textDims.y;
    if (W && H) {
        // The text's width on screen, from its height and the proportions of textDims.
        const float d = height * float(W) / float(H);
        if (d != 0 && height != 0) {
            FontBandRegion r{0, 0, int32_t(std::min<uint32_t>(W, INT32_MAX)), int32_t(std::min<uint32_t>(H, INT32_MAX))};
            if (clip) {
                // Each edge rounds outward, so a partly visible font pixel is kept. With H 20,
                // height 10 and posY 0, a clip from 1 to 7 gives rows 6 to 18.
                if (posX < clip->left)
                    r.x0 = Clamp(std::floor((clip->left - posX) * float(W) / d), W);
                if (posX + d > clip->right)
                    r.x1 = Clamp(std::ceil(float(W) * std::max(0.0f, clip->right - posX) / d), W);
                if (posY < clip->bottom)
                    r.y1 = int32_t(H) - Clamp(std::floor((clip->bottom - posY) * float(H) / height), H);
                if (posY + height > clip->top)
                    r.y0 = Clamp(std::floor((posY + height - clip->top) * float(H) / height), H);
            }
            if (r.x0 < r.x1 && r.y0 < r.y1)
                m_region = r;
        }
    }
    // Two spare columns, one on each side of the region, and one spare row.
    const uint32_t bw = std::min<uint32_t>(uint32_t(m_region.x1 - m_region.x0) + 2, FONT_MAX_CX);
    const uint32_t bh = std::min<uint32_t>(uint32_t(m_region.y1 - m_region.y0) + 1, FONT_MAX_CY);
    m_bandDims = {std::max(4u, RoundUpPow2(bw)), std::max(4u, RoundUpPow2(bh))};
    m_buffer.assign(size_t(m_bandDims.x) * m_bandDims.y, 0);
}

// Neighbouring bands share one column, so each advances by bw - 1. With bands 128 wide from x0 0,
// band 0 covers columns -1 to 126 and band 1 starts at 126, the value handed back as nextLeft.
bool FontBand::GetBand(uint32_t i, GrDims* dims, FontBandRegion* region, int32_t* nextLeft) const {
    const int64_t bw = m_bandDims.x;
    const int64_t a = m_region.x0 + int64_t(i) * (bw - 1);
    if (a > m_region.x1)
        return false;
    int64_t r = a + bw - 1;
    GrDims out = m_bandDims;
    // The band that reaches the region's end stops one column past it and shrinks to fit. With
    // bands 256 wide, x1 300 and a 255, columns 254 to 300 remain, 47 of them, so it becomes 64
    // wide.
    if (r > int64_t(m_region.x1) + 1) {
        r = int64_t(m_region.x1) + 1;
        out.x = std::max(4u, RoundUpPow2(uint32_t(m_region.x1 - a + 2)));
    }
    *dims = out;
    *region = {int32_t(a - 1), m_region.y0, int32_t(r), m_region.y1};
    *nextLeft = int32_t(r - 1);
    return true;
}

// Bands stack downward from the top of a page, which requires the band height to divide the page
// height. With 8 bands of height 32 to a page, band 9 is on page 1 at y 32.
void FontBand::GetPagePos(uint32_t i, uint32_t* page, GrDims* pos) const {
    const uint32_t bandsPerPage = std::max(1u, FONT_MAX_CY / m_bandDims.y);
    ASSERT_MSG(bandsPerPage * m_bandDims.y == FONT_MAX_CY, "bandsPerPage * m_bandDims.y == FONT_MAX_CY");
    *page = i / bandsPerPage;
    *pos = {0, (i % bandsPerPage) * m_bandDims.y};
}

void FontBand::LayoutPages(uint32_t* pageCount, GrDims* pageDims, GrDims* lastPageDims) const {
    const uint32_t bh = m_bandDims.y;
    const uint32_t bandsPerPage = std::max(1u, FONT_MAX_CY / bh);
    const uint32_t v = uint32_t(m_region.x1 - m_region.x0);
    // A text with nothing visible still has its one empty band.
    const uint32_t bands = std::max(1u, (v + 255) / 255);
    // Rounded up; l is then how many bands the last page holds, from 1 to bandsPerPage, and e the
    // columns its last band needs.
    const uint32_t pages = (bands + bandsPerPage - 1) / bandsPerPage;
    const uint32_t l = (bands - 1) % bandsPerPage + 1;
    const uint32_t e = v + 2 > FONT_MAX_CX ? v % 255 + 2 : v + 2;
    GrDims last{};
    if (l >= 2) {
        last = {FONT_MAX_CX, std::max(4u, RoundUpPow2(l * bh))};
    } else {
        // A page with a single band can be narrower than a full one, but not narrower than the
        // band is high.
        last = {std::max({4u, bh, RoundUpPow2(e)}), bh};
    }
    // Keeps the width at no more than eight times the height: 256 x 4 grows to 256 x 32.
    while (Log2(last.x) > Log2(last.y) + 3)
        last.y *= 2;
    *pageCount = pages;
    *lastPageDims = last;
    *pageDims = pages == 1 ? last : GrDims{FONT_MAX_CX, FONT_MAX_CY};
}

void FontBand::Clear(GrDims dims) {
    const size_t bytes = std::min(m_buffer.size(), size_t(dims.x) * dims.y);
    std::memset(m_buffer.data(), 0, bytes);
}

// Draws band i of a text. textPos and penX say where to start and are moved on to where the next
// band must start, so bands are drawn in order with the same two variables. minTop and maxBottom
// widen over the calls. False means no font or no such band.
bool GrFontRenderBand(HGrFont font, FontBand* band, uint32_t i, GrDims* bandDims, const char16_t* end,
                      const char16_t** textPos, uint32_t* penX, uint32_t flags, uint32_t* minTop,
                      uint32_t* maxBottom) {
    CGrFont* f = FontGet(font);
    GrDims dims{};
    FontBandRegion region{};
    int32_t nextLeft = 0;
    if (!f || !band->GetBand(i, &dims, &region, &nextLeft))
        return false;
    *bandDims = dims;
    band->Clear(dims);
    if (f->dirty)
        GrFontPrepare(font);
    uint8_t* buffer = band->m_buffer.data();
    const uint32_t pitch = dims.x;
    FontPen pen;
    pen.Set(*penX);
    const int64_t d = std::min<int64_t>(region.y1, f->cell.y);
    // Rows past the buffer are never drawn, whatever the cell height.
    const int64_t drawBottom = std::min<int64_t>(d, int64_t(region.y0) + dims.y);
    // gap goes between kerned glyphs; the others get boxGap, which leaves out the font's spacing.
    // Bold adds a pixel to both.
    const uint32_t gap = f->desc.spacing + ((flags & GR_FONT_BOLD) ? 1 : 0);
    const uint32_t boxGap = (flags & GR_FONT_BOLD) ? 1 : 0;
    // Set at the start and after a space or an unkerned glyph; a kerned glyph that follows is then
    // placed without the gap.
    uint32_t loose = 1;
    bool marked = false;
    int64_t underlineColumn = -1;
    uint32_t underlineWidth = 0;
    for (const char16_t* p = *textPos; p != end && *p; ++p) {
        if ((flags & GR_FONT_MNEMONIC) && *p == u'_' && !marked) {
            marked = true;
            continue;
        }
        // A second underscore is drawn, unmarked.
        const bool markedHere = marked && *p != u'_';
        const FontGlyph* glyph = FontFindGlyph(f, *p);
        // The lookup can leave the font dirty, so the glyph is looked up again once the font is
        // prepared.
        if (f->dirty) {
            GrFontPrepare(font);
            glyph = FontFindGlyph(f, *p);
        }
        int64_t x = 0;
        if (glyph) {
            const uint32_t k = glyph->profile.kerned;
            x = pen.Place(glyph->profile, k && !loose ? gap : 0, loose);
            if (x + f->cell.x > region.x0 && x < region.x1 && drawBottom > region.y0) {
                // Glyph columns left of the band: with region.x0 126 and x 120, six are cut and
                // column 6 lands on the band's column 0.
                const int64_t skip = x < region.x0 ? region.x0 - x : 0;
                const FontRange& range = f->ranges[glyph->rangeIndex];
                const FontGlyphClip clip{uint32_t(skip), uint32_t(region.y0), uint32_t(region.x1 - x),
                                         uint32_t(drawBottom)};
                FontGlyph::Draw(*glyph, buffer + (x + skip - region.x0), range.data.data(),
                                range.data.data() + range.data.size(), pitch, clip);
                if (markedHere && underlineColumn < 0) {
                    uint32_t h = 0;
                    underlineColumn = skip + x - region.x0;
                    FontGlyph::GetDims(*glyph, range.data.data(), range.data.data() + range.data.size(),
                                       &underlineWidth, &h);
                }
            }
            pen.Advance(glyph->profile, k ? gap : boxGap);
            loose = k;
        } else {
            x = pen.Space(f->desc.spaceWidth);
            loose = 1;
        }
        marked = false;
        // The last character starting at or before nextLeft can still reach into the next band, so
        // that band begins with it. With nextLeft 126 and characters at 110, 122 and 130, it
        // resumes at 122.
        if (x <= nextLeft) {
            *textPos = p;
            *penX = uint32_t(x);
        }
        if (x >= region.x1)
            break;
    }
    // The last visible cell row, counted from the band's top: d 18 and region.y0 2 give 15.
    const int64_t lastRow = d - region.y0 - 1;
    const int64_t width = std::min<int64_t>(dims.x, region.x1);
    // Left out when the whole text is underlined, since that line runs along the same row.
    if (underlineColumn >= 0 && !(flags & GR_FONT_UNDERLINE) && d > 0)
        Line(buffer, dims, lastRow, underlineColumn,
             std::min<int64_t>(underlineColumn + underlineWidth, int64_t(region.x1) - region.x0));
    if ((flags & GR_FONT_UNDERLINE) && d > 0)
        Line(buffer, dims, lastRow, 0, width);
    if (flags & GR_FONT_STRIKE)
        Line(buffer, dims, (d - region.y0) / 2, 0, width);
    *minTop = std::min<uint32_t>(*minTop, uint32_t(region.y0));
    *maxBottom = std::max<uint32_t>(*maxBottom, uint32_t(std::max<int64_t>(d, 0)));
    return true;
}
