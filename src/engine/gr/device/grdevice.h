// The graphics device: the front end's picture of one rendering device.
//
// A device has three display modes (0 full screen, 1 hidden, 2 windowed),
// each with GR_METRICS settings that the front end's users and the back end
// both write; the settings change mask tells the back end what to re-read at
// the next apply-settings command (17). It keeps the haze stack, the
// device-wide shader constants, the cursor and render-target textures, the
// window title and the frame-time graph, and runs the frame: a frame opens
// at the first drawing call and ends at GrDeviceEndFrame; inside it a
// sub-frame runs from the first queued drawing work to the next flush.
//
// The public calls are in gr.h; this header is what the rest of the front
// end, the accessor table and the tests use. Everything here runs on the
// game context's thread.
#pragma once

#include "base/rtl/mem/array.h"
#include "base/rtl/shared/handle.h"
#include "engine/gr/device/grqueue.h"
#include "engine/gr/gr.h"

#include <cstdint>

class CGrPerfGraph;
class GrDebugOverride;

constexpr uint32_t GR_DEVICE_MODES = 3;
constexpr uint32_t GR_DEVICE_METRICS = 26;
constexpr uint32_t GR_DEVICE_NO_MODE = 3;
constexpr uint32_t GR_DEVICE_DEBUGS = 6;

constexpr uint32_t GR_DEFAULT_SHADER_QUALITY = 3;

// Settings change mask: the metric bits (IGrDeviceMetricChangeBit) and these.
constexpr uint32_t GR_CHANGE_CLIP_PLANES = 0x2;
constexpr uint32_t GR_CHANGE_HAZE = 0x40;
constexpr uint32_t GR_CHANGE_TITLE = 0x10000;
constexpr uint32_t GR_CHANGE_VIEWPORT = 0x40000;
constexpr uint32_t GR_CHANGE_BORDERLESS = 0x80000;   // only through metric 16
constexpr uint32_t GR_CHANGE_ALL = 0xFFF7FFFF;        // a new device, a new mode

struct GrHaze {
    uint32_t argb;
    float nearDistance;
    float farDistance;
    float heightTop;
    float heightBottom;
};

class CGrDevice : public CGrDeviceBase {
public:
    explicit CGrDevice(uint32_t interfaceId);
    // Destroys the back end's context and everything the device holds.
    ~CGrDevice() override;

    uint32_t InFrame() const { return m_inFrame; }
    uint32_t InSubFrame() const { return m_inSubFrame; }

    // Copies a template device's modes, metrics and title.
    void CopySettings(const CGrDevice& from);

    uint32_t m_debugMode = 0;
    GrDebugOverride* m_debugOverride = nullptr;   // the mode's, one reference
    uint32_t m_layerTriangles[9] = {};             // triangles queued per model layer
    uint32_t m_skipPresent = 0;
    TArray<GrHaze> m_hazeStack{12};
    uint32_t m_inFrame = 0;
    uint32_t m_inSubFrame = 0;
    TArray<float> m_constants{64};   // four floats a constant
    uint32_t m_metrics[GR_DEVICE_MODES][GR_DEVICE_METRICS] = {};
    uint32_t m_validMetrics[GR_DEVICE_MODES] = {};
    uint32_t m_mode = GR_DEVICE_NO_MODE;
    CRefObject* m_cursor = nullptr;         // a texture, one reference
    CRefObject* m_renderTarget = nullptr;   // a texture, one reference
    uint32_t m_resetCount = 0;
    char* m_title = nullptr;
    uint32_t m_changeMask = GR_CHANGE_ALL;
    uint64_t m_lastEndFrame = 0;   // file time
    CGrPerfGraph* m_frameGraph = nullptr;
};

// The device of a handle; null means the current device. A null result
// (no current device) asserts "ptr".
CGrDevice* IGrDeviceGet(HHandle device);
// The same from a DDI id.
CGrDevice* IGrDeviceGetById(uint32_t deviceId);
// Null for a device made without the front end's part (the command
// protocol's own tests make such devices): the accessors that a back end
// calls on every apply-settings answer for it as for a device without a
// mode.
CGrDevice* IGrDeviceFind(uint32_t deviceId);
// The change bit of a metric (0 for the metrics the back end alone writes).
uint32_t IGrDeviceMetricChangeBit(uint32_t metric);
// Metric 9 of the current mode when valid, else 3.
uint32_t IGrDeviceGetShaderQuality(uint32_t deviceId);

// The frame and the sub-frame (grframe.cpp).
// Sends pending settings: command 17 with the change mask and a flush; the
// mask is cleared when the back end took them. 1 when nothing was pending or
// the flush succeeded.
uint32_t IGrDeviceSendSettings(CGrDevice* device);
// Opens the frame, then the sub-frame (sending pending settings first).
void IGrDeviceOpenSubFrame(CGrDevice* device);
// Flushes, releases the per-frame model and light references, closes the
// sub-frame; the flush's result.
uint32_t IGrDeviceCloseSubFrame(CGrDevice* device);

// Frame-time smoothing of one frame of s seconds: the value the graph shows,
// in seconds, with the smoothed time and the carry kept between calls.
float IGrDeviceSmoothFrameTime(float s, float* smoothed, float* carry);
// The process-wide smoothing state back to 0 (tests).
void IGrDeviceResetSmoothing();

// The other layers' parts of the frame. Each is a hook the layer installs
// when it exists; a null hook is skipped. They run with the device's id.
enum GrDeviceHook : uint32_t {
    // Closing a sub-frame: the per-frame references of the models queued
    // for this device, then of the lights.
    GR_HOOK_RELEASE_MODELS,
    GR_HOOK_RELEASE_LIGHTS,
    // The frame end's housekeeping, in the order it runs (the performance
    // frame runs between the light counter and the texture budget).
    GR_HOOK_FONT_END_FRAME,        // the text models' frame end
    GR_HOOK_LIGHT_END_FRAME,       // the light layer's per-frame counter
    GR_HOOK_TEXTURE_BUDGET,        // the texture layer's modification budget reset
    GR_HOOK_POLL_MATERIAL_FILES,   // every pending material file
    GR_HOOK_POLL_TEXTURE_FILES,    // pending texture files, then queued modifications
    GR_HOOK_POLL_CUBE_FILES,       // pending cube-texture files
    GR_HOOK_AGE_GLYPH_PAGES,
    // The last device going away.
    GR_HOOK_FREE_GLYPH_PAGES,
    GR_HOOKS,
};
using GrDeviceHookProc = void (*)(uint32_t deviceId);
void IGrDeviceSetHook(uint32_t hook, GrDeviceHookProc proc);
GrDeviceHookProc IGrDeviceGetHook(uint32_t hook);

// Sees every render call's model list (hidden models too) before it is
// drawn; null, the default, in the product. Tests that read back what was
// drawn install one.
using GrRenderWatchProc = void (*)(CGrDevice* device, uint32_t count, const HGrModel* models);
void IGrDeviceSetRenderWatch(GrRenderWatchProc proc);
GrRenderWatchProc IGrDeviceGetRenderWatch();

// Blocks of GrImageAlloc not yet given back to GrImageFree.
uint32_t IGrImageLiveCount();

// Textures as the device holds them (the cursor and the render target): the
// texture layer's object, one reference, and the DDI id of its data; null
// means none.
// Sets the hardware cursor (outside a sub-frame when a texture is given).
void IGrDeviceSetCursor(CGrDevice* device, CRefObject* texture, uint32_t textureId, int32_t hotSpotX,
                        int32_t hotSpotY);
// Draws into the texture (null: the back buffer); see GrDeviceSetRenderTarget.
void IGrDeviceSetRenderTarget(CGrDevice* device, CRefObject* texture, uint32_t textureId, uint32_t useDepthBuffer);
// Copies the back buffer into the texture: 1 on success.
uint32_t IGrDeviceCopyToTexture(CGrDevice* device, uint32_t textureId);

// The top haze record and the records pushed above the first one.
const GrHaze* IGrDeviceGetHaze(HHandle device);
uint32_t IGrDeviceGetHazeDepth(HHandle device);

// The capture callback (command 16).
void IGrDeviceCaptureCallback(void* destBits, uint32_t destFormat, uint32_t destWidth, uint32_t destHeight,
                              const void* sourceBits, uint32_t sourceFormat, uint32_t sourceWidth,
                              uint32_t sourceHeight, uint32_t sourcePitch);
// Whether a capture may write the format (uncompressed, below GR_FORMATS).
bool IGrDeviceCaptureFormatOk(uint32_t format);

// Accessor slots 2 to 9.
void IGrDeviceGetConstants(uint32_t deviceId, uint32_t* count, const float** values);
uint32_t IGrDeviceGetMetric(uint32_t deviceId, uint32_t metric, uint32_t* value);
uint32_t IGrDeviceGetMode(uint32_t deviceId, uint32_t* mode);
void* IGrDeviceGetParentWindow(uint32_t deviceId);
const char* IGrDeviceGetTitle(uint32_t deviceId);
void IGrDeviceSetModeMetric(uint32_t deviceId, uint32_t mode, uint32_t metric, uint32_t value, uint32_t mark);
void IGrDeviceSetMode(uint32_t deviceId, uint32_t mode, uint32_t mark);
void IGrDeviceNotifyReset(uint32_t deviceId);

// The cached default interface forgotten (tests).
void IGrDeviceResetDefaultInterface();
