// Recolouring images in place: an affine colour matrix built from
// brightness, contrast, per-channel scales and hue, saturation and
// lightness, applied to every level through an adjuster of the pixel
// format. Packed pixels are widened, transformed and narrowed; DXT blocks
// have only their colour end points transformed (keeping each block's
// mode); "DXTL", whose colour the end points do not hold, is decoded and
// encoded again block by block. Alpha is never changed.
#pragma once

#include "base/rtl/container/hash.h"
#include "engine/gr/img/imgfmt.h"

#include <cstdint>

// A 3 x 4 affine transform, rows and the first three columns in the
// channel order blue, green, red; the fourth column is an offset in 8-bit
// channel units. Output channel k = m[k][0] b + m[k][1] g + m[k][2] r + m[k][3].
struct ImgAdjustMatrix {
    float m[3][4];
};

void ImgAdjustInit(ImgAdjustMatrix* matrix);
// m := a * m, with the implicit last row 0 0 0 1.
void ImgAdjustConcat(const ImgAdjustMatrix* a, ImgAdjustMatrix* m);
// Brightness -1..1 moves the grey point; contrast scales around it.
void ImgAdjustBrightnessContrastRgb(float brightnessBlue, float brightnessGreen, float brightnessRed, float contrast,
                                    ImgAdjustMatrix* matrix);
void ImgAdjustBrightnessContrast(float brightness, float contrast, ImgAdjustMatrix* matrix);
void ImgAdjustScaleRgb(float scaleBlue, float scaleGreen, float scaleRed, ImgAdjustMatrix* matrix);
// Hue in radians rotates the colour around the grey axis, saturation scales
// its distance from it, lightness scales the grey component.
void ImgAdjustHueSaturationLightness(float hue, float saturation, float lightness, ImgAdjustMatrix* matrix);

// The matrix in 16.16 fixed point, as the adjusters apply it.
struct ImgAdjustFixed {
    int32_t m[3][4];
};

// Recolours one level of a format.
class ImgAdjuster : public THashKeyVal<uint32_t> {
public:
    explicit ImgAdjuster(uint32_t format) { m_key = format; }
    virtual ~ImgAdjuster() = default;
    ImgAdjuster(const ImgAdjuster&) = delete;
    ImgAdjuster& operator=(const ImgAdjuster&) = delete;

    virtual void Apply(void* bits, Coord2u dims, const ImgAdjustFixed& matrix) const = 0;

    CHashLink m_hashLink;
};

void ImgAdjustRegister(ImgAdjuster* adjuster);
const ImgAdjuster* ImgAdjustFind(uint32_t format);

// Applies the matrix to every level of an image.
void ImgAdjust(void* const* bits, uint32_t format, Coord2u dims, uint32_t levels, const ImgAdjustMatrix* matrix);

// Registers an adjuster for every format whose colour can be reached.
void ImgAdjustRegisterAll();
