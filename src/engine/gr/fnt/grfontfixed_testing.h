// The font source "fixed": a test font with known glyph widths that needs no
// glyph file, drawn as models of the front end. A program selects it by
// name (grfont.h) after GrFontFixedRegister; the front end's read-back for
// the frame system's tests (readback/grreadback_testing.h) registers it for
// the programs that link it. Linked as engine_gr_fnt_testing; never in the
// product.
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
// Text models are quads over (position, measured width x height) of a solid
// material in the text's colour; the source keeps what each was given
// (string, flags, colour, clip) while a handle to it is open.
//
// The read-back answers from the font source the program runs: these
// fonts, or the real ones ("glyphs") when a program selected those.
#pragma once

#include "engine/gr/fnt/grfont.h"

#include <cstdint>
#include <string>
#include <vector>

// The source's entries, and their registration as "fixed" (once; later
// calls do nothing).
const GrFontSource* GrFontFixedSource();
void GrFontFixedRegister();

// Fonts of this source alive now.
uint32_t GrFontFixedLiveCount();

struct GrFontFixedRange {
    uint32_t first;
    uint32_t termChar;
    std::u16string file;
};

// Fonts made so far by GrFontCreate and GrFontCreateDefault (not reset).
uint32_t GrFontFixedCreateCount();
// The font object, the same for every handle duplicated from one font.
const void* GrFontFixedObject(HGrFont font);
bool GrFontFixedIsDefault(HGrFont font);
std::vector<GrFontFixedRange> GrFontFixedRanges(HGrFont font);

// A character's advance in font pixels for every font (cleared by
// GrFontFixedResetAdvances).
void GrFontFixedSetAdvance(char16_t c, uint32_t pixels);
void GrFontFixedResetAdvances();
// The advance a font gives c, in font pixels.
uint32_t GrFontFixedAdvance(HGrFont font, char16_t c);

struct GrFontFixedTextModel {
    std::u16string text;
    float height;
    GrVector3 position;
    bool clipped;
    GrRectF clip;
    uint32_t argb;
    uint32_t fontFlags;
};
// What GrFontBuildModel was given for the model (any handle of it).
GrFontFixedTextModel GrFontFixedModel(HGrModel model);
// The string of a text model of this source; empty for any other model.
std::u16string GrFontFixedModelText(HGrModel model);
// The same by model object (a drawn item's, grrecord_testing.h).
std::u16string GrFontFixedTextOf(const void* model);
// Forgets what every text model was given.
void GrFontFixedResetModels();
