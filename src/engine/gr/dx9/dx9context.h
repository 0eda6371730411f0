// The back end's record of one device, and the table of them.
//
// A context exists from the create command (12) to the destroy command (5)
// and is found by the device's DDI id, the number the front end sends with
// every call. It is zero-filled when made; each part of the back end owns
// the fields of its group and adds them here, in this order.
#pragma once

#include "base/rtl/hash.h"
#include "engine/gr/ddi.h"
#include "engine/gr/dx9/dx9enum.h"
#include "sys/d3d9/d3d9.h"
#include "sys/user/user.h"

#include <cstdint>

class SysD3d9Device;
class SysD3d9VertexDecl;

// devMode.
constexpr uint32_t DX9_MODE_FULLSCREEN = 0;
constexpr uint32_t DX9_MODE_HIDDEN = 1;
constexpr uint32_t DX9_MODE_WINDOWED = 2;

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

    // Window and targets.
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

    // The system-memory copy of the back buffer for read-back, kept while
    // its size and format stay.
    SysD3d9Surface* readBack;
    uint32_t readBackWidth;
    uint32_t readBackHeight;
    uint32_t readBackFormat;

    // Whether the create command took a reference on Direct3D, which the
    // destroy command gives back.
    bool holdsD3d;
};

// The context of a DDI id; null when none was created (or it was destroyed).
Dx9Context* Dx9ContextGet(uint32_t id);
// Contexts alive.
uint32_t Dx9ContextCount();
