// The Graphics page on the recording device: the mode and refresh lists
// from a mode list the test sets, multisampling by capability, the quality
// presets, gamma, the Advanced panel and the 15-second count-down.
#include "ui/dialog/options/dlgoptions_fixture.h"

#include "engine/controls/ctldroplist.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/gr/gr.h"
#include "engine/gr/record/grrecord.h"
#include "engine/gr/record/grrecord_testing.h"
#include "ui/dialog/options/dlgoptgr.h"

namespace {

using optionstest::OptionsTest;

// The page's own keeping of the map's (terrain 2, reflections 1) and the
// agent views' (shadows 0) settings.
uint32_t TerrainLevel() { return UiOptGraphicsGetWorld().mapGetPref(2); }
uint32_t ReflectionLevel() { return UiOptGraphicsGetWorld().mapGetPref(1); }
uint32_t ShadowLevel() { return UiOptGraphicsGetWorld().avGetPref(0); }
// Returns a count-like flag rather than a level, so the preset table can compare it with 0 and 1
// directly.
uint32_t PostProcessing() { return UiOptGraphicsGetWorld().postProcIsInitialized(); }

// The dialog isn't opened in SetUp but by the first call of Graphics(), Control() or Advanced(). A
// test that changes what the page reads while it is built, such as the device's capabilities, must
// do so before that first call.
class UiOptGraphicsTest : public OptionsTest {
protected:
    void SetUp() override {
        OptionsTest::SetUp();
        // Five of the eight modes pass the page's limits: 640 x 480 is too small, 1600 x 500 too
        // low, and one 800 x 600 mode has only 16 bits. What passes makes three sizes, listed in
        // ascending order behind the three windows: entry 3 is 800 x 600, entry 4 is 1024 x 768
        // and entry 5 is 1280 x 1024. The tests choose by these numbers, so a new size here shifts
        // them.
        GrRecordSetModes({{640, 480, 32, 60},
                          {800, 600, 16, 75},
                          {1280, 1024, 32, 60},
                          {800, 600, 32, 60},
                          {1024, 768, 32, 75},
                          {1024, 768, 24, 60},
                          {1024, 768, 32, 60},
                          {1600, 500, 32, 60}});
        // The device starts in mode 2, the window, with no fill, which is what the page shows as
        // entry 0. Mode 0 is full screen throughout these tests.
        GrDeviceSetMode(FrameGetDevice(), 2);
        GrDeviceSetModeMetric(FrameGetDevice(), 2, GR_METRIC_FILL, 0);
    }
    // The dialog goes first, while the device still has the modes and capabilities the test gave
    // it. Clearing m_options makes the base class skip its own destroy. The mode list, validation
    // and capabilities are set through free functions and not held by the fixture, so they are put
    // back here for the tests that follow.
    void TearDown() override {
        if (m_options && FrameIsValid(m_options))
            FrameDestroy(m_options);
        m_options = 0;
        Step();
        GrTestSetValidate(1);
        GrTestSetCaps(0);
        GrRecordSetModes({{640, 480, 32, 60}, {800, 600, 32, 60}, {1024, 768, 32, 60}});
        UiOptGraphicsGetWorld().postProcShutdown();
        OptionsTest::TearDown();
    }
    // Opens the dialog and selects the tab once; later calls only look the page up again. The
    // frame returned is the page's own, inside the scroll view and its frame list, so its children
    // can be found by their codes.
    FrameId Graphics() {
        if (!m_options) {
            Open();
            FrameSendMsg(Tabs(), CTL_PAGE_MSG_SELECT, reinterpret_cast<void*>(intptr_t(UI_OPTIONS_PAGE_GRAPHICS)),
                         nullptr);
            Step();
        }
        return Page(UI_OPTIONS_PAGE_GRAPHICS);
    }
    FrameId Control(int32_t code) { return FrameGetChild(Graphics(), code); }
    FrameId Advanced(int32_t code) { return FrameGetChild(Control(UI_OPT_GR_ADVANCED), code); }
    // Sets the selection first and then raises the notification with the same index, so the page
    // finds the list and the message in agreement.
    void Choose(FrameId list, uint32_t index) {
        CtlDropListSetSelection(list, index);
        Notify(list, CTL_DROP_LIST_NOTIFY_SELECTION, index);
    }
    // Reads any mode's metric, current or not, which lets a test check that a setting reached both
    // the window (2) and full screen (0).
    static uint32_t Metric(uint32_t mode, uint32_t metric) {
        return GrDeviceGetModeMetric(FrameGetDevice(), mode, metric);
    }
};

TEST_F(UiOptGraphicsTest, ModesOfTrueColourAndAtLeast800x600AreListedOncePerSizeWithTheirRates) {
    const FrameId resolutions = Control(UI_OPT_GR_RESOLUTION);
    ASSERT_EQ(CtlDropListGetCount(resolutions), 6u) << "three window sizes, three screen sizes";
    EXPECT_EQ(CtlDropListGetSelection(resolutions), 0u) << "the window of size 0";
    EXPECT_FALSE(FrameIsEnabled(Control(UI_OPT_GR_REFRESH))) << "a window has no refresh rate";
    // 1024 x 768 at 24 and 32 bits: one entry with both rates, ascending.
    Choose(resolutions, 4);
    const FrameId rates = Control(UI_OPT_GR_REFRESH);
    EXPECT_TRUE(FrameIsEnabled(rates));
    // Three modes have this size, 75 Hz at 32 bits and 60 Hz at both 24 and 32 bits. The 60
    // appears once, so two rates remain.
    ASSERT_EQ(CtlDropListGetCount(rates), 2u);
    EXPECT_EQ(CtlDropListGetItemData(rates, 0), 60u);
    EXPECT_EQ(CtlDropListGetItemData(rates, 1), 75u);
    EXPECT_EQ(GrDeviceGetMode(FrameGetDevice()), 0u);
    EXPECT_EQ(Metric(0, GR_METRIC_BACK_BUFFER_X), 1024u);
    EXPECT_EQ(Metric(0, GR_METRIC_BACK_BUFFER_Y), 768u);
    EXPECT_NE(Control(UI_OPT_GR_COUNTDOWN), 0u) << "full screen asks for the player's word";
}

TEST_F(UiOptGraphicsTest, MultisampleLevelsFollowTheDevicesCapabilities) {
    // Has to come before the first Control() call, which opens the page and so fills the list.
    GrTestSetCaps(1024 | 4096);
    const FrameId list = Control(UI_OPT_GR_MULTISAMPLE);
    ASSERT_EQ(CtlDropListGetCount(list), 3u);
    EXPECT_EQ(CtlDropListGetItemData(list, 0), 0u);
    EXPECT_EQ(CtlDropListGetItemData(list, 1), 1u);
    // The two capability bits give levels 1 and 3 behind level 0, so an item's index is not its
    // level: index 2 carries level 3, and 3 is what the metrics and the preference must receive.
    EXPECT_EQ(CtlDropListGetItemData(list, 2), 3u);
    Choose(list, 2);
    EXPECT_EQ(Metric(2, GR_METRIC_ANTIALIAS), 3u);
    EXPECT_EQ(Metric(0, GR_METRIC_ANTIALIAS), 3u);
    EXPECT_EQ(PrefGetEnum(1), 3);
}

TEST_F(UiOptGraphicsTest, QualityPresetsWriteTheirTable) {
    // One row for each slider position with everything it must leave behind. The terrain value is
    // also the expected shader quality: it rises 1, 2, 3 and stays at 3, while shadows go on to 4.
    const struct {
        uint32_t slider;
        uint32_t terrain, reflections, filtering, shadows, lod, post, player;
    } rows[] = {
        {0, 1, 0, 0, 1, 1, 0, 0},
        {1, 2, 1, 0, 2, 0, 0, 0},
        {2, 3, 2, 0, 3, 0, 1, 0},
        {3, 3, 3, 1, 4, 0, 1, 1},
    };
    // The rows run one after another on the same open page with no reset between them, so each
    // preset also has to overwrite what the one before it wrote.
    Graphics();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.slider);
        // The slider itself is not moved; the position reaches the page as the value of the
        // notification.
        Notify(Control(UI_OPT_GR_QUALITY), CTL_SLIDER_NOTIFY_CHANGED, row.slider);
        EXPECT_EQ(TerrainLevel(), row.terrain);
        EXPECT_EQ(PrefGetEnum(5), int32_t(row.terrain));
        EXPECT_EQ(Metric(2, GR_METRIC_SHADER_QUALITY), row.terrain);
        EXPECT_EQ(Metric(0, GR_METRIC_SHADER_QUALITY), row.terrain);
        EXPECT_EQ(ReflectionLevel(), row.reflections);
        EXPECT_EQ(Metric(2, GR_METRIC_FILTERING), row.filtering);
        EXPECT_EQ(PrefGetValue(23), row.filtering);
        EXPECT_EQ(ShadowLevel(), row.shadows);
        EXPECT_EQ(Metric(0, GR_METRIC_TEXTURE_LOD), row.lod);
        EXPECT_EQ(PostProcessing(), row.post);
        EXPECT_EQ(PrefGetFlag(44), row.post);
        EXPECT_EQ(PrefGetFlag(82), row.player);
        // The Advanced panel shows what the preset chose.
        EXPECT_EQ(CtlBtnIsChecked(Advanced(UI_OPT_GRA_FORCE_FILTERING)), row.filtering);
    }
}

// The formula holds for every value; 166 gives 65404 by it.
TEST(UiOptGamma, SliderAndMetric) {
    // The values lie on a straight line: 229376 - 32768 = 196608 over 1000 steps, or 196.608 a
    // step. For 166 that is 32768 + 32636.928 = 65404.928, cut down to 65404.
    EXPECT_EQ(UiOptGammaMetric(0), 32768u);
    EXPECT_EQ(UiOptGammaMetric(1000), 229376u);
    EXPECT_EQ(UiOptGammaMetric(166), 65404u);
    EXPECT_EQ(UiOptGammaSlider(0), 166u) << "no metric reads as gamma 1.0";
    EXPECT_EQ(UiOptGammaSlider(229376), 1000u);
    EXPECT_EQ(UiOptGammaSlider(32768), 0u);
}

TEST_F(UiOptGraphicsTest, TheAdvancedPanelWritesItsSettings) {
    Graphics();
    // Both notifications carry the default value 0, so the 1 expected below cannot be the
    // notification's value.
    Notify(Advanced(UI_OPT_GRA_VSYNC), CTL_BTN_NOTIFY_CHECKED);
    CtlBtnSetChecked(Advanced(UI_OPT_GRA_VSYNC), 1);
    Notify(Advanced(UI_OPT_GRA_VSYNC), CTL_BTN_NOTIFY_CHECKED);
    EXPECT_EQ(Metric(0, GR_METRIC_VSYNC), 1u);
    EXPECT_EQ(Metric(2, GR_METRIC_VSYNC), 1u);
    EXPECT_EQ(PrefGetFlag(65), 1u);
    Notify(Advanced(UI_OPT_GRA_GAMMA), CTL_SLIDER_NOTIFY_CHANGED, 0);
    CtlSliderSetValue(Advanced(UI_OPT_GRA_GAMMA), 1000);
    Notify(Advanced(UI_OPT_GRA_GAMMA), CTL_SLIDER_NOTIFY_CHANGED, 1000);
    // The top of the slider, the same number UiOptGammaMetric(1000) gives.
    EXPECT_EQ(Metric(2, GR_METRIC_GAMMA), 229376u);
    EXPECT_EQ(PrefGetValue(8), 229376u);
    Choose(Advanced(UI_OPT_GRA_SHADOWS), 4);
    EXPECT_EQ(ShadowLevel(), 4u);
    EXPECT_EQ(PrefGetEnum(4), 4);
}

// Accepted at 14.9 seconds the change stays; unanswered, at 15 seconds
// the previous mode comes back with multisampling at its first item.
TEST_F(UiOptGraphicsTest, TheCountDownKeepsOrRevertsAtFifteenSeconds) {
    Graphics();
    Choose(Control(UI_OPT_GR_RESOLUTION), 5);   // 1280 x 1024
    FrameId countdown = Control(UI_OPT_GR_COUNTDOWN);
    ASSERT_NE(countdown, 0u);
    // 149 turns of 100 ms make 14.9 seconds, one turn short of the limit.
    for (int i = 0; i < 149; ++i)
        Step(100);
    ASSERT_TRUE(FrameIsValid(countdown));
    // The answer is raised through the count-down's own frame, so it must come before that frame
    // is destroyed.
    Notify(countdown, UI_DLG_TIMEOUT_NOTIFY_KEEP);
    FrameDestroy(countdown);
    Step();
    EXPECT_EQ(GrDeviceGetMode(FrameGetDevice()), 0u);
    EXPECT_EQ(Metric(0, GR_METRIC_BACK_BUFFER_X), 1280u);

    // The second change starts from the kept 1280 x 1024. Going back must therefore end there and
    // not at the window the page opened with, which shows that keeping a mode also replaces the
    // one to return to.
    Choose(Control(UI_OPT_GR_RESOLUTION), 3);   // 800 x 600
    countdown = Control(UI_OPT_GR_COUNTDOWN);
    ASSERT_NE(countdown, 0u);
    for (int i = 0; i < 149; ++i)
        Step(100);
    EXPECT_TRUE(FrameIsValid(countdown)) << "still counting at 14.9 s";
    EXPECT_EQ(Metric(0, GR_METRIC_BACK_BUFFER_X), 800u);
    // The 150th turn reaches 15.0 seconds.
    Step(100);
    Step();
    EXPECT_FALSE(FrameIsValid(countdown)) << "gone at 15 s";
    EXPECT_EQ(Metric(0, GR_METRIC_BACK_BUFFER_X), 1280u) << "the kept resolution is back";
    EXPECT_EQ(CtlDropListGetSelection(Control(UI_OPT_GR_RESOLUTION)), 5u);
    EXPECT_EQ(CtlDropListGetSelection(Control(UI_OPT_GR_MULTISAMPLE)), 0u);
}

// The display changed mode without the page (Alt+Enter, say): the page
// shows the new mode and keeps it as the one to go back to.
TEST_F(UiOptGraphicsTest, AModeChangeElsewhereIsShownAndKept) {
    const FrameId resolutions = Control(UI_OPT_GR_RESOLUTION);
    ASSERT_EQ(CtlDropListGetSelection(resolutions), 0u) << "the window";
    // The size and rate of mode 0 are written while the window is still current, so the switch
    // below finds them complete.
    GrDeviceSetModeMetric(FrameGetDevice(), 0, GR_METRIC_BACK_BUFFER_X, 1024);
    GrDeviceSetModeMetric(FrameGetDevice(), 0, GR_METRIC_BACK_BUFFER_Y, 768);
    GrDeviceSetModeMetric(FrameGetDevice(), 0, GR_METRIC_REFRESH, 75);
    GrDeviceSetMode(FrameGetDevice(), 0);
    Step();
    Step();
    EXPECT_EQ(CtlDropListGetSelection(resolutions), 4u) << "1024 x 768 full screen";
    // The list's user data holds the index of the kept entry, apart from the selection, which may
    // be a mode still waiting for an answer.
    EXPECT_EQ(FrameGetUserData(resolutions), 4u) << "kept";
    EXPECT_EQ(CtlDropListGetItemData(Control(UI_OPT_GR_REFRESH), CtlDropListGetSelection(Control(UI_OPT_GR_REFRESH))),
              75u);
    EXPECT_EQ(Control(UI_OPT_GR_COUNTDOWN), 0u) << "nothing for the player to confirm";
}

// A mode the device refuses goes back at once and is explained.
TEST_F(UiOptGraphicsTest, AModeTheDeviceRefusesIsRevertedAtOnce) {
    std::vector<std::u16string> alerts;
    // The callback captures nothing and reaches the test's local vector through this static
    // pointer. The pointer outlives the vector, so the callback has to be removed before the test
    // returns.
    static std::vector<std::u16string>* s_alerts = nullptr;
    s_alerts = &alerts;
    UiOptGraphicsSetModeFailure([](const char16_t* text) { s_alerts->push_back(text ? text : u""); });
    Graphics();
    // The device refuses every mode: the new one is reverted at once, and
    // the old one failing too ends the program after the alert.
    GrTestSetValidate(0);
    // The page was opened while modes were still accepted, so this change is the first to be
    // refused.
    CtlDropListSetSelection(Control(UI_OPT_GR_RESOLUTION), 4);
    Notify(Control(UI_OPT_GR_RESOLUTION), CTL_DROP_LIST_NOTIFY_SELECTION, 4);
    EXPECT_NE(Control(UI_OPT_GR_INVALID_MODE), 0u) << "the explanation";
    EXPECT_EQ(CtlDropListGetSelection(Control(UI_OPT_GR_RESOLUTION)), 0u) << "back to the kept window";
    EXPECT_EQ(Control(UI_OPT_GR_COUNTDOWN), 0u);
    // The refused new mode is explained by a frame on the page, not by the callback. The single
    // alert comes from the old mode failing in its turn.
    EXPECT_EQ(alerts.size(), 1u) << "the device refused the old mode too";
    UiOptGraphicsSetModeFailure(nullptr);
    GrTestSetValidate(1);
}

}  // namespace
