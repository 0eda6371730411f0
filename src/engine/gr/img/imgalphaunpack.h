// Work on the alpha channel of images kept in memory: reading the alpha of
// one "DXT5" texel without decoding the level (hit tests against a
// texture's shape), and unpacking an alpha channel that carries two
// half-range values, one key stretching the lower half (0..127) over the
// full range and the other the upper half (128..255).
//
// These live apart from imgalpha.h, whose constant blending tables every
// blitter includes; they need the block codec, the blitters do not.
#pragma once

#include "base/rtl/container/hash.h"
#include "base/rtl/math/math.h"
#include "engine/gr/img/imgfmt.h"

#include <cstdint>

// The alpha (0..255) of the texel nearest below uv of one "DXT5" level.
// A uv outside 0..1 (or not a number) answers 255: coordinates come from
// hit tests, where a value a hair past 1 is an everyday result.
uint32_t ImgSampleDxt5Alpha(const void* bits, uint32_t format, Coord2u dims, CVector2 uv);

// Key 1 stretches 0..127 to 0..254 and saturates above; key 0 stretches
// 128..255 to 0..254 and zeroes below.
constexpr uint32_t IMG_UNPACK_KEY_LOW = 1;
constexpr uint32_t IMG_UNPACK_KEY_HIGH = 0;

// Rewrites the alpha of one level; colour is never changed.
class ImgUnpacker : public THashKeyVal<uint32_t> {
public:
    ImgUnpacker(uint32_t format, uint32_t key);
    virtual ~ImgUnpacker() = default;
    ImgUnpacker(const ImgUnpacker&) = delete;
    ImgUnpacker& operator=(const ImgUnpacker&) = delete;

    virtual void Unpack(void* bits, Coord2u dims) const = 0;

    CHashLink m_hashLink;
};

void ImgUnpackRegister(ImgUnpacker* unpacker);
const ImgUnpacker* ImgUnpackFind(uint32_t format, uint32_t key);

// The alpha value a unpacked by key.
uint32_t ImgUnpackAlpha(uint32_t alpha, uint32_t key);
// Unpacks every level of an image with the unpacker of (format, key).
void ImgUnpack(void* const* bits, uint32_t format, Coord2u dims, uint32_t levels, uint32_t key);

// Registers the unpackers of "ARGB 8888" and "DXT5", both keys.
void ImgUnpackRegisterAll();
