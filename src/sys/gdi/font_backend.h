// The slot table behind fonts: one per way of turning a font description
// into measured and drawn glyphs. The graphics interface holds a small list
// of them and picks one by name.
#pragma once

#include "sys/gdi/gdi.h"

// A 24-bit top-down pixel area to draw into.
struct SysGdiSurface {
    uint8_t* bits;
    int32_t width;
    int32_t height;
    int32_t stride;
};

struct SysFontBackend {
    const char* name;
    // A realised font for the description, or null.
    void* (*open)(const SysFontDesc& desc);
    void (*close)(void* font);
    // Height of a line of text.
    int32_t (*height)(void* font);
    // Advance of each of count units.
    void (*advances)(void* font, const char16_t* text, int32_t count, int32_t* widths);
    // Draws the glyphs with the top-left of the first cell at (x, y), writing
    // only inside clip (already within the surface).
    void (*draw)(void* font, const SysGdiSurface& surface, int32_t x, int32_t y, const SysRect& clip,
                 const char16_t* text, int32_t count, SysColor color);
    // Whether the back end can make fonts on this machine (null: always),
    // and why not.
    bool (*usable)(const char** why);
};

extern const SysFontBackend g_sysTestFontBackend;
extern const SysFontBackend g_sysFreetypeFontBackend;
