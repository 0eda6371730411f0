// The back end's record of one device, and the table of them.
//
// A context exists from the create command (12) to the destroy command (5)
// and is found by the device's DDI id, the number the front end sends with
// every call. It is zero-filled when made; each part of the back end owns
// the fields of its group and adds them here, in this order.
#pragma once

#include "base/rtl/container/hash.h"
#include "engine/gr/device/ddi.h"
#include "engine/gr/dx9/dx9enum.h"
#include "sys/d3d9/d3d9.h"
#include "sys/user/user.h"

#include <cstdint>
#include <vector>

class Dx9Shader;
class SysD3d9Device;
class SysD3d9PixelShader;
class SysD3d9VertexDecl;
class SysD3d9VertexShader;
struct Dx9PerfHud;
struct Dx9ShaderCache;

// devMode.
constexpr uint32_t DX9_MODE_FULLSCREEN = 0;
constexpr uint32_t DX9_MODE_HIDDEN = 1;
constexpr uint32_t DX9_MODE_WINDOWED = 2;

// The state the shaders manage (dx9shader.h): render states 0-63, and 32
// sampler and 32 texture-stage states for each of the 7 samplers and stages
// a pass uses; vertex-shader constants below the bone palette, and the
// pixel-shader constants.
constexpr uint32_t SHADER_RS_COUNT = 64;
constexpr uint32_t SHADER_SAMPLER_STATE_COUNT = 32;
constexpr uint32_t SHADER_TSS_COUNT = 32;
constexpr uint32_t SHADER_MAX_STAGES = 7;
constexpr uint32_t SHADER_MAX_VS_CONST = 53;   // the bone palette's first register
constexpr uint32_t SHADER_PS_CONSTS = 8;

// A vertex declaration made for an extended vertex format (dx9fvf.h).
struct Dx9VertexDecl : THashKeyVal<uint32_t> {
    CHashLink m_hashLink;
    SysD3d9VertexDecl* decl;
};

struct Dx9Context {
    // Identity.
    uint32_t clipPlanesApplied;
    uint32_t id;                 // the device's DDI id, the index in the table
    uint32_t depthDisabled;

    // The adapter, as enumeration described it.
    Dx9DeviceDesc desc;

    // The device.
    SysD3d9Device* device;
    uint32_t devLost;
    uint32_t driverError;
    uint32_t frameCounter;
    uint64_t videoMemoryBudget;
    uint64_t resourceBytesThisFrame;

    // Scene and drawing.
    uint32_t inScene;
    uint32_t skinningLimit;      // bone matrices a vertex shader can take

    // Window and targets. The clip planes as command 1 stored them (world
    // space), and the view they were last carried into on the device
    // (dx9clip.h).
    uint32_t clipPlanes;
    float clipPlane[SYS_D3D9_CLIP_PLANES][4];
    uint32_t frustumId;
    uint32_t cursorTextureId;
    uint32_t devMode;            // DX9_MODE_*
    uint32_t devRenderTarget;    // texture id, DDI_INVALID_ID for the back buffer
    float viewport[4];           // fractions: left, bottom, right, top
    SysHwnd devWindow;

    // Vertex declarations by extended vertex format, made on first use.
    THash<Dx9VertexDecl> vertexDecls;

    // The device's settings, as the last reset made them (dx9device.cpp).
    uint32_t softwareVertexProcessing;
    uint32_t stencil;            // the depth buffer has stencil
    uint32_t depthFormat;
    uint32_t multiSampleType;
    uint32_t multiSampleQuality;
    SysD3d9SurfaceDesc backBufferDesc;
    SysD3d9DisplayMode adapterMode;   // the desktop's
    SysD3d9DisplayMode displayMode;   // the device's
    uint64_t lastPresent;        // performance-counter ticks of 100 ns
    uint32_t minFrameMs;         // 0: no frame cap
    uint32_t pendingFlags;       // update flags raised while an update ran

    // The game window (dx9window.cpp).
    int32_t frameMargins[4];     // left, top, right, bottom: client area to the window's edges
    SysRect windowRect;          // the client area on the screen
    SysStickyKeys stickyKeys;    // as found at activation, size 0 when none are kept
    SysRect workArea;            // the system's, as the last adapter-mode refresh read it
    SysHmonitor monitor;         // the one nearest the window
    SysHcursor cursor;           // the hardware cursor, 0 when none
    int32_t cursorHotSpot[2];    // of the cursor texture (cursorTextureId)

    // The system-memory copy of the back buffer for read-back, kept while
    // its size and format stay.
    SysD3d9Surface* readBack;
    uint32_t readBackWidth;
    uint32_t readBackHeight;
    uint32_t readBackFormat;

    // Haze, as commands 9 and 10 set it for the draws; the shaders choose
    // their fog from it.
    uint32_t hazeEnabled;
    uint32_t hazeColor;          // 0xAARRGGBB
    uint32_t hazeHeightEnabled;

    // Shaders (dx9shader.h): the level and filtering the metrics chose, one
    // shader object per material id, the cache of device shaders, and the
    // shadows of what the shaders set on the device. A mask bit says that
    // the state differs from its default and its value is the shadow's.
    uint32_t shaderLevel;        // metric 9
    uint32_t trilinear;          // metric 14 on a device that filters mips linearly
    std::vector<Dx9Shader*> shaderArray;
    Dx9ShaderCache* shaderCache;
    uint32_t rsMask[2];
    uint32_t rsValue[SHADER_RS_COUNT];
    uint32_t samplerMask[SHADER_MAX_STAGES];
    uint32_t samplerValue[SHADER_MAX_STAGES][SHADER_SAMPLER_STATE_COUNT];
    uint32_t tssMask[SHADER_MAX_STAGES];
    uint32_t tssValue[SHADER_MAX_STAGES][SHADER_TSS_COUNT];
    float vsConstants[SHADER_MAX_VS_CONST][4];
    float psConstants[SHADER_PS_CONSTS][4];
    SysD3d9VertexShader* currentVertexShader;
    SysD3d9PixelShader* currentPixelShader;
    uint32_t currentFvf;         // the vertex format last bound, 0 for none

    // The performance overlay (dx9perfhud.h), made when first shown.
    Dx9PerfHud* perfHud;

    // Whether the create command took a reference on Direct3D, which the
    // destroy command gives back.
    bool holdsD3d;

    // Geometry buffers (dx9buffer.h) and textures with their render targets
    // (dx9texture.h), each made on first need; the draw-batch executor's
    // state (dx9batch.h). Set while a draw batch runs.
    struct Dx9BufferAllocator* bufferAllocator;
    struct Dx9Textures* textures;
    struct Dx9DrawState* drawState;
    uint32_t drawInBatch;
};

// The context of a DDI id; null when none was created (or it was destroyed).
Dx9Context* Dx9ContextGet(uint32_t id);
// Contexts alive.
uint32_t Dx9ContextCount();
