// The options dialog and its General page: tabs in and out of the game, the
// remembered page, the dialog's own placement, and every control of the
// General page writing its preference.
#include "ui/dialog/options/dlgoptions_fixture.h"

#include "engine/controls/ctltext.h"
#include "engine/text/text.h"

namespace {

using optionstest::OptionsTest;

class UiOptionsTest : public OptionsTest {};

TEST_F(UiOptionsTest, InTheGameEveryPageIsThereAndThePageChosenLastOpensNextTime) {
    Probe(UI_MSG_CUSTOMIZE_MODE);
    Open();
    for (int32_t page = 0; page < UI_OPTIONS_PAGES; ++page)
        EXPECT_TRUE(PageEnabled(page)) << page;
    EXPECT_EQ(CurrentPage(), UI_OPTIONS_PAGE_GENERAL);
    EXPECT_NE(Page(UI_OPTIONS_PAGE_GENERAL), 0u);
    EXPECT_TRUE(FrameHasClass(Page(UI_OPTIONS_PAGE_GENERAL), UiOptGeneralProc));
    EXPECT_EQ(CustomizeModes(), (std::vector<uint32_t>{0}));

    // The player chooses the sound page: it opens again next time.
    FrameSendMsg(Tabs(), CTL_PAGE_MSG_SELECT, reinterpret_cast<void*>(intptr_t(UI_OPTIONS_PAGE_SOUND)), nullptr);
    Notify(Tabs(), CTL_PAGE_NOTIFY_SELECTED, UI_OPTIONS_PAGE_SOUND);
    Close();
    Broadcasts().clear();
    Open();
    EXPECT_EQ(CurrentPage(), UI_OPTIONS_PAGE_SOUND);

    // The Customize page turns the placement handles on, any other off.
    Broadcasts().clear();
    FrameSendMsg(Tabs(), CTL_PAGE_MSG_SELECT, reinterpret_cast<void*>(intptr_t(UI_OPTIONS_PAGE_CUSTOMIZE)), nullptr);
    Notify(Tabs(), CTL_PAGE_NOTIFY_SELECTED, UI_OPTIONS_PAGE_CUSTOMIZE);
    FrameSendMsg(Tabs(), CTL_PAGE_MSG_SELECT, reinterpret_cast<void*>(intptr_t(UI_OPTIONS_PAGE_GENERAL)), nullptr);
    Notify(Tabs(), CTL_PAGE_NOTIFY_SELECTED, UI_OPTIONS_PAGE_GENERAL);
    EXPECT_EQ(CustomizeModes(), (std::vector<uint32_t>{1, 0}));
}

TEST_F(UiOptionsTest, OutsideTheGameKeysAndCustomizeAreDisabledAndThePlacementIsKeptApart) {
    Open(0x1020);
    EXPECT_TRUE(PageEnabled(UI_OPTIONS_PAGE_GENERAL));
    EXPECT_TRUE(PageEnabled(UI_OPTIONS_PAGE_SOUND));
    EXPECT_FALSE(PageEnabled(UI_OPTIONS_PAGE_KEYS));
    EXPECT_FALSE(PageEnabled(UI_OPTIONS_PAGE_CUSTOMIZE));
    EXPECT_EQ(FrameGetChild(Tabs(), UI_OPTIONS_PAGE_CUSTOMIZE) != 0, true) << "the tab is there, disabled";

    // The player moves the dialog by its title: the pregame placement is
    // stored, the in-game one is untouched.
    FrameSetRect(m_options, {100, 50}, {400, 300});
    Step();
    Drag(m_options, 200, 290, 30, -20);
    PrefWindow pregame{};
    PrefGetWindow(UI_OPTIONS_PREF_WINDOW_PREGAME, &pregame);
    FrameSize screen{};
    FrameGetRects(0, nullptr, &screen, nullptr, nullptr);
    EXPECT_EQ(pregame.flags & ~PREF_WINDOW_VISIBLE, 12u);
    EXPECT_FLOAT_EQ(pregame.m1, 130);
    EXPECT_FLOAT_EQ(pregame.m2, screen.height - 30);
    EXPECT_FLOAT_EQ(pregame.m3, 530);
    EXPECT_FLOAT_EQ(pregame.m4, screen.height - 330);
    EXPECT_TRUE(PrefIsWindowDefault(UI_OPTIONS_PREF_WINDOW));

    // Opened again, it comes back where it was left.
    Close();
    Open(0x1020);
    FramePoint pos{};
    FrameSize size{};
    FrameGetRects(m_options, &pos, &size, nullptr, nullptr);
    EXPECT_FLOAT_EQ(pos.x, 130);
    EXPECT_FLOAT_EQ(pos.y, 30);
    EXPECT_FLOAT_EQ(size.width, 400);
    EXPECT_FLOAT_EQ(size.height, 300);
}

// A placement record from the user's files that would put the dialog off
// the screen, or give it no size, does not lose the dialog.
TEST_F(UiOptionsTest, AStoredPlacementOffTheScreenOrOfNoSizeStillShowsTheDialog) {
    FrameSize screen{};
    FrameGetRects(0, nullptr, &screen, nullptr, nullptr);
    const struct {
        PrefWindow stored;
        const char* what;
    } cases[] = {
        {{12, 5000, 5400, 5300, 5000}, "far past the right and bottom"},
        {{12, -900, 300, -500, 0}, "left of the screen"},
        {{12, 100, 100, 100, 100}, "no size"},
        {{12, 300, 50, 100, 400}, "negative size"},
    };
    for (const auto& c : cases) {
        PrefSetWindow(UI_OPTIONS_PREF_WINDOW, &c.stored);
        Open();
        FramePoint pos{};
        FrameSize size{};
        FrameGetRects(m_options, &pos, &size, nullptr, nullptr);
        EXPECT_GT(size.width, 0) << c.what;
        EXPECT_GT(size.height, 0) << c.what;
        EXPECT_GE(pos.x, 0) << c.what;
        EXPECT_GE(pos.y, 0) << c.what;
        EXPECT_LE(pos.x + size.width, screen.width + 0.5f) << c.what;
        EXPECT_LE(pos.y + size.height, screen.height + 0.5f) << c.what;
        Close();
    }
}

TEST_F(UiOptionsTest, OpenedForCustomizingItShowsThatPageAndRemembersNothing) {
    Open();
    FrameSendMsg(Tabs(), CTL_PAGE_MSG_SELECT, reinterpret_cast<void*>(intptr_t(UI_OPTIONS_PAGE_SOUND)), nullptr);
    Notify(Tabs(), CTL_PAGE_NOTIFY_SELECTED, UI_OPTIONS_PAGE_SOUND);
    Close();
    Probe(UI_MSG_CUSTOMIZE_MODE);
    Open(0x2020);
    EXPECT_EQ(CurrentPage(), UI_OPTIONS_PAGE_CUSTOMIZE);
    EXPECT_EQ(CustomizeModes(), (std::vector<uint32_t>{1}));
    FrameSendMsg(Tabs(), CTL_PAGE_MSG_SELECT, reinterpret_cast<void*>(intptr_t(UI_OPTIONS_PAGE_GENERAL)), nullptr);
    Notify(Tabs(), CTL_PAGE_NOTIFY_SELECTED, UI_OPTIONS_PAGE_GENERAL);
    Close();
    Open();
    EXPECT_EQ(CurrentPage(), UI_OPTIONS_PAGE_SOUND);
}

// ---- The General page ---------------------------------------------------------------

class UiOptGeneralTest : public OptionsTest {
protected:
    FrameId General() {
        if (!m_options)
            Open();
        return Page(UI_OPTIONS_PAGE_GENERAL);
    }
    FrameId Control(int32_t code) { return FrameGetChild(General(), code); }
};

// Every box writes its own flag, inverted where it shows the opposite.
TEST_F(UiOptGeneralTest, EachCheckBoxWritesItsFlag) {
    GcSetHomeRegion(1);
    General();
    uint32_t count = 0;
    const UiOptGeneralCheck* checks = UiOptGeneralChecks(&count);
    ASSERT_EQ(count, 21u);
    for (uint32_t i = 0; i < count; ++i) {
        const UiOptGeneralCheck& check = checks[i];
        const FrameId box = Control(check.code);
        ASSERT_NE(box, 0u) << check.code;
        PrefSetFlag(check.flag, 0);
        Notify(box, CTL_BTN_NOTIFY_CHECKED);
        EXPECT_EQ(PrefGetFlag(check.flag), check.inverted ? 0u : 1u) << check.code;
        Notify(box, CTL_BTN_NOTIFY_UNCHECKED);
        EXPECT_EQ(PrefGetFlag(check.flag), check.inverted ? 1u : 0u) << check.code;
    }
}

TEST_F(UiOptGeneralTest, BoxesShowTheirFlagsAndTheInvertedOnesShowThemCleared) {
    PrefSetFlag(23, 0);   // mouse walking not disabled
    PrefSetFlag(21, 1);   // mouse action disabled
    PrefSetFlag(60, 0);
    PrefSetFlag(86, 1);   // chat time stamps
    PrefSetFlag(85, 0);
    General();
    EXPECT_TRUE(CtlBtnIsChecked(Control(7)));
    EXPECT_FALSE(CtlBtnIsChecked(Control(6)));
    EXPECT_TRUE(CtlBtnIsChecked(Control(22)));
    EXPECT_TRUE(CtlBtnIsChecked(Control(12)));
    EXPECT_FALSE(CtlBtnIsChecked(Control(11)));
    EXPECT_EQ(Control(UI_OPT_GENERAL_CHECK_KOREAN_RATINGS), 0u) << "only for home region 1";
}

TEST_F(UiOptGeneralTest, SlidersListsAndTheCameraGetTheirValues) {
    Probe(UI_MSG_CHAT_FILTER_CHANGED);
    General();
    Notify(Control(UI_OPT_GENERAL_FLOATER_SCALE_SLIDER), CTL_SLIDER_NOTIFY_CHANGED, 35);
    EXPECT_EQ(PrefGetValue(7), 35u);
    Notify(Control(UI_OPT_GENERAL_CAMERA_FOV_SLIDER), CTL_SLIDER_NOTIFY_RELEASED, 80);
    EXPECT_EQ(PrefGetValue(36), 80u);
    Notify(Control(UI_OPT_GENERAL_CAMERA_ROTATE_SLIDER), CTL_SLIDER_NOTIFY_CHANGED, 150);
    EXPECT_EQ(PrefGetValue(37), 150u);
    Notify(Control(UI_OPT_GENERAL_CLOCK_LIST), CTL_DROP_LIST_NOTIFY_SELECTION, 1);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_CLOCK_MODE), 1u);
    Notify(Control(UI_OPT_GENERAL_FILTER_LIST), CTL_DROP_LIST_NOTIFY_SELECTION, 2);
    EXPECT_EQ(PrefGetChatFilterLevel(), 2u);
    const auto filter = BroadcastsOf(UI_MSG_CHAT_FILTER_CHANGED);
    ASSERT_EQ(filter.size(), 1u);
    EXPECT_EQ(filter[0].word, 2u);
}

// Values are shown inside the controls' ranges (a clock mode of 2 or more
// selects the third item; the filter level 3 of home regions 5 and 6 the
// third item) and nothing stored is written by opening the page.
TEST_F(UiOptGeneralTest, StoredValuesAreShownInRangeAndNotRewritten) {
    static const PrefHost s_region5{nullptr, [] { return int32_t(5); }, nullptr, nullptr, nullptr, nullptr};
    PrefSetHost(&s_region5);
    GcSetHomeRegion(5);
    PrefSetValue(PREF_VALUE_CLOCK_MODE, 2);
    PrefChanges().clear();
    General();
    EXPECT_EQ(PrefGetChatFilterLevel(), 3u);
    EXPECT_EQ(CtlDropListGetSelection(Control(UI_OPT_GENERAL_CLOCK_LIST)), 2u);
    EXPECT_EQ(CtlDropListGetSelection(Control(UI_OPT_GENERAL_FILTER_LIST)), 2u);
    EXPECT_EQ(CtlSliderGetValue(Control(UI_OPT_GENERAL_CAMERA_FOV_SLIDER)), int32_t(PrefGetValue(36)));
    EXPECT_TRUE(PrefChanges().empty()) << "opening the page stores nothing";
    Close();
    PrefSetHost(nullptr);
}

TEST_F(UiOptGeneralTest, HomeRegionsFiveAndSixCannotChangeTheFilter) {
    for (uint32_t region : {5u, 6u}) {
        GcSetHomeRegion(region);
        General();
        EXPECT_FALSE(FrameIsEnabled(Control(UI_OPT_GENERAL_FILTER_LIST))) << region;
        Close();
    }
}

// Each language's own name decodes in that language; the lists wait for
// all eleven.
TEST_F(UiOptGeneralTest, LanguageListsWaitForEveryNativeNameAndThenShowThem) {
    m_strings->SetDeferred(true);
    General();
    EXPECT_FALSE(FrameIsEnabled(Control(UI_OPT_GENERAL_LANGUAGES_LIST)));
    EXPECT_FALSE(FrameIsEnabled(Control(UI_OPT_GENERAL_LANGUAGES_AUDIO_LIST)));
    m_strings->Pump();
    Step();
    m_strings->Pump();
    Step();
    EXPECT_TRUE(FrameIsEnabled(Control(UI_OPT_GENERAL_LANGUAGES_LIST)));
    EXPECT_TRUE(FrameIsEnabled(Control(UI_OPT_GENERAL_LANGUAGES_AUDIO_LIST)));
    const FrameId audio = Control(UI_OPT_GENERAL_LANGUAGES_AUDIO_LIST);
    ASSERT_GE(CtlDropListGetCount(audio), 2u);
    EXPECT_EQ(CtlDropListGetItemData(audio, 0), UI_OPT_AUDIO_FOLLOWS_TEXT);
}

TEST_F(UiOptGeneralTest, ChoosingTheFollowingAudioItemWhenAlreadyFollowingChangesNothing) {
    PrefSetFlag(19, 1);
    General();
    PrefChanges().clear();
    Notify(Control(UI_OPT_GENERAL_LANGUAGES_AUDIO_LIST), CTL_DROP_LIST_NOTIFY_SELECTION, 0);
    EXPECT_TRUE(PrefChanges().empty());
    EXPECT_EQ(PrefGetFlag(19), 1u);
}

}  // namespace
