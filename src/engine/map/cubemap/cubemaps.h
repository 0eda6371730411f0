// The cube-map samples of a map: points in the world, each with its own
// cube texture, and the texture nearest to a point for reflective surfaces.
//
// The CubeMap chunk has no bloat step: the load reads the payload as the
// file server ships it. Its images come from outside, so an image that is
// short, unreadable or not a six-face cube becomes a white solid cube
// (logged), never a fault of the image reader.
//
// Everything runs on the game context's thread.
#pragma once

#include "base/rtl/math/math.h"
#include "base/rtl/mem/array.h"
#include "engine/gr/gr.h"

#include <cstdint>

constexpr uint32_t CUBEMAPS_SIGNATURE = 0x45425543;   // "CUBE"
constexpr uint32_t CUBEMAPS_VERSION = 2;
constexpr uint32_t CUBEMAPS_TAG_SAMPLES = 0;
constexpr uint32_t CUBEMAPS_SAMPLE_HEADER_BYTES = 20;
constexpr uint32_t CUBEMAPS_FLAG_FIRST = 0x1;   // may serve as the map's first cube map
constexpr uint32_t CUBEMAPS_FAILED_COLOR = 0xFFFFFFFF;
constexpr uint32_t CUBEMAPS_DEFAULT_COLOR = 0xFF808080;
constexpr uint32_t CUBEMAPS_KIND_FIRST = 1;

struct CubeMapSample {
    CVector3 position;
    HGrTextureCube texture;
    uint32_t flags;
    uint32_t solidColor;   // the colour of a solid stand-in, 0 for an image
};

struct CubeMaps {
    TArray<CubeMapSample> samples{12};
    HGrTextureCube defaultTexture = nullptr;   // made on first need
};

CubeMaps* CubeMapsCreate();
// The payload; null (nothing kept) when its signature, a sample's header or
// bytes, or the end record do not fit. The dependency names are unused.
CubeMaps* CubeMapsLoad(uint32_t bytes, const uint8_t* data, const char16_t* names);
void CubeMapsDestroy(CubeMaps* cubeMaps);
// The texture of the sample nearest to point (the first on ties), or the
// grey default; the layer keeps the reference.
HGrTextureCube CubeMapsGetNearest(CubeMaps* cubeMaps, const CVector3& point);
// Kind 1: a new reference to the first sample's texture when that sample
// may serve as the first cube map; otherwise, and for other kinds, null.
HGrTextureCube CubeMapsGetFirst(const CubeMaps* cubeMaps, uint32_t kind);
