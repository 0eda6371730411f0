// Glyph-page fonts: creating fonts from glyph files, measuring text and
// building the graphics model of a line of text.
#pragma once

#include "engine/gr/gr.h"

#include <cstdint>

using HGrFont = HHandle;

// Text flags; the layout and the drawing read them, the frame system only
// combines them.
constexpr uint32_t GR_FONT_BOLD = 0x1;
constexpr uint32_t GR_FONT_MNEMONIC = 0x2;
constexpr uint32_t GR_FONT_INVERT = 0x4;
constexpr uint32_t GR_FONT_OUTLINE = 0x8;
constexpr uint32_t GR_FONT_SHADOW = 0x10;
constexpr uint32_t GR_FONT_SHADOW_UP = 0x20;
constexpr uint32_t GR_FONT_GLOW = 0x40;
constexpr uint32_t GR_FONT_STRIKE = 0x80;
constexpr uint32_t GR_FONT_UNDERLINE = 0x100;

// Only on the interactive thread ("PropIsInteractive()"); callers pass
// automatic 0.
HGrFont GrFontCreate(uint32_t automatic, const GrDims* cellDims);
// The built-in font (cell 18 x 21).
HGrFont GrFontCreateDefault();
// The glyphs of the characters first <= c < termChar come from the glyph
// file fileName (copied), read on first use. termChar may be 0x10000, so
// that a range can end at the last 16-bit character.
void GrFontAddRange(HGrFont font, uint32_t first, uint32_t termChar, const char16_t* fileName);
GrDims GrFontGetCellDims(HGrFont font);
// The first length characters of text (a 0 ends it sooner) drawn at height
// (on-screen units): outChars receives how many fit into widthLimit,
// outWidth their width, both on-screen. At least one of the outs is given.
void GrFontMeasureText(HGrFont font, const char16_t* text, uint32_t length, float widthLimit, float height,
                       uint32_t flags, uint32_t* outChars, float* outWidth);
// A model of the text line (position: its lower left corner; clip: the
// rectangle outside which nothing is drawn, or null), owned by the caller.
HGrModel GrFontBuildModel(HGrFont font, const char16_t* text, uint32_t count, float height,
                          const GrVector3* position, const GrRectF* clip, const uint32_t* argb,
                          uint32_t fontFlags);
// Drops the glyphs of file ranges unused for five minutes; the game UI calls
// it in its housekeeping.
void GrFontUnloadIdleRanges();
// The device's end of frame: the fonts' clock moves on.
void GrFontEndFrame();

// Font sources. The calls above run on the source a program selected by
// name: the glyph files and the built-in font ("glyphs") are always there,
// and a test library may register a source of its own (the test font,
// "fixed", in engine_gr_fnt_testing, which engine_gr_readback registers).
// Where a program selected none, a registered "fixed" runs (the tests that
// link the read-back), else "glyphs".
struct GrFontSource {
    HGrFont (*create)(uint32_t automatic, const GrDims* cellDims);
    HGrFont (*createDefault)();
    void (*addRange)(HGrFont font, uint32_t first, uint32_t termChar, const char16_t* fileName);
    GrDims (*getCellDims)(HGrFont font);
    void (*measureText)(HGrFont font, const char16_t* text, uint32_t length, float widthLimit, float height,
                        uint32_t flags, uint32_t* outChars, float* outWidth);
    HGrModel (*buildModel)(HGrFont font, const char16_t* text, uint32_t count, float height,
                           const GrVector3* position, const GrRectF* clip, const uint32_t* argb, uint32_t fontFlags);
    void (*unloadIdleRanges)();
    void (*endFrame)();
};
constexpr uint32_t GR_FONT_SOURCES_MAX = 4;
// Registers (or, under a name already registered, replaces) a source; the
// record must outlive the program's fonts.
void GrFontRegisterSource(const char* name, const GrFontSource* source);
// Selects the source of the calls above; false (and the choice unchanged)
// when none has the name. Null returns to the default choice. Only while
// no font exists.
bool GrFontSelectSource(const char* name);
// The name of the source the calls run on now.
const char* GrFontGetSource();
