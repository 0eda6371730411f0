// The records the texture code shares between its files.
#pragma once

#include "base/rtl/container/list.h"
#include "engine/gr/dx9/dx9texture.h"
#include "sys/d3d9/d3d9.h"

#include <cstdint>
#include <vector>

struct Dx9Texture {
    SysD3d9Texture* texture2d;     // one of these two, or neither when creation failed
    SysD3d9CubeTexture* cube;
    SysD3d9Texture* staging;       // system-memory twin of a render target, for read-back
    Dx9Context* context;
    float priority;                // +infinity until first bound; the smallest bound this frame
    uint32_t pool;                 // SYS_D3DPOOL_MANAGED or SYS_D3DPOOL_DEFAULT
    uint32_t width, height;
    uint32_t flags;
    uint32_t format;               // GR format, DX9_GR_FORMAT_NONE for the placeholder
    uint32_t bitsPerPixel;
    uint32_t lastUse;              // frame
    uint32_t levels;
    uint32_t lod;                  // first mip level used
    uint32_t id;
    uint32_t type;                 // DDI_TEXTURE_2D or DDI_TEXTURE_CUBE
    uint64_t bytes;                // at the current level of detail
    TLink link;                    // in the context's list, least recently used first

    SysD3d9BaseTexture* Base() const;
};

struct Dx9Textures {
    std::vector<Dx9Texture*> texArray;
    TList<Dx9Texture> list{&Dx9Texture::link};
    uint32_t aboveBase;            // textures whose level of detail is above the base
    uint32_t lastReduction;        // frame
    uint32_t baseLod;
    uint32_t boundCount;
    uint32_t bound[SHADER_MAX_STAGES];
    uint32_t texSupportedTextures;         // bit per GR format
    uint32_t texSupportedRenderTargets;
    // Render targets: the device's own surfaces, taken while they were
    // bound, and the private depth buffer for targets the default one
    // cannot serve.
    SysD3d9Surface* backBuffer;
    SysD3d9Surface* defaultDepth;
    SysD3d9Surface* privateDepth;
    uint32_t privateDepthWidth, privateDepthHeight;
};

constexpr uint32_t DX9_TEXTURE_2D = 0;
constexpr uint32_t DX9_TEXTURE_CUBE = 2;

Dx9Textures* Dx9TexturesOf(Dx9Context* context);
Dx9Texture* Dx9TextureFind(const Dx9Context* context, uint32_t textureId);
// Whether the level of detail applies: managed, larger than 4x4, not held
// at full detail.
bool Dx9TextureLodApplies(const Dx9Texture* texture);
// Sets the level of detail (capped), keeping the count above the base and
// the bytes.
void Dx9TextureSetLod(Dx9Textures* textures, Dx9Texture* texture, uint32_t lod);
// The level of detail a texture gets at creation and when the base moves.
uint32_t Dx9TextureInitialLod(const Dx9Textures* textures, const Dx9Texture* texture);
void Dx9TextureReleaseSurfaces(Dx9Textures* textures);
