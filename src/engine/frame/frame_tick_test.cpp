// The frame tick and render order, the screen metrics, the input switch and
// the frame timers.
#include "engine/event/evtos.h"
#include "engine/frame/frame_record.h"
#include "engine/frame/frame_testing.h"

#include <algorithm>
#include <cmath>

namespace frametest {
namespace {

using FrameTickTest = FrameTest;
using FrameTimerTest = FrameTest;

// --- Tick smoothing ----------------------------------------------------------

TEST(FrameTickSmoothing, ShortFramesAreAveragedAndTheCarryKeepsTheSum) {
    struct Case {
        const char* name;
        std::vector<float> reals;
    };
    const Case cases[] = {
        {"steady 16 ms", {0.016f, 0.017f, 0.016f}},
        {"a spike under a quarter second", {0.016f, 0.2f, 0.016f, 0.016f}},
        {"a long frame passes through", {0.016f, 0.017f, 0.3f}},
        {"long frames only", {0.3f, 0.5f}},
    };
    // Each case starts from a fresh clock. Smoothing may hand out more or less than the real time
    // of a tick, so the sums agree only once the carry is added back, whether or not the run ends
    // in a long frame.
    for (const Case& c : cases) {
        FrameTickClock clock;
        float smoothedSum = 0, realSum = 0;
        for (float real : c.reals) {
            smoothedSum += FrameTickSmooth(&clock, real);
            realSum += real;
        }
        EXPECT_NEAR(smoothedSum + clock.carry, realSum, 1e-6f) << c.name << ": what is not yet smoothed waits in the carry";
    }
}

TEST(FrameTickSmoothing, TheFirstTicksAndALongFrame) {
    FrameTickClock clock;
    // 16 ms: the average moves an eighth of the way from 0.03.
    float average = 0.03f + (0.016f - 0.03f) * 0.125f;
    EXPECT_FLOAT_EQ(FrameTickSmooth(&clock, 0.016f), average);
    // The carry is signed. The average comes to 0.03 - 0.014 / 8 = 0.02825, more than the 0.016
    // that really passed, so the carry is -0.01225 and the long frame below returns 0.3 - 0.01225
    // = 0.28775.
    EXPECT_FLOAT_EQ(clock.carry, 0.016f - average);
    float carry = clock.carry;
    EXPECT_FLOAT_EQ(FrameTickSmooth(&clock, 0.3f), 0.3f + carry) << "a long frame takes the carry";
    EXPECT_EQ(clock.carry, 0.0f);
}

TEST(FrameTickSmoothing, ZeroTicksAfterLongRunsFallToZeroOnTheNinth) {
    FrameTickClock clock;
    for (int i = 0; i < 40; ++i)
        FrameTickSmooth(&clock, 0.2f);
    // Zero means not found yet, so the loop stops at the first tick that is not above zero. If
    // none of the 20 ticks gets there it stays 0 and the check for 9 fails.
    int firstNonPositive = 0;
    for (int i = 1; i <= 20 && !firstNonPositive; ++i)
        if (!(FrameTickSmooth(&clock, 0) > 0))
            firstNonPositive = i;
    EXPECT_EQ(firstNonPositive, 9);
    // The carry ends below zero: by then the clock has handed out more time than the 40 long ticks
    // put in.
    EXPECT_LT(clock.carry, 0);
}

// Records what the frame system broadcasts each turn.
struct TickSeen {
    // Message ids in order of arrival, over all the kinds listened to, which is what lets a test
    // check the order within a turn.
    std::vector<uint32_t> ids;
    std::vector<FrameMsgTick> ticks;
    std::vector<float> renders;
};

// Makes a class 1 frame, subscribes it to the broadcasts and records them into seen. The handlers
// keep the bare pointer, so seen must outlive the last turn that can reach the frame. A test may
// clear or reassign the object between steps, since its address stays the same.
FrameId Listener(TickSeen* seen) {
    FrameId frame = MakeFrame(0, 1);
    for (uint32_t id : {FRAME_MSG_TICK, FRAME_MSG_UPDATE, FRAME_MSG_RENDER, FRAME_MSG_RENDER_DONE,
                        FRAME_MSG_SCREEN_CHANGED, FRAME_MSG_POSTED}) {
        FrameSubscribeMsg(frame, id);
        RecOn(1, id, [seen](const FrameMsgHdr* hdr, void* msg, void*) {
            seen->ids.push_back(hdr->msgId);
            if (hdr->msgId == FRAME_MSG_TICK)
                seen->ticks.push_back(*static_cast<FrameMsgTick*>(msg));
            if (hdr->msgId == FRAME_MSG_RENDER)
                seen->renders.push_back(static_cast<FrameMsgRender*>(msg)->elapsed);
            return 0;
        });
    }
    return frame;
}

TEST_F(FrameTickTest, EachTurnTicksUpdatesRendersAndEndsTheDeviceFrame) {
    TickSeen seen;
    FrameId frame = Listener(&seen);
    // A timer of zero seconds is due in the very next turn, which places the timer message between
    // the update and the render in the expected order.
    FrameSetTimer(frame, 7, 0);
    RecOn(1, FRAME_MSG_TIMER, [&seen](const FrameMsgHdr* hdr, void*, void*) {
        seen.ids.push_back(hdr->msgId);
        return 0;
    });
    uint32_t ended = GrReadbackEndFrameCount();
    Step(16);
    EXPECT_EQ(seen.ids, (std::vector<uint32_t>{FRAME_MSG_TICK, FRAME_MSG_UPDATE, FRAME_MSG_TIMER, FRAME_MSG_RENDER,
                                               FRAME_MSG_RENDER_DONE}));
    EXPECT_EQ(GrReadbackEndFrameCount(), ended + 1) << "the render ends the device's frame";
    ASSERT_EQ(seen.ticks.size(), 1u);
    EXPECT_FLOAT_EQ(seen.ticks[0].real, 0.016f);
    ASSERT_EQ(seen.renders.size(), 1u);
    // The render is given the smoothed time, not the real 0.016. With no backlog waiting, it is
    // exactly that of this turn's tick.
    EXPECT_FLOAT_EQ(seen.renders[0], seen.ticks[0].smoothed);
}

TEST_F(FrameTickTest, APostedMessageIsBroadcast) {
    TickSeen seen;
    Listener(&seen);
    InTurn([] {
        uint32_t data = 0x1234;
        EventPost(EventContextGetActive(), 3, 77, &data, sizeof(data));
    });
    Step();
    Step();
    // The count covers both steps, so it also shows that the message is not broadcast a second
    // time.
    EXPECT_EQ(std::count(seen.ids.begin(), seen.ids.end(), FRAME_MSG_POSTED), 1);
}

// --- Screen metrics ----------------------------------------------------------

TEST_F(FrameTickTest, MetricsPerScreenSize) {
    struct Case {
        uint32_t width, height;
        float pixelScale, uiWidth, uiHeight;
    };
    // The smaller ratio wins: 480 / 536 is about 0.896 and 640 / 792 about 0.808. Dividing by
    // 0.808 gives a UI of 792 x 594, so the width sits at its minimum and the height stays above
    // its own.
    const float f640 = std::fmin(480.0f / 536.0f, 640.0f / 792.0f);
    const Case cases[] = {
        {1024, 768, 1.0f, 1024, 768},
        {1280, 1024, 1.0f, 1280, 1024},
        // d = 1000000 < 1280 squared: the fonts shrink by a tenth, so a pixel is 1/0.9 units.
        {800, 600, 1 / 0.9f, 800 / 0.9f, 600 / 0.9f},
        // Under 792 x 536 the UI keeps its least size.
        {640, 480, 1.0f, 640 / f640, 480 / f640},
        {792, 536, 1 / 0.9f, 792 / 0.9f, 536 / 0.9f},
    };
    TickSeen seen;
    Listener(&seen);
    // The cases run in order on one screen. 1024 x 768 has to come first, as it is the size
    // already set and must send no screen-changed message. Its d is 1024 squared + 768 squared =
    // 1638400, exactly 1280 squared and so not below it, which keeps its scale at 1.
    for (const Case& c : cases) {
        seen.ids.clear();
        Resize(c.width, c.height);
        Step();
        float width = 0, height = 0;
        FrameGetUiSize(&width, &height);
        EXPECT_NEAR(FrameGetPixelScale(), c.pixelScale, 1e-5f) << c.width << "x" << c.height;
        EXPECT_NEAR(width, c.uiWidth, 1e-2f) << c.width << "x" << c.height;
        EXPECT_NEAR(height, c.uiHeight, 1e-2f) << c.width << "x" << c.height;
        bool changed = std::count(seen.ids.begin(), seen.ids.end(), FRAME_MSG_SCREEN_CHANGED) == 1;
        EXPECT_EQ(changed, !(c.width == 1024 && c.height == 768)) << "the screen-changed message only on a new size";
    }
}

TEST_F(FrameTickTest, AModeChangeOfTheDeviceIsToldOnceWithTheOldAndTheNewMode) {
    std::vector<std::pair<uint32_t, uint32_t>> told;
    const FrameId frame = MakeFrame(0, 1);
    FrameSubscribeMsg(frame, FRAME_MSG_DEVICE_CHANGED);
    RecOn(1, FRAME_MSG_DEVICE_CHANGED, [&told](const FrameMsgHdr*, void* msg, void*) {
        const FrameMsgDeviceChanged* changed = static_cast<const FrameMsgDeviceChanged*>(msg);
        told.emplace_back(changed->oldMode, changed->newMode);
        return 0;
    });
    const uint32_t before = GrDeviceGetMode(FrameGetDevice());
    Step();
    EXPECT_TRUE(told.empty()) << "nothing changed";
    // Picks modes that differ from their predecessor whatever the device starts in: from 0 the
    // sequence is 0, 2, 0, and from 2 it is 2, 0, 2. Setting an equal mode would be no change and
    // send nothing.
    const uint32_t other = before == 2 ? 0 : 2, third = other == 2 ? 0 : 2;
    GrDeviceSetMode(FrameGetDevice(), other);
    Step();
    Step();
    EXPECT_EQ(told, (std::vector<std::pair<uint32_t, uint32_t>>{{before, other}}));
    GrDeviceSetMode(FrameGetDevice(), third);
    Step();
    EXPECT_EQ(told.size(), 2u);
    EXPECT_EQ(told.back(), std::make_pair(other, third));
}

TEST_F(FrameTickTest, RoundingToPixels) {
    struct Case {
        float in, out;
    };
    // A single value rounds up, but with a small tolerance: 10.02 goes to 11 while 10.005 stays at
    // 10. The point version below goes to the nearest pixel instead, so 3.4 becomes 3.
    for (Case c : {Case{10.005f, 10}, Case{10.02f, 11}, Case{10, 10}, Case{-0.5f, 0}})
        EXPECT_FLOAT_EQ(FrameRoundToPixel(c.in), c.out) << c.in;
    float x = 3.4f, y = 3.6f;
    FrameRoundPointToPixel(&x, &y);
    EXPECT_FLOAT_EQ(x, 3);
    EXPECT_FLOAT_EQ(y, 4);
    Resize(800, 600);
    Step();
    float s = 1 / 0.9f;
    // At this size a pixel is about 1.11 units, so rounding works in steps of that: 1.5 pixels go
    // up to 2 pixels, about 2.22 units, not to a whole unit.
    EXPECT_NEAR(FrameRoundToPixel(1.5f * s), 2 * s, 1e-5f);
}

TEST_F(FrameTickTest, WithoutAScreenRenderTimeWaitsInTheBacklog) {
    TickSeen seen;
    Listener(&seen);
    Resize(1024, 0);
    uint32_t ended = GrReadbackEndFrameCount();
    for (int i = 0; i < 3; ++i)
        Step(100);
    EXPECT_TRUE(seen.renders.empty());
    ASSERT_EQ(seen.ticks.size(), 3u) << "ticks go on";
    EXPECT_EQ(GrReadbackEndFrameCount(), ended) << "nothing is drawn";
    // Summed before the screen comes back, so it holds the three ticks that had no render and not
    // the tick of the step that renders again.
    float backlog = 0;
    for (const FrameMsgTick& tick : seen.ticks)
        backlog += tick.smoothed;
    Resize(1024, 768);
    Step(100);
    ASSERT_EQ(seen.renders.size(), 1u);
    EXPECT_FLOAT_EQ(seen.renders[0], backlog) << "the first render takes the whole backlog";
    Step(100);
    EXPECT_FLOAT_EQ(seen.renders[1], seen.ticks.back().smoothed);
    // A backlog of more than a second is cut to one.
    Resize(1024, 0);
    Step(300);
    for (int i = 0; i < 5; ++i)
        Step(300);
    Resize(1024, 768);
    // Drops what was recorded so far, so that renders[0] below is the first render after the
    // second gap. Six ticks of 300 ms passed without a screen, about 1.8 s, well over the limit.
    seen = {};
    Step(16);
    ASSERT_EQ(seen.renders.size(), 1u);
    EXPECT_EQ(seen.renders[0], 1.0f);
}

TEST_F(FrameTickTest, TheInputCounterAndCapsLock) {
    EXPECT_TRUE(FrameIsInputEnabled());
    FrameEnableInput(0);
    FrameEnableInput(0);
    FrameEnableInput(1);
    EXPECT_FALSE(FrameIsInputEnabled()) << "two disables and one enable leave it off";
    FrameEnableInput(1);
    EXPECT_TRUE(FrameIsInputEnabled());
    SetCapsLock(true);
    Step();
    EXPECT_EQ(FrameIsKeyDownAsync(OS_KEY_CAPS_LOCK), 1u);
    SetCapsLock(false);
    Step();
    EXPECT_EQ(FrameIsKeyDownAsync(OS_KEY_CAPS_LOCK), 0u);
}

// --- Timers ------------------------------------------------------------------

struct Fired {
    // Compared as a whole by the defaulted operator, elapsed included, with no float tolerance.
    // Expected values must therefore be built from the same float steps as the timer's own sum.
    FrameId frame;
    uint32_t code;
    float elapsed;
    bool operator==(const Fired&) const = default;
};

// What class 2 frames received, and the hooks to run on each firing. A hook runs after its firing
// is recorded, from inside the timer message, so it can set timers or destroy the frame in the
// middle of a pass. It must not add to onFire, which is being iterated.
struct TimerLog {
    std::vector<Fired> fired;
    std::vector<std::function<void(FrameId, uint32_t)>> onFire;
};

// Class 2 records its timer messages.
FrameId TimerFrame(TimerLog* log) {
    // The handler belongs to the class, not to one frame, so a second frame made with MakeFrame(0,
    // 2) logs here too.
    RecOn(2, FRAME_MSG_TIMER, [log](const FrameMsgHdr* hdr, void* msg, void*) {
        auto* timer = static_cast<FrameMsgTimer*>(msg);
        log->fired.push_back({hdr->frameId, timer->code, timer->elapsed});
        for (auto& fn : log->onFire)
            fn(hdr->frameId, timer->code);
        return 0;
    });
    return MakeFrame(0, 2);
}

TEST_F(FrameTimerTest, ExpiryByFloatSums) {
    struct Case {
        float seconds;
        uint32_t step;
        uint32_t firesOnStep;
        float elapsed;
    };
    const Case cases[] = {
        {0.5f, 200, 3, 0.2f + 0.2f + 0.2f},
        {0, 200, 1, 0.2f},
        {1, 250, 4, 0.25f + 0.25f + 0.25f + 0.25f},
        {0.6f, 200, 3, 0.2f + 0.2f + 0.2f},   // 0.2f summed thrice is not below 0.6f
    };
    for (const Case& c : cases) {
        TimerLog log;
        FrameId frame = TimerFrame(&log);
        FrameSetTimer(frame, 1, c.seconds);
        uint32_t steps = 0;
        // A timer fires once its sum is no longer below its duration: 0.5 is passed on the third
        // step of 0.2, and 1 is met exactly by four of 0.25. The sums are of real time, as a
        // smoothed 200 ms tick would differ. The limit of 10 ends the loop if nothing fires.
        while (log.fired.empty() && steps < 10) {
            Step(c.step);
            ++steps;
        }
        EXPECT_EQ(steps, c.firesOnStep) << c.seconds;
        ASSERT_EQ(log.fired.size(), 1u);
        EXPECT_EQ(log.fired[0].elapsed, c.elapsed) << c.seconds;
        FrameDestroy(frame);
    }
}

TEST_F(FrameTimerTest, TwoTimersOfOneCodeRunSideBySide) {
    TimerLog log;
    FrameId frame = TimerFrame(&log);
    FrameSetTimer(frame, 5, 0.1f);
    FrameSetTimer(frame, 5, 0.1f);
    Step(100);
    EXPECT_EQ(log.fired.size(), 2u) << "setting a running code adds a second timer";
    log.fired.clear();
    FrameSetTimer(frame, 5, 0.1f);
    FrameSetTimer(frame, 5, 0.3f);
    FrameSetTimer(frame, 6, 0.1f);
    FrameKillTimer(frame, 5);
    FrameKillTimer(frame, 9);   // none with that code
    Step(100);
    EXPECT_EQ(log.fired, (std::vector<Fired>{{frame, 6, 0.1f}})) << "a kill removes every timer of the code";
}

TEST_F(FrameTimerTest, ServingOrder) {
    TimerLog log;
    FrameId a = TimerFrame(&log);
    FrameId b = MakeFrame(0, 2);
    FrameSetTimer(a, 1, 0);
    FrameSetTimer(b, 1, 0);
    // Setting a second timer moves a ahead of b, although b was the last to set its first one.
    FrameSetTimer(a, 2, 0);
    Step(16);
    EXPECT_EQ(log.fired, (std::vector<Fired>{{a, 2, 0.016f}, {a, 1, 0.016f}, {b, 1, 0.016f}}))
        << "newest timer first; the frame that set one last is served first";
}

TEST_F(FrameTimerTest, TimersSetDuringAPassWaitForTheNextRender) {
    TimerLog log;
    FrameId a = TimerFrame(&log);
    FrameId b = MakeFrame(0, 2);
    // b set its timer first, so a is served first; a's message sets a timer on b.
    FrameSetTimer(b, 10, 0.25f);
    // This puts a in front. When its message then sets timer 11, b moves to the front, behind the
    // point the walk has reached, and is skipped for this pass. Timer 10 would have been due now,
    // but fires one step later with 0.25 elapsed, not 0.5.
    FrameSetTimer(a, 1, 0);
    log.onFire.push_back([&](FrameId frame, uint32_t code) {
        if (frame == a && code == 1) {
            FrameSetTimer(b, 11, 0);
            FrameSetTimer(a, 2, 1);   // set again from its own message
        }
    });
    Step(250);
    EXPECT_EQ(log.fired, (std::vector<Fired>{{a, 1, 0.25f}})) << "b moved before the walk: none of its timers advanced";
    log.fired.clear();
    Step(250);
    EXPECT_EQ(log.fired, (std::vector<Fired>{{b, 11, 0.25f}, {b, 10, 0.25f}}));
    log.fired.clear();
    Step(250);
    Step(250);
    EXPECT_TRUE(log.fired.empty());
    // Timer 2 of a was set in the first step and counts from the second: 0.25, 0.5, 0.75, and 1.0
    // here.
    Step(250);
    EXPECT_EQ(log.fired, (std::vector<Fired>{{a, 2, 1.0f}})) << "the timer set in a message starts counting at the next render";
}

TEST_F(FrameTimerTest, ATimerSetAgainEvenForZeroEndsThePass) {
    TimerLog log;
    FrameId a = TimerFrame(&log);
    FrameSetTimer(a, 1, 0);
    // Setting a zero timer from its own message would loop forever if the same pass served it
    // again. One firing per step shows that it waits.
    log.onFire.push_back([&](FrameId frame, uint32_t code) { FrameSetTimer(frame, code, 0); });
    Step(16);
    EXPECT_EQ(log.fired.size(), 1u);
    Step(16);
    EXPECT_EQ(log.fired.size(), 2u);
    // The hook leaves a new timer pending after every firing, so the chain has to be stopped by
    // hand.
    FrameKillTimer(a, 1);
}

TEST_F(FrameTimerTest, DestroyedFramesGetNoTimerMessage) {
    TimerLog log;
    FrameId a = TimerFrame(&log);
    FrameId b = MakeFrame(0, 2);
    FrameSetTimer(a, 1, 0.5f);
    FrameDestroy(a);
    // A frame destroyed by its own timer message: its other timers end with it.
    FrameSetTimer(b, 1, 0);
    FrameSetTimer(b, 2, 0);
    FrameSetTimer(b, 3, 5);
    log.onFire.push_back([](FrameId frame, uint32_t) { FrameDestroy(frame); });
    Step(600);
    // Timer 2 is the newest one due and is served first. Its message destroys b, so timer 1, due
    // in the same pass, is never delivered.
    EXPECT_EQ(log.fired, (std::vector<Fired>{{b, 2, 0.6f}}));
    Step(600);
    EXPECT_EQ(log.fired.size(), 1u);
}

TEST_F(FrameTimerTest, BadDurationsAreFatal) {
    FrameId a = MakeFrame(0);
    EXPECT_ASSERT(FrameSetTimer(a, 1, -1), "seconds >= 0");
    EXPECT_ASSERT(FrameSetTimer(a, 1, INFINITY), "seconds < (float)((double)((float)(1e+300 * 1e+300)))");
    // Any comparison with NaN is false, so it fails the same first check as -1. Infinity passes
    // that one and is stopped by the strict upper bound, whose text is the expanded infinity
    // macro.
    EXPECT_ASSERT(FrameSetTimer(a, 1, NAN), "seconds >= 0");
    EXPECT_ASSERT(FrameSetTimer(0, 1, 1), "frameId");
}

}  // namespace
}  // namespace frametest
