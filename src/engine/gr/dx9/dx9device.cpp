/*
 * Keeps a context's Direct3D 9 device in step with the front end's settings, and answers the
 * commands that clear, present, capture and reset it. Dx9DeviceUpdate is the main path: it fetches
 * mode and metrics through the accessor table, settles the window and calls Dx9DeviceReset, which
 * makes or resets the device and sets its state up again. Drawing opens a scene through
 * Dx9DeviceBeginScene, which first tries to restore a device marked devLost; updates, presents,
 * captures and the reset commands close it. s_updating bars nested updates, and settings that
 * arrive meanwhile wait in pendingFlags.
 */
#include "engine/gr/dx9/dx9device.h"

#include "base/os/errdump/errdump.h"
#include "base/os/ime/imelayer.h"
#include "base/rtl/log/log.h"
#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "engine/gr/device/ddi.h"
#include "engine/gr/dx9/dx9access.h"
#include "engine/gr/dx9/dx9batch.h"
#include "engine/gr/dx9/dx9bind.h"
#include "engine/gr/dx9/dx9buffer.h"
#include "engine/gr/dx9/dx9clip.h"
#include "engine/gr/dx9/dx9compat.h"
#include "engine/gr/dx9/dx9context.h"
#include "engine/gr/dx9/dx9enum.h"
#include "engine/gr/dx9/dx9texture.h"
#include "engine/gr/dx9/dx9texture_internal.h"
#include "engine/gr/dx9/dx9window.h"
#include "engine/event/osinput.h"
#include "engine/gr/device/grperf.h"
#include "engine/gr/dx9/dx9perfhud.h"
#include "engine/gr/dx9/dx9shader.h"
#include "engine/gr/gr.h"
#include "sys/d3d9/d3d9.h"
#include "sys/time/sysclock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Full screen, hidden and windowed.
constexpr uint32_t MODES = 3;


// The window title is at most this many UTF-16 units, terminator included.
constexpr uint32_t TITLE_CHARS = 256;

// Samples by anti-aliasing level, where the adapter has no quality levels.
constexpr uint32_t SAMPLES_BY_LEVEL[DX9_AA_LEVELS] = {0, 2, 3, 4, 8};

// Formats the capture callback knows.
constexpr uint32_t GR_PIXEL_ARGB8888 = 0;
constexpr uint32_t GR_PIXEL_ARGB4444 = 2;
constexpr uint32_t GR_PIXEL_ARGB1555 = 3;
constexpr uint32_t GR_PIXEL_RGB888 = 4;
constexpr uint32_t GR_PIXEL_RGB565 = 5;

// True while an update or a teardown runs, for the whole process and not for one context. Each way
// out after it is set has to clear it, or the next update asserts.
bool s_updating;
// The device report goes into the crash report once per process.
bool s_reported;

// The capabilities command 6 may take away: vertex shaders (and with them
// their usable flag) and pixel shaders 1.1.
constexpr uint32_t DISABLE_ALLOWED = DX9_CAPS_VS_1_1 | DX9_CAPS_VS_USABLE | DX9_CAPS_PS_1_1;

// The program messages a device posts to the input queue.
constexpr uint32_t MESSAGE_DRIVER_ERROR = 0x8000;
constexpr uint32_t MESSAGE_DEVICE_RESET = 0x8001;

// Copies the record out of the packet bytes, so the packet needs no particular alignment. The
// caller must have checked that at least sizeof(P) bytes are there.
template <class P>
P Read(const uint8_t* packet) {
    P record;
    std::memcpy(static_cast<void*>(&record), packet, sizeof record);
    return record;
}

bool GetMetric(const Dx9Context* context, uint32_t metric, uint32_t* value) {
    return Dx9DeviceGetMetric(context, metric, value);
}

void SetMetric(const Dx9Context* context, uint32_t mode, uint32_t metric, uint32_t value) {
    Dx9DeviceSetMetric(context, mode, metric, value, 0);
}

// For values that describe the adapter and so hold in each of the three modes; SetMetric alone
// writes one mode.
void SetMetricAllModes(const Dx9Context* context, uint32_t metric, uint32_t value) {
    for (uint32_t mode = 0; mode < MODES; ++mode)
        SetMetric(context, mode, metric, value);
}


// Stencil is not part of desc.caps because it depends on the depth format the last reset ended up
// with. It is added each time the metric is published.
uint32_t CapsMetric(const Dx9Context* context) {
    return context->desc.caps | (context->stencil ? DX9_CAPS_STENCIL : 0);
}

void Release(SysD3d9Surface** surface) {
    if (*surface) {
        (*surface)->Release();
        *surface = nullptr;
    }
}

// What a reset cannot keep: the cursor, buffers, default-pool textures and
// the surfaces held for render targets are made again after it (the cursor
// by the updates that ask for it), the read-back copy at its next use.
void ReleaseDeviceObjects(Dx9Context* context) {
    // Direct3D 9 refuses a reset while default-pool resources are still alive, so this runs before
    // each attempt. It also runs before the first device is made and during the teardown.
    Dx9DeviceReleaseCursor(context);
    Dx9BufferReleaseAll(context);
    Dx9BatchForgetBindings(context);
    Dx9TextureReleaseDefaultPool(context);
    Release(&context->readBack);
    context->readBackWidth = context->readBackHeight = context->readBackFormat = 0;
}


void FillPresentParameters(Dx9Context* context, SysD3d9PresentParameters* p) {
    *p = {};
    const bool fullScreen = context->devMode == DX9_MODE_FULLSCREEN;
    if (fullScreen) {
        // The adapter's own depth is the default, and a depth metric replaces it. The result is
        // cut to the two depths offered: 24 becomes 32, and 16 or less becomes 16. The value in
        // use is written back, so the front end sees what it got.
        uint32_t depth = Dx9DeviceIs32BitFormat(context->adapterMode.Format) ? 32 : 16;
        GetMetric(context, GR_METRIC_DEPTH, &depth);
        depth = depth > 16 ? 32 : 16;
        p->BackBufferFormat = depth == 32 ? SYS_D3DFMT_X8R8G8B8 : SYS_D3DFMT_R5G6B5;
        SetMetric(context, context->devMode, GR_METRIC_DEPTH, depth);
        uint32_t refresh = 0;
        GetMetric(context, GR_METRIC_REFRESH, &refresh);
        p->FullScreen_RefreshRateInHz = refresh;
    } else {
        // Windowed and hidden devices share the desktop, so they take its format and ignore the
        // depth and refresh metrics.
        p->BackBufferFormat = context->adapterMode.Format;
    }

    // A missing metric and a metric of 0 differ: the first leaves the interval to the runtime, the
    // second presents at once.
    uint32_t vsync = 0;
    if (!GetMetric(context, GR_METRIC_VSYNC, &vsync))
        p->PresentationInterval = SYS_D3DPRESENT_INTERVAL_DEFAULT;
    else
        p->PresentationInterval = vsync ? SYS_D3DPRESENT_INTERVAL_ONE : SYS_D3DPRESENT_INTERVAL_IMMEDIATE;

    // Level 0, or a level outside the table, leaves the zeroed parameters as they are, which means
    // no multisampling. With quality levels the adapter's table gives the quality; otherwise level
    // 3, for example, asks for 4 samples.
    uint32_t level = 0;
    if (!(context->desc.compatFlags & COMPAT_NO_MULTISAMPLE) && GetMetric(context, GR_METRIC_ANTIALIAS, &level) &&
        level >= 1 && level < DX9_AA_LEVELS) {
        if (context->desc.qualityMultisample) {
            p->MultiSampleType = SYS_D3DMULTISAMPLE_NONMASKABLE;
            p->MultiSampleQuality = context->desc.qualityTable[level];
        } else {
            p->MultiSampleType = SAMPLES_BY_LEVEL[level];
        }
    }

    // A lockable back buffer only where the old systems need one for their
    // dialog boxes: the 9x family and versions up to 5.x.
    const uint32_t os = Dx9WindowOsVersion();
    uint32_t lockable = 0;
    if (((os & 0x80000000u) || (os & 0xFF) <= 5) && GetMetric(context, GR_METRIC_LOCKABLE_BACK_BUFFER, &lockable) &&
        lockable)
        p->Flags |= SYS_D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;

    const SysRect& r = context->windowRect;
    // The subtraction is done in 64 bits so that extreme coordinates cannot overflow. An empty or
    // inverted rectangle gives 1 and not 0, which Direct3D would take in windowed mode as a
    // request to use the window's client size.
    p->BackBufferWidth = uint32_t(std::max<int64_t>(int64_t(r.right) - r.left, 1));
    p->BackBufferHeight = uint32_t(std::max<int64_t>(int64_t(r.bottom) - r.top, 1));
    p->BackBufferCount = 0;
    // Direct3D 9 allows multisampling only with the discard swap effect.
    p->SwapEffect = SYS_D3DSWAPEFFECT_DISCARD;
    p->hDeviceWindow = context->devWindow;
    p->Windowed = !fullScreen;
    p->EnableAutoDepthStencil = true;
}

// The depth formats to try in turn: with stencil first, unless a windowed
// device on this adapter must do without.
uint32_t DepthFormats(const Dx9Context* context, uint32_t formats[2]) {
    // Writes one or two formats in order of preference and returns how many. D16 is always the
    // last, so a caller has at least one to try.
    uint32_t count = 0;
    if (context->devMode == DX9_MODE_FULLSCREEN || !(context->desc.compatFlags & COMPAT_NO_WINDOWED_STENCIL))
        formats[count++] = SYS_D3DFMT_D24S8;
    formats[count++] = SYS_D3DFMT_D16;
    return count;
}

bool ResetExisting(Dx9Context* context, SysD3d9PresentParameters* params) {
    uint32_t formats[2];
    const uint32_t count = DepthFormats(context, formats);
    for (uint32_t i = 0; i < count; ++i) {
        // The format that succeeds stays in params, where Dx9DeviceReset reads it to learn whether
        // there is a stencil buffer.
        params->AutoDepthStencilFormat = formats[i];
        // A device still lost refuses the reset: it is tried again at the
        // next scene.
        if (context->device->TestCooperativeLevel() == SYS_D3DERR_DEVICELOST)
            return false;
        if (context->device->Reset(params) >= 0)
            return true;
    }
    return false;
}

bool CreateNew(Dx9Context* context, SysD3d9PresentParameters* params) {
    SysD3d9* d3d = Dx9D3dLoaded();
    if (!d3d)
        return false;
    // Vertex work goes to the processor when the adapter's flags ask for it or when vertex shaders
    // 1.1 are missing. Dx9CmdDisableCaps can clear that capability, which then counts for the next
    // device made here but not for a reset of an existing one.
    const bool software = (context->desc.compatFlags & COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING) ||
                          !(context->desc.caps & DX9_CAPS_VS_1_1);
    const uint32_t processing = software ? SYS_D3DCREATE_SOFTWARE_VERTEXPROCESSING
                                         : SYS_D3DCREATE_HARDWARE_VERTEXPROCESSING;
    uint32_t behaviours[3];
    uint32_t tries = 0;
    // The attempts run from fastest to most compatible: a pure device, the same processing without
    // it, then software. A device type other than hardware gets the software attempt alone.
    if (context->desc.deviceType == DX9_DEVTYPE_HARDWARE) {
        behaviours[tries++] = SYS_D3DCREATE_PUREDEVICE | processing;
        behaviours[tries++] = processing;
    }
    behaviours[tries++] = SYS_D3DCREATE_SOFTWARE_VERTEXPROCESSING;

    uint32_t formats[2];
    const uint32_t count = DepthFormats(context, formats);
    // The depth format is the outer loop, so a stencil buffer ranks above speed: D24S8 with
    // software vertex processing is tried before D16 on a pure device. With both formats and a
    // hardware device that makes up to six attempts.
    for (uint32_t f = 0; f < count; ++f) {
        params->AutoDepthStencilFormat = formats[f];
        for (uint32_t t = 0; t < tries; ++t) {
            SysD3d9Device* device = nullptr;
            if (d3d->CreateDevice(context->desc.adapter, context->desc.deviceType, context->devWindow, behaviours[t],
                                  params, &device) >= 0 &&
                device) {
                context->device = device;
                // Recorded from the attempt that worked, not from the one wanted, since the last
                // fallback may have turned to software.
                context->softwareVertexProcessing = (behaviours[t] & SYS_D3DCREATE_SOFTWARE_VERTEXPROCESSING) != 0;
                return true;
            }
        }
    }
    return false;
}

void SetInitialStates(Dx9Context* context) {
    SysD3d9Device* device = context->device;
    device->SetRenderState(SYS_D3DRS_NORMALIZENORMALS, (context->desc.caps & DX9_CAPS_HARDWARE_TNL) ? 1 : 0);
    // Dithering hides the banding of a 16-bit back buffer. The test reads backBufferDesc, so the
    // description has to be fresh when this runs.
    device->SetRenderState(SYS_D3DRS_DITHERENABLE, context->backBufferDesc.Format == SYS_D3DFMT_R5G6B5 ? 1 : 0);
    device->SetRenderState(SYS_D3DRS_LOCALVIEWER, 0);
    SysD3d9Material material{};
    material.Diffuse = {1, 1, 1, 1};
    material.Ambient = {1, 1, 1, 1};
    device->SetMaterial(&material);
}

void ReadBackBufferDesc(Dx9Context* context) {
    // Cleared first, so that without a device, or when the back buffer cannot be had, the size
    // reads 0 by 0. Dx9CmdCapture takes that as nothing to capture.
    context->backBufferDesc = {};
    if (!context->device)
        return;
    SysD3d9Surface* back = nullptr;
    if (context->device->GetBackBuffer(0, 0, SYS_D3DBACKBUFFER_TYPE_MONO, &back) >= 0 && back) {
        back->GetDesc(&context->backBufferDesc);
        // GetBackBuffer adds a reference, and one kept here would make the next reset of the
        // device fail.
        back->Release();
    }
}

// Formats with and without alpha share one code, so a callback that gets ARGB8888 for an X8R8G8B8
// display cannot count on the alpha bits meaning anything.
uint32_t CaptureFormat(uint32_t format) {
    switch (format) {
    case SYS_D3DFMT_R8G8B8: return GR_PIXEL_RGB888;
    case SYS_D3DFMT_A8R8G8B8:
    case SYS_D3DFMT_X8R8G8B8: return GR_PIXEL_ARGB8888;
    case SYS_D3DFMT_R5G6B5: return GR_PIXEL_RGB565;
    case SYS_D3DFMT_X1R5G5B5:
    case SYS_D3DFMT_A1R5G5B5: return GR_PIXEL_ARGB1555;
    case SYS_D3DFMT_A4R4G4B4:
    case SYS_D3DFMT_X4R4G4B4: return GR_PIXEL_ARGB4444;
    default: ErrorAssert("No valid case for switch variable 'mode.Format'", __FILE__, __LINE__);
    }
}

// Counts for the memory statistics by bytes per pixel: a 64 by 32 surface in X8R8G8B8 gives 8192,
// in R5G6B5 4096.
uint32_t SurfaceBytes(const SysD3d9SurfaceDesc& desc) {
    switch (desc.Format) {
    case SYS_D3DFMT_R8G8B8: return desc.Width * desc.Height * 3;
    case SYS_D3DFMT_A8R8G8B8:
    case SYS_D3DFMT_X8R8G8B8: return desc.Width * desc.Height * 4;
    case SYS_D3DFMT_R5G6B5:
    case SYS_D3DFMT_X1R5G5B5:
    case SYS_D3DFMT_A1R5G5B5:
    case SYS_D3DFMT_A4R4G4B4:
    case SYS_D3DFMT_X4R4G4B4: return desc.Width * desc.Height * 2;
    default: return 0;   // depth formats count nothing
    }
}

// Gamma in 16.16 fixed point; 0 means 1.
void SetGamma(Dx9Context* context) {
    uint32_t fixed = 0;
    if (!(context->desc.caps & DX9_CAPS_FULLSCREEN_GAMMA) || !GetMetric(context, GR_METRIC_GAMMA, &fixed))
        return;
    // For example, 0x20000 is a gamma of 2.0, and each entry is then raised to the power 1/2,
    // which brightens the middle tones. The ends stay fixed: entry 0 is 0 and entry 255 is 65535.
    // Treating 0 as 1 also avoids a division by zero.
    const double gamma = fixed ? fixed / 65536.0 : 1.0;
    SysD3d9GammaRamp ramp;
    for (uint32_t i = 0; i < 256; ++i)
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = uint16_t(std::floor(std::pow(i / 255.0, 1 / gamma) * 65535));
    // A driver that sees the ramp it has may not set it again.
    SysD3d9GammaRamp current;
    context->device->GetGammaRamp(0, &current);
    if (std::memcmp(&current, &ramp, sizeof ramp) == 0) {
        // Flipping the lowest bit of the last entry turns 65535 into 65534, too small a step to
        // see but enough to make the ramp differ from the current one.
        ramp.red[255] ^= 1;
        ramp.green[255] ^= 1;
        ramp.blue[255] ^= 1;
    }
    context->device->SetGammaRamp(0, 0, &ramp);
}

// Hands the read-back surface to the capture's callback: null bits when it
// cannot be locked.
void CallBack(const DdiCmdCapture& cmd, SysD3d9Surface* surface, uint32_t format, uint32_t width, uint32_t height) {
    // The pixels stay locked only while the callback runs, so it has to copy what it wants to
    // keep. The row length passed is the surface's pitch, which can be larger than the width times
    // the pixel size.
    SysD3d9LockedRect locked{};
    const bool isLocked = surface->LockRect(&locked, nullptr, SYS_D3DLOCK_READONLY) >= 0;
    if (DdiCaptureProc* callback = cmd.callback.Get())
        callback(cmd.bits.Get(), cmd.format, cmd.width, cmd.height, isLocked ? locked.pBits : nullptr, format, width,
                 height, isLocked ? uint32_t(locked.Pitch) : 0);
    if (isLocked)
        surface->UnlockRect();
}

// The adapter as the crash report names it, after the first device made.
void ReportDevice(const Dx9Context* context) {
    if (s_reported)
        return;
    // Set before the adapter is asked, so a failed query is not repeated either. The report then
    // carries a zero version and an empty description beside the values from desc.
    s_reported = true;
    SysD3d9AdapterIdentifier id{};
    SysD3d9* d3d = Dx9D3dLoaded();
    if (!d3d || d3d->GetAdapterIdentifier(context->desc.adapter, 0, &id) < 0)
        id = {};
    id.Description[sizeof id.Description - 1] = 0;
    // The version packs four 16-bit parts, highest first: 0x0006000E000A1820 prints as
    // 6.14.0010.6176. Video memory below is rounded to the nearest megabyte by adding half of one
    // before the shift.
    const uint64_t v = id.DriverVersion;
    char text[768];
    StrPrintf(text, sizeof text,
              "VendorId    = 0x%04x\r\nDeviceId    = 0x%04x\r\nVersion     = %u.%u.%04u.%04u\r\n"
              "Description = %s\r\nCompat      = 0x%08x\r\nVidMem      = %u MB\r\n",
              context->desc.vendorId, context->desc.deviceId, unsigned(v >> 48 & 0xFFFF), unsigned(v >> 32 & 0xFFFF),
              unsigned(v >> 16 & 0xFFFF), unsigned(v & 0xFFFF), id.Description, context->desc.compatFlags,
              unsigned((context->desc.videoMemory + 0x80000) >> 20));
    ErrorReportAppend("DirectX Device Info", text);
}

// The performance overlay goes over the finished frame in the fixed states;
// the next draw binds its own vertex format again.
void DrawOverlay(Dx9Context* context) {
    if (!context->perfHud || context->devLost)
        return;
    Dx9ShaderRestoreFixed(context);
    Dx9PerfHudDraw(context->perfHud);
    // The overlay changed the vertex format behind the batch code's back, so the remembered one is
    // dropped.
    context->currentFvf = 0;
}

}  // namespace

bool Dx9DeviceGetMetric(const Dx9Context* context, uint32_t metric, uint32_t* value) {
    // Without the accessor this returns false and leaves value untouched. Callers therefore set
    // their default beforehand or test the result.
    const auto get = Dx9Access().IGrDeviceGetMetric;
    return get && get(context->id, metric, value);
}

void Dx9DeviceSetMetric(const Dx9Context* context, uint32_t mode, uint32_t metric, uint32_t value, uint32_t mark) {
    if (const auto set = Dx9Access().IGrDeviceSetModeMetric)
        set(context->id, mode, metric, value, mark);
}

bool Dx9DeviceUpdating() { return s_updating; }

bool Dx9DeviceIs32BitFormat(uint32_t format) {
    // R8G8B8 has 24 bits but counts as 32-bit here: the question is which of the two back buffer
    // depths, 16 or 32, a format belongs to.
    return format == SYS_D3DFMT_R8G8B8 || format == SYS_D3DFMT_A8R8G8B8 || format == SYS_D3DFMT_X8R8G8B8;
}

void Dx9DeviceRefreshAdapterMode(Dx9Context* context) {
    SysD3d9* d3d = Dx9D3dLoaded();
    // A lost device, a missing Direct3D object or a failed query leaves a usable mode behind, 1024
    // by 768 in X8R8G8B8 with refresh rate 0. The format is then not zero, so Dx9DeviceUpdate does
    // not take the mode for one never read.
    if (context->devLost || !d3d || d3d->GetAdapterDisplayMode(context->desc.adapter, &context->adapterMode) < 0)
        context->adapterMode = {1024, 768, 0, SYS_D3DFMT_X8R8G8B8};
    SysSystemParametersInfo(SYS_SPI_GETWORKAREA, 0, &context->workArea, 0);
    SetMetric(context, context->devMode, GR_METRIC_DISPLAY_REFRESH, context->adapterMode.RefreshRate);
}

uint32_t Dx9DeviceReset(Dx9Context* context) {
    // Both callers, Dx9DeviceUpdate and Dx9CmdResetDevice, have ended the scene by now. The
    // objects go before the parameters are filled because nothing after this point may use them
    // until the device is back.
    ReleaseDeviceObjects(context);

    SysD3d9PresentParameters params;
    FillPresentParameters(context, &params);
    // The input method draws its own windows only beside a windowed game.
    ImeSetFullscreen(context->devMode == DX9_MODE_FULLSCREEN);
    // Noted before the attempt, because CreateNew fills context->device and the difference would
    // be gone by the time the front end is told.
    const bool existing = context->device != nullptr;
    const bool done = existing ? ResetExisting(context, &params) : CreateNew(context, &params);
    if (!done) {
        // An existing device is kept on failure, only marked lost, so a later call resets it again
        // instead of making a second one.
        context->devLost = 1;
        return 0;
    }

    // params holds the depth format that was accepted in the end, which may be the D16 fallback.
    // CapsMetric relies on this flag, so it is set before the capabilities are published below.
    context->stencil = params.AutoDepthStencilFormat == SYS_D3DFMT_D24S8;
    context->devLost = 0;
    if (context->devMode == DX9_MODE_FULLSCREEN) {
        // Without a lockable back buffer the runtime refuses it, which the
        // game lives with: dialog boxes are then not drawn over the game.
        uint32_t dialogs = 0;
        GetMetric(context, GR_METRIC_LOCKABLE_BACK_BUFFER, &dialogs);
        context->device->SetDialogBoxMode(dialogs != 0);
    }
    context->device->GetDisplayMode(0, &context->displayMode);
    context->depthFormat = params.AutoDepthStencilFormat;
    context->multiSampleType = params.MultiSampleType;
    context->multiSampleQuality = params.MultiSampleQuality;
    context->videoMemoryBudget = context->desc.videoMemory;
    // Comes before SetInitialStates, which chooses dithering by the back buffer's format.
    ReadBackBufferDesc(context);
    SetInitialStates(context);
    Dx9BatchResetState(context);
    Dx9ShaderReset(context);
    Dx9TextureCheckFormats(context);
    Dx9TextureRestore(context);
    SetGamma(context);
    SetMetric(context, context->devMode, GR_METRIC_CAPS, CapsMetric(context));

    // A reset tells the game and the front end that the device's contents are gone. A new device
    // instead publishes the adapter's identity, tiers and memory, which a reset cannot change.
    if (existing) {
        OsInputPostMessage(context->devWindow, MESSAGE_DEVICE_RESET, 0, 0);
        if (const auto notify = Dx9Access().IGrDeviceNotifyReset)
            notify(context->id);
    } else {
        ReportDevice(context);
        SetMetricAllModes(context, GR_METRIC_DEVICE_ID, context->desc.deviceId);
        SetMetricAllModes(context, GR_METRIC_VENDOR_ID, context->desc.vendorId);
        SetMetricAllModes(context, GR_METRIC_TIER_A, context->desc.tierA);
        SetMetricAllModes(context, GR_METRIC_TIER_B, context->desc.tierB);
        SetMetricAllModes(context, GR_METRIC_VIDEO_MEMORY, Dx9VideoMemory32(context->desc.videoMemory));
    }
    return 1;
}

void Dx9DeviceEndScene(Dx9Context* context) {
    // Calling this without an open scene does nothing, so commands can call it without checking
    // first.
    if (!context->inScene)
        return;
    context->inScene = 0;
    if (context->device)
        context->device->EndScene();
}

uint32_t Dx9DeviceBeginScene(Dx9Context* context) {
    if (context->inScene)
        return DDI_RESULT_OK;
    // Drawing is where a lost device gets its next chance: one update is tried, and if it fails
    // the caller is told the device is lost and draws nothing.
    if (context->devLost && !Dx9DeviceUpdate(context, DX9_UPDATE_RESTORE))
        return DDI_RESULT_LOST;
    if (context->device->BeginScene() < 0)
        return DDI_RESULT_LOST;
    context->inScene = 1;
    return DDI_RESULT_OK;
}

void Dx9DeviceApplyViewport(Dx9Context* context) {
    if (!context->device || context->devLost)
        return;
    // The fractions are of the bound render target: a picture drawn into a
    // rectangle of a larger texture lands there, not where the rectangle
    // would be on the back buffer.
    double width = context->backBufferDesc.Width, height = context->backBufferDesc.Height;
    if (context->devRenderTarget != DDI_INVALID_ID)
        if (const Dx9Texture* target = Dx9TextureFind(context, context->devRenderTarget)) {
            width = target->width;
            height = target->height;
        }
    // The viewport holds x0, y0, x1, y1 as fractions with y pointing up, while Direct3D counts
    // rows downwards, hence the 1 - y.
    const float* v = context->viewport;
    SysD3d9Viewport viewport{};
    // The edges are rounded and the size is taken from their difference, so neighbouring viewports
    // meet without a gap or an overlap. On a target 32 high, y0 = 0.5 and y1 = 1 give Y = 0 and
    // Height = 16; the lower half then starts at exactly 16.
    viewport.X = uint32_t(std::lround(v[0] * width));
    viewport.Y = uint32_t(std::lround((1 - v[3]) * height));
    viewport.Width = uint32_t(std::lround(v[2] * width)) - viewport.X;
    viewport.Height = uint32_t(std::lround((1 - v[1]) * height)) - viewport.Y;
    viewport.MinZ = 0;
    viewport.MaxZ = 1;
    context->device->SetViewport(&viewport);
}

uint32_t Dx9DeviceUpdate(Dx9Context* context, uint32_t flags) {
    SysHwnd window = context->devWindow;
    if (!window)
        return 0;
    // Settings that arrived during an earlier update are worked off here, together with the
    // caller's. Without a window the function has returned already, so they go on waiting.
    flags |= context->pendingFlags;
    context->pendingFlags = 0;
    // The scene ends first because what follows may reset the device or release its shaders.
    Dx9DeviceEndScene(context);
    ASSERT_MSG(!s_updating, "!s_updating");
    s_updating = true;

    const uint32_t before = context->devMode;
    uint32_t mode = before;
    // A mode outside the three, or no answer from the front end, keeps the current one. The mode
    // is written back afterwards, so the front end learns when a windowed request was turned into
    // full screen; a hidden one stays hidden.
    if (const auto getMode = Dx9Access().IGrDeviceGetMode; getMode && getMode(context->id, &mode) && mode < MODES) {
        if ((context->desc.compatFlags & COMPAT_FORCE_FULLSCREEN) && mode == DX9_MODE_WINDOWED)
            mode = DX9_MODE_FULLSCREEN;
        context->devMode = mode;
        if (const auto setMode = Dx9Access().IGrDeviceSetMode)
            setMode(context->id, mode, 0);
    }
    // Only a change between hidden and shown moves the count. Going from windowed to full screen
    // must not count the window twice.
    if (before == DX9_MODE_HIDDEN && context->devMode != DX9_MODE_HIDDEN)
        Dx9WindowCountVisible(1);
    else if (before != DX9_MODE_HIDDEN && context->devMode == DX9_MODE_HIDDEN)
        Dx9WindowCountVisible(-1);

    // A window follows the desktop, which the user can change between updates, so its mode is read
    // each time. Full screen and hidden contexts read it only on request or when none has been
    // read yet.
    if (context->devMode == DX9_MODE_WINDOWED || (flags & DX9_UPDATE_ADAPTER_MODE) || !context->adapterMode.Format)
        Dx9DeviceRefreshAdapterMode(context);

    // The shaders are shut down here and set up again further down: by Dx9DeviceReset if the
    // device is reconfigured, otherwise by the branch that leaves the device alone.
    if (flags & DX9_UPDATE_SHADERS)
        Dx9ShaderShutdown(context);
    if (flags & DX9_UPDATE_TITLE) {
        char16_t title[TITLE_CHARS] = {};
        const auto getTitle = Dx9Access().IGrDeviceGetTitle;
        if (const char* narrow = getTitle ? getTitle(context->id) : nullptr)
            StrFromUtf8(title, narrow, TITLE_CHARS);
        SysSetWindowText(window, title);
    }
    if (flags & DX9_UPDATE_FRAME_CAP) {
        uint32_t cap = 0;
        // The cap is in frames per second and is kept as whole milliseconds: 60 gives 16. A cap of
        // 0 or a missing metric means no limit, and the test also keeps the 0 out of the division.
        context->minFrameMs = GetMetric(context, GR_METRIC_FRAME_CAP, &cap) && cap ? 1000 / cap : 0;
    }

    // A context without a device gets one here whatever the flags say. A minimized window is left
    // alone and takes the other branch, which must therefore not count on a device being there.
    if (((flags & DX9_UPDATE_RECONFIGURE) || !context->device) && !SysIsIconic(window)) {
        Dx9WindowApplyStyle(context);
        // The back buffer takes its size from windowRect, so the placement is worked out before
        // the reset. The window itself moves and shows only once the device is ready.
        Dx9WindowComputePlacement(context, flags);
        const uint32_t done = Dx9DeviceReset(context);
        ReadBackBufferDesc(context);
        SetMetric(context, context->devMode, GR_METRIC_BACK_BUFFER_X, context->backBufferDesc.Width);
        SetMetric(context, context->devMode, GR_METRIC_BACK_BUFFER_Y, context->backBufferDesc.Height);
        if (!done) {
            ASSERT_MSG(context->devLost, "context->devLost");
            // The failing path has to clear the flag too: the update is tried again at the next
            // scene, which would otherwise stop at the assertion above.
            s_updating = false;
            return 0;
        }
        Dx9WindowMove(context);
        SysShowWindow(window, context->devMode == DX9_MODE_HIDDEN ? SYS_SW_HIDE : SYS_SW_SHOW);
    } else {
        if (flags & DX9_UPDATE_PLACEMENT) {
            Dx9WindowComputePlacement(context, flags);
            Dx9WindowMove(context);
        }
        if ((flags & DX9_UPDATE_SHADERS) && context->device)
            Dx9ShaderReset(context);
    }

    // The steps from here to the viewport talk to the device, so they are left out while it is
    // lost.
    if (!context->devLost && (flags & DX9_UPDATE_CLIP_PLANES))
        Dx9ClipApply(context, nullptr);
    if (!context->devLost && (flags & DX9_UPDATE_CURSOR))
        Dx9DeviceBuildCursor(context);
    if (!context->devLost && (flags & DX9_UPDATE_GAMMA))
        SetGamma(context);
    if (!context->devLost && (flags & DX9_UPDATE_VIEWPORT))
        Dx9DeviceApplyViewport(context);
    if (flags & DX9_UPDATE_TEXTURE_LOD) {
        uint32_t lod = 0;
        GetMetric(context, GR_METRIC_TEXTURE_LOD, &lod);
        Dx9TextureSetBaseLod(context, lod);
    }

    if (flags & DX9_UPDATE_SAMPLERS) {
        uint32_t trilinear = 0;
        // Trilinear filtering needs both the front end's wish and the adapter's capability. The
        // shaders are shut down and set up again after the value is known, even if this update has
        // already done so once.
        context->trilinear = GetMetric(context, GR_METRIC_TRILINEAR, &trilinear) && trilinear &&
                             (context->desc.caps & DX9_CAPS_TRILINEAR);
        Dx9ShaderShutdown(context);
        if (context->device)
            Dx9ShaderReset(context);
    }
    if (flags & DX9_UPDATE_SHADERS) {
        uint32_t level = DX9_DEFAULT_SHADER_LEVEL;
        context->shaderLevel = GetMetric(context, GR_METRIC_SHADER_QUALITY, &level) ? level : DX9_DEFAULT_SHADER_LEVEL;
    }

    s_updating = false;
    return 1;
}

void Dx9DeviceTeardown(Dx9Context* context) {
    ASSERT_MSG(!s_updating, "!s_updating");
    // While this is set, settings that arrive, for instance from messages sent as the window goes,
    // are only noted in pendingFlags and cannot start an update on a context half taken apart.
    s_updating = true;
    // The device goes with its scene.
    context->inScene = 0;
    // Whatever holds objects of the device lets go of them before the device's own reference is
    // released, and the window goes last because the device presents into it.
    ReleaseDeviceObjects(context);
    Dx9ShaderShutdown(context);
    Dx9TextureDestroyAll(context);
    Dx9BatchDestroy(context);
    Dx9PerfHudDestroy(context->perfHud);
    context->perfHud = nullptr;
    if (context->device) {
        context->device->Release();
        context->device = nullptr;
    }
    if (context->devWindow) {
        Dx9WindowDestroy(context);
        ASSERT_MSG(!context->devWindow, "!context->devWindow");
    } else {
        // A context can get here without a window when its creation failed early; it must then
        // never have left the hidden mode.
        ASSERT_MSG(context->devMode == DX9_MODE_HIDDEN, "context->devMode == GR_MODE_HIDDEN");
    }
    s_updating = false;
}

// ---------------------------------------------------------------------------
// Handlers

uint32_t Dx9CmdClear(uint32_t, Dx9Context* context, const uint8_t* packet, uint32_t) {
    const auto cmd = Read<DdiCmdClear>(packet);
    // The test relies on DDI_RESULT_OK being 0: any other result is passed on and nothing is
    // cleared.
    if (const uint32_t result = Dx9DeviceBeginScene(context))
        return result;
    uint32_t flags = 0;
    // Some adapters need the colour cleared even when it was not asked for, but only on the back
    // buffer: a bound render target keeps its picture.
    if ((cmd.flags & DDI_CLEAR_COLOR) ||
        (context->devRenderTarget == DDI_INVALID_ID && (context->desc.compatFlags & COMPAT_CLEAR_COLOR_ALWAYS)))
        flags |= SYS_D3DCLEAR_TARGET;
    if (cmd.flags & DDI_CLEAR_DEPTH) {
        ASSERT_MSG(!context->depthDisabled, "!context->depthDisabled");
        flags |= SYS_D3DCLEAR_ZBUFFER;
    }
    // A stencil clear without a stencil buffer is dropped quietly, since Direct3D would fail the
    // whole call, depth and colour included. Depth is always cleared to 1 and stencil to 0.
    if ((cmd.flags & DDI_CLEAR_STENCIL) && context->stencil) {
        ASSERT_MSG(!context->depthDisabled, "!context->depthDisabled");
        flags |= SYS_D3DCLEAR_STENCIL;
    }
    if (flags)
        context->device->Clear(0, nullptr, flags, cmd.argb, 1.0f, 0);
    return DDI_RESULT_OK;
}

uint32_t Dx9CmdSetViewport(uint32_t, Dx9Context* context, const uint8_t* packet, uint32_t) {
    const auto cmd = Read<DdiCmdSetViewport>(packet);
    // The fractions are stored even when they are not applied now or the device is lost, so a
    // later update with DX9_UPDATE_VIEWPORT can use them.
    context->viewport[0] = cmd.x0;
    context->viewport[1] = cmd.y0;
    context->viewport[2] = cmd.x1;
    context->viewport[3] = cmd.y1;
    // The viewport's own result is not the front end's concern.
    if (cmd.applyNow)
        Dx9DeviceApplyViewport(context);
    return DDI_RESULT_OK;
}

uint32_t Dx9CmdDisableCaps(uint32_t, Dx9Context* context, const uint8_t* packet, uint32_t) {
    const auto cmd = Read<DdiCmdDisableCaps>(packet);
    // Bits outside the allowed set are ignored as long as one allowed bit is left. A mask of
    // DX9_CAPS_VS_USABLE alone takes away only that flag, while DX9_CAPS_VS_1_1 takes both.
    uint32_t mask = cmd.mask & DISABLE_ALLOWED;
    if (!mask) {
        ErrorAssert("cmd.disabledDevCaps & allowDisable", __FILE__, __LINE__);
        return DDI_RESULT_OK;
    }
    // Vertex shaders that are not there cannot be usable either.
    if (mask & DX9_CAPS_VS_1_1)
        mask |= DX9_CAPS_VS_USABLE;
    context->desc.caps &= ~mask;
    SetMetric(context, context->devMode, GR_METRIC_CAPS, CapsMetric(context));
    return DDI_RESULT_OK;
}

// Lets the next device made write its report again, as if the process had just started.
void Dx9DeviceForgetReport() { s_reported = false; }

uint32_t Dx9CmdResetDevice(uint32_t, Dx9Context* context, const uint8_t*, uint32_t) {
    Dx9DeviceEndScene(context);
    // A lost device is not reset here, since Dx9DeviceBeginScene brings it back. The result stays
    // DDI_RESULT_OK even if the reset fails: the context is then marked lost, and the next scene
    // deals with it.
    if (!context->devLost && !(context->desc.compatFlags & COMPAT_IGNORE_RESET))
        Dx9DeviceReset(context);
    return DDI_RESULT_OK;
}

uint32_t Dx9CmdResetState(uint32_t, Dx9Context* context, const uint8_t*, uint32_t) {
    Dx9DeviceEndScene(context);
    Dx9BatchResetState(context);
    return DDI_RESULT_OK;
}

uint32_t Dx9CmdApplySettings(uint32_t, Dx9Context* context, const uint8_t* packet, uint32_t) {
    const auto cmd = Read<DdiCmdApplySettings>(packet);
    // Settings sent from within an update cannot start another one. They are kept and answered as
    // successful, and the next update carries them out.
    if (s_updating) {
        context->pendingFlags |= cmd.changeMask;
        return DDI_RESULT_OK;
    }
    return Dx9DeviceUpdate(context, cmd.changeMask) ? DDI_RESULT_OK : DDI_RESULT_APPLY_FAILED;
}

uint32_t Dx9CmdPresent(uint32_t, Dx9Context* context, const uint8_t* packet, uint32_t) {
    const auto cmd = Read<DdiCmdPresent>(packet);
    if (!context->devWindow)
        return DDI_RESULT_OK;
    Dx9DeviceEndScene(context);

    const SysD3d9DisplayMode& mode = context->displayMode;
    // The screen is counted beside the back buffer. The product is taken in 64 bits; the counters
    // receive only the lower 32.
    uint64_t surfaceBytes = uint64_t(mode.Width) * mode.Height * (Dx9DeviceIs32BitFormat(mode.Format) ? 4 : 2);
    surfaceBytes += SurfaceBytes(context->backBufferDesc);
    GrPerfAddCounter(GR_COUNTER_VIDMEM_RESOURCES, uint32_t(context->resourceBytesThisFrame));
    GrPerfAddCounter(GR_COUNTER_VIDMEM_TOTAL, uint32_t(context->resourceBytesThisFrame + surfaceBytes));

    DrawOverlay(context);

    // A skipped present still does the frame's upkeep below: buffers, texture budget, frame
    // counter and input.
    if (!cmd.skip) {
        if (context->device->Present(nullptr, nullptr, nullptr, nullptr) == SYS_D3DERR_DEVICELOST)
            context->devLost = 1;
        if (context->minFrameMs) {
            const int64_t now = SysQueryPerformanceCounter();
            // The counter is taken as 10000 ticks to the millisecond. With a minimum of 16 ms and
            // 10 elapsed the thread sleeps 6. A negative difference, from a clock that went back,
            // does not sleep at all.
            const int64_t elapsedMs = (now - int64_t(context->lastPresent)) / 10000;
            if (elapsedMs >= 0 && elapsedMs < int64_t(context->minFrameMs))
                SysSleep(uint32_t(context->minFrameMs - elapsedMs));
            context->lastPresent = uint64_t(now);
        }
    }

    Dx9BufferFrameUpkeep(context);
    Dx9TextureBalanceBudget(context, surfaceBytes);
    // The counter passes over 0 when it wraps, so 0 is never the number of a frame.
    if (!++context->frameCounter)
        context->frameCounter = 1;
    context->resourceBytesThisFrame = 0;
    OsInputEndFrame(context->devWindow);

    if (context->driverError) {
        // Cleared before the front end is told, so an error raised while it reacts is kept for the
        // next present.
        context->driverError = 0;
        OsInputPostMessage(context->devWindow, MESSAGE_DRIVER_ERROR, 0, 0);
        if (const auto driverError = Dx9Access().IGrDeviceDriverError)
            driverError(context->id);
    }
    return DDI_RESULT_OK;
}

uint32_t Dx9CmdCapture(uint32_t, Dx9Context* context, const uint8_t* packet, uint32_t) {
    const auto cmd = Read<DdiCmdCapture>(packet);
    if (context->devLost)
        return DDI_RESULT_LOST;
    Dx9DeviceEndScene(context);
    DrawOverlay(context);
    // A bound render target is read through its system-memory twin.
    if (context->devRenderTarget != DDI_INVALID_ID) {
        uint32_t format = 0, width = 0, height = 0;
        SysD3d9Surface* copy = nullptr;
        if (const uint32_t result =
                Dx9TextureSurface(context, context->devRenderTarget, true, true, &format, &width, &height, &copy))
            return result;
        // A target without an area calls no callback, but its copy is released all the same,
        // because this function owns the reference.
        if (width && height)
            CallBack(cmd, copy, format, width, height);
        copy->Release();
        return DDI_RESULT_OK;
    }

    const uint32_t format = CaptureFormat(context->displayMode.Format);
    const uint32_t width = context->backBufferDesc.Width, height = context->backBufferDesc.Height;
    if (!width || !height)
        return DDI_RESULT_OK;
    SysD3d9Device* device = context->device;
    // The copy is kept between captures and made anew only when the size or format differs,
    // because GetRenderTargetData wants both surfaces to match exactly.
    if (!context->readBack || context->readBackWidth != width || context->readBackHeight != height ||
        context->readBackFormat != context->backBufferDesc.Format) {
        Release(&context->readBack);
        const SysHResult made = device->CreateOffscreenPlainSurface(width, height, context->backBufferDesc.Format,
                                                                    SYS_D3DPOOL_SYSTEMMEM, &context->readBack, nullptr);
        if (made == SYS_D3DERR_INVALIDCALL)
            LogMsg(LOG_SEVERITY_ERROR, "(%u, %u, %u)\n", width, height,
                   context->backBufferDesc.Format);
        DX9_CHECK(made);
        context->readBackWidth = width;
        context->readBackHeight = height;
        context->readBackFormat = context->backBufferDesc.Format;
    }

    SysD3d9Surface* back = nullptr;
    uint32_t result = DDI_RESULT_OK;
    if (device->GetBackBuffer(0, 0, SYS_D3DBACKBUFFER_TYPE_MONO, &back) < 0 || !back)
        return DDI_RESULT_LOST;
    SysD3d9Surface* source = back;
    SysD3d9Surface* resolved = nullptr;
    // GetRenderTargetData cannot read a multisampled surface, so the back buffer is first resolved
    // into a plain one. A failed first try evicts the managed resources to make room and tries
    // once more; only the second failure is logged.
    if (context->multiSampleType) {
        for (uint32_t attempt = 0; attempt < 2 && !resolved; ++attempt) {
            if (attempt)
                device->EvictManagedResources();
            const SysHResult made = device->CreateRenderTarget(width, height, context->backBufferDesc.Format, 0, 0,
                                                               false, &resolved, nullptr);
            if (made < 0) {
                resolved = nullptr;
                if (attempt)
                    LogMsg(LOG_SEVERITY_ERROR,
                           "Unable to create temp resolving surface for anti-aliased back buffer. (%u, %u) %u 0x%08x",
                           width, height, context->backBufferDesc.Format, uint32_t(made));
                continue;
            }
            const SysHResult copied = device->StretchRect(back, nullptr, resolved, nullptr, SYS_D3DTEXF_NONE);
            if (copied < 0) {
                Release(&resolved);
                if (attempt)
                    LogMsg(LOG_SEVERITY_ERROR,
                           "StretchRect to resolve surface failed. (%u, %u) %u 0x%08x", width, height,
                           context->backBufferDesc.Format, uint32_t(copied));
            }
        }
        if (resolved)
            source = resolved;
    }

    const SysHResult read = device->GetRenderTargetData(source, context->readBack);
    if (read == SYS_D3DERR_DEVICELOST)
        result = DDI_RESULT_LOST;
    else if (read == SYS_D3DERR_NOTAVAILABLE)
        result = DDI_RESULT_UNSUPPORTED;
    else if (read < 0)
        result = DDI_RESULT_FAILED;
    // Both references belong to this function. source only points at one of them and is not
    // released itself; resolved is null when nothing was resolved, which Release allows.
    Release(&resolved);
    back->Release();

    CallBack(cmd, context->readBack, format, width, height);
    return result;
}
