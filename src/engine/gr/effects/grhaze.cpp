// The haze stack: the top record applies. Setting it outside a frame also
// raises the haze change bit, so the next frame start applies it again.
#include "core/error/error.h"
#include "engine/gr/gr.h"
#include "engine/gr/device/grdevice.h"

namespace {

// Copies the colour and the distances of a record into a device packet; the heights travel apart,
// through QueueHazeHeight.
void QueueHaze(CGrDevice* ptr, const GrHaze& haze) {
    auto* packet = IGrDeviceAppendPacket<DdiCmdSetHaze>(ptr->Id());
    packet->argb = haze.argb;
    packet->nearDistance = haze.nearDistance;
    packet->farDistance = haze.farDistance;
    // Within a frame the packet asks to be applied at once; outside one the change bit is raised
    // instead.
    packet->applyNow = ptr->InFrame();
    if (!ptr->InFrame())
        ptr->m_changeMask |= GR_CHANGE_HAZE;
}

void QueueHazeHeight(CGrDevice* ptr, const GrHaze& haze) {
    auto* packet = IGrDeviceAppendPacket<DdiCmdSetHazeHeight>(ptr->Id());
    packet->bottom = haze.heightBottom;
    packet->top = haze.heightTop;
    packet->applyNow = ptr->InFrame();
    if (!ptr->InFrame())
        ptr->m_changeMask |= GR_CHANGE_HAZE;
}

}  // namespace

void GrDeviceSetHaze(HGrDevice device, uint32_t argb, float nearDistance, float farDistance) {
    CGrDevice* ptr = IGrDeviceGet(device);
    GrHaze& top = ptr->m_hazeStack.Top();
    // The top record is changed in place. The records below keep their values, which is what a
    // later pop brings back.
    top.argb = argb;
    top.nearDistance = nearDistance;
    top.farDistance = farDistance;
    QueueHaze(ptr, top);
}

void GrDeviceSetHazeHeight(HGrDevice device, float bottom, float top) {
    CGrDevice* ptr = IGrDeviceGet(device);
    GrHaze& record = ptr->m_hazeStack.Top();
    record.heightBottom = bottom;
    record.heightTop = top;
    QueueHazeHeight(ptr, record);
}

// The new top is a copy, so the haze in force stays the same and no packet is needed.
void GrDevicePushHaze(HGrDevice device) {
    CGrDevice* ptr = IGrDeviceGet(device);
    ptr->m_hazeStack.Add(ptr->m_hazeStack.Top());
}

void GrDevicePopHaze(HGrDevice device) {
    CGrDevice* ptr = IGrDeviceGet(device);
    // The bottom record is never popped, because the setters and getters read the top without a
    // check.
    if (ptr->m_hazeStack.Count() <= 1) {
        ErrorAssert("m_hazeStack.Count() > 1", __FILE__, __LINE__);
        return;
    }
    ptr->m_hazeStack.SetCount(ptr->m_hazeStack.Count() - 1);
    const GrHaze top = ptr->m_hazeStack.Top();
    // Both packets go out, since the popped record may have differed in its colour and distances
    // or in its heights.
    QueueHaze(ptr, top);
    QueueHazeHeight(ptr, top);
}

const GrHaze* IGrDeviceGetHaze(HGrDevice device) { return &IGrDeviceGet(device)->m_hazeStack.Top(); }

// The number of pushes still open: three records give 2.
uint32_t IGrDeviceGetHazeDepth(HGrDevice device) { return IGrDeviceGet(device)->m_hazeStack.Count() - 1; }
