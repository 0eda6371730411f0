/*
 * Plays the back end's part by injecting keys, mouse input and program switches, and checks which
 * messages the recording windows receive. An injection changes the keyboard's state at once and
 * queues its messages; Pump lets the thread take them, and a Recorder keeps them in order of
 * arrival. Checks placed before Pump therefore see the thread's own state as it was, which several
 * tests rely on. The keyboard state outlives a single window, so tests release the keys they leave
 * down.
 */
#include "sys/user/user_test_util.h"

#include "sys/time/sysclock_testing.h"

#include <atomic>
#include <thread>

using namespace usertest;

namespace {

using InputTest = UserTest;

// Cuts the eight scan code bits out of a key message's lParam.
uint32_t Scan(intptr_t lParam) { return (uint32_t(lParam) >> SYS_KF_SCAN_SHIFT) & 0xFF; }
bool Bit(intptr_t lParam, uint32_t bit) { return (uint32_t(lParam) & bit) != 0; }

// Keeps the order of arrival and includes the character messages, whose numbers lie inside the
// compared range. Callers that want presses and releases alone filter once more.
std::vector<Rec> KeyMessages(const Recorder& rec) {
    std::vector<Rec> out;
    for (const Rec& r : rec.Log())
        if (r.message >= SYS_WM_KEYDOWN && r.message <= SYS_WM_SYSCHAR)
            out.push_back(r);
    return out;
}

// All rows are injected in one run, so each row's expected flags depend on the keys that earlier
// rows left down.
TEST_F(InputTest, KeyMessagesCarryTheScanCodeAndTheFlags) {
    Recorder rec;
    // Alt+F4 comes by below: the window stays.
    rec.SetHandler([](SysHwnd, uint32_t m, uintptr_t, intptr_t) -> std::optional<intptr_t> {
        // Answering the close message here keeps the window alive, as the rows after Alt+F4 still
        // need it as their target.
        if (m == SYS_WM_CLOSE)
            return 0;
        return std::nullopt;
    });
    SysHwnd w = MakeWindow(&rec);
    // vk, down and flags are injected; the fields after them are what the message must carry.
    struct Case {
        uint32_t vk;
        bool down;
        uint32_t flags;
        uint32_t message, wParam, scan;
        bool extended, alt, repeat;
    };
    // Sides come back as the generic key: the right Control shows in the extended flag, the right
    // Shift in scan code 0x36. The second Up is a repeat although it comes from the keypad,
    // because both share one key state. Each release has repeat set, even that of SYS_VK_SNAPSHOT,
    // which was never pressed. In the last two rows Control is down first, so Alt arrives as an
    // ordinary key without the Alt bit.
    const Case cases[] = {
        {'A', true, 0, SYS_WM_KEYDOWN, 'A', 0x1E, false, false, false},
        {'A', true, 0, SYS_WM_KEYDOWN, 'A', 0x1E, false, false, true},   // auto-repeat
        {'A', false, 0, SYS_WM_KEYUP, 'A', 0x1E, false, false, true},
        {SYS_VK_RCONTROL, true, 0, SYS_WM_KEYDOWN, SYS_VK_CONTROL, 0x1D, true, false, false},
        {SYS_VK_RCONTROL, false, 0, SYS_WM_KEYUP, SYS_VK_CONTROL, 0x1D, true, false, true},
        {SYS_VK_RSHIFT, true, 0, SYS_WM_KEYDOWN, SYS_VK_SHIFT, 0x36, false, false, false},
        {SYS_VK_RSHIFT, false, 0, SYS_WM_KEYUP, SYS_VK_SHIFT, 0x36, false, false, true},
        {SYS_VK_UP, true, 0, SYS_WM_KEYDOWN, SYS_VK_UP, 0x48, true, false, false},
        {SYS_VK_UP, true, SYS_USER_KEY_KEYPAD, SYS_WM_KEYDOWN, SYS_VK_UP, 0x48, false, false, true},
        {SYS_VK_RETURN, true, SYS_USER_KEY_KEYPAD, SYS_WM_KEYDOWN, SYS_VK_RETURN, 0x1C, true, false, false},
        {SYS_VK_MENU, true, 0, SYS_WM_SYSKEYDOWN, SYS_VK_MENU, 0x38, false, true, false},
        {SYS_VK_F4, true, 0, SYS_WM_SYSKEYDOWN, SYS_VK_F4, 0x3E, false, true, false},
        {SYS_VK_F4, false, 0, SYS_WM_SYSKEYUP, SYS_VK_F4, 0x3E, false, true, true},
        {SYS_VK_MENU, false, 0, SYS_WM_SYSKEYUP, SYS_VK_MENU, 0x38, false, true, true},
        {SYS_VK_F10, true, 0, SYS_WM_SYSKEYDOWN, SYS_VK_F10, 0x44, false, false, false},
        {SYS_VK_F10, false, 0, SYS_WM_SYSKEYUP, SYS_VK_F10, 0x44, false, false, true},
        {SYS_VK_SNAPSHOT, false, 0, SYS_WM_KEYUP, SYS_VK_SNAPSHOT, 0x37, true, false, true},   // up only
        {SYS_VK_CONTROL, true, 0, SYS_WM_KEYDOWN, SYS_VK_CONTROL, 0x1D, false, false, false},
        {SYS_VK_MENU, true, 0, SYS_WM_KEYDOWN, SYS_VK_MENU, 0x38, false, false, false},   // Control+Alt
    };
    for (const Case& c : cases)
        SysUserOsKey(c.vk, c.down, c.flags);
    Pump();
    std::vector<Rec> got;
    // Pump also brings characters, for 'A' for instance; without them the messages line up one to
    // one with the rows.
    for (const Rec& r : KeyMessages(rec))
        if (r.message != SYS_WM_CHAR && r.message != SYS_WM_SYSCHAR)
            got.push_back(r);
    // An assertion that ends the test, since the loop below indexes both lists by the same
    // position.
    ASSERT_EQ(got.size(), std::size(cases));
    for (size_t i = 0; i < got.size(); ++i) {
        const Case& c = cases[i];
        const Rec& r = got[i];
        SCOPED_TRACE(testing::Message() << "case " << i);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.wParam, c.wParam);
        EXPECT_EQ(Scan(r.lParam), c.scan);
        EXPECT_EQ(Bit(r.lParam, SYS_KF_EXTENDED), c.extended);
        EXPECT_EQ(Bit(r.lParam, SYS_KF_ALTDOWN), c.alt);
        EXPECT_EQ(Bit(r.lParam, SYS_KF_REPEAT), c.repeat);
        EXPECT_EQ(Bit(r.lParam, SYS_KF_UP), !c.down);
        // The auto-repeat of 'A' arrives as its own message with a count of 1; it is not folded
        // into the first.
        EXPECT_EQ(r.lParam & 0xFFFF, 1);
    }
    // The rows leave exactly these four keys down: Alt, Control, Up and the keypad's Return.
    SysUserOsKey(SYS_VK_MENU, false);
    SysUserOsKey(SYS_VK_CONTROL, false);
    SysUserOsKey(SYS_VK_UP, false);
    SysUserOsKey(SYS_VK_RETURN, false, SYS_USER_KEY_KEYPAD);
    Pump();
    SysDestroyWindow(w);
}

TEST_F(InputTest, TheScanCodesLeadBackToTheKeysInTheUsLayout) {
    // What the input translation does with a key message: scan code to a
    // virtual key through the US layout, plus the extended bit.
    Recorder rec;
    SysHwnd w = MakeWindow(&rec);
    // mapped is the key that the scan code alone leads back to, which need not be the key that was
    // pressed.
    struct Case {
        uint32_t vk, flags;
        uint32_t mapped;
        bool extended;
    };
    // Keypad digits share their scan codes with the navigation keys, so keypad 8 leads back to Up.
    // The keypad's divide key shares its code with SYS_VK_OEM_2, and only the extended bit tells
    // the two apart.
    const Case cases[] = {
        {SYS_VK_NUMPAD0 + 8, 0, SYS_VK_UP, false},    {SYS_VK_NUMPAD0, 0, SYS_VK_INSERT, false},
        {SYS_VK_DECIMAL, 0, SYS_VK_DELETE, false},    {SYS_VK_NUMPAD0 + 5, 0, SYS_VK_CLEAR, false},
        {SYS_VK_DIVIDE, 0, SYS_VK_OEM_2, true},       {SYS_VK_OEM_2, 0, SYS_VK_OEM_2, false},
        {SYS_VK_MULTIPLY, 0, SYS_VK_MULTIPLY, false}, {SYS_VK_NUMLOCK, 0, SYS_VK_NUMLOCK, true},
        {SYS_VK_RMENU, 0, SYS_VK_MENU, true},         {SYS_VK_LCONTROL, 0, SYS_VK_CONTROL, false},
        {SYS_VK_RSHIFT, 0, SYS_VK_SHIFT, false},      {SYS_VK_HOME, SYS_USER_KEY_KEYPAD, SYS_VK_HOME, false},
        {SYS_VK_NEXT, 0, SYS_VK_NEXT, true},          {SYS_VK_OEM_7, 0, SYS_VK_OEM_7, false},
        {SYS_VK_F1 + 11, 0, SYS_VK_F1 + 11, false},   {'Z', 0, 'Z', false},
    };
    for (const Case& c : cases) {
        // Each row starts from an empty log, so exactly one press may be found.
        rec.Clear();
        SysUserOsKey(c.vk, true, c.flags);
        SysUserOsKey(c.vk, false, c.flags);
        Pump();
        std::vector<Rec> down = rec.Of(SYS_WM_KEYDOWN);
        // The right Alt arrives as a system key, so both kinds of press are collected before
        // counting.
        for (const Rec& r : rec.Of(SYS_WM_SYSKEYDOWN))
            down.push_back(r);
        ASSERT_EQ(down.size(), 1u) << c.vk;
        EXPECT_EQ(SysMapVirtualKeyEx(Scan(down[0].lParam), SYS_MAPVK_VSC_TO_VK, SYS_HKL_US), c.mapped) << c.vk;
        EXPECT_EQ(Bit(down[0].lParam, SYS_KF_EXTENDED), c.extended) << c.vk;
    }
    SysDestroyWindow(w);
}

TEST_F(InputTest, TheUsLayoutMapsKeysScanCodesAndCharacters) {
    EXPECT_EQ(SysLoadKeyboardLayout("00000409", SYS_KLF_ACTIVATE), SYS_HKL_US);
    // Any layout other than the US one is expected to fail to load, and the active layout checked
    // next stays the US one.
    EXPECT_EQ(SysLoadKeyboardLayout("00000407", SYS_KLF_ACTIVATE), 0u);
    EXPECT_EQ(SysGetKeyboardLayout(0), SYS_HKL_US);
    // Room for the eight characters of the name and the terminating zero.
    char name[9];
    ASSERT_TRUE(SysGetKeyboardLayoutName(name));
    EXPECT_STREQ(name, "00000409");

    struct Case {
        uint32_t code, type, expect;
    };
    // The plain scan code mapping gives generic keys, the EX mapping gives sides: 0x1D is Control
    // in one and the left Control in the other, while the prefix 0xE0 selects the right one.
    // Characters are those without Shift, except that letters are upper case. Unknown codes such
    // as 0x1FF and the unknown mapping type 9 give 0.
    const Case cases[] = {
        {'A', SYS_MAPVK_VK_TO_VSC, 0x1E},
        {SYS_VK_SHIFT, SYS_MAPVK_VK_TO_VSC, 0x2A},
        {SYS_VK_RSHIFT, SYS_MAPVK_VK_TO_VSC, 0x36},
        {SYS_VK_CONTROL, SYS_MAPVK_VK_TO_VSC, 0x1D},
        {SYS_VK_NUMPAD0 + 7, SYS_MAPVK_VK_TO_VSC, 0x47},
        {SYS_VK_LEFT, SYS_MAPVK_VK_TO_VSC, 0x4B},
        {SYS_VK_KANA, SYS_MAPVK_VK_TO_VSC, 0},
        {0x36, SYS_MAPVK_VSC_TO_VK, SYS_VK_SHIFT},
        {0x1D, SYS_MAPVK_VSC_TO_VK, SYS_VK_CONTROL},
        {0x39, SYS_MAPVK_VSC_TO_VK, SYS_VK_SPACE},
        {0x29, SYS_MAPVK_VSC_TO_VK, SYS_VK_OEM_3},
        {0x7F, SYS_MAPVK_VSC_TO_VK, 0},
        {0x1FF, SYS_MAPVK_VSC_TO_VK, 0},
        {0x36, SYS_MAPVK_VSC_TO_VK_EX, SYS_VK_RSHIFT},
        {0x1D, SYS_MAPVK_VSC_TO_VK_EX, SYS_VK_LCONTROL},
        {0xE01D, SYS_MAPVK_VSC_TO_VK_EX, SYS_VK_RCONTROL},
        {0xE038, SYS_MAPVK_VSC_TO_VK_EX, SYS_VK_RMENU},
        {0xE035, SYS_MAPVK_VSC_TO_VK_EX, SYS_VK_DIVIDE},
        {'A', SYS_MAPVK_VK_TO_CHAR, 'A'},
        {'7', SYS_MAPVK_VK_TO_CHAR, '7'},
        {SYS_VK_OEM_1, SYS_MAPVK_VK_TO_CHAR, ';'},
        {SYS_VK_OEM_5, SYS_MAPVK_VK_TO_CHAR, '\\'},
        {SYS_VK_SPACE, SYS_MAPVK_VK_TO_CHAR, ' '},
        {SYS_VK_ADD, SYS_MAPVK_VK_TO_CHAR, '+'},
        {SYS_VK_RETURN, SYS_MAPVK_VK_TO_CHAR, '\r'},
        {SYS_VK_UP, SYS_MAPVK_VK_TO_CHAR, 0},
        {'A', 9, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SysMapVirtualKeyEx(c.code, c.type, SYS_HKL_US), c.expect) << std::hex << c.code << " " << c.type;
    // A layout handle other than the US one maps nothing.
    EXPECT_EQ(SysMapVirtualKeyEx('A', SYS_MAPVK_VK_TO_VSC, 0x04070407), 0u);

    // Every virtual key with a scan code comes back from it (sides folded).
    for (uint32_t vk = 1; vk < 0xFF; ++vk) {
        uint32_t scan = SysMapVirtualKeyEx(vk, SYS_MAPVK_VK_TO_VSC, SYS_HKL_US);
        // Keys without a scan code have nothing to lead back from; the others listed share a code,
        // so the way back may end at the other key.
        if (!scan || (vk >= SYS_VK_NUMPAD0 && vk <= SYS_VK_DIVIDE) || vk == SYS_VK_PAUSE ||
            vk == SYS_VK_SNAPSHOT || (vk >= SYS_VK_PRIOR && vk <= SYS_VK_DOWN) || vk == SYS_VK_INSERT ||
            vk == SYS_VK_DELETE || vk == SYS_VK_RETURN || vk == SYS_VK_NUMLOCK)
            continue;   // keys that share a scan code with another key
        uint32_t back = SysMapVirtualKeyEx(scan, SYS_MAPVK_VSC_TO_VK, SYS_HKL_US);
        // The side keys lie in pairs in the order of the generic keys, so half the distance finds
        // the generic one. The right Control is 3 places after the left Shift, and 3 / 2 = 1 gives
        // the key after SYS_VK_SHIFT, which is Control.
        uint32_t folded = vk >= SYS_VK_LSHIFT && vk <= SYS_VK_RMENU ? SYS_VK_SHIFT + (vk - SYS_VK_LSHIFT) / 2 : vk;
        EXPECT_EQ(back, folded) << std::hex << vk;
    }
}

// Two tables are compared: SysGetAsyncKeyState reads the keyboard, SysGetKeyState reads what this
// thread has taken from its queue. Down is the sign bit, hence the comparisons with 0.
TEST_F(InputTest, TheThreadStateFollowsTakenMessagesTheKeyboardStateChangesAtOnce) {
    Recorder rec;
    SysHwnd w = MakeWindow(&rec);
    SysUserOsKey(SYS_VK_RSHIFT, true);
    EXPECT_LT(SysGetAsyncKeyState(SYS_VK_SHIFT), 0);
    EXPECT_LT(SysGetAsyncKeyState(SYS_VK_RSHIFT), 0);
    EXPECT_EQ(SysGetAsyncKeyState(SYS_VK_LSHIFT), 0);
    EXPECT_EQ(SysGetKeyState(SYS_VK_SHIFT), 0) << "not taken yet";
    // Any thread reads the keyboard: the watchdog does.
    int16_t seenThere = 0;
    // The second thread has taken no messages and still sees the press, because the keyboard's
    // state belongs to no thread.
    std::thread other([&] { seenThere = SysGetAsyncKeyState(SYS_VK_SHIFT); });
    other.join();
    EXPECT_LT(seenThere, 0);
    Pump();
    EXPECT_LT(SysGetKeyState(SYS_VK_SHIFT), 0);
    EXPECT_LT(SysGetKeyState(SYS_VK_RSHIFT), 0);
    // The other side going up leaves Shift down.
    SysUserOsKey(SYS_VK_LSHIFT, true);
    // The generic Shift is worked out from both sides, so the left key's release must not clear it
    // while the right one is held.
    SysUserOsKey(SYS_VK_LSHIFT, false);
    Pump();
    EXPECT_LT(SysGetKeyState(SYS_VK_SHIFT), 0);
    SysUserOsKey(SYS_VK_RSHIFT, false);
    // The keyboard shows Shift up before Pump; the thread's table follows after it.
    EXPECT_EQ(SysGetAsyncKeyState(SYS_VK_SHIFT), 0);
    Pump();
    EXPECT_GE(SysGetKeyState(SYS_VK_SHIFT), 0);

    // Mouse buttons are keys too.
    SysUserOsMouseMove(200, 200);
    // The cursor was moved first so that the press has a window to go to; the thread's table
    // changes only once that message is taken.
    SysUserOsMouseButton(SYS_USER_BUTTON_RIGHT, true);
    EXPECT_LT(SysGetAsyncKeyState(SYS_VK_RBUTTON), 0);
    Pump();
    EXPECT_LT(SysGetKeyState(SYS_VK_RBUTTON), 0);
    SysUserOsMouseButton(SYS_USER_BUTTON_RIGHT, false);
    Pump();
    EXPECT_GE(SysGetKeyState(SYS_VK_RBUTTON), 0);
    SysDestroyWindow(w);
}

// Follows the toggle bit through two presses with an auto-repeat between them: it turns on with
// the first press, survives the repeat and the release, and turns off with the second press.
TEST_F(InputTest, CapsLockTogglesOnEachPress) {
    Recorder rec;
    SysHwnd w = MakeWindow(&rec);
    auto toggled = [] { return (SysGetKeyState(SYS_VK_CAPITAL) & 1) != 0; };
    EXPECT_FALSE(toggled());
    SysUserOsKey(SYS_VK_CAPITAL, true);
    EXPECT_FALSE(toggled()) << "the thread has not taken the press yet";
    Pump();
    EXPECT_TRUE(toggled());
    // The key is still down from the press above, so this is a repeat and must not flip the
    // toggle.
    SysUserOsKey(SYS_VK_CAPITAL, true);   // auto-repeat
    SysUserOsKey(SYS_VK_CAPITAL, false);
    Pump();
    EXPECT_TRUE(toggled());
    SysUserOsKey(SYS_VK_CAPITAL, true);
    SysUserOsKey(SYS_VK_CAPITAL, false);
    Pump();
    EXPECT_FALSE(toggled());
    // The keyboard's lights, set from outside.
    SysUserOsSetKeyToggle(SYS_VK_CAPITAL, true);
    // No Pump is needed: the toggle is written straight into each queue's table.
    EXPECT_TRUE(toggled());
    SysUserOsSetKeyToggle(SYS_VK_CAPITAL, false);
    EXPECT_FALSE(toggled());
    SysDestroyWindow(w);
}

// Each row presses its held keys, types one key and looks at what lies between its down and up
// messages.
TEST_F(InputTest, TranslationGivesCharactersBetweenTheKeyMessages) {
    Recorder rec;
    SysHwnd w = MakeWindow(&rec);
    struct Case {
        std::vector<uint32_t> held;   // pressed before, released after
        uint32_t vk;
        bool caps;
        uint32_t charMessage;   // 0: none
        char16_t c;
    };
    // Shift and Caps Lock cancel out for 'A', while '1' ignores Caps Lock. Control with 'C' gives
    // 3, the letter's place in the alphabet. Alt alone turns the character into a system
    // character, and Control with Alt gives none at all.
    const Case cases[] = {
        {{}, 'A', false, SYS_WM_CHAR, u'a'},
        {{SYS_VK_SHIFT}, 'A', false, SYS_WM_CHAR, u'A'},
        {{}, 'A', true, SYS_WM_CHAR, u'A'},
        {{SYS_VK_SHIFT}, 'A', true, SYS_WM_CHAR, u'a'},
        {{SYS_VK_SHIFT}, '1', true, SYS_WM_CHAR, u'!'},
        {{}, SYS_VK_OEM_1, false, SYS_WM_CHAR, u';'},
        {{SYS_VK_SHIFT}, SYS_VK_OEM_7, false, SYS_WM_CHAR, u'"'},
        {{SYS_VK_CONTROL}, 'C', false, SYS_WM_CHAR, char16_t(3)},
        {{SYS_VK_CONTROL}, SYS_VK_OEM_4, false, SYS_WM_CHAR, char16_t(0x1B)},
        {{SYS_VK_CONTROL}, '1', false, 0, 0},
        {{SYS_VK_MENU}, 'X', false, SYS_WM_SYSCHAR, u'x'},
        {{SYS_VK_CONTROL, SYS_VK_MENU}, 'X', false, 0, 0},
        {{}, SYS_VK_NUMPAD0 + 5, false, SYS_WM_CHAR, u'5'},
        {{}, SYS_VK_RETURN, false, SYS_WM_CHAR, u'\r'},
        {{}, SYS_VK_BACK, false, SYS_WM_CHAR, u'\b'},
        {{}, SYS_VK_LEFT, false, 0, 0},
        {{}, SYS_VK_F1, false, 0, 0},
    };
    for (const Case& c : cases) {
        // Sets the toggle directly, so no Caps Lock key message gets into the log.
        SysUserOsSetKeyToggle(SYS_VK_CAPITAL, c.caps);
        for (uint32_t h : c.held)
            SysUserOsKey(h, true);
        Pump();
        // Clearing after the held keys have been taken makes the tested key's press the first
        // entry of the log.
        rec.Clear();
        SysUserOsKey(c.vk, true);
        SysUserOsKey(c.vk, false);
        Pump();
        // The held keys go up in reverse order, after the tested key, so their releases stand at
        // the end of the log.
        for (auto it = c.held.rbegin(); it != c.held.rend(); ++it)
            SysUserOsKey(*it, false);
        Pump();
        std::vector<Rec> got = KeyMessages(rec);
        SCOPED_TRACE(testing::Message() << "key " << c.vk);
        // At least two, not exactly two, because the releases of the held keys are in the log as
        // well.
        ASSERT_GE(got.size(), 2u);
        if (c.charMessage) {
            ASSERT_GE(got.size(), 3u);
            EXPECT_EQ(got[1].message, c.charMessage) << "between down and up";
            EXPECT_EQ(got[1].wParam, uintptr_t(c.c));
            // SysTranslateMessage copies lParam from the key message, so scan code and flags must
            // be equal.
            EXPECT_EQ(got[1].lParam, got[0].lParam) << "the key-down's flags";
        } else {
            // Without a character, the second entry is already the key's release.
            EXPECT_TRUE(got[1].message != SYS_WM_CHAR && got[1].message != SYS_WM_SYSCHAR);
        }
    }
    SysUserOsSetKeyToggle(SYS_VK_CAPITAL, false);
    SysDestroyWindow(w);
}

// Checks what the window's default handling makes of Alt: a menu command for Alt alone or with a
// character, and a close for Alt+F4.
TEST_F(InputTest, AltKeysReachTheDefaultProcedure) {
    Recorder rec;
    SysHwnd w = MakeWindow(&rec);
    // Collects the lParam of each menu command, which is the character or 0 for Alt alone. The low
    // four bits of the command are masked off before comparing.
    auto keyMenus = [&] {
        std::vector<intptr_t> out;
        for (const Rec& r : rec.Of(SYS_WM_SYSCOMMAND))
            if ((r.wParam & 0xFFF0) == SYS_SC_KEYMENU)
                out.push_back(r.lParam);
        return out;
    };
    // Alt alone asks for the window menu; Alt with Return asks with the character.
    SysUserOsKey(SYS_VK_MENU, true);
    SysUserOsKey(SYS_VK_MENU, false);
    Pump();
    EXPECT_EQ(keyMenus(), std::vector<intptr_t>{0});
    SysUserOsKey(SYS_VK_MENU, true);
    SysUserOsKey(SYS_VK_RETURN, true);
    SysUserOsKey(SYS_VK_RETURN, false);
    SysUserOsKey(SYS_VK_MENU, false);
    Pump();
    // The 0 is left from the first part. Alt with Return adds 13, the carriage return, and the
    // release of Alt adds no second 0, because another key was pressed in between.
    EXPECT_EQ(keyMenus(), (std::vector<intptr_t>{0, 13}));
    // Alt+F4 closes.
    SysUserOsKey(SYS_VK_MENU, true);
    SysUserOsKey(SYS_VK_F4, true);
    Pump();
    EXPECT_EQ(rec.Of(SYS_WM_CLOSE).size(), 1u);
    EXPECT_FALSE(SysIsWindow(w));
    // The window is gone, but the keys are still down on the keyboard and have to be released.
    SysUserOsKey(SYS_VK_F4, false);
    SysUserOsKey(SYS_VK_MENU, false);
    Pump();
}

TEST_F(InputTest, SynthesisedKeysArriveLikeTyping) {
    Recorder rec;
    SysHwnd w = MakeWindow(&rec);
    // With scan code 0 the code is looked up, here 0x51. The extended flag is not filled in for
    // the caller, so the press lacks it and the release, which passes it, has it.
    SysKeybdEvent(uint8_t(SYS_VK_NEXT), 0, 0, 0);
    SysKeybdEvent(uint8_t(SYS_VK_NEXT), 0, SYS_KEYEVENTF_KEYUP | SYS_KEYEVENTF_EXTENDEDKEY, 0);
    Pump();
    std::vector<Rec> keys = KeyMessages(rec);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].wParam, SYS_VK_NEXT);
    EXPECT_EQ(Scan(keys[0].lParam), 0x51u);
    EXPECT_FALSE(Bit(keys[0].lParam, SYS_KF_EXTENDED));
    EXPECT_TRUE(Bit(keys[1].lParam, SYS_KF_EXTENDED));
    SysDestroyWindow(w);
}

TEST_F(InputTest, MovesGoToTheWindowUnderTheCursorAndMerge) {
    Recorder ra, rb;
    // A window without a frame: its client coordinates start at its corner. The second window has
    // a caption, so its client area starts 3 pixels in and 26 down.
    SysHwnd a = MakeWindow(&ra, SYS_WS_POPUP | SYS_WS_VISIBLE, {0, 0, 100, 100});
    SysHwnd b = MakeWindow(&rb, SYS_WS_CAPTION | SYS_WS_VISIBLE, {200, 0, 300, 100});
    SysUserOsMouseMove(10, 20);
    SysUserOsMouseMove(11, 21);   // merges with the one before
    SysUserOsMouseMove(250, 50);
    SysUserOsMouseMove(250, 10);   // b's caption: no client message
    SysUserOsMouseMove(150, 50);   // nothing there
    SysUserOsMouseMove(-5, 5000);  // kept on the screen
    Pump();
    std::vector<Rec> ma = ra.Of(SYS_WM_MOUSEMOVE), mb = rb.Of(SYS_WM_MOUSEMOVE);
    ASSERT_EQ(ma.size(), 1u);
    // Of the two merged moves, the later position is the one that remains.
    EXPECT_EQ(ma[0].lParam, intptr_t(11 | 21 << 16));
    ASSERT_EQ(mb.size(), 1u);
    // Client coordinates: 250 - 203 = 47 and 50 - 26 = 24.
    EXPECT_EQ(mb[0].lParam, intptr_t((250 - 203) | (50 - 26) << 16));
    SysPoint p;
    SysGetCursorPos(&p);
    EXPECT_EQ(p.x, 0);
    // The requested y of 5000 ends on the last row of a screen 1080 high; x goes from -5 to 0.
    EXPECT_EQ(p.y, 1079);
    SysDestroyWindow(a);
    SysDestroyWindow(b);
}

TEST_F(InputTest, ButtonsAndDoubleClicks) {
    // Time stands still unless the test advances it, so the limit of 500 ms can be checked from
    // both sides.
    SysFakeClock clock;
    Recorder plain, dbl;
    SysHwnd a = MakeWindow(&plain, SYS_WS_POPUP | SYS_WS_VISIBLE, {0, 0, 100, 100});
    // This window's class accepts double clicks; the one above does not, and so gets two plain
    // clicks from the same input.
    SysHwnd b = MakeWindow(&dbl, SYS_WS_POPUP | SYS_WS_VISIBLE, {200, 0, 300, 100}, nullptr, 0, "RecordingDbl");
    auto click = [](uint32_t button) {
        SysUserOsMouseButton(button, true);
        SysUserOsMouseButton(button, false);
    };
    SysUserOsMouseMove(50, 50);
    click(SYS_USER_BUTTON_LEFT);
    click(SYS_USER_BUTTON_LEFT);   // the class takes no double clicks
    SysUserOsMouseMove(250, 50);
    click(SYS_USER_BUTTON_LEFT);
    // 499 ms is within the limit of 500; the 501 ms further down are past it.
    clock.AdvanceMs(499);
    click(SYS_USER_BUTTON_LEFT);   // double
    click(SYS_USER_BUTTON_LEFT);   // a new first click
    clock.AdvanceMs(501);
    click(SYS_USER_BUTTON_LEFT);   // too late
    // Three pixels from the last click, one more than the two allowed, so the next press starts a
    // new pair.
    SysUserOsMouseMove(253, 50);
    click(SYS_USER_BUTTON_LEFT);   // too far
    click(SYS_USER_BUTTON_RIGHT);
    click(SYS_USER_BUTTON_RIGHT);  // double
    click(SYS_USER_BUTTON_X2);
    Pump();
    const std::initializer_list<uint32_t> buttons = {
        SYS_WM_LBUTTONDOWN, SYS_WM_LBUTTONUP,   SYS_WM_LBUTTONDBLCLK, SYS_WM_RBUTTONDOWN,
        SYS_WM_RBUTTONUP,   SYS_WM_RBUTTONDBLCLK, SYS_WM_XBUTTONDOWN, SYS_WM_XBUTTONUP};
    EXPECT_EQ(plain.Messages(buttons), (std::vector<uint32_t>{SYS_WM_LBUTTONDOWN, SYS_WM_LBUTTONUP,
                                                               SYS_WM_LBUTTONDOWN, SYS_WM_LBUTTONUP}));
    // Each double click takes the place of a down message, so every press is still followed by its
    // own release.
    EXPECT_EQ(dbl.Messages(buttons),
              (std::vector<uint32_t>{SYS_WM_LBUTTONDOWN, SYS_WM_LBUTTONUP, SYS_WM_LBUTTONDBLCLK, SYS_WM_LBUTTONUP,
                                     SYS_WM_LBUTTONDOWN, SYS_WM_LBUTTONUP, SYS_WM_LBUTTONDOWN, SYS_WM_LBUTTONUP,
                                     SYS_WM_LBUTTONDOWN, SYS_WM_LBUTTONUP, SYS_WM_RBUTTONDOWN, SYS_WM_RBUTTONUP,
                                     SYS_WM_RBUTTONDBLCLK, SYS_WM_RBUTTONUP, SYS_WM_XBUTTONDOWN,
                                     SYS_WM_XBUTTONUP}));
    Rec down = dbl.Of(SYS_WM_RBUTTONDOWN)[0];
    EXPECT_EQ(down.wParam, SYS_MK_RBUTTON);
    // The cursor is at (253, 50) and the window starts at x = 200, which gives 53.
    EXPECT_EQ(down.lParam, intptr_t(53 | 50 << 16));
    // A press carries its own button's flag; at the release the button no longer counts as down.
    EXPECT_EQ(dbl.Of(SYS_WM_RBUTTONUP)[0].wParam, 0u);
    // The low word has the flag of the held button, the high word the number that tells the X
    // buttons apart.
    EXPECT_EQ(dbl.Of(SYS_WM_XBUTTONDOWN)[0].wParam, SYS_MK_XBUTTON2 | SYS_XBUTTON2 << 16);
    SysDestroyWindow(a);
    SysDestroyWindow(b);
}

TEST_F(InputTest, ACaptureTakesEveryMouseMessageUntilReleased) {
    Recorder ra, rb;
    SysHwnd a = MakeWindow(&ra, SYS_WS_POPUP | SYS_WS_VISIBLE, {0, 0, 100, 100});
    SysHwnd b = MakeWindow(&rb, SYS_WS_POPUP | SYS_WS_VISIBLE, {200, 0, 300, 100});
    EXPECT_EQ(SysSetCapture(a), nullptr);
    EXPECT_EQ(SysGetCapture(), a);
    // Starts out as the capturing window, so a null afterwards must have come from the other
    // thread's call.
    SysHwnd seenThere = a;
    std::thread other([&] { seenThere = SysGetCapture(); });
    other.join();
    EXPECT_EQ(seenThere, nullptr) << "only the capturing thread sees it";
    SysUserOsMouseMove(250, 50);
    SysUserOsMouseButton(SYS_USER_BUTTON_LEFT, true);
    Pump();
    ASSERT_EQ(ra.Of(SYS_WM_MOUSEMOVE).size(), 1u);
    // The cursor is over the second window, but the position is relative to the capturing one,
    // which starts at (0, 0).
    EXPECT_EQ(ra.Of(SYS_WM_MOUSEMOVE)[0].lParam, intptr_t(250 | 50 << 16));
    EXPECT_EQ(ra.Of(SYS_WM_LBUTTONDOWN).size(), 1u);
    EXPECT_TRUE(rb.Of(SYS_WM_MOUSEMOVE).empty());

    // Outside to the left: client coordinates go negative.
    SysReleaseCapture();
    // There is no Pump before this check: the notice is sent straight to the window, not queued as
    // input is.
    EXPECT_EQ(ra.Of(SYS_WM_CAPTURECHANGED).size(), 1u);
    EXPECT_EQ(ra.Of(SYS_WM_CAPTURECHANGED)[0].lParam, 0);
    SysSetCapture(b);
    SysUserOsMouseMove(50, 50);
    Pump();
    // 50 - 200 = -150, kept as the low 16 bits of lParam.
    EXPECT_EQ(rb.Of(SYS_WM_MOUSEMOVE).back().lParam & 0xFFFF, uintptr_t(uint16_t(-150)));
    // The former holder belongs to the same thread, so it is returned; its notice names the new
    // holder in lParam.
    EXPECT_EQ(SysSetCapture(a), b);
    EXPECT_EQ(rb.Of(SYS_WM_CAPTURECHANGED).back().lParam, reinterpret_cast<intptr_t>(a));
    SysDestroyWindow(a);
    EXPECT_EQ(SysGetCapture(), nullptr) << "the capture went with its window";
    // Ends the press made under the first capture, so that the button does not stay down.
    SysUserOsMouseButton(SYS_USER_BUTTON_LEFT, false);
    Pump();
    SysDestroyWindow(b);
}

TEST_F(InputTest, LeaveTrackingReportsOnceWhenTheCursorLeaves) {
    Recorder ra, rb;
    SysHwnd a = MakeWindow(&ra, SYS_WS_POPUP | SYS_WS_VISIBLE, {0, 0, 100, 100});
    SysHwnd b = MakeWindow(&rb, SYS_WS_POPUP | SYS_WS_VISIBLE, {200, 0, 300, 100});
    SysUserOsMouseMove(50, 50);
    SysMouseTrack track{SYS_TME_LEAVE, a};
    ASSERT_TRUE(SysTrackMouseEvent(&track));
    // A move within the window neither reports a leave nor uses up the request.
    SysUserOsMouseMove(60, 50);
    Pump();
    EXPECT_TRUE(ra.Of(SYS_WM_MOUSELEAVE).empty());
    SysUserOsMouseMove(250, 50);
    // A second move outside shows that one request gives a single message.
    SysUserOsMouseMove(260, 50);
    Pump();
    EXPECT_EQ(ra.Of(SYS_WM_MOUSELEAVE).size(), 1u);

    // Asked while outside: at once.
    SysMouseTrack again{SYS_TME_LEAVE, a};
    // The cursor is still over the other window, so the request is met at once, without another
    // move.
    SysTrackMouseEvent(&again);
    Pump();
    EXPECT_EQ(ra.Of(SYS_WM_MOUSELEAVE).size(), 2u);

    // Cancelled: nothing.
    SysUserOsMouseMove(50, 50);
    SysTrackMouseEvent(&again);
    SysMouseTrack cancel{SYS_TME_LEAVE | SYS_TME_CANCEL, a};
    // The flag is cleared while the cursor is inside, so the move that follows finds nothing to
    // report and the count stays at 2.
    SysTrackMouseEvent(&cancel);
    SysUserOsMouseMove(250, 50);
    Pump();
    EXPECT_EQ(ra.Of(SYS_WM_MOUSELEAVE).size(), 2u);

    // With the capture, only after releasing it.
    SysUserOsMouseMove(50, 50);
    SysTrackMouseEvent(&again);
    SysSetCapture(a);
    SysUserOsMouseMove(250, 50);
    Pump();
    EXPECT_EQ(ra.Of(SYS_WM_MOUSELEAVE).size(), 2u);
    // While the window held the capture, the leave was kept back. Releasing it checks the tracked
    // windows again, although the cursor has not moved.
    SysReleaseCapture();
    Pump();
    EXPECT_EQ(ra.Of(SYS_WM_MOUSELEAVE).size(), 3u);
    SysDestroyWindow(a);
    SysDestroyWindow(b);
}

TEST_F(InputTest, TheCursorStaysInItsClipAndMovingItIsAMove) {
    Recorder rec;
    SysHwnd w = MakeWindow(&rec, SYS_WS_POPUP | SYS_WS_VISIBLE, {0, 0, 400, 400});
    SysRect clip;
    ASSERT_TRUE(SysGetClipCursor(&clip));
    EXPECT_EQ(clip.right, 1920);
    EXPECT_EQ(clip.bottom, 1080);
    SysRect r{100, 100, 200, 150};
    // Setting a clip moves the cursor into it at once, here to its top left corner.
    SysClipCursor(&r);
    SysPoint p;
    SysGetCursorPos(&p);
    EXPECT_EQ(p.x, 100);
    EXPECT_EQ(p.y, 100);
    SysSetCursorPos(500, 120);
    SysGetCursorPos(&p);
    // The right edge is exclusive, so the last position in a clip that ends at 200 is 199.
    EXPECT_EQ(p.x, 199);
    EXPECT_EQ(p.y, 120);
    Pump();
    ASSERT_FALSE(rec.Of(SYS_WM_MOUSEMOVE).empty());
    EXPECT_EQ(rec.Of(SYS_WM_MOUSEMOVE).back().lParam, intptr_t(199 | 120 << 16));
    SysGetClipCursor(&clip);
    EXPECT_EQ(clip.left, 100);
    EXPECT_EQ(clip.right, 200);
    SysClipCursor(nullptr);
    SysSetCursorPos(1000, 1000);
    SysGetCursorPos(&p);
    EXPECT_EQ(p.x, 1000);

    // The count starts at 0 and each call returns the new value, so the four calls end where they
    // began.
    EXPECT_EQ(SysShowCursor(false), -1);
    EXPECT_EQ(SysShowCursor(false), -2);
    EXPECT_EQ(SysShowCursor(true), -1);
    EXPECT_EQ(SysShowCursor(true), 0);

    // The cursor is at (1000, 1000), outside the smaller screen, and is pulled to the last pixel
    // at (799, 599).
    SysUserOsSetScreenSize(800, 600);
    EXPECT_EQ(SysGetSystemMetrics(SYS_SM_CXSCREEN), 800);
    SysGetCursorPos(&p);
    EXPECT_EQ(p.x, 799);
    EXPECT_EQ(p.y, 599);
    SysDestroyWindow(w);
}

TEST_F(InputTest, TheWheelGoesToTheFocusWithTheScreenPosition) {
    Recorder ra, rb;
    SysHwnd a = MakeWindow(&ra, SYS_WS_POPUP | SYS_WS_VISIBLE, {0, 0, 100, 100});
    SysHwnd child = MakeWindow(&ra, SYS_WS_CHILD | SYS_WS_VISIBLE, {0, 0, 10, 10}, a, 3);
    SysHwnd b = MakeWindow(&rb, SYS_WS_POPUP | SYS_WS_VISIBLE, {200, 0, 300, 100});
    SysSetFocus(child);
    // The cursor is over the second window while the focus is in the first one's child, so the two
    // possible targets differ.
    SysUserOsMouseMove(250, 50);
    SysUserOsMouseWheel(-SYS_WHEEL_DELTA);
    Pump();
    std::vector<Rec> wheel = ra.Of(SYS_WM_MOUSEWHEEL);
    ASSERT_EQ(wheel.size(), 1u);
    EXPECT_EQ(wheel[0].window, child);
    // The cast back to 16 bits restores the sign of the delta.
    EXPECT_EQ(int16_t(wheel[0].wParam >> 16), -SYS_WHEEL_DELTA);
    EXPECT_EQ(wheel[0].lParam, intptr_t(250 | 50 << 16));
    EXPECT_TRUE(rb.Of(SYS_WM_MOUSEWHEEL).empty());
    SysDestroyWindow(a);
    SysDestroyWindow(b);
}

// Deactivation clears the foreground at once, but focus, active window and capture change only
// when the thread takes the queued notice.
TEST_F(InputTest, SwitchingProgramsArrivesInOrderWithTheInput) {
    Recorder rec;
    SysHwnd w = MakeWindow(&rec);
    // The capture is taken so that its loss on deactivation can be seen in the log.
    SysSetCapture(w);
    rec.Clear();
    // Injected before the switch, so its message must come before the activation messages.
    SysUserOsKey(SYS_VK_MENU, true);
    SysUserOsActivateApp(false);
    EXPECT_EQ(SysGetForegroundWindow(), nullptr) << "at once";
    EXPECT_EQ(SysGetFocus(), w) << "the thread learns it with its next message";
    Pump();
    EXPECT_EQ(SysGetFocus(), nullptr);
    EXPECT_EQ(SysGetActiveWindow(), nullptr);
    EXPECT_EQ(SysGetCapture(), nullptr);
    EXPECT_EQ(rec.Messages({SYS_WM_SYSKEYDOWN, SYS_WM_ACTIVATE, SYS_WM_ACTIVATEAPP, SYS_WM_KILLFOCUS,
                            SYS_WM_CAPTURECHANGED}),
              (std::vector<uint32_t>{SYS_WM_SYSKEYDOWN, SYS_WM_ACTIVATE, SYS_WM_ACTIVATEAPP, SYS_WM_KILLFOCUS,
                                     SYS_WM_CAPTURECHANGED}));
    EXPECT_EQ(rec.Of(SYS_WM_ACTIVATEAPP)[0].wParam, 0u);
    // The program cannot take the foreground back by itself.
    EXPECT_FALSE(SysSetForegroundWindow(w));
    // With no foreground window the release has no target; it still clears the key on the
    // keyboard.
    SysUserOsKey(SYS_VK_MENU, false);
    Pump();

    rec.Clear();
    SysUserOsActivateApp(true);
    EXPECT_EQ(SysGetForegroundWindow(), w);
    Pump();
    // On the way back the program's notice comes before the window's; on the way out it was the
    // other way round.
    EXPECT_EQ(rec.Messages({SYS_WM_ACTIVATEAPP, SYS_WM_ACTIVATE, SYS_WM_SETFOCUS}),
              (std::vector<uint32_t>{SYS_WM_ACTIVATEAPP, SYS_WM_ACTIVATE, SYS_WM_SETFOCUS}));
    EXPECT_EQ(rec.Of(SYS_WM_ACTIVATEAPP)[0].wParam, 1u);
    EXPECT_EQ(SysGetFocus(), w);
    SysDestroyWindow(w);
}

TEST_F(InputTest, AClickOnAnInactiveWindowActivatesItFirst) {
    Recorder ra, rb;
    SysHwnd a = MakeWindow(&ra, SYS_WS_POPUP | SYS_WS_VISIBLE, {0, 0, 100, 100});
    SysHwnd b = MakeWindow(&rb, SYS_WS_POPUP | SYS_WS_VISIBLE, {200, 0, 300, 100});
    // The window made last is in front, so the click below has to bring the other one forward.
    EXPECT_EQ(SysGetForegroundWindow(), b);
    rb.Clear();
    ra.Clear();
    SysUserOsMouseMove(50, 50);
    SysUserOsMouseButton(SYS_USER_BUTTON_LEFT, true);
    SysUserOsMouseButton(SYS_USER_BUTTON_LEFT, false);
    // The foreground changes during the press itself, before any message is taken.
    EXPECT_EQ(SysGetForegroundWindow(), a);
    Pump();
    // The activation is queued ahead of the button message, so the window has the focus by the
    // time the click arrives.
    EXPECT_EQ(ra.Messages({SYS_WM_ACTIVATE, SYS_WM_SETFOCUS, SYS_WM_LBUTTONDOWN, SYS_WM_LBUTTONUP}),
              (std::vector<uint32_t>{SYS_WM_ACTIVATE, SYS_WM_SETFOCUS, SYS_WM_LBUTTONDOWN, SYS_WM_LBUTTONUP}));
    EXPECT_EQ(ra.Of(SYS_WM_ACTIVATE)[0].wParam, SYS_WA_CLICKACTIVE);
    EXPECT_EQ(rb.Of(SYS_WM_ACTIVATE)[0].wParam, SYS_WA_INACTIVE);
    SysDestroyWindow(a);
    SysDestroyWindow(b);
}

TEST_F(InputTest, TheCloseBoxClosesThroughTheSystemCommand) {
    Recorder rec;
    SysHwnd w = MakeWindow(&rec);
    SysUserOsCloseWindow(w);
    // The request is only posted, so the window lives until its thread takes the command.
    EXPECT_TRUE(SysIsWindow(w));
    Pump();
    // The command leads to the close message, and that to the destruction; a handler could step in
    // at either stage.
    EXPECT_EQ(rec.Messages({SYS_WM_SYSCOMMAND, SYS_WM_CLOSE, SYS_WM_DESTROY}),
              (std::vector<uint32_t>{SYS_WM_SYSCOMMAND, SYS_WM_CLOSE, SYS_WM_DESTROY}));
    EXPECT_FALSE(SysIsWindow(w));
}

}  // namespace
