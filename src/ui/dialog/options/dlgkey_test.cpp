// The Keys page: the working map, the capture box, Bind, Unbind, Reset and
// Revert; the map stored after every change and installed as the frame
// system's key remap.
#include "ui/dialog/options/dlgoptions_fixture.h"

#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctllist.h"
#include "game/const/key.h"
#include "sys/user/user.h"
#include "sys/user/user_backend.h"

#include <algorithm>
#include <cstring>

namespace {

using optionstest::OptionsTest;

// Opens the Keys page in the options dialog and follows each change from the controls to the
// stored map, and for Bind on to the frame system's remap. The fixture installs a preference host
// that supplies the default key map, and the dialog is opened by the first call to Keys, which the
// control lookups go through. Most tests send the notifications of list, box and buttons by hand.
// The last one sends system key events instead, so that the capture box's own handling runs.
const PrefHost s_keyHost{ConstKeyGetDefaultMap, nullptr, nullptr, nullptr, nullptr, nullptr};

class UiOptKeysTest : public OptionsTest {
protected:
    void SetUp() override {
        OptionsTest::SetUp();
        // The product's default map, as the client's start gives it.
        PrefSetHost(&s_keyHost);
        // The host has to be in place before the reset and load, so that the preferences take
        // their key map from it.
        PrefTestingReset();
        PrefLoad();
        uigametest::UiGameRegisterCounter("UiOptKeys s_instance", UiOptKeysInstanceCounter());
    }
    void TearDown() override {
        // The base teardown runs while the host is still set; only then is it removed, so that
        // later tests do not inherit it.
        OptionsTest::TearDown();
        PrefSetHost(nullptr);
    }
    FrameId Keys() {
        if (!m_options) {
            Open();
            FrameSendMsg(Tabs(), CTL_PAGE_MSG_SELECT, reinterpret_cast<void*>(intptr_t(UI_OPTIONS_PAGE_KEYS)), nullptr);
            Step();
        }
        return Page(UI_OPTIONS_PAGE_KEYS);
    }
    FrameId Control(int32_t code) { return FrameGetChild(Keys(), code); }
    // Sets the list's selection and then sends the page the notification by hand. The page needs
    // both: the notification makes it refresh, and the refresh reads the selection from the list.
    void SelectAction(uint32_t action) {
        const FrameId list = UiOptKeysGetActionList(Keys());
        FrameSendMsg(list, CTL_FRAME_LIST_MSG_SELECT_ITEM, reinterpret_cast<void*>(intptr_t(action)), nullptr);
        Notify(FrameGetChild(Keys(), UI_OPT_KEYS_ACTIONS), CTL_FRAME_LIST_NOTIFY_SELECTED, action);
    }
    // The keys list 5 shows, by their parameter.
    std::vector<uint32_t> BoundKeys() {
        std::vector<uint32_t> keys;
        const FrameId list = Control(UI_OPT_KEYS_BOUND);
        const uint32_t rows = CtlListGetRowCount(list);
        // Reads the rows in the order shown, so the comparisons below check the order as well as
        // the keys.
        for (uint32_t row = 0; row < rows; ++row) {
            CtlListItem item{};
            item.fieldMask = CTL_LIST_FIELD_PARAM | CTL_LIST_FIELD_INDEX;
            item.index = row;
            CtlListGetItem(list, &item);
            keys.push_back(item.param);
        }
        return keys;
    }
    // Speaks to the page directly and goes around the box's key handling, so the box itself stays
    // empty.
    void Capture(int32_t key) { Notify(Control(UI_OPT_KEYS_CAPTURE), UI_KEY_CAPTURE_NOTIFY_KEY, uintptr_t(intptr_t(key))); }
    void Click(int32_t code) { Notify(Control(code), CTL_BTN_NOTIFY_CLICKED); }
    // Sends a press and a release, then steps twice so that the effects have arrived before the
    // caller checks them.
    void Tap(uint32_t vk) {
        SysUserOsKey(vk, true);
        SysUserOsKey(vk, false);
        Step();
        Step();
    }
};

TEST_F(UiOptKeysTest, TheFirstActionIsShownWithItsKeysAndTheButtonsStartClosed) {
    Keys();
    int32_t selected = 0;
    // The page selects action 128 itself while it is being created.
    ASSERT_TRUE(CtlFrameListGetSelection(UiOptKeysGetActionList(Keys()), &selected));
    EXPECT_EQ(selected, 128);
    EXPECT_EQ(BoundKeys(), (std::vector<uint32_t>{21})) << "Space walks forward";
    EXPECT_FALSE(FrameIsEnabled(Control(UI_OPT_KEYS_BIND)));
    EXPECT_FALSE(FrameIsEnabled(Control(UI_OPT_KEYS_UNBIND)));
    EXPECT_FALSE(FrameIsEnabled(Control(UI_OPT_KEYS_RESET))) << "the map is the default";
    EXPECT_FALSE(FrameIsEnabled(Control(UI_OPT_KEYS_REVERT)));
    // 170 actions in the list.
    uint32_t items = 0;
    // The actions run from 128 to 297, and 298 - 128 = 170.
    for (uint32_t action = 128; action < 298; ++action)
        items += CtlFrameListGetItemFrameId(UiOptKeysGetActionList(Keys()), int32_t(action)) != 0;
    EXPECT_EQ(items, 170u);
}

// Binding a key that already triggers another action moves it; the map is
// stored at once and becomes the frame system's remap.
TEST_F(UiOptKeysTest, BindMovesTheKeyAndStoresTheMap) {
    Keys();
    SelectAction(141);   // the options: F11 by default
    EXPECT_EQ(BoundKeys(), (std::vector<uint32_t>{42}));
    Capture(75);   // K, bound to 143
    EXPECT_TRUE(FrameIsEnabled(Control(UI_OPT_KEYS_BIND)));
    PrefChanges().clear();
    Click(UI_OPT_KEYS_BIND);
    EXPECT_EQ(PrefGetKeyMap()[75], 141u);
    // Bind appends the new row below the existing one rather than rebuilding the list.
    EXPECT_EQ(BoundKeys(), (std::vector<uint32_t>{42, 75}));
    EXPECT_FALSE(FrameIsEnabled(Control(UI_OPT_KEYS_BIND))) << "the capture is cleared";
    EXPECT_TRUE(FrameIsEnabled(Control(UI_OPT_KEYS_RESET)));
    EXPECT_TRUE(FrameIsEnabled(Control(UI_OPT_KEYS_REVERT)));
    uint32_t remap[FRAME_KEY_REMAP_COUNT];
    FrameGetKeyRemap(FRAME_KEY_REMAP_COUNT, remap);
    EXPECT_EQ(remap[75], 141u) << "installed as the key remap";
    // Choosing another action rebuilds the list from the map, which shows that overwriting the
    // entry took K from 143.
    SelectAction(143);
    EXPECT_EQ(BoundKeys(), std::vector<uint32_t>{}) << "K left its old action";

    // A key already bound to the chosen action cannot be bound again.
    SelectAction(141);
    Capture(75);
    EXPECT_FALSE(FrameIsEnabled(Control(UI_OPT_KEYS_BIND)));
    Capture(116);
    EXPECT_FALSE(FrameIsEnabled(Control(UI_OPT_KEYS_BIND)));
}

TEST_F(UiOptKeysTest, UnbindLeavesTheKeyToItselfAndResetAndRevertRestoreMaps) {
    Keys();
    SelectAction(141);
    // The notification opens the button, but the click handler asks the list for its selected row,
    // so the test has to set both.
    CtlListSetSelection(Control(UI_OPT_KEYS_BOUND), 0);
    Notify(Control(UI_OPT_KEYS_BOUND), CTL_LIST_NOTIFY_SELECTION, 0);
    EXPECT_TRUE(FrameIsEnabled(Control(UI_OPT_KEYS_UNBIND)));
    Click(UI_OPT_KEYS_UNBIND);
    EXPECT_EQ(PrefGetKeyMap()[42], 42u) << "the key itself, not 116";
    EXPECT_EQ(BoundKeys(), std::vector<uint32_t>{});
    EXPECT_TRUE(FrameIsEnabled(Control(UI_OPT_KEYS_REVERT)));

    // The page was opened with the default map, so Reset also brings back the map Revert compares
    // with, and both buttons close.
    Click(UI_OPT_KEYS_RESET);
    EXPECT_EQ(std::memcmp(PrefGetKeyMap(), ConstKeyGetDefaultMap(), CONST_KEYS * sizeof(uint32_t)), 0);
    EXPECT_FALSE(FrameIsEnabled(Control(UI_OPT_KEYS_RESET)));
    EXPECT_FALSE(FrameIsEnabled(Control(UI_OPT_KEYS_REVERT))) << "back at the map of the opening";

    // Action 141 is still selected, so K goes from 143 to 141 and Revert has an entry to put back.
    Capture(75);
    Click(UI_OPT_KEYS_BIND);
    Click(UI_OPT_KEYS_REVERT);
    EXPECT_EQ(PrefGetKeyMap()[75], 143u);
    EXPECT_FALSE(FrameIsEnabled(Control(UI_OPT_KEYS_REVERT)));
}

// The capture box: Backspace captures in an empty box and clears a full
// one; Escape, Enter and Tab are captured only in an empty box.
TEST_F(UiOptKeysTest, TheCaptureBoxTakesTheNextKey) {
    Keys();
    const FrameId box = Control(UI_OPT_KEYS_CAPTURE);
    // The box needs the focus to receive the keys, and gaining it is what registers Escape and the
    // function keys.
    FrameSetFocus(box);
    Step();
    ASSERT_EQ(FrameGetFocus(), box);
    const FrameId bind = Control(UI_OPT_KEYS_BIND);
    Tap(SYS_VK_BACK);
    EXPECT_GT(CtlEditGetTextLength(box), 0u) << "Backspace in an empty box is captured";
    EXPECT_TRUE(FrameIsEnabled(bind));
    Tap(SYS_VK_BACK);
    EXPECT_EQ(CtlEditGetTextLength(box), 0u) << "and clears a full one";
    EXPECT_FALSE(FrameIsEnabled(bind));
    // The Backspace before this emptied the box, which matters: with text in it, Escape would not
    // be captured.
    Tap(SYS_VK_ESCAPE);
    EXPECT_GT(CtlEditGetTextLength(box), 0u) << "Escape in an empty box is captured";
    EXPECT_TRUE(FrameIsValid(m_options)) << "and closes nothing";
    EXPECT_TRUE(FrameIsEnabled(bind));
    // The box still shows Escape here; an ordinary key replaces the earlier capture without
    // clearing it first.
    Tap('Q');
    EXPECT_TRUE(FrameIsEnabled(bind)) << "Q may be bound";
    Click(UI_OPT_KEYS_BIND);
    // Key 81 is Q, and 128 is the action selected since the page opened.
    EXPECT_EQ(PrefGetKeyMap()[81], 128u);
    EXPECT_EQ(CtlEditGetTextLength(box), 0u);
}

}  // namespace
