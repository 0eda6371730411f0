// Textures as the device holds them, render targets, and the budget.
//
// The back end keeps its own copy of every front-end texture (DDI id type
// 10) a draw or a command needed: a Direct3D 2-D or cube texture in the
// first of the front end's candidate formats the adapter takes, filled from
// the front end's bits. Textures are made lazily, bound to the sampler
// stages, updated by rectangles, serve as render targets with a depth
// buffer, are read back, and kept within the video memory by dropping or
// restoring top mip levels of managed textures at every present.
#pragma once

#include "engine/gr/device/ddi.h"
#include "engine/gr/dx9/dx9context.h"   // SHADER_MAX_STAGES

#include <cstdint>

struct Dx9Texture;
class SysD3d9Surface;

// The front end's texture flags read here.
constexpr uint32_t DX9_TEX_LOD_BIAS = 0x8;          // one level less of the base bias
constexpr uint32_t DX9_TEX_FULL_DETAIL = 0x10;      // never change the level of detail
constexpr uint32_t DX9_TEX_NO_BUDGET = 0x30;        // outside the budget
constexpr uint32_t DX9_TEX_ALPHA = 0x80;
constexpr uint32_t DX9_TEX_PRELOAD = 0x200;
constexpr uint32_t DX9_TEX_RENDER_TARGET = 0x10000;
constexpr uint32_t DX9_TEX_TRANSFER_DEVICE = 0x20000;

constexpr uint32_t DX9_GR_FORMAT_NONE = 23;

// The Direct3D format of a GR format, 0 without one; and whether it has
// alpha.
uint32_t Dx9TextureD3dFormat(uint32_t grFormat);
bool Dx9TextureFormatHasAlpha(uint32_t grFormat);
// Bits per pixel of a Direct3D format as the budget counts it (0 for any
// other).
uint32_t Dx9TextureFormatBits(uint32_t d3dFormat);
// Bytes of a texture at level of detail lod: one level counts as lod 0,
// two or more add a third for the mip chain.
uint64_t Dx9TextureBytes(uint32_t width, uint32_t height, uint32_t bits, uint32_t levels, uint32_t lod);

// The texture of an id, made (and uploaded) when the back end has none.
Dx9Texture* Dx9TextureGetOrCreate(Dx9Context* context, uint32_t textureId);
// Binds ids[0..samplerCount-1] (-1: none) to the stages; stages at or above
// the count are unbound. priority is the draw's nearest distance.
void Dx9TextureBind(Dx9Context* context, uint32_t samplerCount, const uint32_t* ids, float priority);
void Dx9TextureUnbindAll(Dx9Context* context);

// Level 0 of a texture as a surface (*surface holds a reference): 0, or 7
// (not a render target though one was asked for), 8 (no Direct3D texture
// or no read-back copy), 2 (lost) or 3 (driver error) with *surface null.
// With readBack, a render target's contents are copied into a system-memory
// twin first and the twin's surface is given.
uint32_t Dx9TextureSurface(Dx9Context* context, uint32_t textureId, bool readBack, bool renderTargetOnly,
                           uint32_t* grFormat, uint32_t* width, uint32_t* height, SysD3d9Surface** surface);

// After every reset: which GR formats the adapter takes as textures and as
// render targets; then the default-pool textures are made again.
void Dx9TextureCheckFormats(Dx9Context* context);
void Dx9TextureRestore(Dx9Context* context);
// Before a reset: default-pool textures and the surfaces held for render
// targets go; managed textures stay. The back buffer is the target again.
void Dx9TextureReleaseDefaultPool(Dx9Context* context);
// At the end: every texture and the table.
void Dx9TextureDestroyAll(Dx9Context* context);
// The base level of detail (metric 13).
void Dx9TextureSetBaseLod(Dx9Context* context, uint32_t baseLod);
// At present: keeps the textures used this frame within the video memory
// with the surfaces' bytes.
void Dx9TextureBalanceBudget(Dx9Context* context, uint64_t surfaceBytes);

// Release command for a texture id.
void Dx9TextureRelease(Dx9Context* context, uint32_t textureId);

// Commands 3, 18, 33, 34.
uint32_t Dx9CmdCopyToTexture(uint32_t contextId, Dx9Context* context, const uint8_t* packet, uint32_t bytes);
uint32_t Dx9CmdSetRenderTarget(uint32_t contextId, Dx9Context* context, const uint8_t* packet, uint32_t bytes);
uint32_t Dx9CmdPreloadTextures(uint32_t contextId, Dx9Context* context, const uint8_t* packet, uint32_t bytes);
uint32_t Dx9CmdTextureRegion(uint32_t contextId, Dx9Context* context, const uint8_t* packet, uint32_t bytes);

// For tests: what the back end holds for a texture id.
struct Dx9TextureInfo {
    bool exists;
    bool hasD3dTexture;
    uint32_t pool, width, height, flags, format, levels, lod, type, lastUse;
    float priority;
    uint64_t bytes;
    const void* d3dTexture;
};
Dx9TextureInfo Dx9TextureGetInfo(const Dx9Context* context, uint32_t textureId);
uint32_t Dx9TextureSupported(const Dx9Context* context, bool renderTargets);
uint32_t Dx9TextureBoundId(const Dx9Context* context, uint32_t stage);
uint32_t Dx9TextureAboveBase(const Dx9Context* context);
