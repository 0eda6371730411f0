// The text part's calls between its own files and for the frame system's
// tests. Only the frame system's own files include this header.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// One record of the style table.
struct FrameTextStyle {
    uint32_t fontIndex;
    uint32_t fontFlags;
    uint32_t argb;
    const char16_t* name;   // owned by the table; may be null
};

// The record a style index stands for: beyond the table the last one, a
// record without alpha the nearest lower one with it, and a built-in record
// (font 0, no flags, opaque white) while the table is empty.
const FrameTextStyle* FrameTextStyleLookup(uint32_t style);

// Of the flags 1, 8, 0x40 and 0x10 at most one stays, in that order of
// precedence.
uint32_t FrameTextCombineFontFlags(uint32_t flags);

// Whether a line of text may break before text[i]; i == 0 is the line's
// start.
bool FrameTextBreakAllowed(const char16_t* text, uint32_t i);

// For tests: the decodes not yet delivered, and an empty style table and
// font registry (both otherwise live as long as the program).
uint32_t FrameTextPendingDecodes();
void FrameTextStylesClear();
void FrameFontRegistryClear();
