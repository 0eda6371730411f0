// Start-up and shutdown of the frame system, the frame tick and render
// order, the screen metrics and the UI input switch.
//
// The frame system lives on the game context: its handlers run there, and
// the tick decides when released frame ids return to circulation.
#include "core/error/error.h"
#include "base/rtl/math/math.h"
#include "base/rtl/context/prop.h"
#include "engine/event/event.h"
#include "engine/event/evtgr.h"
#include "engine/event/evtos.h"
#include "engine/frame/frame_motion_internal.h"
#include "engine/frame/frame_posted.h"
#include "engine/frame/frame_record.h"

#include <cmath>
#include <cstring>

namespace {

// Drives the frame system from engine events. A tick smooths the elapsed time, returns released
// ids to use and leaves the times in s_smoothed and s_real; the render event reads them to run
// updates, timers, layout and drawing in a fixed order. Window size events recompute the UI size
// and pixel scale that the getters and rounding helpers use. The handlers do nothing until
// FrameInitialize sets s_initialized as its last step, and FrameShutdown takes everything down
// again.
bool s_initialized = false;
HGrDevice s_device = nullptr;   // the event layer keeps the reference
uint32_t s_deviceMode = 0;      // the display mode the frames were last told of

// Written by OnTick and read by OnRender. It is 0 until the first tick, which keeps OnRender from
// doing anything before then.
float s_smoothed = 0;
float s_real = 0;
FrameTickClock s_clock;

// While the screen has no size nothing is drawn; the time that passes meanwhile
// goes to the first render after it gets one (at most a second).
bool s_screenValid = false;
float s_renderBacklog = 0;
// Set by a size change and used up by the next render that draws.
bool s_deviceClear = false;

// Set to 0 at start-up, so the first metrics computed always differ and send
// FRAME_MSG_SCREEN_CHANGED.
uint32_t s_screenWidth = 0;
uint32_t s_screenHeight = 0;
float s_uiWidth = 0;
float s_uiHeight = 0;
float s_pixelScale = 1;
int32_t s_uiScale = 0;
// Input is off while this is negative, so nested disables need as many enables.
int32_t s_inputCounter = 0;

struct FrameUpdateMsg {
    float smoothed;
    float real;
    EventFrame* frame;
};

void ComputeScreenMetrics(uint32_t width, uint32_t height) {
    float uiWidth = float(width);
    float uiHeight = float(height);
    float scale = FrameGetFontScale();
    if (width >= 792 && height >= 536) {
        uint32_t d = width * width + height * height;
        if (d < 913936) {
            float k = 913936.0f / float(d);
            MathFastSqrt(&k);
            uiWidth *= k;
            uiHeight *= k;
        }
        // The limit is the square of a 1280-pixel diagonal. 1024 x 768 gives exactly 1638400 and
        // keeps its full scale; 800 x 600 gives 1000000 and is scaled by 0.9.
        if (d < 1638400)
            scale *= 0.9f;
    } else {
        // Takes the tighter axis, so that the UI area is never below 792 x 536. For 640 x 480 the
        // ratios are 0.808 across and 0.896 down; dividing by 0.808 gives 792 x 594.
        float f = std::fmin(float(height) / 536.0f, float(width) / 792.0f);
        // A zero side gives a ratio of 0, which must not be divided by.
        if (f > 0) {
            uiWidth /= f;
            uiHeight /= f;
        }
    }
    s_pixelScale = 1.0f / scale;
    s_uiWidth = uiWidth * s_pixelScale;
    s_uiHeight = uiHeight * s_pixelScale;
    // The new metrics are stored before the message goes out, so its handlers read current values.
    // A change of scale alone sends nothing here, and the callers that change it invalidate the
    // rects themselves.
    if (width != s_screenWidth || height != s_screenHeight) {
        s_screenWidth = width;
        s_screenHeight = height;
        FrameBusDispatch(FRAME_MSG_SCREEN_CHANGED, nullptr, nullptr);
    }
}

void ComputeFromEventScreen() {
    EventScreenSize size{};
    EventGetScreenSize(&size);
    ComputeScreenMetrics(size.width, size.height);
}

void OnTick(const EventInfo* info, const void* payload) {
    if (!s_initialized)
        return;
    ASSERT_MSG(info->bytes == sizeof(uint32_t), "hdr.bytes == sizeof(*data)");
    uint32_t ms;
    std::memcpy(&ms, payload, sizeof(ms));
    float real = float(ms) / 1000.0f;
    float smoothed = FrameTickSmooth(&s_clock, real);
    // Stored before the test below, so a tick without positive time also holds back the next
    // OnRender.
    s_smoothed = smoothed;
    s_real = real;
    if (!(smoothed > 0))
        return;
    // Runs before the tick message, so an id released by one of its handlers stays out of use
    // until the following tick.
    FrameIdTick();
    FrameMsgTick tick{smoothed, real};
    FrameBusDispatch(FRAME_MSG_TICK, &tick, nullptr);
    FrameMotionTick();
}

void OnRender(const EventInfo* info, const void*) {
    if (!s_initialized)
        return;
    ASSERT_MSG(info->extra, "param");
    if (!(s_smoothed > 0))
        return;
    FrameUpdateMsg update{s_smoothed, s_real, static_cast<EventFrame*>(info->extra)};
    // Updates and timers go on while the screen has no size; only what follows the s_screenValid
    // test is held back.
    FrameBusDispatch(FRAME_MSG_UPDATE, &update, nullptr);
    FrameTimerAdvance(s_real);
    if (!s_screenValid) {
        s_renderBacklog += s_smoothed;
        return;
    }
    float elapsed = s_smoothed;
    if (s_renderBacklog != 0) {
        elapsed = s_renderBacklog;
        s_renderBacklog = 0;
    }
    ASSERT_MSG(elapsed >= 0, "renderElapsed >= 0");
    // After a stall of five seconds, rendering and animation advance by one second only.
    if (elapsed >= 1.0f)
        elapsed = 1.0f;
    FrameUpdateLayout();
    FrameMouseTick();
    GrDeviceValidate(s_device);
    // A mode change (the options, Alt+Enter, a lost full screen) is told
    // to the frames once, before they draw in the new mode.
    if (const uint32_t mode = GrDeviceGetMode(s_device); mode != s_deviceMode) {
        // Takes the old mode before the next line overwrites it. s_deviceMode is current by the
        // time the handlers run.
        FrameMsgDeviceChanged changed{s_deviceMode, mode};
        s_deviceMode = mode;
        FrameBusDispatch(FRAME_MSG_DEVICE_CHANGED, &changed, nullptr);
    }
    FrameMsgRender render{elapsed};
    // The render message and the content tick come before FrameRenderDraw, so what they change is
    // in place when the frames are drawn.
    FrameBusDispatch(FRAME_MSG_RENDER, &render, nullptr);
    FrameContentTick(elapsed);
    FrameCursorRenderTick();
    if (s_deviceClear) {
        uint32_t black = 0;
        GrDeviceClear(s_device, 2, &black);
        s_deviceClear = false;
    }
    FrameRenderDraw(elapsed);
    FrameCursorDraw(elapsed);
    FrameBusDispatch(FRAME_MSG_RENDER_DONE, nullptr, nullptr);
    GrDeviceEndFrame(s_device);
}

void OnScreenSize(const EventInfo* info, const void* payload) {
    if (!s_initialized)
        return;
    ASSERT_MSG(info->bytes == sizeof(EventScreenSize), "hdr.bytes == sizeof(*data)");
    EventScreenSize size;
    std::memcpy(&size, payload, sizeof(size));
    bool valid = size.width && size.height && float(size.width) / float(size.height) > 0;
    // Entering the sizeless state starts the count afresh. Further events without a size leave the
    // time gathered so far alone.
    if (s_screenValid && !valid)
        s_renderBacklog = 0;
    s_screenValid = valid;
    if (!valid)
        return;
    // Comes before the invalidation, so rects are worked out again from the new metrics. When the
    // size is lost the return above keeps the old ones.
    ComputeScreenMetrics(size.width, size.height);
    FrameInvalidateAllRects();
    FrameCursorOnScreenSize();
    s_deviceClear = true;
}

void OnPosted(const EventInfo* info, const void* payload) {
    if (!s_initialized)
        return;
    // A posted message starts with three 32-bit words, 12 bytes in all. What follows is passed on
    // as a pointer into the event's own payload, not a copy.
    uint32_t head[3] = {};
    ASSERT(info->bytes >= sizeof(head));
    std::memcpy(head, payload, sizeof(head));
    FramePostedMsg posted{head[0], head[1], head[2], static_cast<const uint8_t*>(payload) + sizeof(head)};
    FrameBusDispatch(FRAME_MSG_POSTED, &posted, nullptr);
}

}  // namespace

// carry is the real time not yet given out, so smoothing delays time but does not lose it. From a
// fresh clock, a tick of 0.1 moves the average to 0.0125, returns 0.0125 and carries 0.0875.
float FrameTickSmooth(FrameTickClock* clock, float real) {
    float smoothed;
    if (real < 0.25f) {
        clock->average = clock->average + (real - clock->average) * 0.125f;
        smoothed = clock->average + clock->carry * 0.125f;
        clock->carry = clock->carry + (real - smoothed);
    } else {
        // A tick of a quarter second or more is passed through with the whole carry paid out, and
        // leaves the average as it was: 0.5 with a carry of 0.0875 returns 0.5875.
        smoothed = real + clock->carry;
        clock->carry = 0;
    }
    return smoothed;
}

void FrameInitialize(HGrDevice device) {
    ASSERT(!s_initialized);
    ASSERT(device);
    EvtGrValidateDevice(device);
    s_device = device;
    s_deviceMode = GrDeviceGetMode(device);
    FrameRenderSetDevice(device);
    // Events that arrive from here on are ignored by these four handlers until s_initialized is
    // set below.
    EventAddHandler(EVENT_TICK, OnTick, 0);
    EventAddHandler(EVENT_FRAME, OnRender, 0);
    EventAddHandler(EVENT_MESSAGE, OnPosted, 0);
    EventAddHandler(EVENT_WINDOW_SIZE, OnScreenSize, 0);
    FrameMouseRegisterHandlers(true);
    FrameKeyRegisterHandlers(true);
    FrameCursorRegisterHandlers(true);
    s_smoothed = 0;
    s_real = 0;
    s_clock = FrameTickClock{};
    s_renderBacklog = 0;
    s_deviceClear = false;
    s_screenWidth = 0;
    s_screenHeight = 0;
    s_inputCounter = 0;
    EventScreenSize size{};
    EventGetScreenSize(&size);
    s_screenValid = size.width && size.height;
    // Without a real size the metrics are taken from 1024 x 768, so that layout has something to
    // work with; s_screenValid stays false and nothing is drawn. Either way the metrics exist
    // before the root frame is created.
    if (s_screenValid)
        ComputeScreenMetrics(size.width, size.height);
    else
        ComputeScreenMetrics(1024, 768);
    FrameId root = FrameCreateRoot();
    ASSERT(root);
    s_initialized = true;
}

void FrameShutdown() {
    if (!s_initialized)
        return;
    if (Frame* root = FrameGetRoot())
        FrameDestroy(root->msg.m_id);
    FrameFlushArtCache();
    // With every frame gone no stale id can be held: the table starts again,
    // and so do the forms, which the next start loads anew (a second start
    // in one process would otherwise place its frames by the first one's
    // forms, or by both).
    if (!FrameGetLiveCount()) {
        FrameIdReset();
        FrameTimerReset();
        FrameFormsClear();
    }
    if (PropContextGet()) {
        EventRemoveHandler(EVENT_TICK, OnTick);
        EventRemoveHandler(EVENT_FRAME, OnRender);
        EventRemoveHandler(EVENT_MESSAGE, OnPosted);
        EventRemoveHandler(EVENT_WINDOW_SIZE, OnScreenSize);
        FrameMouseRegisterHandlers(false);
        FrameKeyRegisterHandlers(false);
        FrameCursorRegisterHandlers(false);
    }
    FrameFontRelease();
    FrameMotionReset();
    s_device = nullptr;
    s_initialized = false;
}

void FrameSetUiScale(int32_t scale) {
    s_uiScale = scale;
    // Told first because the metrics computed next read FrameGetFontScale.
    FrameTextSetUiScale(scale);
    ComputeFromEventScreen();
    FrameInvalidateAllRects();
}

void FrameSetLanguage(uint32_t language, uint32_t flags) {
    // Bit 0 leaves the text language and the metrics alone; titles are still decoded again and the
    // message still sent. Bit 1 is handed to the handlers as the message's second value.
    if (!(flags & 1)) {
        FrameTextSetLanguage(int32_t(language));
        ComputeFromEventScreen();
        FrameInvalidateAllRects();
    }
    FrameNonClientRedecodeTitles();
    FrameMsgLanguageChanged msg{language, (flags & 2) ? 1u : 0u};
    FrameBusDispatch(FRAME_MSG_LANGUAGE_CHANGED, &msg, nullptr);
}

int32_t FrameGetUiScale() { return s_uiScale; }
uint32_t FrameIsUiScaleAuto() { return 0; }

void FrameEnableInput(uint32_t enable) {
    int32_t before = s_inputCounter;
    s_inputCounter += enable ? 1 : -1;
    // Only crossing between negative and non-negative changes whether input is on. After two
    // disables the counter is -2, and one enable brings it to -1, still off, so the hit list is
    // left as it is.
    if ((before < 0) != (s_inputCounter < 0))
        FrameRenderInvalidateHitList();
}

uint32_t FrameIsInputEnabled() { return s_inputCounter >= 0; }
void FrameCaptureMouse(uint32_t button) { EventCaptureMouse(button); }
uint32_t FrameIsButtonDown(uint32_t button) { return EventIsButtonDown(button); }
uint32_t FrameIsKeyDown(uint32_t key) { return EventIsKeyDown(key); }
uint32_t FrameIsKeyDownAsync(uint32_t key) { return EventIsKeyDownAsync(key); }

float FrameGetPixelScale() { return s_pixelScale; }

// Rounds up to a whole pixel, with a tolerance of a hundredth of a pixel so that float error does
// not add one. At a pixel scale of 0.5, 3.1 is 6.2 pixels, goes up to 7 and gives 3.5.
float FrameRoundToPixel(float x) { return std::ceil(x / s_pixelScale - 0.01f) * s_pixelScale; }

// Uses MathRound on each axis where FrameRoundToPixel goes up, which suits positions rather than
// sizes that must not shrink.
void FrameRoundPointToPixel(float* x, float* y) {
    *x = MathRound(*x / s_pixelScale) * s_pixelScale;
    *y = MathRound(*y / s_pixelScale) * s_pixelScale;
}

// The values come from the last metrics computed, and stay as they were while the screen has no
// size.
void FrameGetUiSize(float* width, float* height) {
    *width = s_uiWidth;
    *height = s_uiHeight;
}

uint32_t FrameIsScreenValid() { return s_screenValid; }
