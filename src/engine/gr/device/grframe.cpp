// The device's frame: the sub-frame rule, the drawing state that goes out
// with it, the end of a frame in its fixed order, and capture.
#include "base/rtl/context/clienttime.h"
#include "core/error/error.h"
#include "engine/gr/gr.h"
#include "engine/gr/device/grdebug.h"
#include "engine/gr/device/grcapture.h"
#include "engine/gr/device/grdevice.h"
#include "engine/gr/device/grperf.h"

#include <cstring>

namespace {

// Smoothing: a frame shorter than this moves the smoothed time; a longer one
// (a load, a stall) is shown as it was and leaves it alone.
constexpr float SMOOTH_LIMIT_S = 0.25f;
// Fraction of the gap to a new frame time that is closed in each frame, and fraction of the
// carried time that is paid back with it.
constexpr float SMOOTH_FACTOR = 0.125f;
// File times count in units of 100 ns.
constexpr uint64_t FILETIME_PER_MS = 10000;

// Both values are shared by every device that samples its frame time.
float s_smoothed;
float s_carry;

void RunHook(uint32_t hook, uint32_t deviceId) {
    if (GrDeviceHookProc proc = IGrDeviceGetHook(hook))
        proc(deviceId);
}

void SampleFrameTime(CGrDevice* ptr) {
    if (!ptr->m_frameGraph)
        return;
    uint64_t now = TimeGetFileTime();
    // The division is done in integers, so a frame of 16.9 ms counts as 16.
    float ms = float((now - ptr->m_lastEndFrame) / FILETIME_PER_MS);
    float out = IGrDeviceSmoothFrameTime(ms / 1000, &s_smoothed, &s_carry);
    ptr->m_lastEndFrame = now;
    // A sample copies as many values as the graph has series, so the frame graph must have no more
    // than two: the raw time and the smoothed one, both in ms.
    const float sample[2] = {ms, out * 1000};
    IGrPerfGraphObjectAddSample(ptr->m_frameGraph, ptr->Id(), sample);
}

}  // namespace

// Time that the smoothed value leaves out is kept in carry and paid back later, so the returned
// times plus carry add up to the time put in. From zero, a frame of 0.016 s returns 0.002 and
// carries 0.014; a second one moves smoothed to 0.00375, returns 0.0055 and carries 0.0245.
float IGrDeviceSmoothFrameTime(float s, float* smoothed, float* carry) {
    if (s >= SMOOTH_LIMIT_S) {
        // A long frame also pays off the whole carry at once: 0.3 s with 0.014 carried returns
        // 0.314.
        float out = s + *carry;
        *carry = 0;
        return out;
    }
    *smoothed = *smoothed + (s - *smoothed) * SMOOTH_FACTOR;
    float out = *smoothed + *carry * SMOOTH_FACTOR;
    *carry = *carry + (s - out);
    return out;
}

void IGrDeviceResetSmoothing() {
    s_smoothed = 0;
    s_carry = 0;
}

// ---------------------------------------------------------------------------
// Frame and sub-frame

uint32_t IGrDeviceSendSettings(CGrDevice* device) {
    // Nothing pending counts as success, and no flush is made.
    if (!device->m_changeMask)
        return 1;
    IGrDeviceAppendPacket<DdiCmdApplySettings>(device->Id())->changeMask = device->m_changeMask;
    if (!device->Flush())
        return 0;
    // Cleared only after a flush that worked, so a failed one leaves the bits to be sent by the
    // next call.
    device->m_changeMask = 0;
    return 1;
}

// Called before drawing packets are appended. Pending settings are flushed ahead of them, and a
// call within an open sub-frame does no more than set m_inFrame again. A failed send does not stop
// the sub-frame from opening.
void IGrDeviceOpenSubFrame(CGrDevice* device) {
    device->m_inFrame = 1;
    if (device->m_inSubFrame)
        return;
    IGrDeviceSendSettings(device);
    device->m_inSubFrame = 1;
}

uint32_t IGrDeviceCloseSubFrame(CGrDevice* device) {
    uint32_t result = device->Flush();
    RunHook(GR_HOOK_RELEASE_MODELS, device->Id());
    RunHook(GR_HOOK_RELEASE_LIGHTS, device->Id());
    // m_inFrame stays set, so the next drawing call opens another sub-frame of the same frame.
    device->m_inSubFrame = 0;
    return result;
}

uint32_t GrDeviceFlush(HGrDevice device) {
    CGrDevice* ptr = IGrDeviceGet(device);
    // Opening first sends pending settings even when nothing was drawn. The frame is still open
    // afterwards.
    IGrDeviceOpenSubFrame(ptr);
    return IGrDeviceCloseSubFrame(ptr);
}

void GrDeviceEndFrame(HGrDevice device) {
    CGrDevice* ptr = IGrDeviceGet(device);
    IGrDeviceOpenSubFrame(ptr);
    ASSERT_MSG(ptr->InFrame(), "InFrame()");

    // Sampled before the closing flush, so that the sample goes out with this frame.
    SampleFrameTime(ptr);

    IGrDeviceAppendPacket<DdiCmdPresent>(ptr->Id())->skip = ptr->m_skipPresent;
    // The skip holds for one present; IGrDeviceNotifyReset sets it.
    ptr->m_skipPresent = 0;

    IGrDeviceCloseSubFrame(ptr);
    ptr->m_inFrame = 0;

    // The remaining hooks run with the frame closed and its packets already flushed.
    uint32_t id = ptr->Id();
    RunHook(GR_HOOK_FONT_END_FRAME, id);
    RunHook(GR_HOOK_LIGHT_END_FRAME, id);
    GrPerfEndFrame();
    RunHook(GR_HOOK_TEXTURE_BUDGET, id);
    RunHook(GR_HOOK_POLL_MATERIAL_FILES, id);
    RunHook(GR_HOOK_POLL_TEXTURE_FILES, id);
    RunHook(GR_HOOK_POLL_CUBE_FILES, id);
    RunHook(GR_HOOK_AGE_GLYPH_PAGES, id);
}

// ---------------------------------------------------------------------------
// Drawing state

void GrDeviceClear(HGrDevice device, uint32_t flags, const uint32_t* argb) {
    CGrDevice* ptr = IGrDeviceGet(device);
    ASSERT_MSG(argb, "color");
    uint32_t color = *argb;
    // The override works on local copies, so the caller's colour is never changed.
    IGrDebugAdjustClear(ptr->m_debugOverride, &flags, &color);
    IGrDeviceOpenSubFrame(ptr);
    auto* packet = IGrDeviceAppendPacket<DdiCmdClear>(ptr->Id());
    packet->flags = flags;
    packet->argb = color;
}

void GrDeviceResetState(HGrDevice device) {
    CGrDevice* ptr = IGrDeviceGet(device);
    IGrDeviceOpenSubFrame(ptr);
    IGrDeviceAppendPacket<DdiCmdResetState>(ptr->Id());
}

void GrDeviceSetViewport(HGrDevice device, const GrViewport* viewport) {
    CGrDevice* ptr = IGrDeviceGet(device);
    ASSERT_MSG(viewport, "viewport");
    ASSERT_MSG(viewport->left >= 0, "viewport.x0 >= 0");
    ASSERT_MSG(viewport->bottom >= 0, "viewport.y0 >= 0");
    ASSERT_MSG(viewport->right >= viewport->left, "viewport.x1 >= viewport.x0");
    ASSERT_MSG(viewport->top >= viewport->bottom, "viewport.y1 >= viewport.y0");
    ASSERT_MSG(viewport->right <= 1, "viewport.x1 <= 1");
    ASSERT_MSG(viewport->top <= 1, "viewport.y1 <= 1");
    auto* packet = IGrDeviceAppendPacket<DdiCmdSetViewport>(ptr->Id());
    packet->x0 = viewport->left;
    packet->y0 = viewport->bottom;
    packet->x1 = viewport->right;
    packet->y1 = viewport->top;
    // Within a frame the packet asks to be applied at once. Outside one, the change bit set below
    // makes the next IGrDeviceSendSettings announce it.
    packet->applyNow = ptr->InFrame();
    if (!ptr->InFrame())
        ptr->m_changeMask |= GR_CHANGE_VIEWPORT;
}

void GrDeviceSetClipPlanes(HGrDevice device, uint32_t count, const float* planes) {
    CGrDevice* ptr = IGrDeviceGet(device);
    ASSERT_MSG(planes || !count, "planes");
    uint32_t bytes = count * uint32_t(sizeof(DdiPlane));
    // The planes follow the packet header directly, so the packet is made larger by their size.
    auto* packet = IGrDeviceAppendPacket<DdiCmdClipPlanes>(ptr->Id(), bytes);
    packet->applyNow = ptr->InFrame();
    packet->count = count;
    if (count)
        std::memcpy(packet + 1, planes, bytes);
    if (!ptr->InFrame())
        ptr->m_changeMask |= GR_CHANGE_CLIP_PLANES;
}

// ---------------------------------------------------------------------------
// Capture

void GrDeviceCapture(HGrDevice device, uint32_t format, const GrDims* dims, void* bits) {
    CGrDevice* ptr = IGrDeviceGet(device);
    ASSERT_MSG(bits, "bits");
    ASSERT_MSG(dims, "dims");
    // A refused format returns before the open sub-frame or the earlier capture is touched.
    if (!IGrDeviceCaptureFormatOk(format)) {
        ErrorAssert("!(flags & IMG_FMT_COMPRESSED)", __FILE__, __LINE__);
        return;
    }
    IGrDeviceCaptureForget();
    // Closing the sub-frame flushes the drawing queued so far before the capture is queued.
    if (ptr->InSubFrame())
        IGrDeviceCloseSubFrame(ptr);
    auto* packet = IGrDeviceAppendPacket<DdiCmdCapture>(ptr->Id());
    packet->callback.Set(IGrDeviceCaptureCallback);
    packet->format = format;
    packet->width = dims->x;
    packet->height = dims->y;
    packet->bits.Set(bits);
    ptr->Flush();
}
