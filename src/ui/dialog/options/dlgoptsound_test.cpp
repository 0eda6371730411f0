// The Sound page: sliders and boxes reach the sound engine (on a recording
// device) and the preferences; the device's abilities decide the boxes;
// reset takes the engine's defaults.
#include "ui/dialog/options/dlgoptions_fixture.h"

#include "base/rtl/mem/array.h"
#include "engine/controls/ctltext.h"
#include "engine/sound/sndmain.h"
#include "engine/sound/sndrecord_testing.h"

namespace {

using optionstest::OptionsTest;

class UiOptSoundTest : public OptionsTest {
protected:
    void SetUp() override {
        OptionsTest::SetUp();
        SndShutdown();
        m_device = std::make_unique<CSndRecordDevice>();
        m_device->SetHardwareVoices(64, 32);
        m_device->SetEaxLevel(3);
        SndRegisterDevice(SND_DEVICE_NAME_DS, m_device.get());
        SndSetDevicePref(SND_PREF_DS);
        SndInit(1);
    }
    void TearDown() override {
        if (m_options && FrameIsValid(m_options))
            FrameDestroy(m_options);
        m_options = 0;
        SndShutdown();
        SndRegisterDevice(SND_DEVICE_NAME_DS, nullptr);
        m_device.reset();
        OptionsTest::TearDown();
    }
    FrameId Sound() {
        if (!m_options)
            Open();
        return Page(UI_OPTIONS_PAGE_SOUND);
    }
    FrameId Control(int32_t code) { return FrameGetChild(Sound(), code); }
    size_t Starts() const { return m_device->CallsStartingWith("Start").size(); }

    std::unique_ptr<CSndRecordDevice> m_device;
};

// A slider's value counts where it is let go (or at each arrow key step);
// the moves in between change nothing.
TEST_F(UiOptSoundTest, EachVolumeSliderSetsItsTypeAndPreferenceOnceChosen) {
    const struct {
        int32_t code;
        uint32_t type;   // SND_NUM_TYPES: the master volume
        uint32_t pref;
    } rows[] = {
        {UI_OPT_SOUND_MUSIC_SLIDER, SND_TYPE_MUSIC, 27},   {UI_OPT_SOUND_BACKGROUND_SLIDER, SND_TYPE_BACKGROUND, 24},
        {UI_OPT_SOUND_EFFECTS_SLIDER, SND_TYPE_EFFECTS, 26}, {UI_OPT_SOUND_DIALOG_SLIDER, SND_TYPE_DIALOG, 25},
        {UI_OPT_SOUND_UI_SLIDER, SND_TYPE_UI, 28},         {UI_OPT_SOUND_MASTER_SLIDER, SND_NUM_TYPES, 39},
    };
    Sound();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        const FrameId slider = Control(row.code);
        ASSERT_NE(slider, 0u);
        const uint32_t before = PrefGetValue(row.pref);
        Notify(slider, CTL_SLIDER_NOTIFY_PRESSED);
        Notify(slider, CTL_SLIDER_NOTIFY_CHANGED, 10);
        Notify(slider, CTL_SLIDER_NOTIFY_CHANGED, 20);
        EXPECT_EQ(PrefGetValue(row.pref), before) << "nothing while the thumb moves";
        Notify(slider, CTL_SLIDER_NOTIFY_RELEASED, 40);
        EXPECT_EQ(PrefGetValue(row.pref), 40u);
        if (row.type < SND_NUM_TYPES) {
            EXPECT_NEAR(SndGetVolume(row.type), 0.4f, 0.001f);
        }
        // An arrow key: one step, at once.
        Notify(slider, CTL_SLIDER_NOTIFY_CHANGED, 41);
        EXPECT_EQ(PrefGetValue(row.pref), 41u);
    }
    Notify(Control(UI_OPT_SOUND_QUALITY_SLIDER), CTL_SLIDER_NOTIFY_CHANGED, 3);
    EXPECT_EQ(SndGetQualityLevel(), 3u);
    EXPECT_EQ(PrefGetValue(19), 3u);
}

TEST_F(UiOptSoundTest, BoxesSwitchTheEngineAndTheDeviceStartsAgainWhereItMust) {
    Sound();
    Notify(Control(UI_OPT_SOUND_BACKGROUND_MUTE), CTL_BTN_NOTIFY_CHECKED);
    EXPECT_EQ(SndGetGlobalFocus(), 0u);
    EXPECT_EQ(PrefGetFlag(55), 0u);
    Notify(Control(UI_OPT_SOUND_BACKGROUND_MUTE), CTL_BTN_NOTIFY_UNCHECKED);
    EXPECT_EQ(SndGetGlobalFocus(), 1u);
    EXPECT_EQ(PrefGetFlag(55), 1u);

    // Hardware 3-D sound restarts the device; with it the EAX box opens.
    EXPECT_TRUE(FrameIsEnabled(Control(UI_OPT_SOUND_HARDWARE_3D)));
    EXPECT_FALSE(FrameIsEnabled(Control(UI_OPT_SOUND_EAX)));
    const size_t starts = Starts();
    Notify(Control(UI_OPT_SOUND_HARDWARE_3D), CTL_BTN_NOTIFY_CHECKED);
    EXPECT_EQ(SndGetHardware3d(), 1u);
    EXPECT_EQ(PrefGetFlag(56), 1u);
    EXPECT_GT(Starts(), starts) << "the device started again";
    EXPECT_TRUE(FrameIsEnabled(Control(UI_OPT_SOUND_EAX)));
    CtlBtnSetChecked(Control(UI_OPT_SOUND_EAX), 1);
    Notify(Control(UI_OPT_SOUND_EAX), CTL_BTN_NOTIFY_CHECKED);
    EXPECT_EQ(SndGetEax(), 1u);
    EXPECT_EQ(PrefGetFlag(54), 1u);

    // Without hardware 3-D the EAX box is off, its flag keeps its value.
    Notify(Control(UI_OPT_SOUND_HARDWARE_3D), CTL_BTN_NOTIFY_UNCHECKED);
    EXPECT_FALSE(FrameIsEnabled(Control(UI_OPT_SOUND_EAX)));
    EXPECT_FALSE(CtlBtnIsChecked(Control(UI_OPT_SOUND_EAX)));
    EXPECT_EQ(PrefGetFlag(54), 1u);

    const size_t before = Starts();
    Notify(Control(UI_OPT_SOUND_DEVICE_FLAG), CTL_BTN_NOTIFY_CHECKED);
    EXPECT_EQ(SndGetOptimizeStereo(), 1u);
    EXPECT_EQ(PrefGetFlag(78), 1u);
    EXPECT_GT(Starts(), before);
}

TEST_F(UiOptSoundTest, ADeviceWithFewThreeDimensionalVoicesLeavesTheBoxOff) {
    SndShutdown();
    m_device->SetHardwareVoices(64, 15);
    SndInit(1);
    Sound();
    EXPECT_FALSE(FrameIsEnabled(Control(UI_OPT_SOUND_HARDWARE_3D)));
    EXPECT_FALSE(FrameIsEnabled(Control(UI_OPT_SOUND_EAX)));
}

// Reset stores the engine's state; the master volume's value becomes 100
// while the engine's master volume stays where it was.
TEST_F(UiOptSoundTest, ResetStoresTheEnginesDefaults) {
    Sound();
    Notify(Control(UI_OPT_SOUND_MUSIC_SLIDER), CTL_SLIDER_NOTIFY_CHANGED, 5);
    Notify(Control(UI_OPT_SOUND_MASTER_SLIDER), CTL_SLIDER_NOTIFY_CHANGED, 30);
    Notify(Control(UI_OPT_SOUND_HARDWARE_3D), CTL_BTN_NOTIFY_CHECKED);
    Notify(Control(UI_OPT_SOUND_RESET), CTL_BTN_NOTIFY_CLICKED);
    EXPECT_EQ(PrefGetValue(39), 100u);
    EXPECT_EQ(PrefGetFlag(56), SndGetHardware3d());
    EXPECT_EQ(PrefGetValue(27), uint32_t(SndGetVolume(SND_TYPE_MUSIC) * 100));
    EXPECT_EQ(PrefGetValue(19), SndGetQualityLevel());
    EXPECT_EQ(CtlSliderGetValue(Control(UI_OPT_SOUND_MUSIC_SLIDER)), int32_t(PrefGetValue(27)));
    EXPECT_EQ(CtlSliderGetValue(Control(UI_OPT_SOUND_MASTER_SLIDER)), 100);
}

// The master volume's stored value has no upper bound in the preferences:
// the slider shows its end, and nothing is rewritten by opening the page.
TEST_F(UiOptSoundTest, AStoredMasterVolumeBeyondTheSliderShowsAtItsEnd) {
    PrefSetValue(39, 500);
    PrefChanges().clear();
    Sound();
    EXPECT_EQ(CtlSliderGetValue(Control(UI_OPT_SOUND_MASTER_SLIDER)), 100);
    EXPECT_EQ(PrefGetValue(39), 500u);
    EXPECT_TRUE(PrefChanges().empty());
}

TEST_F(UiOptSoundTest, TheVendorLineNamesNoneOfTheFour) {
    TArray<char16_t> coded;
    CtlTextGetCodedText(Control(UI_OPT_SOUND_VENDOR), &coded);
    EXPECT_EQ(uigametest::UiGameTextOf(coded.Ptr()), u"#83470(#83471)");
}

}  // namespace
