// The runtime core's side facing the back ends, and its misuse reports.
//
// Every back end shares the core: it owns the objects, their memory and the
// device state, and checks every call. A back end adds a name, whether the
// call log is kept ("record"), whether misuse is fatal ("null": correct use
// asserted) and, for back ends that draw, a renderer the core tells about
// what reaches the screen. Without a renderer the core keeps render targets
// in memory itself: clears fill them, copies and read-backs move their bytes.
#pragma once

#include "sys/d3d9/d3d9.h"

#include <cstdint>

// ---------------------------------------------------------------------------
// What a renderer can read

// One level (or face of a level) of a resource as the device sees it: the
// sampled copy of a managed texture, the memory of everything else.
struct SysD3d9Image {
    uint32_t format;
    uint32_t width, height;
    uint32_t pitch;   // bytes per row (of blocks), padding included
    uint8_t* bits;
};

struct SysD3d9Stream {
    SysD3d9VertexBuffer* buffer;
    uint32_t offset, stride;
};

// The device state a draw uses.
struct SysD3d9State {
    uint32_t renderStates[SYS_D3DRS_COUNT];
    uint32_t samplerStates[SYS_D3D9_SAMPLERS][SYS_D3DSAMP_COUNT];
    uint32_t stageStates[SYS_D3D9_STAGES][SYS_D3DTSS_COUNT];
    SysD3d9BaseTexture* textures[SYS_D3D9_SAMPLERS];
    SysD3d9Stream streams[SYS_D3D9_STREAMS];
    SysD3d9IndexBuffer* indices;
    uint32_t fvf;                    // 0 when a declaration is set
    SysD3d9VertexDecl* decl;
    SysD3d9VertexShader* vertexShader;
    SysD3d9PixelShader* pixelShader;
    const float* vsConstants;        // 4 floats per register, MaxVertexShaderConst registers
    float psConstants[SYS_D3D9_PS_CONSTS * 4];
    SysD3d9Viewport viewport;
    float clipPlanes[SYS_D3D9_CLIP_PLANES][4];
    SysD3d9Material material;
    SysD3d9GammaRamp gamma;
    SysD3d9Surface* renderTarget;
    SysD3d9Surface* depthStencil;
};

struct SysD3d9Draw {
    uint32_t type;
    uint32_t primitiveCount;
    bool indexed;
    int32_t baseVertex;       // indexed draws
    uint32_t minVertex, vertexCount;
    uint32_t start;           // first vertex, or first index
    const void* userVertices; // DrawPrimitiveUP: the caller's vertices, else null
    uint32_t userStride;
};

// face 0 for 2-D textures and surfaces. False for a level or face the
// resource does not have.
bool SysD3d9GetImage(SysD3d9Resource* resource, uint32_t face, uint32_t level, SysD3d9Image* image);
// A surface's own image (a texture level's surface: that level).
bool SysD3d9GetSurfaceImage(SysD3d9Surface* surface, SysD3d9Image* image);
const uint8_t* SysD3d9GetBufferBytes(SysD3d9Resource* buffer, uint32_t* size);
const uint32_t* SysD3d9GetShaderTokens(SysD3d9Unknown* shader, uint32_t* count);
// The elements without the end marker.
const SysD3d9VertexElement* SysD3d9GetDeclElements(SysD3d9VertexDecl* decl, uint32_t* count);

// What a renderer needs of a resource beyond its images.
struct SysD3d9ResourceInfo {
    uint32_t type;                   // SYS_D3DRTYPE_*
    uint32_t format, usage, pool;
    uint32_t width, height;          // level 0; buffers: width is the size in bytes
    uint32_t levels, faces;
    uint32_t lod;                    // managed textures: the most detailed level sampled
    SysD3d9Resource* owner;          // a texture level's surface: the texture, else null
    uint32_t face, level;            // ... and which of its images it is
    uint32_t lockOffset, lockSize;   // buffers: the bytes the last lock handed out
};
bool SysD3d9GetResourceInfo(SysD3d9Resource* resource, SysD3d9ResourceInfo* info);

// ---------------------------------------------------------------------------
// Back ends

class CSysD3d9Renderer {
public:
    virtual ~CSysD3d9Renderer() = default;
    // The device was made or reset with these settings.
    virtual SysHResult Reset(const SysD3d9PresentParameters& params) = 0;
    virtual void Clear(const SysD3d9State& state, uint32_t count, const SysD3d9ClearRect* rects, uint32_t flags,
                       uint32_t color, float z, uint32_t stencil) = 0;
    virtual void Draw(const SysD3d9State& state, const SysD3d9Draw& draw) = 0;
    virtual void Present(const SysD3d9State& state, SysD3d9Surface* backBuffer) = 0;
    // Brings a render target's image up to date before the core reads it.
    virtual void ReadBack(SysD3d9Surface* surface) = 0;
    // StretchRect between two checked surfaces of the device (rectangles
    // inside them): true when the renderer copied on its side, false to
    // leave the copy to the core's memory.
    virtual bool Copy(SysD3d9Surface* from, const SysD3d9Rect& fromRect, SysD3d9Surface* to,
                      const SysD3d9Rect& toRect, uint32_t filter) {
        (void)from, (void)fromRect, (void)to, (void)toRect, (void)filter;
        return false;
    }
    // The device's view of a resource changed (sampled copy, buffer bytes,
    // a copy into a render target) or the resource went away.
    virtual void ResourceChanged(SysD3d9Resource* resource, uint32_t face, uint32_t level) = 0;
    virtual void ResourceReleased(SysD3d9Resource* resource) = 0;
};

struct SysD3d9Backend {
    const char* name;
    bool record;        // keep the call log (d3d9_record.h)
    bool fatalMisuse;   // misuse is a fatal assertion
    // Null: the back end does not draw.
    CSysD3d9Renderer* (*createRenderer)(SysD3d9Device* device);
};

// Makes the back end of that name current for objects made from now on;
// false for an unknown name. "null" until chosen.
bool SysD3d9UseBackend(const char* name);
void SysD3d9RegisterBackend(const SysD3d9Backend* backend);
const SysD3d9Backend& SysD3d9GetBackend();

// ---------------------------------------------------------------------------
// Misuse reports: what a debug runtime would print. Each is kept here; with
// the strict configuration it also takes the defensive-check path
// (ErrorUnexpected: a test fails unless it expects it), and with a back end
// whose misuse is fatal it is a fatal assertion.

enum SysD3d9Misuse : uint32_t {
    SYS_D3D9_MISUSE_SCENE_NESTED,        // BeginScene inside a scene
    SYS_D3D9_MISUSE_NO_SCENE,            // EndScene without BeginScene
    SYS_D3D9_MISUSE_DRAW_OUTSIDE_SCENE,
    SYS_D3D9_MISUSE_PRESENT_IN_SCENE,
    SYS_D3D9_MISUSE_INDEX_RANGE,         // index outside the bound vertex range or the buffers
    SYS_D3D9_MISUSE_STRIDE,              // stream stride unlike the vertex format's
    SYS_D3D9_MISUSE_NO_VERTEX_FORMAT,    // draw without FVF, declaration or stream
    SYS_D3D9_MISUSE_DRAW_LOCKED,         // draw from a buffer that is locked
    SYS_D3D9_MISUSE_DEPTH_SMALL,         // depth surface smaller than the render target
    SYS_D3D9_MISUSE_CONSTANT_RANGE,      // constant registers beyond the caps
    SYS_D3D9_MISUSE_DOUBLE_LOCK,
    SYS_D3D9_MISUSE_NOT_LOCKED,          // unlock without a lock
    SYS_D3D9_MISUSE_LOCK_PADDING,        // bytes written outside the locked rows
    SYS_D3D9_MISUSE_LOCK_FLAGS,          // DISCARD/NOOVERWRITE on a static buffer, unlockable resource
    SYS_D3D9_MISUSE_STATE_VALUE,         // state number or value out of range
    SYS_D3D9_MISUSE_ARGUMENT,            // an argument the call refuses
    SYS_D3D9_MISUSE_RESET_ALIVE,         // Reset while default-pool objects are alive
    SYS_D3D9_MISUSE_LEAK,                // objects alive at device release
    SYS_D3D9_MISUSE_SHADER,              // bytecode refused
    SYS_D3D9_MISUSE_COUNT
};

// How many reports of that kind (SYS_D3D9_MISUSE_COUNT: all) since the last
// clear, and the text of the last one ("" when none).
uint32_t SysD3d9MisuseCount(uint32_t kind = SYS_D3D9_MISUSE_COUNT);
const char* SysD3d9LastMisuse();
void SysD3d9ClearMisuse();
