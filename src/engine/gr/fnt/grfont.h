// Glyph-page fonts: creating fonts from glyph files, measuring text and
// building the graphics model of a line of text.
#pragma once

#include "engine/gr/gr.h"

#include <cstdint>

using HGrFont = HHandle;

// Only on the interactive thread ("PropIsInteractive()").
HGrFont GrFontCreate(uint32_t flags, const GrDims* cellDims);
HGrFont GrFontCreateDefault();
// Glyphs of the characters first..last (inclusive) come from fileName,
// which is copied.
void GrFontAddFile(HGrFont font, char16_t first, char16_t last, const char* fileName);
void GrFontGetCellDims(GrDims* dims, HGrFont font);
// At least one of the outs is given.
void GrFontMeasureText(HGrFont font, const char16_t* text, uint32_t count, float width, float height,
                       uint32_t fontFlags, uint32_t* outFit, float* outWidth);
// A model of the text line, owned by the caller.
HGrModel GrFontBuildModel(HGrFont font, const char16_t* text, uint32_t count, float height,
                          const GrVector3* position, const GrRectF* clip, const uint32_t* argb,
                          uint32_t fontFlags);
