// The frame system's text tests on the real fonts: glyph files whose glyphs
// give the test font's metrics (grfontfixed_testing.h) as far as kerning
// allows; the test font's read-back answers from the real fonts while they
// are the selected source. Linked as engine_gr_fnt_testing;
// never in the product.
//
// A letter is cell width - 1 columns of ink over the whole cell, so that with
// the font's spacing of 1 it advances the cell width after a letter or a
// space; after another glyph it sits one spacing further on. Any other
// character is a box of the cell width, twice that for a wide (CJK)
// character, as the test font's.
#pragma once

#include "engine/gr/fnt/grfont.h"

#include <string>

// Writes the glyph file of the characters first to last (inclusive) for a
// cell; false when the file cannot be written.
bool GrRealFontWriteTestFile(const std::string& path, uint32_t first, uint32_t last, GrDims cell);
