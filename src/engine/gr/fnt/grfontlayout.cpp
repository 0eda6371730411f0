// The layout walk: the pen kerns letters by their ink profiles, and the
// same walk measures texts for the frame system.
#include "engine/gr/fnt/grfontint.h"

#include "core/error/error.h"

#include <algorithm>

// Walks the text one character at a time, committing width and count only while the pen stays
// within maxWidth, and returns the width in cell pixels with the cell height. It stops at end or
// at a zero character, whichever comes first. A null font gives zero dimensions and a count of 0.
GrDims GrFontLayout(HGrFont font, const char16_t* text, const char16_t* end, uint32_t maxWidth, uint32_t flags,
                    uint32_t* outChars) {
    CGrFont* f = FontGet(font);
    uint32_t chars = 0;
    if (outChars)
        *outChars = 0;
    if (!f)
        return {};
    if (f->dirty)
        GrFontPrepare(font);
    const uint32_t gap = f->desc.spacing + ((flags & GR_FONT_BOLD) ? 1 : 0);
    const uint32_t boxGap = (flags & GR_FONT_BOLD) ? 1 : 0;
    FontPen pen;
    pen.Reset();
    uint32_t loose = 1;
    uint32_t width = 0;
    bool marker = false;
    for (const char16_t* p = text; p != end && *p; ++p) {
        // A marker takes no width but is counted, so outChars stays an offset into text. In "__"
        // the second underscore is laid out as a glyph, since marker is already set.
        if ((flags & GR_FONT_MNEMONIC) && *p == u'_' && !marker) {
            marker = true;
            ++chars;
            continue;
        }
        const FontGlyph* glyph = FontFindGlyph(f, *p);
        // The lookup itself can leave the font dirty; the glyph is then fetched again so its
        // profile comes from the prepared font.
        if (f->dirty) {
            GrFontPrepare(font);
            glyph = FontFindGlyph(f, *p);
        }
        uint32_t next = 0;
        uint32_t nextLoose = 1;
        if (glyph) {
            const uint32_t k = glyph->profile.kerned;
            // The extra gap goes only before a kerned glyph that follows an unkerned one; at the
            // start and after a space loose is 1, so none is added.
            pen.Place(glyph->profile, k && !loose ? gap : 0, loose);
            next = pen.Advance(glyph->profile, k ? gap : boxGap);
            nextLoose = k;
        } else {
            next = pen.Space(f->desc.spaceWidth) + f->desc.spaceWidth;
        }
        // Tested before committing, so an overflowing character adds neither width nor count;
        // exactly maxWidth still fits.
        if (next > maxWidth)
            break;
        width = next;
        ++chars;
        loose = nextLoose;
        marker = false;
    }
    if (outChars)
        *outChars = chars;
    return {width, f->cell.y};
}

void FontGlyphsMeasureText(HGrFont font, const char16_t* text, uint32_t length, float widthLimit, float height,
                           uint32_t flags, uint32_t* outChars, float* outWidth) {
    CGrFont* f = FontGet(font);
    ASSERT_MSG(outChars || outWidth, "chars || width");
    ASSERT_MSG(text, "text");
    ASSERT_MSG(height > 0, "height > 0");
    if (!f || !text || !(height > 0) || !(outChars || outWidth))
        return;
    // Converts to cell pixels, rounded to nearest: cell height 21, height 42 and limit 101 give
    // (2121 + 21) / 42 = 51.
    const float limit = (float(f->cell.y) * widthLimit + height * 0.5f) / height;
    uint32_t maxWidth = 0;
    // The negated test also sends NaN to 0, keeping it away from the integer cast below.
    if (!(limit >= 1.0f))
        maxWidth = 0;
    else if (limit > 4294967296.0f)
        maxWidth = 0xFFFFFFFF;
    else
        maxWidth = uint32_t(std::min(double(limit), 4294967295.0));
    uint32_t chars = 0;
    GrDims dims = GrFontLayout(font, text, text + length, maxWidth, flags, &chars);
    if (outChars)
        *outChars = chars;
    if (outWidth)
        *outWidth = f->cell.y ? float(dims.x) * height / float(f->cell.y) : 0;
}
