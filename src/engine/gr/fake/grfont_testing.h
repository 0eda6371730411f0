// The font source "fixed" of the recording graphics front end
// (gr_testing.h): a test font with known glyph widths, which the programs
// that link engine_gr_fake run on unless they select another source
// (grfont.h). Never in the product.
//
// Glyph advances are whole font pixels, measured as the real layout walk
// does: the width limit becomes font pixels ((cell height x limit + height /
// 2) / height, truncated), the advances are summed while they fit, and the
// sum goes back to on-screen units (x height / cell height). A character
// takes the cell width, twice that when it is a wide (CJK) character, and
// the space, control characters and characters below every range a space
// width of (cell height + 3) / 4, unless a test set its own advance.
// With GR_FONT_MNEMONIC an underscore marks the next character: it counts
// as a character and adds no width, and a second one right after it is an
// underscore drawn as any other character.
// Text models are quads over (position, measured width x height) that carry
// their string, flags, colour and clip.
#pragma once

#include "engine/gr/fnt/grfont.h"

#include <cstdint>
#include <string>
#include <vector>

// The source's entries; the fake registers them as "fixed".
const GrFontSource* GrFakeFontSource();

struct GrFakeFontRange {
    uint32_t first;
    uint32_t termChar;
    std::u16string file;
};

// Fonts made so far by GrFontCreate and GrFontCreateDefault (not reset).
uint32_t GrFakeFontCreateCount();
// The font object, the same for every handle duplicated from one font.
const void* GrFakeFontObject(HGrFont font);
bool GrFakeFontIsDefault(HGrFont font);
std::vector<GrFakeFontRange> GrFakeFontRanges(HGrFont font);

// A character's advance in font pixels for every font (cleared by
// GrFakeFontResetAdvances).
void GrFakeFontSetAdvance(char16_t c, uint32_t pixels);
void GrFakeFontResetAdvances();
// The advance a font gives c, in font pixels.
uint32_t GrFakeFontAdvance(HGrFont font, char16_t c);

struct GrFakeTextModel {
    std::u16string text;
    float height;
    GrVector3 position;
    bool clipped;
    GrRectF clip;
    uint32_t argb;
    uint32_t fontFlags;
};
// What GrFontBuildModel was given for the model.
GrFakeTextModel GrFakeFontModel(HGrModel model);
// Forgets what every text model was given. Kept apart from GrFakeReset,
// which programs linking the real fonts beside the fake also call.
void GrFakeFontResetModels();
