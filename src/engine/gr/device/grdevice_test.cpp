/*
 * Runs the device's public calls against a recording back end and checks both the front end's
 * state and the packets that reached the recorder. The fixture makes devices by handle, clears the
 * log after setup and closes whatever is left. Most tests follow one pattern: change something,
 * flush or end the frame, then compare the trace. The change mask links the parts: setters raise
 * bits, an apply-settings packet carries them, and success clears them. Hooks, the default
 * interface, the smoothing and the counters belong to the process, so the fixture resets them
 * around each test.
 */
#include "engine/gr/device/grdevice.h"
#include "engine/gr/device/grcapture.h"

#include "engine/gr/device/ddiaccess.h"
#include "engine/gr/gr.h"
#include "engine/gr/device/grperf.h"
#include "engine/gr/record/grrecord.h"
#include "engine/gr/textures/grtexture.h"
#include "engine/gr/transform/grtransform.h"
#include "engine/gr/transform/grview.h"
#include "engine/gr/img/imgreg.h"
#include "sys/time/sysclock_testing.h"
#include "testing/zv_test.h"

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Devices made through gr.h on the recording back end.
class GrFrontEndTest : public ::testing::Test {
protected:
    // These values are process-wide and would otherwise carry over: the cached interface, the
    // smoothed frame time and the frame counter are each compared with exact numbers.
    void SetUp() override {
        GrRecordReset();
        IGrDeviceResetDefaultInterface();
        IGrDeviceResetSmoothing();
        IGrPerfReset();
    }
    void TearDown() override {
        // Both kinds of hook go before the devices do. Closing a device runs hooks and sends a
        // destroy packet, and the hooks of some tests write to locals that no longer exist by now.
        GrRecordSetHook(nullptr);
        for (uint32_t hook = 0; hook < GR_HOOKS; ++hook)
            IGrDeviceSetHook(hook, nullptr);
        while (!m_handles.empty()) {
            HandleClose(m_handles.back());
            m_handles.pop_back();
        }
    }

    HGrDevice Make(HGrDevice from = nullptr) {
        HGrDevice device = GrDeviceCreate(0, 0, from);
        EXPECT_TRUE(device);
        if (device)
            m_handles.push_back(device);
        // Drops the create-context packet, so a test that wants to see it has to call
        // GrDeviceCreate itself.
        GrRecordClearLog();
        return device;
    }
    void Close(HGrDevice device) {
        // Taken off the list first, or TearDown would close the same handle a second time.
        std::erase(m_handles, device);
        HandleClose(device);
    }
    // A device with its windowed mode selected and validated.
    HGrDevice MakeWindowed(uint32_t width = 640, uint32_t height = 480) {
        HGrDevice device = Make();
        // Metrics 10 and 11 are the width and height. They are stored before mode 2 is selected,
        // so one validation sends everything and leaves the change mask at 0 for the test.
        GrDeviceSetModeMetric(device, 2, 10, width);
        GrDeviceSetModeMetric(device, 2, 11, height);
        GrDeviceSetMode(device, 2);
        EXPECT_EQ(GrDeviceValidate(device), 1u);
        GrRecordClearLog();
        return device;
    }

    // The log without the call numbers and contexts, one entry a packet.
    static std::vector<std::string> Trace() {
        std::vector<std::string> lines;
        for (const GrRecordPacket& packet : GrRecordPackets()) {
            std::string text = packet.text;
            // Skips past "ctx " and the context number to the space behind it, so a line ending in
            // "ctx 1 q2 clear(0) ..." is kept as "q2 clear(0) ...". The number after a command's
            // name is the packet's size in bytes.
            size_t at = text.find(' ', text.find("ctx ") + 4);
            lines.push_back(text.substr(at + 1));
        }
        return lines;
    }
    // For tests that search for neighbouring packets, and for showing the whole trace when a check
    // fails.
    static std::string Joined() {
        std::string all;
        for (const std::string& line : Trace())
            all += line + "\n";
        return all;
    }

    // A member, so it is in place before a device notes its creation time; the first frame is
    // measured from that moment.
    SysFakeClock m_clock;
    std::vector<HGrDevice> m_handles;
};

// ---------------------------------------------------------------------------
// Creation and discovery

TEST_F(GrFrontEndTest, ANewDeviceHasNoModeShaderQualityThreeAndEveryChangeBitButBorderless) {
    // Not made with Make, which would clear the create packet that is checked next.
    HGrDevice device = GrDeviceCreate(0, 0, nullptr);
    ASSERT_TRUE(device);
    m_handles.push_back(device);
    const auto creates = GrRecordPacketsOf(DDI_CMD_CREATE_CONTEXT);
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_EQ(creates[0].As<DdiCmdCreateContext>().accessors.Get(), IGrDdiGetAccessors());
    EXPECT_EQ(GrDeviceIsCreated(), 1u);
    EXPECT_EQ(GrDeviceGetInterface(nullptr), GR_INTERFACE_DX9);
    // Every bit is set except 0x80000, the borderless one.
    EXPECT_EQ(IGrDeviceGet(nullptr)->m_changeMask, 0xFFF7FFFFu);
    EXPECT_EQ(IGrDeviceGetHazeDepth(device), 0u);
    for (uint32_t mode = 0; mode < GR_MODES; ++mode)
        EXPECT_EQ(GrDeviceGetModeMetric(device, mode, 9), 3u) << mode;
    EXPECT_EQ(GrDeviceGetMode(device), 3u);
    // Without a mode there is no row of metrics to read, so the general call gives 0, while
    // IGrDeviceGetShaderQuality falls back to 3.
    EXPECT_EQ(GrDeviceGetMetric(device, 9), 0u) << "no mode selected";
    EXPECT_EQ(IGrDeviceGetShaderQuality(IGrDeviceGetCurrentId()), 3u);
}

TEST_F(GrFrontEndTest, ARefusedCreateGivesNullAndLeavesNoDevice) {
    EXPECT_EQ(GrDeviceCreate(GR_INTERFACE_DX9, 5, nullptr), nullptr);   // the recorder has one adapter
    EXPECT_EQ(GrDeviceIsCreated(), 0u);
    EXPECT_EQ(IGrDeviceGetCount(), 0u);
    EXPECT_EQ(GrDeviceGetMode(nullptr), 3u);
    EXPECT_EQ(GrDeviceGetInterface(nullptr), 3u);
    // The device object existed for a moment, and its destructor ends the context even though the
    // back end had refused to create it.
    EXPECT_EQ(GrRecordPacketsOf(DDI_CMD_DESTROY_CONTEXT).size(), 1u) << GrRecordLog();
    EXPECT_EQ(GrDeviceCreate(GR_INTERFACE_STUB, 0, nullptr), nullptr) << "the stub refuses everything";
}

TEST_F(GrFrontEndTest, ATemplateGivesItsModesMetricsAndTitle) {
    HGrDevice first = Make();
    GrDeviceSetModeMetric(first, 0, 8, 75);
    GrDeviceSetMode(first, 0);
    // The letter outside ASCII shows the conversion: one UTF-16 unit becomes the two UTF-8 bytes
    // C3 A9.
    GrDeviceSetTitle(first, u"Zavrenne \u00e9");
    HGrDevice second = Make(first);
    EXPECT_EQ(GrDeviceGetModeMetric(second, 0, 8), 75u);
    EXPECT_EQ(GrDeviceGetMode(second), 0u);
    EXPECT_STREQ(IGrDeviceGetTitle(IGrDeviceGet(second)->Id()), "Zavrenne \xc3\xa9");
    EXPECT_STREQ(IGrDeviceGetTitle(IGrDeviceGet(first)->Id()), "Zavrenne \xc3\xa9");
    // Equal text at different addresses: each device frees its own title, so a shared pointer
    // would be freed twice.
    EXPECT_NE(IGrDeviceGet(second)->m_title, IGrDeviceGet(first)->m_title) << "a copy of its own";
    EXPECT_EQ(IGrDeviceGetCurrentId(), IGrDeviceGet(first)->Id()) << "the first device stays current";
    GrDeviceSetCurrent(second);
    EXPECT_EQ(IGrDeviceGetCurrentId(), IGrDeviceGet(second)->Id());
}

TEST_F(GrFrontEndTest, DestroyingTheDeviceEndsItsContextAndClearsTheCurrentDevice) {
    HGrDevice device = Make();
    uint32_t id = IGrDeviceGet(device)->Id();
    uint32_t freed = 0;
    // A lambda must capture nothing to convert to the hook's plain function pointer, so it reaches
    // the counter through a static.
    static uint32_t* s_freed;
    s_freed = &freed;
    IGrDeviceSetHook(GR_HOOK_FREE_GLYPH_PAGES, [](uint32_t) { ++*s_freed; });
    EXPECT_TRUE(GrRecordHasContext(id));
    Close(device);
    EXPECT_FALSE(GrRecordHasContext(id));
    EXPECT_EQ(GrDeviceIsCreated(), 0u);
    EXPECT_EQ(freed, 1u) << "the last device frees the glyph pages";
}

TEST_F(GrFrontEndTest, TheDefaultInterfaceSkipsTheStubAndAdaptersThatMustNotBeUsed) {
    EXPECT_EQ(GrDeviceGetDefaultInterface(), GR_INTERFACE_DX9);
    const auto asked = GrRecordPacketsOf(DDI_CMD_ENUM_ADAPTER);
    // The stub refused before the second candidate was asked, and its query does not pass through
    // the recorder. That leaves one logged packet for two questions.
    ASSERT_EQ(asked.size(), 1u) << "the stub was asked first, outside the recorder";
    GrRecordClearLog();
    EXPECT_EQ(GrDeviceGetDefaultInterface(), GR_INTERFACE_DX9);
    EXPECT_TRUE(GrRecordPackets().empty()) << "cached";

    // Without this the cached answer would come back and the new adapter list would not be looked
    // at.
    IGrDeviceResetDefaultInterface();
    // The flag value 0x40000 marks the adapter as unusable, so DX9 is returned here as the
    // fallback and not as a find.
    GrRecordSetAdapters({{u"Unusable", 0x40000, 0}});
    EXPECT_EQ(GrDeviceGetDefaultInterface(), GR_INTERFACE_DX9) << "neither qualifies: 1";
}

TEST_F(GrFrontEndTest, AdaptersAndModesAreEnumeratedUntilTheBackEndSaysNoMore) {
    char16_t name[8] = u"xxxxxxx";
    uint32_t caps = 1, memory = 1;
    EXPECT_EQ(GrDeviceEnumAdapter(0, 0, 8, name, &caps, &memory), 1u);
    // Eight characters of room hold seven letters and the terminator, so the name arrives cut
    // short.
    EXPECT_EQ(std::u16string(name), u"Recordi");
    EXPECT_EQ(caps, 0x40u);
    EXPECT_EQ(memory, 256u << 20);
    // The name and the memory size are optional; a query for the flags alone still succeeds.
    EXPECT_EQ(GrDeviceEnumAdapter(0, 0, 0, nullptr, &caps, nullptr), 1u);
    EXPECT_EQ(GrDeviceEnumAdapter(0, 1, 8, name, &caps, &memory), 0u);
    EXPECT_EQ(name[0], 0) << "cleared first";

    std::vector<std::string> modes;
    uint32_t w, h, bits, rate;
    // The loop stops at index 3, the first one refused. The outputs are zeroed before each query,
    // which is why the width is 0 afterwards and not the 1024 of the last mode.
    for (uint32_t i = 0; GrDeviceEnumMode(0, 0, i, &w, &h, &bits, &rate); ++i)
        modes.push_back(std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(bits) + "@" +
                        std::to_string(rate));
    EXPECT_EQ(modes, (std::vector<std::string>{"640x480x32@60", "800x600x32@60", "1024x768x32@60"}));
    EXPECT_EQ(w, 0u);
    EXPECT_ASSERT(GrDeviceEnumMode(0, 0, 0, nullptr, &h, &bits, &rate), "width");
}

// ---------------------------------------------------------------------------
// Modes, metrics and the change mask

TEST_F(GrFrontEndTest, AMetricOfAnotherModeRaisesNoBitUntilThatModeIsSelected) {
    HGrDevice device = MakeWindowed();
    IGrDeviceGet(device)->m_changeMask = 0;
    // Mode 2 is current, so a metric of mode 0 is stored without a bit: the back end has nothing
    // to read again yet.
    GrDeviceSetModeMetric(device, 0, 5, 4);
    EXPECT_EQ(IGrDeviceGet(device)->m_changeMask, 0u);
    EXPECT_EQ(GrDeviceGetModeMetric(device, 0, 5), 4u);
    GrDeviceSetMode(device, 2);
    EXPECT_EQ(IGrDeviceGet(device)->m_changeMask, 0u) << "the same mode again";
    GrDeviceSetMode(device, 0);
    // A real change of mode swaps all the metrics at once, so everything but the borderless bit is
    // raised, as on a new device.
    EXPECT_EQ(IGrDeviceGet(device)->m_changeMask, 0xFFF7FFFFu);
    EXPECT_EQ(GrDeviceValidate(device), 1u);
    EXPECT_EQ(IGrDeviceGet(device)->m_changeMask, 0u);
    // One packet of 12 bytes carries the whole mask: 8 bytes of header and 4 of mask.
    EXPECT_EQ(Trace(), (std::vector<std::string>{"q2 apply-settings(17) 12: mask 0xfff7ffff"}));
    GrRecordClearLog();
    EXPECT_EQ(GrDeviceValidate(device), 1u);
    EXPECT_TRUE(GrRecordPackets().empty()) << "nothing pending: nothing sent";
}

TEST_F(GrFrontEndTest, EachMetricRaisesItsOwnChangeBitInTheCurrentMode) {
    // Indexed by metric. Some metrics share a bit, such as 10 and 11 with 0x2000. Metric 16 raises
    // three, 0x80000 + 0x2000 + 0x400 = 0x82400, and those from 17 on raise none.
    const uint32_t bits[GR_METRICS] = {0x1,    0x4,    0x8,   0x10,    0x20, 0x100, 0x400, 0x400, 0x800,
                                       0x1000, 0x2000, 0x2000, 0x4000, 0x8000, 0x20000, 0x800, 0x82400, 0,
                                       0,      0,      0,      0,      0,      0,       0,     0};
    HGrDevice device = MakeWindowed();
    for (uint32_t metric = 0; metric < GR_METRICS; ++metric) {
        // These two assert when set from outside, so they are left out of the loop and tried
        // below.
        if (metric == GR_METRIC_TEXTURE_MAX_CX || metric == GR_METRIC_TEXTURE_MAX_CY)
            continue;
        IGrDeviceGet(device)->m_changeMask = 0;
        GrDeviceSetModeMetric(device, 2, metric, 1);
        EXPECT_EQ(IGrDeviceGet(device)->m_changeMask, bits[metric]) << "metric " << metric;
    }
    EXPECT_ASSERT(GrDeviceSetModeMetric(device, 2, GR_METRIC_TEXTURE_MAX_CX, 1), "GR_METRIC_TEXTURE_MAX_CX");
    EXPECT_ASSERT(GrDeviceSetModeMetric(device, 2, GR_METRIC_TEXTURE_MAX_CY, 1), "GR_METRIC_TEXTURE_MAX_CY");
    // Each of these indices is the first one past its range: 3 for the modes and 26 for the
    // metrics.
    EXPECT_ASSERT(GrDeviceSetModeMetric(device, 3, 0, 1), "mode < GR_MODES");
    EXPECT_ASSERT(GrDeviceSetModeMetric(device, 0, 26, 1), "metric < GR_METRICS");
    EXPECT_ASSERT(GrDeviceSetMode(device, 3), "mode < GR_MODES");
    EXPECT_ASSERT(GrDeviceGetMetric(device, 26), "metric < GR_METRICS");
}

TEST_F(GrFrontEndTest, MetricsTheBackEndPublishesAreReadBack) {
    HGrDevice device = Make();
    GrDeviceSetModeMetric(device, 2, 10, 1024);
    GrDeviceSetModeMetric(device, 2, 11, 768);
    GrDeviceSetMode(device, 2);
    // The back end fills this metric in while it applies the settings, so the read has to send the
    // pending ones before it looks.
    EXPECT_EQ(GrDeviceGetMetric(device, 25), 256u << 20) << "reading sends the settings first";
    EXPECT_EQ(GrDeviceGetMetric(device, 10), 1024u);
    EXPECT_EQ(GrDeviceGetMetric(device, 19), 0x40u);
    EXPECT_EQ(GrDeviceGetMetric(device, 23), 2048u);
    EXPECT_EQ(GrDeviceGetModeMetric(device, 0, 23), 0u) << "published for the current mode only";
    EXPECT_EQ(GrDeviceGetMetric(device, 20), 0u) << "never written";
    // Many reads, one packet: after the first read the mask is empty and the later ones find
    // nothing to send.
    EXPECT_EQ(GrRecordPacketsOf(DDI_CMD_APPLY_SETTINGS).size(), 1u);

    // The back end's own writes raise no bit unless it asks.
    uint32_t id = IGrDeviceGet(device)->Id();
    // The last argument decides whether a change bit is raised. With 0 the value is stored
    // quietly; with 1 metric 6 raises its 0x400.
    IGrDeviceSetModeMetric(id, 2, 6, 40, 0);
    EXPECT_EQ(IGrDeviceGet(device)->m_changeMask, 0u);
    IGrDeviceSetModeMetric(id, 2, 6, 41, 1);
    EXPECT_EQ(IGrDeviceGet(device)->m_changeMask, 0x400u);
    uint32_t value = 0, mode = 0;
    EXPECT_EQ(IGrDeviceGetMetric(id, 6, &value), 1u);
    EXPECT_EQ(value, 41u);
    // Returns 0 because nobody has written metric 20, so its valid bit is still clear.
    EXPECT_EQ(IGrDeviceGetMetric(id, 20, &value), 0u);
    EXPECT_EQ(IGrDeviceGetMode(id, &mode), 1u);
    EXPECT_EQ(mode, 2u);
    // GrDeviceSetMode would raise nearly the whole mask here; the accessor without a mark changes
    // the mode and leaves the bits alone.
    IGrDeviceSetMode(id, 0, 0);
    EXPECT_EQ(IGrDeviceGet(device)->m_changeMask, 0x400u) << "the back end passes no mark";
    EXPECT_EQ(IGrDeviceGetParentWindow(id), nullptr);
    // A device without a title of its own still gives the back end a string, never null in this
    // case.
    EXPECT_STREQ(IGrDeviceGetTitle(id), "Untitled");
}

TEST_F(GrFrontEndTest, ReadersSendPendingSettingsOnlyOutsideAFrame) {
    HGrDevice device = MakeWindowed();
    const uint32_t black = 0;
    GrDeviceClear(device, 2, &black);
    GrDeviceFlush(device);   // the sub-frame closes, the frame stays open
    GrDeviceSetModeMetric(device, 2, 3, 30);
    // The new value comes from the device's own store, so reading it back does not depend on the
    // back end having seen it.
    EXPECT_EQ(GrDeviceGetMetric(device, 3), 30u);
    EXPECT_EQ(GrDeviceGetModeMetric(device, 2, 3), 30u);
    EXPECT_EQ(GrDeviceGetMode(device), 2u);
    EXPECT_TRUE(GrRecordPacketsOf(DDI_CMD_APPLY_SETTINGS).empty()) << GrRecordLog();
    GrDeviceEndFrame(device);
    ASSERT_EQ(GrRecordPacketsOf(DDI_CMD_APPLY_SETTINGS).size(), 1u) << "the end opens a sub-frame";
    // 0x10 is the bit of metric 3, the one setting changed while the frame was open.
    EXPECT_EQ(GrRecordPacketsOf(DDI_CMD_APPLY_SETTINGS)[0].As<DdiCmdApplySettings>().changeMask, 0x10u);
    GrDeviceSetModeMetric(device, 2, 3, 60);
    EXPECT_EQ(GrDeviceGetMetric(device, 3), 60u);
    EXPECT_EQ(GrRecordPacketsOf(DDI_CMD_APPLY_SETTINGS).size(), 2u) << "outside a frame";
}

// A reset of the drawing state goes in order with the drawing around it,
// to the current device when none is named.
TEST_F(GrFrontEndTest, AStateResetIsQueuedBetweenTheDrawsAroundIt) {
    HGrDevice device = MakeWindowed();
    GrDeviceSetCurrent(device);
    const uint32_t black = 0;
    GrDeviceClear(device, 2, &black);
    // Queued like a drawing command. Sent directly it would overtake the first clear, which is
    // still waiting in the queue.
    GrDeviceResetState(nullptr);
    GrDeviceClear(device, 1, &black);
    GrDeviceFlush(device);
    std::vector<uint32_t> order;
    for (const GrRecordPacket& packet : GrRecordPackets())
        if (packet.type == DDI_CMD_CLEAR || packet.type == DDI_CMD_RESET_STATE)
            order.push_back(packet.type);
    EXPECT_EQ(order, (std::vector<uint32_t>{DDI_CMD_CLEAR, DDI_CMD_RESET_STATE, DDI_CMD_CLEAR})) << GrRecordLog();
    EXPECT_EQ(GrRecordPacketsOf(DDI_CMD_RESET_STATE)[0].result, uint32_t(DDI_RESULT_OK));
    EXPECT_STREQ(DdiCommandName(DDI_CMD_RESET_STATE), "reset-state");
}

TEST_F(GrFrontEndTest, ARefusedValidationKeepsTheMaskAndTheNextFrameStartTriesAgain) {
    HGrDevice device = Make();
    GrDeviceSetMode(device, 2);
    // The recorder refuses from here on, until it is told to accept again below.
    GrRecordSetResult(DDI_CMD_APPLY_SETTINGS, DDI_RESULT_APPLY_FAILED);
    EXPECT_EQ(GrDeviceValidate(device), 0u);
    // The bits are cleared on success alone, so nothing that the back end missed is lost.
    EXPECT_EQ(IGrDeviceGet(device)->m_changeMask, 0xFFF7FFFFu);
    GrRecordSetResult(DDI_CMD_APPLY_SETTINGS, DDI_RESULT_OK);
    const uint32_t black = 0;
    // The clear opens a sub-frame, which sends pending settings first; that makes the second of
    // the two packets counted below.
    GrDeviceClear(device, 3, &black);
    EXPECT_EQ(IGrDeviceGet(device)->m_changeMask, 0u);
    EXPECT_EQ(GrRecordPacketsOf(DDI_CMD_APPLY_SETTINGS).size(), 2u);
}

TEST_F(GrFrontEndTest, TheTitleConstantsAndResetReachTheBackEndThroughItsAccessors) {
    HGrDevice device = MakeWindowed();
    uint32_t id = IGrDeviceGet(device)->Id();
    GrDeviceSetTitle(device, u"Game");
    EXPECT_EQ(IGrDeviceGet(device)->m_changeMask, 0x10000u);
    EXPECT_STREQ(IGrDeviceGetTitle(id), "Game");

    const float vector[4] = {1, 2, 3, 4};
    GrDeviceSetConstant(device, 2, vector);
    uint32_t count = 0;
    const float* values = nullptr;
    IGrDeviceGetConstants(id, &count, &values);
    // The count is in constants of four floats, not in floats. Setting index 2 makes three of
    // them, and the two skipped ones read as zero.
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(std::vector<float>(values, values + 12), (std::vector<float>{0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4}));

    // This call passes on the back end's own result, so success reads as 0 here, while
    // GrDeviceFlush and its like return 1.
    EXPECT_EQ(GrDeviceReset(device), 0u);
    EXPECT_EQ(GrDeviceGetResetCount(device), 1u);
    ASSERT_EQ(GrRecordPacketsOf(DDI_CMD_RESET_DEVICE).size(), 1u);
    // The reset goes past the queues, straight to the back end.
    EXPECT_EQ(GrRecordPacketsOf(DDI_CMD_RESET_DEVICE)[0].queue, GR_QUEUE_DIRECT);
    // The back end reports a reset that it made itself through this accessor, and it adds to the
    // same counter.
    IGrDeviceNotifyReset(id);
    EXPECT_EQ(GrDeviceGetResetCount(device), 2u);
    GrDeviceEndFrame(device);
    GrDeviceEndFrame(device);
    const auto presents = GrRecordPacketsOf(DDI_CMD_PRESENT);
    ASSERT_EQ(presents.size(), 2u);
    // Two resets came before this frame, yet a single present is skipped: the mark is used up by
    // the first one.
    EXPECT_EQ(presents[0].As<DdiCmdPresent>().skip, 1u) << "the frame after a reset is not shown";
    EXPECT_EQ(presents[1].As<DdiCmdPresent>().skip, 0u);
}

TEST_F(GrFrontEndTest, CallsThatReadTheBackEndRefuseToRunInsideASubFrame) {
    HGrDevice device = MakeWindowed();
    const uint32_t black = 0;
    // The clear opens the sub-frame, so each of the next three calls must be refused.
    GrDeviceClear(device, 2, &black);
    EXPECT_ASSERT(GrDeviceValidate(device), "!ptr->InSubFrame()");
    EXPECT_ASSERT(GrDeviceGetWindow(device), "!ptr->InSubFrame()");
    EXPECT_ASSERT(GrDeviceImeCommand(device, 1, 0, 0), "!ptr->InSubFrame()");
    // The flush ends the sub-frame, and the same calls are accepted from here on.
    EXPECT_EQ(GrDeviceFlush(device), 1u);
    EXPECT_EQ(IGrDeviceGet(device)->InSubFrame(), 0u);
    EXPECT_EQ(IGrDeviceGet(device)->InFrame(), 1u) << "the frame stays open until its end";
    EXPECT_EQ(GrDeviceImeCommand(device, 3, 4, 5), 1u);
    EXPECT_EQ(GrDeviceGetWindow(device), nullptr);
    GrDeviceDisableCaps(device, 0x800000);
    // The refused calls left no packets: there is one ime and one get-window, both from after the
    // flush. The window packet's size depends on the pointer width, so it is worked out and not
    // written as a number.
    EXPECT_EQ(Trace(), (std::vector<std::string>{
                           "q2 clear(0) 16: flags 0x2 argb 0x00000000",
                           "q2 ime(11) 20: command 3 args 4 5",
                           "q2 get-window(8) " + std::to_string(8 + DDI_POINTER_BYTES) + ": ",
                           "q2 disable-caps(6) 12: mask 0x800000",
                       }));
}

// ---------------------------------------------------------------------------
// Drawing state

TEST_F(GrFrontEndTest, ViewportAndClipPlanesApplyNowOnlyInsideAFrame) {
    HGrDevice device = MakeWindowed();
    const GrViewport half = {0, 0, 0.5f, 1};
    GrDeviceSetViewport(device, &half);
    EXPECT_EQ(IGrDeviceGet(device)->m_changeMask, 0x40000u);
    const float plane[4] = {1, 0, 0, -2};
    GrDeviceSetClipPlanes(device, 1, plane);
    // The bits add up while nothing is sent: 0x40000 for the viewport and 0x2 for the clip planes.
    EXPECT_EQ(IGrDeviceGet(device)->m_changeMask, 0x40002u);
    // This flush sends the mask 0x40002 and leaves a frame open, so the next two calls go out with
    // apply 1.
    GrDeviceFlush(device);
    GrDeviceSetViewport(device, &half);
    GrDeviceSetClipPlanes(device, 0, nullptr);
    GrDeviceEndFrame(device);
    const std::string trace = Joined();
    // Apply 0 packets just store the values, and the apply-settings packet behind them makes them
    // count, so the three must be next to each other in this order.
    EXPECT_NE(trace.find("set-viewport(20) 28: 0 0 0.5 1 apply 0\nq2 clip-planes(1) 32: apply 0 count 1 (1 0 0 -2)\n"
                         "q2 apply-settings(17) 12: mask 0x40002\n"),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find("set-viewport(20) 28: 0 0 0.5 1 apply 1\nq2 clip-planes(1) 16: apply 1 count 0\n"),
              std::string::npos)
        << trace;

    // The fields are x0, y0, x1, y1. Each entry breaks one rule, in the order of the texts below;
    // the third has x0 0.6 to the right of x1 0.5.
    const GrViewport bad[] = {{-0.1f, 0, 1, 1}, {0, -0.1f, 1, 1}, {0.6f, 0, 0.5f, 1},
                              {0, 0.6f, 1, 0.5f}, {0, 0, 1.1f, 1}, {0, 0, 1, 1.1f}};
    const char* const texts[] = {"viewport.x0 >= 0",          "viewport.y0 >= 0", "viewport.x1 >= viewport.x0",
                                 "viewport.y1 >= viewport.y0", "viewport.x1 <= 1", "viewport.y1 <= 1"};
    for (size_t i = 0; i < std::size(bad); ++i)
        EXPECT_ASSERT(GrDeviceSetViewport(device, &bad[i]), texts[i]);
}

TEST_F(GrFrontEndTest, HazeIsAStackWhoseTopIsSentAgainWhenPopped) {
    HGrDevice device = MakeWindowed();
    GrDeviceSetHaze(device, 0xFF808080, 10, 100);
    EXPECT_EQ(IGrDeviceGet(device)->m_changeMask, 0x40u) << "outside a frame: applied at the frame start";
    GrDeviceSetHazeHeight(device, -5, 20);
    GrDevicePushHaze(device);
    // The depth leaves out the bottom record, so two records on the stack read as 1.
    EXPECT_EQ(IGrDeviceGetHazeDepth(device), 1u);
    EXPECT_EQ(IGrDeviceGetHaze(device)->farDistance, 100.0f) << "a push copies the top";
    const uint32_t black = 0;
    // Starts a frame, which first sends the haze bit raised outside it; from here on haze changes
    // are applied at once.
    GrDeviceClear(device, 2, &black);
    // Overwrites the pushed copy and leaves the record below as it was, which the pop then brings
    // back.
    GrDeviceSetHaze(device, 0, 0, 0);
    GrDevicePopHaze(device);
    EXPECT_EQ(IGrDeviceGetHazeDepth(device), 0u);
    EXPECT_EQ(IGrDeviceGetHaze(device)->argb, 0xFF808080u);
    EXPECT_EQ(IGrDeviceGetHaze(device)->heightTop, 20.0f);
    GrDeviceFlush(device);
    // The push sends nothing, because the top still has the same values. The pop sends both
    // packets again, distances and heights, since either may have changed above the uncovered
    // record.
    EXPECT_EQ(Trace(), (std::vector<std::string>{
                           "q2 set-haze(9) 24: argb 0xff808080 near 10 far 100 apply 0",
                           "q2 set-haze-height(10) 20: bottom -5 top 20 apply 0",
                           "q2 apply-settings(17) 12: mask 0x40",
                           "q2 clear(0) 16: flags 0x2 argb 0x00000000",
                           "q2 set-haze(9) 24: argb 0x00000000 near 0 far 0 apply 1",
                           "q2 set-haze(9) 24: argb 0xff808080 near 10 far 100 apply 1",
                           "q2 set-haze-height(10) 20: bottom -5 top 20 apply 1",
                       }));
    // One record is left, and it has to stay, because the drawing code reads the top of the stack.
    EXPECT_ASSERT(GrDevicePopHaze(device), "m_hazeStack.Count() > 1");
}

// ---------------------------------------------------------------------------
// The frame's end

std::vector<std::string>* s_hookCalls;

// A hook is told the device's id but not which hook it is, so each slot gets its own function with
// the number built in.
template <uint32_t HOOK>
void RecordHook(uint32_t) {
    // Must follow the order of GrDeviceHook, since the hook's number is the index.
    static const char* const names[GR_HOOKS] = {"release models", "release lights", "font",        "lights",
                                                "texture budget", "material files", "texture files", "cube files",
                                                "glyph ages",     "glyph free"};
    std::string name = names[HOOK];
    // The frame counter shows where the performance frame ends: the light hook still sees 0 and
    // the texture budget hook already sees 1.
    if (HOOK == GR_HOOK_TEXTURE_BUDGET)
        name += " (frames " + std::to_string(GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_TOTAL)) + ")";
    if (HOOK == GR_HOOK_LIGHT_END_FRAME)
        name += " (frames " + std::to_string(GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_TOTAL)) + ")";
    s_hookCalls->push_back(name);
}

// Unfolds the numbers 0 to GR_HOOKS - 1 into one IGrDeviceSetHook call for each, because a
// template argument cannot come from a loop variable.
template <uint32_t... HOOKS>
void InstallHooks(std::integer_sequence<uint32_t, HOOKS...>) {
    (IGrDeviceSetHook(HOOKS, RecordHook<HOOKS>), ...);
}

TEST_F(GrFrontEndTest, TheFrameEndsInItsFixedOrder) {
    HGrDevice device = MakeWindowed();
    std::vector<std::string> calls;
    s_hookCalls = &calls;
    InstallHooks(std::make_integer_sequence<uint32_t, GR_HOOKS>());
    // Packets go into the same list as the hooks, so the order between the two can be compared as
    // well.
    GrRecordSetHook([](const GrRecordPacket& packet) { s_hookCalls->push_back(DdiCommandName(packet.type)); });

    const uint32_t grey = 0xFF202020;
    GrDeviceClear(device, 3, &grey);
    m_clock.AdvanceMs(20);
    GrDeviceEndFrame(device);
    // The hooks come after the packets because closing the sub-frame flushes first and then
    // releases what the drawing used. The rest is the housekeeping of the frame's end.
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "clear", "perf-sample", "present",                 // one flush closes the sub-frame
                         "release models", "release lights",                //
                         "font", "lights (frames 0)", "texture budget (frames 1)", "material files",
                         "texture files", "cube files", "glyph ages"}));
    EXPECT_EQ(IGrDeviceGet(device)->InFrame(), 0u);
    EXPECT_EQ(IGrDeviceGet(device)->InSubFrame(), 0u);
    const auto samples = GrRecordPacketsOf(DDI_CMD_PERF_SAMPLE);
    ASSERT_EQ(samples.size(), 1u);
    // The sample names a graph even though no debug mode is on.
    EXPECT_NE(samples[0].As<DdiCmdPerfSample>().graphId, DDI_INVALID_ID);

    // An empty frame still opens, presents and ends.
    calls.clear();
    // Nothing was drawn, so the list starts with the sample instead of a clear.
    GrDeviceEndFrame(device);
    EXPECT_EQ(calls[0], "perf-sample");
    EXPECT_EQ(calls[1], "present");
}

TEST_F(GrFrontEndTest, FrameTimeSmoothingFollowsShortFramesAndPassesLongOnesThrough) {
    struct Step {
        float s;
        float out, smoothed, carry;
    };
    // s < 0.25: smoothed += (s - smoothed) / 8; out = smoothed + carry / 8;
    // carry += s - out. Otherwise out = s + carry, carry 0, smoothed kept.
    const Step steps[] = {
        {0.016f, 0.002f, 0.002f, 0.014f},
        {0.016f, 0.0055f, 0.00375f, 0.0245f},
        {1.0f, 1.0245f, 0.00375f, 0},
        {0.032f, 0.0072813f, 0.0072813f, 0.0247188f},
        {0.25f, 0.2747188f, 0.0072813f, 0},
    };
    // Kept across the steps, so each row depends on the ones before it and their order cannot be
    // changed. No time is lost: what has been returned plus the carry equals the time put in.
    float smoothed = 0, carry = 0;
    for (const Step& step : steps) {
        float out = IGrDeviceSmoothFrameTime(step.s, &smoothed, &carry);
        EXPECT_NEAR(out, step.out, 1e-6) << step.s;
        EXPECT_NEAR(smoothed, step.smoothed, 1e-6) << step.s;
        EXPECT_NEAR(carry, step.carry, 1e-6) << step.s;
    }
}

TEST_F(GrFrontEndTest, TheFrameTimeGraphShowsEachFrameAndItsSmoothedTime) {
    HGrDevice device = MakeWindowed();
    GrDeviceSetDebugMode(device, 1);   // the overlay reads the samples
    EXPECT_EQ(GrDeviceGetDebugMode(device), 1u);
    std::vector<std::string> shown;
    for (uint32_t ms : {16u, 16u, 500u}) {
        m_clock.AdvanceMs(ms);
        GrDeviceEndFrame(device);
        // The log is not cleared between frames, so the newest sample is the last one.
        const auto samples = GrRecordPacketsOf(DDI_CMD_PERF_SAMPLE);
        const std::string& text = samples.back().text;
        shown.push_back(text.substr(text.find("values")));
    }
    // In milliseconds, the plain time and then the smoothed one. The long frame shows 500 + 24.5,
    // the time that the two short frames had held back.
    EXPECT_EQ(shown, (std::vector<std::string>{"values 16 2", "values 16 5.5", "values 500 524.5"}));
    EXPECT_ASSERT(GrDeviceSetDebugMode(device, 6), "debugMode < GR_DEBUGS");
}

// ---------------------------------------------------------------------------
// Capture

TEST_F(GrFrontEndTest, CaptureClosesTheSubFrameAndZeroFillsWhatTheBackEndCannotRead) {
    HGrDevice device = MakeWindowed();
    const uint32_t grey = 0xFF202020;
    GrDeviceClear(device, 1, &grey);
    // A pattern that is not zero, so the zeros found later prove that the capture wrote the whole
    // buffer.
    std::vector<uint32_t> bits(4 * 3, 0xABABABAB);
    const GrDims dims = {4, 3};
    GrDeviceCapture(device, 0, &dims, bits.data());
    EXPECT_FALSE(GrDeviceCaptureWasRead(bits.data())) << "nothing was read back";
    EXPECT_EQ(bits, std::vector<uint32_t>(12, 0));
    EXPECT_EQ(IGrDeviceGet(device)->InSubFrame(), 0u);
    const auto trace = Trace();
    ASSERT_EQ(trace.size(), 2u) << Joined();
    EXPECT_EQ(trace[0], "q2 clear(0) 16: flags 0x1 argb 0xff202020");
    EXPECT_NE(trace[1].find("capture(16)"), std::string::npos);
    // Different call numbers mean two separate flushes: the drawing was finished before the
    // capture was asked for.
    EXPECT_GT(GrRecordPackets()[1].call, GrRecordPackets()[0].call) << "the sub-frame's flush came first";
    // Format 15 is a compressed one, which a capture may not write.
    EXPECT_ASSERT(GrDeviceCapture(device, 15, &dims, bits.data()), "IMG_FMT_COMPRESSED");
    EXPECT_ASSERT(GrDeviceCapture(device, 0, &dims, nullptr), "bits");
}

TEST_F(GrFrontEndTest, CaptureSaysWhetherAPictureWasReadBack) {
    ImgRegisterAll();
    HGrDevice device = MakeWindowed();
    const GrDims dims = {2, 2};
    std::vector<uint32_t> bits(4, 0xABABABAB);
    // A black picture the back end read is a picture.
    GrRecordSetCapture(2, 2, std::vector<uint32_t>(4, 0));
    GrDeviceCapture(device, 0, &dims, bits.data());
    EXPECT_TRUE(GrDeviceCaptureWasRead(bits.data()));
    // The first question uses up the answer, so a caller has to keep the result if it needs it
    // twice.
    EXPECT_FALSE(GrDeviceCaptureWasRead(bits.data())) << "asked once";
    EXPECT_EQ(bits, std::vector<uint32_t>(4, 0));
    // Takes the picture away again; the next capture into the same buffer must not inherit the
    // earlier success.
    GrRecordSetCapture(0, 0, {});
    GrDeviceCapture(device, 0, &dims, bits.data());
    EXPECT_FALSE(GrDeviceCaptureWasRead(bits.data()));
}

TEST_F(GrFrontEndTest, TheCaptureCallbackConvertsTheOverlapIntoTheCallersFormat) {
    ImgRegisterAll();
    // A 3 x 2 ARGB source with a pitch wider than its rows, into a 2 x 3
    // XRGB destination: 2 x 2 pixels overlap, the last row stays.
    const uint32_t source[2][4] = {{0xFF112233, 0xFF445566, 0xFF778899, 0}, {0x80AABBCC, 0xFFDDEEFF, 0xFF000000, 0}};
    std::vector<uint32_t> dest(6, 0xDEADBEEF);
    // Format 0 goes into format 1. The overlap is the smaller width by the smaller height, min(2,
    // 3) by min(3, 2), so 2 x 2.
    IGrDeviceCaptureCallback(dest.data(), 1, 2, 3, source, 0, 3, 2, 16);
    // The destination has no alpha, so the top byte is left out of the comparison.
    EXPECT_EQ(dest[0] & 0xFFFFFF, 0x112233u);
    EXPECT_EQ(dest[1] & 0xFFFFFF, 0x445566u);
    // The destination is two pixels wide, so index 2 begins its second row and must hold the first
    // pixel of the source's second row.
    EXPECT_EQ(dest[2] & 0xFFFFFF, 0xAABBCCu);
    EXPECT_EQ(dest[3] & 0xFFFFFF, 0xDDEEFFu);
    EXPECT_EQ(dest[4], 0xDEADBEEFu);
    EXPECT_EQ(dest[5], 0xDEADBEEFu);

    // RGB 565, two bytes a pixel: the destination pitch is width x 2.
    std::vector<uint16_t> small(2 * 2, 0xFFFF);
    // No source at all: the destination is zero-filled, 2 * 2 pixels of two bytes each.
    IGrDeviceCaptureCallback(small.data(), 5, 2, 2, nullptr, 0, 0, 0, 0);
    EXPECT_EQ(small, std::vector<uint16_t>(4, 0));

    // A paletted destination has no palette to convert through: zero-filled
    // rather than converted through a palette that is not there.
    std::vector<uint8_t> indices(2 * 2, 0xFF);
    IGrDeviceCaptureCallback(indices.data(), GR_FORMAT_P8, 2, 2, source, 0, 3, 2, 16);
    EXPECT_EQ(indices, std::vector<uint8_t>(4, 0));
}

// ---------------------------------------------------------------------------
// Textures the device holds

TEST_F(GrFrontEndTest, TheCursorAndRenderTargetKeepTheirTextureUntilReplaced) {
    ImgRegisterAll();
    HGrDevice device = MakeWindowed();
    CGrDevice* ptr = IGrDeviceGet(device);
    CIGrTexture* object = IGrTextureCreateEmpty(GR_FORMAT_ARGB8888, {32, 32}, 0, GR_TEXTURE_NO_MIPS);
    HGrTexture texture = IGrTextureMakeHandle(object);
    // From here the handle's reference alone keeps the object alive, and the raw pointer is good
    // for as long as that handle is open.
    object->Release();   // the handle holds it
    const uint32_t id = IGrTextureGetId(object);
    const GrPoint hotSpot{3, 4};
    GrDeviceSetCursor(device, texture, &hotSpot);
    // One reference from the handle and one from the cursor's slot.
    EXPECT_EQ(object->RefCount(), 2u);
    EXPECT_EQ(GrDeviceGetRenderTarget(device), nullptr) << "the back buffer";
    GrDeviceSetRenderTarget(device, texture, 1);
    // The render target's slot adds a third reference to the same texture.
    EXPECT_EQ(object->RefCount(), 3u);
    EXPECT_EQ(ptr->InSubFrame(), 1u) << "drawing into the texture starts";
    // Each such call gives a new handle, which the caller must close; the count returns to 3
    // afterwards.
    HGrTexture current = GrDeviceGetRenderTarget(device);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(IGrTextureFromHandle(current), object);
    HandleClose(current);
    EXPECT_EQ(object->RefCount(), 3u);
    EXPECT_ASSERT(GrDeviceSetCursor(device, texture, nullptr), "!ptr->InSubFrame()");
    EXPECT_ASSERT(GrDeviceCopyToTexture(device, texture), "!ptr->InSubFrame()");
    EXPECT_ASSERT(GrDeviceSetRenderTarget(device, texture, 0), "!ptr->InSubFrame()");
    // Null is accepted inside a sub-frame, unlike the textures refused above, since this is how
    // drawing into a texture ends.
    GrDeviceSetRenderTarget(device, nullptr, 1);
    EXPECT_EQ(ptr->InSubFrame(), 0u) << "back to the back buffer: closed at once";
    EXPECT_EQ(GrDeviceGetRenderTarget(device), nullptr);
    EXPECT_EQ(GrDeviceCopyToTexture(device, texture), 1u);
    GrDeviceSetCursor(device, nullptr, nullptr);
    // Both slots have let go and the test's handle holds the last reference.
    EXPECT_EQ(object->RefCount(), 1u);
    EXPECT_EQ(GrDevicePreloadTextures(device, 1, &texture), 1u);
    const std::string ids = std::to_string(id);
    const std::vector<std::string> trace = Trace();
    // Six packets for all the calls above: the refused ones sent nothing.
    ASSERT_EQ(trace.size(), 6u) << Joined();
    EXPECT_EQ(trace[0], "q2 set-cursor(4) 20: texture " + ids + " hot spot 3,4")
        << "the cursor's command goes out with the next flush";
    EXPECT_EQ(trace[1], "q2 set-render-target(18) 16: texture " + ids + " depth 1");
    EXPECT_EQ(trace[2], "q2 set-render-target(18) 16: texture -1 depth 1");
    EXPECT_EQ(trace[3], "q2 copy-to-texture(3) 12: texture " + ids);
    EXPECT_NE(trace[4].find("preload-textures(33)"), std::string::npos);
    EXPECT_NE(trace[4].find(" " + ids), std::string::npos) << trace[4];
    // Taking the cursor away was only queued, so it waited for the next flush, the one made by the
    // preload.
    EXPECT_EQ(trace[5], "q2 set-cursor(4) 20: texture -1 hot spot 0,0") << "in the preload's flush, after queue 1";
    EXPECT_ASSERT(GrDeviceSetRenderTarget(device, nullptr, 0), "texture || useDepthBuffer");
    // The second entry is null, and each entry of the list must be a texture.
    const HGrTexture none[2] = {texture, nullptr};
    EXPECT_ASSERT(GrDevicePreloadTextures(device, 2, none), "texturePtr");
    HandleClose(texture);
}

TEST_F(GrFrontEndTest, APerspectiveOfTheWindowTakesTheBackBuffersShape) {
    // 800 x 400 gives the aspect of 2.0 that is passed by hand further down.
    HGrDevice device = MakeWindowed(800, 400);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveWindow(GR_TRANSFORM_PROJECTION, 1.0f, 100, GR_PERSPECTIVE_VERTICAL);
    // Copied by value, because the next calls overwrite the current matrix it is read from.
    GrMatrix window = *GrTransformGetCurrent(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 100, 2.0f, GR_PERSPECTIVE_VERTICAL);
    // Compared byte for byte, so both calls must arrive at the very same floats and not just close
    // ones.
    EXPECT_EQ(std::memcmp(&window, GrTransformGetCurrent(GR_TRANSFORM_PROJECTION), sizeof window), 0);
    // The projection set here is not part of the device, so it is put back for the tests that
    // follow.
    IGrTransformResetAll();
    (void)device;
}

}  // namespace
