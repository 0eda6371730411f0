// Glyph-page fonts: creating fonts from glyph files, measuring text and
// building the graphics model of a line of text.
#pragma once

#include "engine/gr/gr.h"

#include <cstdint>

using HGrFont = HHandle;

// Only on the interactive thread ("PropIsInteractive()"); callers pass
// automatic 0.
HGrFont GrFontCreate(uint32_t automatic, const GrDims* cellDims);
HGrFont GrFontCreateDefault();
// Glyphs of the characters first..termChar (termChar - first + 1 of them)
// come from fileName, which is copied.
void GrFontAddRange(HGrFont font, char16_t first, char16_t termChar, const char* fileName);
GrDims GrFontGetCellDims(HGrFont font);
// Sizes in on-screen units; at least one of the outs is given.
void GrFontMeasureText(HGrFont font, const char16_t* text, uint32_t length, float widthLimit, float height,
                       uint32_t flags, uint32_t* outChars, float* outWidth);
// A model of the text line (pos: its lower left corner), owned by the caller.
HGrModel GrFontBuildModel(HGrFont font, const char16_t* text, uint32_t count, float height,
                          const GrVector3* position, const GrRectF* clip, const uint32_t* argb,
                          uint32_t fontFlags);
