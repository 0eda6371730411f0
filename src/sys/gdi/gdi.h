// Drawing into memory bitmaps: the part of the platform's graphics device
// interface that the program's own dialog windows use.
//
// Bitmaps are 24-bit top-down sections: rows of blue, green, red bytes, each
// row padded to a multiple of 4 bytes. Text comes from a font back end: the
// test font (the default), whose every UTF-16 unit has the same width
// (SysTestFontAdvance) so that measuring and wrapping are exact, or the
// product's real faces (SysGdiUseFontBackend).
//
// Handles belong to the program: passing one that was deleted, or that is
// not a handle at all, is a fatal assertion; null is a failed call.
#pragma once

#include <cstdint>

struct SysDc;          // a drawing context
struct SysGdiObject;   // a bitmap, a font or a brush

// 0x00BBGGRR.
using SysColor = uint32_t;
constexpr SysColor SysRgb(uint8_t r, uint8_t g, uint8_t b) {
    return SysColor(r) | SysColor(g) << 8 | SysColor(b) << 16;
}

struct SysRect {
    int32_t left, top, right, bottom;
};
struct SysSize {
    int32_t cx, cy;
};

// ---- Contexts ----

// A memory context with a 1 x 1 bitmap, the system font, a white brush, black
// text on an opaque white background, left-top alignment. dc may be null
// (compatible with the screen).
SysDc* SysCreateCompatibleDC(SysDc* dc);
bool SysDeleteDC(SysDc* dc);   // the objects selected into it are not deleted

// Selects a bitmap, font or brush and returns the one of the same kind it
// replaces. A bitmap selected into another context cannot be selected
// (null comes back and nothing changes).
SysGdiObject* SysSelectObject(SysDc* dc, SysGdiObject* object);
// Fails (false) for an object selected into a context; stock objects are
// never deleted and report success.
bool SysDeleteObject(SysGdiObject* object);

// ---- Bitmaps ----

// A 24-bit top-down section; *bits receives its first row. Null (and a null
// *bits) when a side is not positive or the pixels would not fit 2 GB.
SysGdiObject* SysCreateDibSection(int32_t width, int32_t height, uint8_t** bits);
constexpr int32_t SysDibStride(int32_t width) { return (width * 3 + 3) & ~3; }

constexpr uint32_t SYS_SRCCOPY = 0x00CC0020;
// Copies pixels between the bitmaps selected into two contexts, clipped to
// both. Only SYS_SRCCOPY is offered.
bool SysBitBlt(SysDc* dst, int32_t x, int32_t y, int32_t width, int32_t height, SysDc* src, int32_t srcX,
               int32_t srcY, uint32_t rop);

// ---- Brushes and system colours ----

constexpr uint32_t SYS_COLOR_WINDOW = 5;
constexpr uint32_t SYS_COLOR_WINDOWTEXT = 8;
constexpr uint32_t SYS_COLOR_BTNFACE = 15;
constexpr uint32_t SYS_COLOR_BTNTEXT = 18;
// The colours of the standard light scheme; black for other indices.
SysColor SysGetSysColor(uint32_t index);
// A stock brush of a system colour.
SysGdiObject* SysGetSysColorBrush(uint32_t index);
SysGdiObject* SysCreateSolidBrush(SysColor color);
// Fills left..right-1, top..bottom-1 of the selected bitmap.
bool SysFillRect(SysDc* dc, const SysRect* rect, SysGdiObject* brush);

// ---- Fonts ----

constexpr uint32_t SYS_FW_NORMAL = 400;
constexpr uint32_t SYS_FW_BOLD = 700;
constexpr uint8_t SYS_DEFAULT_CHARSET = 1;
constexpr uint8_t SYS_OUT_TT_ONLY_PRECIS = 7;
constexpr uint8_t SYS_CLIP_DEFAULT_PRECIS = 0;
constexpr uint8_t SYS_DEFAULT_QUALITY = 0;
constexpr uint8_t SYS_VARIABLE_PITCH = 2;
constexpr uint8_t SYS_FF_SWISS = 0x20;
constexpr int SYS_FACE_CHARS = 32;

struct SysFontDesc {
    int32_t height;          // < 0: character height, > 0: cell height, 0: default
    uint32_t weight;         // SYS_FW_NORMAL, SYS_FW_BOLD
    bool italic;
    uint8_t charSet;
    uint8_t outPrecision;
    uint8_t clipPrecision;
    uint8_t quality;
    uint8_t pitchAndFamily;
    char16_t faceName[SYS_FACE_CHARS];   // terminated; empty: the back end's choice
};

// Null when the font back end cannot make the font.
SysGdiObject* SysCreateFont(const SysFontDesc* desc);
// The description a font was made from. False for an object that is no font.
bool SysGetFontDesc(SysGdiObject* font, SysFontDesc* desc);

constexpr uint32_t SYS_SYSTEM_FONT = 13;
constexpr uint32_t SYS_DEFAULT_GUI_FONT = 17;
// SYS_SYSTEM_FONT or SYS_DEFAULT_GUI_FONT ("MS Shell Dlg", height -11); null
// for other indices.
SysGdiObject* SysGetStockObject(uint32_t index);

// ---- Text ----

constexpr int32_t SYS_TRANSPARENT = 1;
constexpr int32_t SYS_OPAQUE = 2;
int32_t SysSetBkMode(SysDc* dc, int32_t mode);          // returns the previous mode
SysColor SysSetBkColor(SysDc* dc, SysColor color);
SysColor SysSetTextColor(SysDc* dc, SysColor color);

// Where (x, y) lies on the text: horizontally one of left, right, centre,
// combined with top or bottom.
constexpr uint32_t SYS_TA_LEFT = 0;
constexpr uint32_t SYS_TA_RIGHT = 2;
constexpr uint32_t SYS_TA_CENTER = 6;
constexpr uint32_t SYS_TA_TOP = 0;
constexpr uint32_t SYS_TA_BOTTOM = 8;
uint32_t SysSetTextAlign(SysDc* dc, uint32_t align);

// One line of count units in the selected font and the text colour; an
// opaque background mode fills the text's cells with the background colour
// first.
bool SysTextOut(SysDc* dc, int32_t x, int32_t y, const char16_t* text, int32_t count);
constexpr uint32_t SYS_ETO_OPAQUE = 2;    // fill rect with the background colour
constexpr uint32_t SYS_ETO_CLIPPED = 4;   // draw nothing outside rect
bool SysExtTextOut(SysDc* dc, int32_t x, int32_t y, uint32_t options, const SysRect* rect,
                   const char16_t* text, int32_t count);

// Width and height of count units in the selected font.
bool SysGetTextExtentPoint32(SysDc* dc, const char16_t* text, int32_t count, SysSize* size);
// Also how many units fit in maxExtent pixels (into *fit, when fit is given)
// and the extent of each prefix (into dx: the first fit entries, or all
// count when fit is null).
bool SysGetTextExtentExPoint(SysDc* dc, const char16_t* text, int32_t count, int32_t maxExtent, int32_t* fit,
                             int32_t* dx, SysSize* size);

// ---- Font back ends ----

// Chooses the back end that makes fonts from now on, by name: "test" (the
// fixed-metric font below, the default) or "freetype" (outlines from the
// face fontconfig picks for the description, anti-aliased). Fonts already
// made keep theirs; the program chooses before it draws. False, with the
// reason in *why when given, for an unknown name or a back end that cannot
// make fonts here.
bool SysGdiUseFontBackend(const char* name, const char** why = nullptr);

// The test font: cells of SysTestFontHeight pixels, every unit (blanks and
// control characters too) SysTestFontAdvance pixels wide. A drawn glyph is
// its cell filled in the text colour except the cell's last column; blanks
// (U+0020, U+00A0, U+3000) draw nothing.
constexpr int32_t SysTestFontHeight(int32_t height) {
    return height == 0 ? 16 : height < 0 ? -height : height;
}
constexpr int32_t SysTestFontAdvance(int32_t height) {
    return SysTestFontHeight(height) / 2 > 0 ? SysTestFontHeight(height) / 2 : 1;
}

// How many contexts and objects (stock ones aside) exist: tests check that
// every one made was deleted.
uint32_t SysGdiLiveHandleCount();
