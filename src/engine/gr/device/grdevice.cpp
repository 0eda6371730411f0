// The device object, its creation and destruction, the back end's
// discovery, and the calls that talk to the back end at once.
#include "engine/gr/device/grdebug.h"
#include "engine/gr/device/grdevice.h"

#include "base/rtl/log/log.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/context/prop.h"
#include "base/rtl/str/str.h"
#include "base/rtl/context/clienttime.h"
#include "core/error/error.h"
#include "engine/gr/device/ddiaccess.h"
#include "engine/gr/gr.h"
#include "engine/gr/device/grperf.h"
#include "engine/gr/transform/grview.h"

#include <cstring>

// The metric arrays are sized with this header's constants while callers count with the public
// ones, so the two sets must agree or an accepted index could run past an array.
static_assert(GR_MODES == GR_DEVICE_MODES && GR_METRICS == GR_DEVICE_METRICS);

namespace {

// GrDeviceCreate stamps its handles with this tag and IGrDeviceGet looks them up by it, so both
// must use the same value.
constexpr uint32_t DEVICE_TAG = HandleTag("grdv");

// Interfaces the default is chosen from, in the order they are tried.
constexpr uint32_t DEFAULT_INTERFACE_CANDIDATES[] = {GR_INTERFACE_STUB, GR_INTERFACE_DX9};
// Zero means that no interface has been chosen yet.
uint32_t s_defaultInterface;

// One table for the whole process: the hooks are shared by all devices and tell them apart by the
// id they are given.
GrDeviceHookProc s_hooks[GR_HOOKS];

void RunHook(uint32_t hook, uint32_t deviceId) {
    if (s_hooks[hook])
        s_hooks[hook](deviceId);
}

// Takes the slot's address so that the pointer is cleared together with the reference it stood
// for.
void ReleaseTexture(CRefObject** slot) {
    if (*slot) {
        (*slot)->Release();
        *slot = nullptr;
    }
}

// Names and colours are matched by index, and the constructor passes their count as 2; a new
// series needs all three changed.
const char16_t* const FRAME_SERIES[] = {u"Time", u"Smooth time"};
constexpr uint32_t FRAME_SERIES_COLORS[] = {0xFF4040FF, 0xFFFFFF00};
constexpr GrPerfRange FRAME_RANGE = {0, 100};

}  // namespace

CGrDevice::CGrDevice(uint32_t interfaceId) : CGrDeviceBase(interfaceId) {
    // The bottom record of the stack, there from the start so that a top record exists before any
    // haze is set.
    m_hazeStack.Add(GrHaze{});
    for (uint32_t mode = 0; mode < GR_DEVICE_MODES; ++mode) {
        m_metrics[mode][GR_METRIC_SHADER_QUALITY] = GR_DEFAULT_SHADER_QUALITY;
        // One valid bit per metric. Shader quality starts out valid in each mode; the other
        // metrics hold 0 and count as unset until someone writes them.
        m_validMetrics[mode] = 1u << GR_METRIC_SHADER_QUALITY;
    }
    // The first frame is measured from the device's creation, not from the
    // start of the file-time era.
    m_lastEndFrame = TimeGetFileTime();
    m_frameGraph = IGrPerfGraphCreateObject(u"Frame Time (ms)", 2, FRAME_SERIES, FRAME_SERIES_COLORS, &FRAME_RANGE,
                                            0, nullptr);
}

// The order matters: the hooks drop their per-device references while the id still belongs to this
// device, the context's end is queued behind any remaining work and flushed, and after that the
// held objects are released.
CGrDevice::~CGrDevice() {
    RunHook(GR_HOOK_RELEASE_MODELS, m_id);
    // A device made later may get this one's id, but not its light table.
    RunHook(GR_HOOK_RELEASE_LIGHTS, m_id);
    RunHook(GR_HOOK_FONT_END_FRAME, m_id);
    IGrDeviceAppendPacket<DdiCmdDestroyContext>(m_id);
    Flush();
    // The context is gone: releases below must not queue work for it.
    GrIdForgetDevice(m_id);
    // Released after the flush, since packets still queued until then could name these textures by
    // id.
    ReleaseTexture(&m_cursor);
    ReleaseTexture(&m_renderTarget);
    if (m_debugOverride)
        m_debugOverride->Release();
    MemFree(m_title);
    m_title = nullptr;
    IGrPerfGraphRelease(m_frameGraph);
    // The base forgets the residency record, the current device and the
    // count; the last device also takes the transform state and the glyph
    // pages with it.
    if (IGrDeviceGetCount() == 1) {
        IGrViewShutdown();
        RunHook(GR_HOOK_FREE_GLYPH_PAGES, m_id);
    }
}

// Writes the mode and metrics directly and raises no change bits: GrDeviceCreate calls this on a
// new device, whose mask already starts as GR_CHANGE_ALL. Haze, constants and held textures are
// not copied.
void CGrDevice::CopySettings(const CGrDevice& from) {
    std::memcpy(m_metrics, from.m_metrics, sizeof m_metrics);
    std::memcpy(m_validMetrics, from.m_validMetrics, sizeof m_validMetrics);
    m_mode = from.m_mode;
    if (from.m_title) {
        // The pointer is overwritten without being freed, so the target must not have a title yet.
        ASSERT_MSG(!m_title, "!m_title");
        m_title = StrDup(from.m_title);
    }
}

CGrDevice* IGrDeviceGet(HHandle device) {
    // The current device may be a bare CGrDeviceBase, which is why the result goes through a
    // dynamic_cast and a second assert.
    CGrDeviceBase* base =
        device ? static_cast<CGrDevice*>(HandleGetObject(device, DEVICE_TAG)) : IGrDeviceGetCurrent();
    ASSERT_MSG(base, "ptr");
    auto* ptr = dynamic_cast<CGrDevice*>(base);
    ASSERT_MSG(ptr, "ptr");
    return ptr;
}

CGrDevice* IGrDeviceGetById(uint32_t deviceId) {
    auto* ptr = dynamic_cast<CGrDevice*>(IGrDeviceFromId(deviceId));
    ASSERT_MSG(ptr, "ptr");
    return ptr;
}

// Unlike IGrDeviceGetById this passes null on to the caller, who must check for it.
CGrDevice* IGrDeviceFind(uint32_t deviceId) { return dynamic_cast<CGrDevice*>(IGrDeviceFromId(deviceId)); }

// Replaces the earlier hook of that slot; null removes it.
void IGrDeviceSetHook(uint32_t hook, GrDeviceHookProc proc) {
    ASSERT(hook < GR_HOOKS);
    s_hooks[hook] = proc;
}

GrDeviceHookProc IGrDeviceGetHook(uint32_t hook) {
    ASSERT(hook < GR_HOOKS);
    return s_hooks[hook];
}

static GrRenderWatchProc s_renderWatch;
void IGrDeviceSetRenderWatch(GrRenderWatchProc proc) { s_renderWatch = proc; }
GrRenderWatchProc IGrDeviceGetRenderWatch() { return s_renderWatch; }

// ---------------------------------------------------------------------------
// Creation and discovery

HGrDevice GrDeviceCreate(uint32_t interfaceId, uint32_t adapter, HGrDevice templateDevice) {
    if (!interfaceId)
        interfaceId = GrDeviceGetDefaultInterface();
    // A null template must not reach IGrDeviceGet, which would answer with the current device and
    // copy its settings unasked.
    const CGrDevice* from = templateDevice ? IGrDeviceGet(templateDevice) : nullptr;
    auto* device = new CGrDevice(interfaceId);
    // The creator's own reference, which keeps the device alive until the handle has taken one.
    device->AddRef();
    if (from)
        device->CopySettings(*from);
    auto* create = IGrDeviceAppendPacket<DdiCmdCreateContext>(device->Id());
    create->adapter = adapter;
    // Through this table the back end reads the device's settings, so it travels with the very
    // first command.
    create->accessors.Set(IGrDdiGetAccessors());
    // The flush shows whether the back end accepted the context. On refusal the release destroys
    // the device, and its destructor still sends a destroy-context packet.
    if (!device->Flush()) {
        device->Release();
        return nullptr;
    }
    // The first device becomes current by itself; later ones leave the current device alone until
    // GrDeviceSetCurrent.
    if (!IGrDeviceGetCurrent())
        IGrDeviceSetCurrent(device);
    ASSERT(PropIsInteractive());
    HGrDevice handle = HandleCreate(device, "HGrDevice", DEVICE_TAG, nullptr, nullptr);
    device->Release();   // the handle holds it now
    return handle;
}

uint32_t GrDeviceGetDefaultInterface() {
    if (s_defaultInterface)
        return s_defaultInterface;
    // Stands when no candidate qualifies, and is cached below like a real find, so the back ends
    // are not asked again.
    uint32_t chosen = GR_INTERFACE_DX9;
    for (uint32_t candidate : DEFAULT_INTERFACE_CANDIDATES) {
        uint32_t caps = 0;
        DdiCmdEnumAdapter packet{};
        packet.adapter = 0;
        packet.capsFlags.Set(&caps);
        // A candidate must answer for adapter 0 and must not carry the unusable flag; the first
        // that does wins.
        if (GrDdiSend(candidate, 0, &packet) == DDI_RESULT_OK && !(caps & GR_CAPS_UNUSABLE)) {
            chosen = candidate;
            break;
        }
    }
    s_defaultInterface = chosen;
    return chosen;
}

void IGrDeviceResetDefaultInterface() { s_defaultInterface = 0; }

uint32_t GrDeviceEnumAdapter(uint32_t interfaceId, uint32_t adapter, uint32_t nameChars, char16_t* nameBuffer,
                             uint32_t* capabilityFlags, uint32_t* videoMemory) {
    if (!interfaceId)
        interfaceId = GrDeviceGetDefaultInterface();
    DdiCmdEnumAdapter packet{};
    packet.adapter = adapter;
    // A name is asked for only with both a buffer and a length. The buffer is emptied before
    // sending, so a refused query leaves an empty string instead of the last adapter's name.
    if (nameChars && nameBuffer) {
        nameBuffer[0] = 0;
        packet.nameChars = nameChars;
        packet.name.Set(nameBuffer);
    }
    if (capabilityFlags)
        *capabilityFlags = 0;
    if (videoMemory)
        *videoMemory = 0;
    packet.capsFlags.Set(capabilityFlags);
    packet.videoMemory.Set(videoMemory);
    return GrDdiSend(interfaceId, 0, &packet) == DDI_RESULT_OK;
}

uint32_t GrDeviceEnumMode(uint32_t interfaceId, uint32_t adapter, uint32_t modeIndex, uint32_t* width,
                          uint32_t* height, uint32_t* colorBits, uint32_t* refreshRate) {
    // All four outputs are required here, unlike in GrDeviceEnumAdapter, because they are zeroed
    // without a null check.
    ASSERT_MSG(width, "width");
    ASSERT_MSG(height, "height");
    ASSERT_MSG(refreshRate, "refreshRate");
    ASSERT_MSG(colorBits, "colorBits");
    *width = *height = *colorBits = *refreshRate = 0;
    if (!interfaceId)
        interfaceId = GrDeviceGetDefaultInterface();
    DdiCmdEnumMode packet{};
    packet.adapter = adapter;
    packet.mode = modeIndex;
    packet.width.Set(width);
    packet.height.Set(height);
    packet.colorBits.Set(colorBits);
    packet.refreshRate.Set(refreshRate);
    return GrDdiSend(interfaceId, 0, &packet) == DDI_RESULT_OK;
}

uint32_t GrDeviceIsCreated() { return IGrDeviceGetCurrent() != nullptr; }

void GrDeviceSetCurrent(HGrDevice device) { IGrDeviceSetCurrent(IGrDeviceGet(device)); }

uint32_t GrDeviceGetInterface(HGrDevice device) {
    // Answered before IGrDeviceGet, which would assert when there is no device at all.
    if (!device && !IGrDeviceGetCurrent())
        return 3;
    return IGrDeviceGet(device)->InterfaceId();
}

// ---------------------------------------------------------------------------
// Calls answered by the back end at once

void GrDeviceDisableCaps(HGrDevice device, uint32_t mask) {
    CGrDevice* ptr = IGrDeviceGet(device);
    IGrDeviceAppendPacket<DdiCmdDisableCaps>(ptr->Id())->mask = mask;
    ptr->Flush();
}

void GrDeviceSetTitle(HGrDevice device, const char16_t* title) {
    CGrDevice* ptr = IGrDeviceGet(device);
    ASSERT_MSG(title, "title");
    uint32_t bytes = StrUtf8Bytes(title);
    char* narrow = static_cast<char*>(MEM_ALLOC(bytes));
    StrToUtf8(narrow, title, bytes);
    MemFree(ptr->m_title);
    ptr->m_title = narrow;
    // Nothing is sent yet: the bit tells the back end to read the title again at the next
    // apply-settings command.
    ptr->m_changeMask |= GR_CHANGE_TITLE;
}

SysHwnd GrDeviceGetWindow(HGrDevice device) {
    CGrDevice* ptr = IGrDeviceGet(device);
    if (ptr->InSubFrame()) {
        // The assert may return, so the call also gives up by itself instead of flushing in the
        // middle of a sub-frame.
        ErrorAssert("!ptr->InSubFrame()", __FILE__, __LINE__);
        return nullptr;
    }
    // Pending settings go first, so that the window returned is the one they lead to.
    IGrDeviceSendSettings(ptr);
    SysHwnd window = nullptr;
    // The packet carries the address of a local variable, so the flush must follow before this
    // function returns.
    IGrDeviceAppendPacket<DdiCmdGetWindow>(ptr->Id())->window.Set(&window);
    ptr->Flush();
    return window;
}

uint32_t GrDeviceImeCommand(HGrDevice device, uint32_t command, uint32_t first, uint32_t second) {
    CGrDevice* ptr = IGrDeviceGet(device);
    if (ptr->InSubFrame()) {
        ErrorAssert("!ptr->InSubFrame()", __FILE__, __LINE__);
        return 0;
    }
    auto* packet = IGrDeviceAppendPacket<DdiCmdIme>(ptr->Id());
    packet->command = command;
    packet->arg1 = first;
    packet->arg2 = second;
    return ptr->Flush();
}

uint32_t GrDeviceReset(HGrDevice device) {
    CGrDevice* ptr = IGrDeviceGet(device);
    // The reset below bypasses the queue, so queued work is sent first or it would arrive after
    // the reset.
    ptr->Flush();
    DdiCmdResetDevice packet{};
    uint32_t result = GrDdiSend(ptr->InterfaceId(), ptr->Id(), &packet);
    // Counted whatever the back end answered; the caller sees the outcome in the returned result.
    ++ptr->m_resetCount;
    RunHook(GR_HOOK_RELEASE_LIGHTS, ptr->Id());
    return result;
}

uint32_t GrDeviceGetResetCount(HGrDevice device) { return IGrDeviceGet(device)->m_resetCount; }

void GrDeviceSetConstant(HGrDevice device, uint32_t index, const float* vector) {
    CGrDevice* ptr = IGrDeviceGet(device);
    ASSERT_MSG(vector, "vector");
    uint32_t count = ptr->m_constants.Count();
    // Grows the array to cover the index and zeroes the gap. Index 2 on an empty array makes 4 * 3
    // = 12 floats: 0 to 7 stay zero and 8 to 11 take the vector.
    if (4 * (index + 1) > count) {
        ptr->m_constants.SetCountAlloc(4 * (index + 1), 4 * (index + 1));
        std::memset(ptr->m_constants.Ptr() + count, 0, (4 * (index + 1) - count) * sizeof(float));
    }
    std::memcpy(ptr->m_constants.Ptr() + 4 * index, vector, 4 * sizeof(float));
}

void GrDeviceSetDebugMode(HGrDevice device, uint32_t debugMode) {
    CGrDevice* ptr = IGrDeviceGet(device);
    if (debugMode >= GR_DEVICE_DEBUGS) {
        ErrorAssert("debugMode < GR_DEBUGS", __FILE__, __LINE__);
        return;
    }
    // The new override is made before the old one is released, and creating it also queues the
    // overlay command. Modes without an override store null.
    GrDebugOverride* debug = IGrDebugCreate(ptr->Id(), debugMode);
    if (ptr->m_debugOverride)
        ptr->m_debugOverride->Release();
    ptr->m_debugOverride = debug;
    ptr->m_debugMode = debugMode;
}

uint32_t GrDeviceGetDebugMode(HGrDevice device) { return IGrDeviceGet(device)->m_debugMode; }

// ---------------------------------------------------------------------------
// Textures the device holds

// The device holds the texture it draws with (cursor, render target) in a
// slot: a new one is refused inside a sub-frame; otherwise everything queued
// so far is sent with the old one before the slot changes. False when refused.
static bool HoldTexture(CGrDevice* device, CRefObject** slot, CRefObject* texture) {
    // A null texture passes even inside a sub-frame, which is how drawing returns from a texture
    // to the back buffer.
    if (texture && device->InSubFrame()) {
        ErrorAssert("!ptr->InSubFrame()", __FILE__, __LINE__);
        return false;
    }
    IGrDeviceSendSettings(device);
    device->Flush();
    // Referenced before the old one is released: if both are the same texture, its count cannot
    // touch zero in between.
    if (texture)
        texture->AddRef();
    ReleaseTexture(slot);
    *slot = texture;
    return true;
}

void IGrDeviceSetCursor(CGrDevice* device, CRefObject* texture, uint32_t textureId, int32_t hotSpotX,
                        int32_t hotSpotY) {
    if (!HoldTexture(device, &device->m_cursor, texture))
        return;
    // Queued without a flush, so the back end sees the cursor with the next one.
    auto* packet = IGrDeviceAppendPacket<DdiCmdSetCursor>(device->Id());
    packet->textureId = texture ? textureId : DDI_INVALID_ID;
    packet->hotSpotX = hotSpotX;
    packet->hotSpotY = hotSpotY;
}

void IGrDeviceSetRenderTarget(CGrDevice* device, CRefObject* texture, uint32_t textureId, uint32_t useDepthBuffer) {
    ASSERT_MSG(texture || useDepthBuffer, "texture || useDepthBuffer");
    if (!HoldTexture(device, &device->m_renderTarget, texture))
        return;
    auto* packet = IGrDeviceAppendPacket<DdiCmdSetRenderTarget>(device->Id());
    packet->textureId = texture ? textureId : DDI_INVALID_ID;
    packet->useDepth = useDepthBuffer;
    // With a texture the sub-frame stays open for the drawing that follows. Without one it is
    // closed again at once, which also flushes the command just queued.
    IGrDeviceOpenSubFrame(device);
    if (!texture)
        IGrDeviceCloseSubFrame(device);
}

uint32_t IGrDeviceCopyToTexture(CGrDevice* device, uint32_t textureId) {
    if (device->InSubFrame()) {
        ErrorAssert("!ptr->InSubFrame()", __FILE__, __LINE__);
        return 0;
    }
    IGrDeviceAppendPacket<DdiCmdCopyToTexture>(device->Id())->textureId = textureId;
    // Flushed here because the return value is the back end's answer to the copy.
    return device->Flush();
}
