// Start-up and shutdown of the frame system, and the frame tick.
//
// The frame system lives on the game context: its handlers run there, and
// the tick decides when released frame ids return to circulation.
#include "core/error/error.h"
#include "base/rtl/prop.h"
#include "engine/event/event.h"
#include "engine/event/evtgr.h"
#include "engine/frame/frame_record.h"

#include <cstring>

namespace {

bool s_initialized = false;
HGrDevice s_device = nullptr;   // the event layer keeps the reference

// Tick smoothing: short frames are averaged, and the carry keeps the sum of
// smoothed times equal to the sum of real ones.
float s_smoothed = 0;
float s_real = 0;
float s_average = 0.03f;
float s_carry = 0;

struct FrameTickMsg {
    float smoothed;
    float real;
};
struct FrameUpdateMsg {
    float smoothed;
    float real;
    EventFrame* frame;
};
struct FrameRenderMsg {
    float elapsed;
};

void OnTick(const EventInfo* info, const void* payload) {
    if (!s_initialized)
        return;
    ASSERT_MSG(info->bytes == sizeof(uint32_t), "hdr.bytes == sizeof(*data)");
    uint32_t ms;
    std::memcpy(&ms, payload, sizeof(ms));
    float real = float(ms) / 1000.0f;
    float smoothed;
    if (real < 0.25f) {
        s_average = s_average + (real - s_average) * 0.125f;
        smoothed = s_average + s_carry * 0.125f;
        s_carry = s_carry + (real - smoothed);
    } else {
        smoothed = real + s_carry;
        s_carry = 0;
    }
    s_smoothed = smoothed;
    s_real = real;
    if (!(smoothed > 0))
        return;
    FrameIdTick();
    FrameTickMsg tick{smoothed, real};
    FrameBusDispatch(FRAME_MSG_TICK, &tick, nullptr);
}

void OnRender(const EventInfo* info, const void*) {
    if (!s_initialized)
        return;
    ASSERT_MSG(info->extra, "param");
    if (!(s_smoothed > 0))
        return;
    FrameUpdateMsg update{s_smoothed, s_real, static_cast<EventFrame*>(info->extra)};
    FrameBusDispatch(FRAME_MSG_UPDATE, &update, nullptr);
    GrDeviceValidate(s_device);
    float elapsed = s_smoothed < 1.0f ? s_smoothed : 1.0f;
    FrameRenderMsg render{elapsed};
    FrameBusDispatch(FRAME_MSG_RENDER, &render, nullptr);
    FrameBusDispatch(FRAME_MSG_RENDER_DONE, nullptr, nullptr);
    GrDeviceEndFrame(s_device);
}

}  // namespace

void FrameInitialize(HGrDevice device) {
    ASSERT_MSG(!s_initialized, "!s_initialized");
    ASSERT_MSG(device, "device");
    EvtGrValidateDevice(device);
    s_device = device;
    EventAddHandler(EVENT_TICK, OnTick, 0);
    EventAddHandler(EVENT_FRAME, OnRender, 0);
    s_smoothed = 0;
    s_real = 0;
    s_average = 0.03f;
    s_carry = 0;
    FrameId root = FrameCreateRoot();
    ASSERT(root);
    s_initialized = true;
}

void FrameShutdown() {
    if (!s_initialized)
        return;
    if (Frame* root = FrameGetRoot())
        FrameDestroy(root->msg.m_id);
    // With every frame gone no stale id can be held: the table starts again.
    if (!FrameGetLiveCount())
        FrameIdReset();
    if (PropContextGet()) {
        EventRemoveHandler(EVENT_TICK, OnTick);
        EventRemoveHandler(EVENT_FRAME, OnRender);
    }
    s_device = nullptr;
    s_initialized = false;
}
