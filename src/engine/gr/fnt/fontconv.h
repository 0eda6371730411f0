// Font converters: they walk a band of 8-bit coverage and write page pixels
// through a colour ramp (fontcolor.h), looking at neighbouring coverage for
// the bold, outline, shadow and glow effects. One converter per pixel size
// and effect, registered when the program starts.
#pragma once

#include "engine/gr/gr.h"

#include <cstdint>

// The text flags that choose a converter.
constexpr uint32_t FONT_CONVERTER_EFFECTS = 0x7D;

class FontConverter {
public:
    FontConverter(uint32_t bytesPerPixel, uint32_t effects);
    virtual ~FontConverter() = default;
    FontConverter(const FontConverter&) = delete;
    FontConverter& operator=(const FontConverter&) = delete;

    // dest: the first page pixel; destPitch: the page's row in pixels; band:
    // dims.y rows of dims.x coverage bytes; ramp: FONT_RAMP_ENTRIES pixels.
    virtual void Convert(void* dest, uint32_t destPitch, const uint8_t* band, GrDims dims,
                         const uint32_t* ramp) const = 0;

    const uint32_t m_bytesPerPixel;
    const uint32_t m_effects;
};

// The first converter registered for exactly this pixel size and effects,
// or null.
const FontConverter* FontConverterFind(uint32_t bytesPerPixel, uint32_t effects);

// Writes levels levels of a band (bandLevels[L], bandDims at level 0) into
// the page levels at pos (level 0 coordinates), the page destWidth pixels
// wide at level 0. Effects without a converter fall back to the plain one,
// with a log line.
void FontConvert(void* const* pageLevels, GrDims pos, uint32_t destWidth, const uint8_t* const* bandLevels,
                 GrDims bandDims, uint32_t levels, uint32_t effects, const uint32_t* ramp, uint32_t bytesPerPixel);
