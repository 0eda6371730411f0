// The display mode the UI's start-up settles on: the stored mode, the window,
// and the fall-backs in turn when the back end refuses the settings.
#include "ui/shell/uiapi.h"

#include "base/rtl/shared/handle.h"
#include "client/param/param_testing.h"
#include "client/pref/pref.h"
#include "client/pref/pref_testing.h"
#include "engine/gr/record/grrecord.h"   // with the back-end commands and results
#include "engine/event/event_testing.h"
#include "sys/time/sysclock_testing.h"
#include "testing/zv_test.h"

#include <functional>
#include <memory>

#include <vector>

namespace {

constexpr uint32_t PREF_FLAG_WINDOWED = 46;

// Settings still to be refused: Start sets the number and RefuseSettings counts it down.
uint32_t s_refusals;
std::function<void()> s_todo;

void RunTodo(const EventInfo*, const void*) {
    if (!s_todo)
        return;
    // The task leaves the slot before it runs, so it runs once and may itself store a task for a
    // later turn. A moved-from std::function has no specified content, hence the explicit nullptr.
    std::function<void()> todo = std::move(s_todo);
    s_todo = nullptr;
    todo();
}

// This adds the tick handler that Do relies on; without it a stored task would not run.
void StartContext(const EventInfo*, const void*) { EventAddHandler(EVENT_TICK, RunTodo, 0); }

// Refuses the first s_refusals settings the device sends.
void RefuseSettings(const GrRecordPacket& packet) {
    if (packet.type != DDI_CMD_APPLY_SETTINGS || !s_refusals)
        return;
    // With 2 refusals, the first packet leaves 1 and the failing result stays; the second reaches
    // 0 and puts the result back to OK for the packets after it.
    if (!--s_refusals)
        GrRecordSetResult(DDI_CMD_APPLY_SETTINGS, DDI_RESULT_OK);
}

class UiStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        ParamTestingParse(u"zv -prefresetlocal");
        PrefTestingReset();
        PrefLoad();
        GrRegisterAll();
        GrRecordReset();
        GrRecordSetModes({{640, 480, 24, 60}, {800, 600, 24, 60}, {1024, 768, 24, 60}, {1024, 768, 24, 75}});
        GrRecordSetHook(RefuseSettings);
        m_clock = std::make_unique<SysFakeClock>();
        m_mode = std::make_unique<EventManualMode>();
        EventContextCreate(StartContext, 0, nullptr);
        ASSERT_TRUE(EventTestRunTurn());
    }
    void TearDown() override {
        m_mode.reset();
        m_clock.reset();
        GrRecordSetHook(nullptr);
        GrRecordReset();
        PrefTestingReset();
        ParamTestingReset();
    }
    // Runs fn in the next turn of the game context.
    void Do(std::function<void()> fn) {
        // There is one slot, so each call stores its task and runs the turn at once. Callers may
        // capture locals by reference because they read the results right after the turn.
        s_todo = std::move(fn);
        m_clock->AdvanceMs(16);
        EventTestRunTurn();
    }
    // The start-up with the first refusals settings refused.
    bool Start(uint32_t refusals, HGrDevice* device) {
        s_refusals = refusals;
        // The hook only ever switches the result to OK, so the failing result has to be set here.
        // With 0 refusals the hook returns early, and OK must already stand.
        GrRecordSetResult(DDI_CMD_APPLY_SETTINGS, refusals ? DDI_RESULT_APPLY_FAILED : DDI_RESULT_OK);
        bool ok = false;
        Do([&] { ok = UiInitDisplayMode(device, 0); });
        return ok;
    }

    std::unique_ptr<SysFakeClock> m_clock;
    std::unique_ptr<EventManualMode> m_mode;
};

TEST_F(UiStartTest, TheDisplayModeFallsBackInTurn) {
    struct Case {
        const char* name;
        uint32_t windowed;
        uint32_t refusals;
        bool ok;
        uint32_t mode, width, height, bits;
    };
    // The stored full-screen mode, the window and five fixed sizes make seven tries in that order.
    // Six refusals therefore end at 640 x 480 x 16, and seven leave nothing to try.
    const Case cases[] = {
        {"the window", 1, 0, true, 2, 0, 0, 0},
        {"full screen in the stored mode", 0, 0, true, 0, 1024, 768, 24},
        {"full screen refused: the window", 0, 1, true, 2, 0, 0, 0},
        {"both refused: 1024 x 768 x 32", 0, 2, true, 0, 1024, 768, 32},
        {"then 1024 x 768 x 16", 0, 3, true, 0, 1024, 768, 16},
        {"then 800 x 600 x 32", 0, 4, true, 0, 800, 600, 32},
        {"then 800 x 600 x 16", 0, 5, true, 0, 800, 600, 16},
        {"then 640 x 480 x 16", 0, 6, true, 0, 640, 480, 16},
        {"nothing validates", 0, 7, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Do([&] { PrefSetFlag(PREF_FLAG_WINDOWED, c.windowed); });
        HGrDevice device = nullptr;
        EXPECT_EQ(Start(c.refusals, &device), c.ok) << c.name << "\n" << GrRecordLog();
        // A device is expected even when no mode is accepted, so the failing case has one to close
        // as well.
        ASSERT_TRUE(device) << c.name;
        if (c.ok) {
            EXPECT_EQ(GrDeviceGetMode(device), c.mode) << c.name;
            // Mode 0 is full screen, the only one whose size and depth are compared; the window
            // rows hold zeros there.
            if (c.mode == 0) {
                EXPECT_EQ(GrDeviceGetModeMetric(device, 0, GR_METRIC_BACK_BUFFER_X), c.width) << c.name;
                EXPECT_EQ(GrDeviceGetModeMetric(device, 0, GR_METRIC_BACK_BUFFER_Y), c.height) << c.name;
                EXPECT_EQ(GrDeviceGetModeMetric(device, 0, GR_METRIC_DEPTH), c.bits) << c.name;
            }
            // From the second refusal on, the start-up is past the stored mode and the window, and
            // the fixed sizes must come without antialiasing.
            if (c.refusals >= 2) {
                EXPECT_EQ(GrDeviceGetModeMetric(device, 0, GR_METRIC_ANTIALIAS), 0u) << "multisampling off";
            }
        }
        Do([device] { HandleClose(device); });
        // The next case starts from a fresh record with the same modes and hook that SetUp gave
        // the first.
        GrRecordReset();
        GrRecordSetModes({{640, 480, 24, 60}, {800, 600, 24, 60}, {1024, 768, 24, 60}, {1024, 768, 24, 75}});
        GrRecordSetHook(RefuseSettings);
    }
}

TEST_F(UiStartTest, AStoredRefreshRateTheSizeLacksBecomesTheDefault) {
    Do([] {
        PrefSetFlag(PREF_FLAG_WINDOWED, 0);
        PrefSetValue(14, 1024);
        PrefSetValue(15, 768);
    });
    // The mode list has 1024 x 768 at 60 and 75 Hz. A stored 75 is kept, while 85 matches no entry
    // and gives 0.
    for (auto [stored, expected] : {std::pair<uint32_t, uint32_t>{75, 75}, {85, 0}}) {
        // A structured binding cannot be captured by a lambda before C++20, hence the plain copy.
        const uint32_t rate = stored;
        Do([rate] { PrefSetValue(13, rate); });
        HGrDevice device = nullptr;
        ASSERT_TRUE(Start(0, &device));
        EXPECT_EQ(GrDeviceGetModeMetric(device, 0, GR_METRIC_REFRESH), expected) << stored;
        Do([device] { HandleClose(device); });
    }
}

}  // namespace
