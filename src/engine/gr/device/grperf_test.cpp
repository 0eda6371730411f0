/*
 * Drives the performance counters on a fake clock and the graphs through the recording back end.
 * The counter tests feed a counter, move the clock, end a frame and read the counter over its
 * periods, whose values come from differences between frame records. The graph tests create a
 * graph, reach it through its DDI id, and close its handle, which ends the id. The counters are
 * global, so the fixture resets them before each test.
 */
#include "engine/gr/device/grdevice_fixture.h"
#include "engine/gr/device/grperf.h"
#include "sys/time/sysclock_testing.h"

#include <string>

namespace {

class GrPerfTest : public GrDeviceTest {
protected:
    // The counters outlive a test, so they are zeroed here. m_clock is built with the fixture,
    // before SetUp runs, so the window's first record gets the fake time and not the real one.
    void SetUp() override {
        GrDeviceTest::SetUp();
        IGrPerfReset();
    }
    // Ends frames at a steady rate: frame i at i * 1000 / fps ms after the
    // first, adding perFrame draw calls in each.
    void RunFrames(uint32_t count, uint32_t fps, uint32_t perFrame) {
        for (uint32_t i = 0; i < count; ++i) {
            // The step is a difference of two rounded-down times, so rounding does not build up:
            // at 60 frames a second the steps are 16, 17 and 17 ms, and 60 of them make exactly
            // 1000. m_frames runs on between calls, so a second call continues the same series.
            m_clock.AdvanceMs((m_frames + 1) * 1000 / fps - m_frames * 1000 / fps);
            ++m_frames;
            GrPerfAddCounter(GR_COUNTER_DRAW_CALLS, perFrame);
            GrPerfEndFrame();
        }
    }
    SysFakeClock m_clock;
    uint64_t m_frames = 0;
};

// After a reset the window's only record is both its oldest and its newest, so differences between
// records are 0 and only the running frame shows the 5. The frame end adds a second record, and
// the average becomes 5 / 1.
TEST_F(GrPerfTest, BeforeTheFirstFrameEndTheWindowHasNoFramesToAverage) {
    GrPerfAddCounter(GR_COUNTER_MATERIALS, 5);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_MATERIALS, GR_PERIOD_FRAME_AVERAGE), 0u) << "no division by 0 frames";
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_MATERIALS, GR_PERIOD_CURRENT), 5u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_MATERIALS, GR_PERIOD_LAST_FRAME), 0u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_MATERIALS, GR_PERIOD_WINDOW), 0u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_MATERIALS, GR_PERIOD_TOTAL), 0u);
    GrPerfEndFrame();
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_MATERIALS, GR_PERIOD_FRAME_AVERAGE), 5u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_MATERIALS, GR_PERIOD_CURRENT), 0u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_TOTAL), 1u);
}

// Until a second has passed the window reaches back to the reset, so the rate is checked from
// frame 61 on. From then the record 60 frames back is 1000 ms old, just enough to head the window.
TEST_F(GrPerfTest, AtSixtyFramesASecondTheWindowCountsSixtyOrSixtyOneFrames) {
    RunFrames(30, 60, 10);
    for (uint32_t i = 0; i < 90; ++i) {
        RunFrames(1, 60, 10);
        uint32_t rate = GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_WINDOW);
        if (m_frames >= 61) {
            EXPECT_GE(rate, 60u) << "frame " << m_frames;
            EXPECT_LE(rate, 61u) << "frame " << m_frames;
        }
    }
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_FRAME_AVERAGE), 10u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_LAST_FRAME), 10u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_WINDOW),
              10 * GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_WINDOW));
    // 30 + 90 frames of 10 calls. The 3 added next belong to the running frame and stay out of the
    // total until a frame end records them.
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_TOTAL), 1200u);
    GrPerfAddCounter(GR_COUNTER_DRAW_CALLS, 3);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_CURRENT), 3u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_TOTAL), 1200u) << "as of the last frame end";
}

// Uneven frames show where the window starts and how the average rounds: half the frame count is
// added before dividing, so 3 and 4 calls over 2 frames give (3 + 4 + 1) / 2 = 4. A record exactly
// 1000 ms old is old enough, as the one at 500 is at 1500.
TEST_F(GrPerfTest, TheWindowKeepsTheNewestRecordAtLeastASecondOld) {
    struct Step {
        uint32_t afterMs;        // since the previous frame end (or the reset)
        uint32_t drawCalls;      // in that frame
        uint32_t framesInWindow;
        uint32_t average;
    };
    const Step steps[] = {
        {500, 3, 1, 3},      // records at 0, 500
        {500, 4, 2, 4},      // 0, 500, 1000: 500 is not yet a second old
        {500, 8, 2, 6},      // 500, 1000, 1500: (4 + 8 + 1) / 2
        {1200, 1, 1, 1},     // 1500, 2700
        {100, 0, 2, 1},      // 1500, 2700, 2800: (1 + 0 + 1) / 2
    };
    for (const Step& step : steps) {
        m_clock.AdvanceMs(step.afterMs);
        GrPerfAddCounter(GR_COUNTER_DRAW_CALLS, step.drawCalls);
        GrPerfEndFrame();
        SCOPED_TRACE(step.afterMs);
        EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_WINDOW), step.framesInWindow);
        EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_FRAME_AVERAGE), step.average);
        EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, GR_PERIOD_LAST_FRAME), step.drawCalls);
    }
}

// 0xFFFFFFF0 + 0x20 passes 2^32 and leaves 0x10. The last frame is the newest record less the one
// before it, and 0x10 - 0xFFFFFFF0 in unsigned 32-bit arithmetic is 0x20 again.
TEST_F(GrPerfTest, CountersWrapAndTheirDifferencesStillHold) {
    IGrPerfCount(GR_COUNTER_TRIANGLES, 0xFFFFFFF0u);
    GrPerfEndFrame();
    IGrPerfCount(GR_COUNTER_TRIANGLES, 0x20);
    GrPerfEndFrame();
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_TRIANGLES, GR_PERIOD_TOTAL), 0x10u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_TRIANGLES, GR_PERIOD_LAST_FRAME), 0x20u);
}

TEST_F(GrPerfTest, OnlyTheBackEndsCountersMayBeFedAndOnlyKnownOnesRead) {
    // Each counter gets its own index as the value, so a value put in the wrong slot would show:
    // counter 17 must read 17.
    for (uint32_t counter : {GR_COUNTER_DRAW_CALLS, GR_COUNTER_MATERIALS, GR_COUNTER_MATERIAL_PASSES,
                             GR_COUNTER_VERTICES_HARDWARE_TRANSFORM, GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM,
                             GR_COUNTER_VIDMEM_RESOURCES, GR_COUNTER_VIDMEM_TOTAL})
        IGrDdiGetAccessors()->GrPerfAddCounter(counter, counter);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_VIDMEM_TOTAL, GR_PERIOD_CURRENT), 17u);
    for (uint32_t counter : {GR_COUNTER_RENDER_CALLS, GR_COUNTER_FRAMES, GR_COUNTER_LIGHTS, GR_COUNTERS})
        EXPECT_ASSERT(GrPerfAddCounter(counter, 1), "(counter == GR_COUNTER_DRAW_CALLS) ||");

    ZvExpectUnexpected unexpected;
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTERS, GR_PERIOD_TOTAL), 0u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIODS), 0u);
    EXPECT_EQ(unexpected.Count(), 2);
}

const char16_t* const SERIES[] = {u"Time", u"Smooth time"};
const uint32_t COLORS[] = {0xFF4040FF, 0xFFFFFF00};
const GrPerfRange RANGE = {0, 100};

TEST_F(GrPerfTest, AGraphNeedsItsPartsAndAtMost32Toggles) {
    // The toggles' states are bits of one 32-bit word, which has no room for a 33rd. Each refused
    // call has a single bad argument, which ties its defensive check to that argument.
    std::vector<const char16_t*> toggles(33, u"t");
    ZvExpectUnexpected unexpected;
    EXPECT_EQ(GrPerfGraphCreate(u"g", 2, SERIES, COLORS, &RANGE, 33, toggles.data()), nullptr);
    EXPECT_EQ(GrPerfGraphCreate(nullptr, 2, SERIES, COLORS, &RANGE, 0, nullptr), nullptr);
    EXPECT_EQ(GrPerfGraphCreate(u"g", 0, SERIES, COLORS, &RANGE, 0, nullptr), nullptr);
    EXPECT_EQ(GrPerfGraphCreate(u"g", 2, nullptr, COLORS, &RANGE, 0, nullptr), nullptr);
    EXPECT_EQ(GrPerfGraphCreate(u"g", 2, SERIES, nullptr, &RANGE, 0, nullptr), nullptr);
    EXPECT_EQ(unexpected.Count(), 5);
    HGrPerfGraph graph = GrPerfGraphCreate(u"g", 2, SERIES, COLORS, &RANGE, 32, toggles.data());
    EXPECT_NE(graph, nullptr);
    HandleClose(graph);
}

TEST_F(GrPerfTest, TheBackEndReadsACopyOfTheGraphAndWritesItsToggles) {
    char16_t title[] = u"Frame Time (ms)";
    const char16_t* const toggles[] = {u"Paused"};
    const GrPerfRange range = {-1, 100};
    HGrPerfGraph graph = GrPerfGraphCreate(title, 2, SERIES, COLORS, &range, 1, toggles);
    title[0] = u'X';
    CGrPerfGraph* object = IGrPerfGraphGet(graph);
    uint32_t id = IGrPerfGraphGetId(object);
    EXPECT_EQ(IGrPerfGraphGetToggles(object), 0xFFFFFFFFu);

    const GrDdiAccessors* table = IGrDdiGetAccessors();
    const char16_t* gotTitle = nullptr;
    uint32_t seriesCount = 0, toggleCount = 0, toggleBits = 0;
    const char16_t* const* seriesNames = nullptr;
    const char16_t* const* toggleNames = nullptr;
    const uint32_t* colors = nullptr;
    float low = 0, high = 0;
    table->IGrPerfGraphGetInfo(id, &gotTitle, &seriesCount, &seriesNames, &colors, &low, &high, &toggleCount,
                               &toggleNames, &toggleBits);
    EXPECT_EQ(std::u16string(gotTitle), u"Frame Time (ms)");
    ASSERT_EQ(seriesCount, 2u);
    EXPECT_EQ(std::u16string(seriesNames[1]), u"Smooth time");
    EXPECT_NE(seriesNames[0], SERIES[0]) << "a copy";
    EXPECT_EQ(colors[0], 0xFF4040FFu);
    EXPECT_EQ(low, -1.0f);
    EXPECT_EQ(high, 100.0f);
    ASSERT_EQ(toggleCount, 1u);
    EXPECT_EQ(std::u16string(toggleNames[0]), u"Paused");
    EXPECT_EQ(toggleBits, 0xFFFFFFFFu);

    // The word is stored as given: bit 2 is kept although the graph has a single toggle.
    table->IGrPerfGraphSetToggles(id, 0x5);
    EXPECT_EQ(IGrPerfGraphGetToggles(object), 0x5u);
    HandleClose(graph);

    // Once the id is gone, only the two counts are written.
    gotTitle = u"untouched";
    seriesCount = toggleCount = 7;
    toggleBits = 9;
    table->IGrPerfGraphGetInfo(id, &gotTitle, &seriesCount, &seriesNames, &colors, &low, &high, &toggleCount,
                               &toggleNames, &toggleBits);
    EXPECT_EQ(seriesCount, 0u);
    EXPECT_EQ(toggleCount, 0u);
    EXPECT_EQ(std::u16string(gotTitle), u"untouched");
    EXPECT_EQ(toggleBits, 9u);
}

TEST_F(GrPerfTest, SamplesGoToTheCurrentDeviceByAddressAndAReleaseReachesTheOverlay) {
    CGrDeviceBase* device = MakeDevice();
    HGrPerfGraph graph = GrPerfGraphCreate(u"Frame Time (ms)", 2, SERIES, COLORS, &RANGE, 0, nullptr);
    uint32_t id = IGrPerfGraphGetId(IGrPerfGraphGet(graph));
    // The overlay packet travels in queue 1 and the samples in queue 2, so one flush switches the
    // overlay on before the samples reach it.
    IGrDeviceAppendPacket<DdiCmdPerfOverlay>(device->Id())->on = 1;
    const float first[2] = {16, 17}, second[2] = {33, 20};
    GrPerfGraphAddSample(graph, first);
    GrPerfGraphAddSample(graph, second);
    EXPECT_EQ(device->QueueBytes(GR_QUEUE_DRAW), 2 * sizeof(DdiCmdPerfSample));
    device->Flush();
    auto samples = GrRecordPacketsOf(DDI_CMD_PERF_SAMPLE);
    ASSERT_EQ(samples.size(), 2u) << GrRecordLog();
    std::string expected = "q2 perf-sample(30) " + std::to_string(12 + DDI_POINTER_BYTES) + ": graph " +
                           std::to_string(id) + " values 33 20";
    // Both packets hold the address of the graph's one array, which is read at the flush, when the
    // second sample has already replaced 16 17 with 33 20.
    for (const GrRecordPacket& sample : samples)
        EXPECT_NE(sample.text.find(expected), std::string::npos) << "the newer values in both: " << GrRecordLog();
    EXPECT_TRUE(GrIdIsHeld(device->Id(), DDI_ID_PERF_GRAPH, id)) << "the overlay made a display for it";

    GrRecordClearLog();
    HandleClose(graph);
    device->Flush();
    EXPECT_EQ(GrRecordLog(), "#4 ctx 1 q0 release(28) 16: type 6 id " + std::to_string(id) + "\n");
}

// With no current device there is no queue to append to, so the sample goes no further than the
// graph's own array.
TEST_F(GrPerfTest, WithoutADeviceASampleIsOnlyKept) {
    HGrPerfGraph graph = GrPerfGraphCreate(u"Sound", 1, SERIES, COLORS, &RANGE, 0, nullptr);
    const float value = 4;
    GrPerfGraphAddSample(graph, &value);
    EXPECT_EQ(GrRecordCalls(), 0u);
    HandleClose(graph);
}

}  // namespace
