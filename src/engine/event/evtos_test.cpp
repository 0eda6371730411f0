// OS input: window messages through the OS input queue into events, driven
// by input injected as the user would make it, on a headless game window.
#include "engine/event/evt_test_util.h"

#include "base/rtl/mem/mem.h"
#include "engine/event/evt_internal.h"
#include "engine/event/oskeys.h"
#include "engine/event/osinput_internal.h"
#include "base/os/ime/imelayer.h"
#include "engine/event/imeglue.h"
#include "sys/ime/ime_testing.h"
#include "sys/user/user_backend.h"

#include <cmath>

using namespace evttest;

namespace {

// The game window is 1000 x 500 pixels at the screen's top left.
class Input : public EventTest {
protected:
    // The size is part of the expected numbers below: positions are divided by 1000 and 500, so a
    // move to x 250 is expected as 0.25. Another size here would break the mouse tests.
    void SetUp() override {
        EventTest::SetUp();
        StartWithWindow(1000, 500);
    }

    // Runs a turn and returns the events of it, ticks and frames left out.
    std::vector<Ev> Step() {
        // The log is emptied before the turn, so what a test reads after a step, here or through
        // Of and Ids, belongs to that turn alone. Events of an earlier step must be checked before
        // the next one.
        Rec().log.clear();
        // A step expects the game to go on. Tests in which the game ends call Turn themselves and
        // expect false.
        EXPECT_TRUE(Turn());
        std::vector<Ev> out;
        for (const Ev& ev : Rec().log)
            if (ev.id != EVENT_TICK && ev.id != EVENT_FRAME)
                out.push_back(ev);
        return out;
    }

    // The same turn as Step, cut down to event ids; Of and Ids can still be used on the log
    // afterwards for the payloads.
    std::vector<uint32_t> StepIds() {
        std::vector<uint32_t> ids;
        for (const Ev& ev : Step())
            ids.push_back(ev.id);
        return ids;
    }

    // The key goes in at the system's end, not into the game's queue, so the game sees nothing of
    // it until the next turn pumps the messages.
    void Key(uint32_t vk, bool down, uint32_t flags = 0) { SysUserOsKey(vk, down, flags); }
};

EventKeyPayload KeyEv(uint32_t key, uint32_t repeat, uint32_t modifiers) { return {key, repeat, modifiers}; }

// The fields are compared one by one with EXPECT, so a wrong event reports each field that differs
// and the test goes on.
void ExpectKey(const Ev& ev, uint32_t id, EventKeyPayload want) {
    EXPECT_EQ(ev.id, id);
    EventKeyPayload got = ev.As<EventKeyPayload>();
    EXPECT_EQ(got.key, want.key);
    EXPECT_EQ(got.repeat, want.repeat);
    EXPECT_EQ(got.modifiers, want.modifiers);
}

EventMousePayload MouseOf(const Ev& ev) { return ev.As<EventMousePayload>(); }

// --- Keys ------------------------------------------------------------------

// Every kind of row of the key table, reached the way a key press comes:
// the scan code and the extended bit of the message.
TEST_F(Input, KeysBecomeTheirIds) {
    // A row gives the virtual key, whether it is struck on the keypad, and the id expected in the
    // first word of the key event.
    struct Case {
        uint32_t vk;
        uint32_t flags;
        uint32_t id;
    };
    // The same virtual key can stand for two physical keys, and this flag picks the keypad one:
    // Return is 20 without it and 105 with it.
    const uint32_t KP = SYS_USER_KEY_KEYPAD;
    // Runs of keys have runs of ids: F1 is 32, so F12 is 32 + 11 = 43, and keypad 0 is 95, so
    // keypad 5 is 100. The keypad's Insert and Delete rows give the ids of keypad 0 and the
    // decimal key, 95 and 92, since it is the same physical key with or without Num Lock.
    const Case cases[] = {
        {'A', 0, 65}, {'Z', 0, 90}, {'0', 0, 48}, {'9', 0, 57},
        {SYS_VK_F1, 0, 32}, {SYS_VK_F1 + 11, 0, 43},
        {SYS_VK_SHIFT, 0, 2}, {SYS_VK_RSHIFT, 0, 2}, {SYS_VK_CONTROL, 0, 1}, {SYS_VK_RCONTROL, 0, 115},
        {SYS_VK_MENU, 0, 0}, {SYS_VK_RMENU, 0, 114},
        {SYS_VK_CAPITAL, 0, 5}, {SYS_VK_BACK, 0, 18}, {SYS_VK_ESCAPE, 0, 9}, {SYS_VK_RETURN, 0, 20},
        {SYS_VK_RETURN, KP, 105}, {SYS_VK_SPACE, 0, 21}, {SYS_VK_TAB, 0, 22},
        {SYS_VK_ADD, 0, 91}, {SYS_VK_SUBTRACT, 0, 106}, {SYS_VK_MULTIPLY, 0, 94}, {SYS_VK_DIVIDE, 0, 93},
        {SYS_VK_DECIMAL, 0, 92}, {SYS_VK_NUMPAD0, 0, 95}, {SYS_VK_NUMPAD0 + 5, 0, 100}, {SYS_VK_NUMPAD0 + 9, 0, 104},
        {SYS_VK_DELETE, 0, 19}, {SYS_VK_DELETE, KP, 92}, {SYS_VK_INSERT, 0, 25}, {SYS_VK_INSERT, KP, 95},
        {SYS_VK_END, 0, 23}, {SYS_VK_END, KP, 96}, {SYS_VK_DOWN, 0, 28}, {SYS_VK_DOWN, KP, 97},
        {SYS_VK_NEXT, 0, 26}, {SYS_VK_NEXT, KP, 98}, {SYS_VK_LEFT, 0, 29}, {SYS_VK_LEFT, KP, 99},
        {SYS_VK_RIGHT, 0, 30}, {SYS_VK_RIGHT, KP, 101}, {SYS_VK_HOME, 0, 24}, {SYS_VK_HOME, KP, 102},
        {SYS_VK_UP, 0, 31}, {SYS_VK_UP, KP, 103}, {SYS_VK_PRIOR, 0, 27}, {SYS_VK_PRIOR, KP, 104},
        {SYS_VK_OEM_1, 0, 14}, {SYS_VK_OEM_PLUS, 0, 8}, {SYS_VK_OEM_COMMA, 0, 6}, {SYS_VK_OEM_MINUS, 0, 7},
        {SYS_VK_OEM_PERIOD, 0, 12}, {SYS_VK_OEM_2, 0, 15}, {SYS_VK_OEM_3, 0, 17}, {SYS_VK_OEM_4, 0, 10},
        {SYS_VK_OEM_5, 0, 4}, {SYS_VK_OEM_6, 0, 13}, {SYS_VK_OEM_7, 0, 3},
        {SYS_VK_NUMLOCK, 0, 11}, {SYS_VK_SNAPSHOT, 0, 16},
        // Keys the table does not know.
        {SYS_VK_PAUSE, 0, 116}, {SYS_VK_LWIN, 0, 116}, {SYS_VK_APPS, 0, 116}, {SYS_VK_F1 + 12, 0, 116},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "vk " << c.vk << " flags " << c.flags);
        // The key is released again before the turn, so rows for Shift, Control or Alt leave
        // nothing held that would change how the next row is read.
        Key(c.vk, true, c.flags);
        Key(c.vk, false, c.flags);
        std::vector<Ev> events;
        // Letters, digits and signs also type characters; those events are left out, so that what
        // remains is one press and one release.
        for (const Ev& ev : Step())
            if (ev.id == EVENT_KEY_DOWN || ev.id == EVENT_KEY_UP)
                events.push_back(ev);
        // ASSERT, because the lines below index both entries.
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].id, uint32_t(EVENT_KEY_DOWN));
        EXPECT_EQ(events[0].Word(0), c.id);
        EXPECT_EQ(events[1].id, uint32_t(EVENT_KEY_UP));
        EXPECT_EQ(events[1].Word(0), c.id);
    }
    // Keys no scan code of the US layout leads to.
    EXPECT_EQ(OsKeyFromVirtualKey(SYS_VK_KANA), 112u);
    EXPECT_EQ(OsKeyFromVirtualKey(SYS_VK_KANJI), 113u);
    // Clear answers with 100, the id that keypad 5 has in the table above.
    EXPECT_EQ(OsKeyFromVirtualKey(SYS_VK_CLEAR), 100u);
    EXPECT_EQ(OsKeyFromVirtualKey(SYS_VK_NUMLOCK), 116u) << "only the extended Num Lock";
    // The way back from the unknown key has no virtual key to name and gives 0.
    EXPECT_EQ(OsKeyToVirtualKey(OS_KEY_UNKNOWN), 0u);
}

// Shift, a held A, Control+B and Return are injected together and read in one turn, so the test
// also fixes the order in which presses, characters and releases follow one another.
TEST_F(Input, ModifiersRepeatAndCharacters) {
    Key(SYS_VK_SHIFT, true);
    Key('A', true);
    Key('A', true);   // held: auto-repeat
    Key('A', false);
    Key(SYS_VK_SHIFT, false);
    Key(SYS_VK_CONTROL, true);
    Key('B', true);
    Key('B', false);
    Key(SYS_VK_CONTROL, false);
    Key(SYS_VK_RETURN, true);
    Key(SYS_VK_RETURN, false);
    std::vector<Ev> events = Step();
    std::vector<uint32_t> ids;
    for (const Ev& ev : events)
        ids.push_back(ev.id);
    // 25 is a press, 26 a release and 3 a character. Shift and A give 25, 25, 3; the repeat gives
    // 25, 3; the two releases 26, 26. Control+B gives 25, 25, 26, 26 and Return 25, 26, with no 3
    // among them.
    EXPECT_EQ(ids, (std::vector<uint32_t>{25, 25, 3, 25, 3, 26, 26, 25, 25, 26, 26, 25, 26}));
    // The modifiers are brought up to date before the event is made: Shift's own press already
    // carries the Shift bit, and its release, checked further down, no longer does.
    ExpectKey(events[0], 25, KeyEv(2, 0, EVENT_MODIFIER_SHIFT));
    ExpectKey(events[1], 25, KeyEv('A', 0, EVENT_MODIFIER_SHIFT));
    EventCharPayload typed = events[2].As<EventCharPayload>();
    EXPECT_EQ(typed.character, u'A');
    EXPECT_EQ(typed.repeat, 0u);
    EXPECT_EQ(typed.modifiers, EVENT_MODIFIER_SHIFT);
    // The second press of A without a release between is marked as a repeat, and the character
    // that follows it carries the same mark.
    ExpectKey(events[3], 25, KeyEv('A', EVENT_REPEAT, EVENT_MODIFIER_SHIFT));
    EXPECT_EQ(events[4].As<EventCharPayload>().repeat, EVENT_REPEAT);
    // Key-up messages say the key was down before.
    ExpectKey(events[5], 26, KeyEv('A', EVENT_REPEAT, EVENT_MODIFIER_SHIFT));
    ExpectKey(events[6], 26, KeyEv(2, EVENT_REPEAT, 0));
    // Control+B types a control character, and Return a carriage return:
    // neither is a character event.
    ExpectKey(events[8], 25, KeyEv('B', 0, EVENT_MODIFIER_CTRL));
    EXPECT_EQ(EventIsKeyDown('A'), 0u);
}

// Three messages are posted and one event is expected. 31 and 127 are the edges of what is
// filtered out: the last code below the space, and the delete character.
TEST_F(Input, ThePostedCharacterMessage) {
    SysPostMessage(m_window, OS_MESSAGE_POSTED_CHAR, u'x', 0);
    SysPostMessage(m_window, OS_MESSAGE_POSTED_CHAR, 31, 0);    // control characters: nothing
    SysPostMessage(m_window, OS_MESSAGE_POSTED_CHAR, 127, 0);
    std::vector<Ev> events = Step();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, uint32_t(EVENT_POSTED_CHAR));
    EXPECT_EQ(events[0].As<EventCharPayload>().character, u'x');
}

// Print Screen reaches the window only as a release.
TEST_F(Input, PrintScreenReleasedAloneIsPressedFirst) {
    Key(SYS_VK_SNAPSHOT, false);
    std::vector<Ev> events = Step();
    ASSERT_EQ(events.size(), 2u);
    // The press put in front has no repeat mark, while the release keeps the one its message
    // brought. Code that waits for a press therefore sees an ordinary pair.
    ExpectKey(events[0], EVENT_KEY_DOWN, KeyEv(16, 0, 0));
    ExpectKey(events[1], EVENT_KEY_UP, KeyEv(16, EVENT_REPEAT, 0));
    // Any other key released without a press is nothing.
    Key('Q', false);
    // A release is matched against the keys the game holds as down; Q is not among them, so no
    // event is made.
    EXPECT_TRUE(Step().empty());
}

// Alt+F4 and Alt+Return stay the system's: no press of them comes through,
// and their release (not held) is nothing. Alt+F4 closes the window, which
// ends the game.
TEST_F(Input, AltReturnAndAltF4AreTheSystems) {
    // Alt stays down through the whole test, which is what makes the later Return and F4 system
    // keys.
    Key(SYS_VK_MENU, true);
    Key(SYS_VK_RETURN, true);
    Key(SYS_VK_RETURN, false);
    std::vector<uint32_t> ids = StepIds();
    // Three key messages leave one event, the press of Alt: Return's press is held back, and its
    // release then finds no key held.
    EXPECT_EQ(ids, (std::vector<uint32_t>{EVENT_KEY_DOWN}));
    EXPECT_EQ(EventIsKeyDown(OS_KEY_ALT), 1u);
    Key(SYS_VK_F4, true);
    ids = StepIds();   // the window is closed now; its quit message comes next
    EXPECT_EQ(std::count(ids.begin(), ids.end(), uint32_t(EVENT_KEY_DOWN)), 0);
    EXPECT_FALSE(SysIsWindow(m_window));
    // Turn is called directly here, because Step would expect it to return true. Direct calls do
    // not empty the log, so that is done by hand.
    Rec().log.clear();
    EXPECT_FALSE(Turn());
    EXPECT_EQ(Ids({EVENT_CLOSE}), std::vector<uint32_t>{EVENT_CLOSE});
}

// Records at the queue's level: what the key messages themselves give.
TEST_F(Input, KeyMessagesAsRecords) {
    // yields is the return value expected of OsInputTranslate; type, code and extra are compared
    // only when it is not 0.
    struct Case {
        const char* name;
        uint32_t message, wParam, lParam;
        uint32_t yields, type, code, extra;
    };
    // Packs a key message's lParam: the repeat count 1 in the low word, the scan code from bit 16
    // up, and the two flags, which already stand at their final bits and are not shifted. The scan
    // code 0x1E without flags gives 0x001E0001.
    auto lp = [](uint32_t scan, bool ext, bool repeat) {
        return scan << 16 | (ext ? SYS_KF_EXTENDED : 0) | (repeat ? SYS_KF_REPEAT : 0) | 1;
    };
    // The translation looks at one message at a time and keeps no account of held keys. That is
    // why the release of Alt+F4 gives a record here, though no event comes of it later. The row
    // without a scan code shows that the id comes from the scan code: wParam says 'A', yet the
    // result is 116. Space, 32, is the lowest character let through.
    const Case cases[] = {
        {"key down", SYS_WM_KEYDOWN, 'A', lp(0x1E, false, false), 1, OS_INPUT_KEY_DOWN, 65, 0},
        {"repeat", SYS_WM_KEYDOWN, 'A', lp(0x1E, false, true), 1, OS_INPUT_KEY_DOWN, 65, OS_INPUT_REPEAT},
        {"Alt+F4 down", SYS_WM_SYSKEYDOWN, SYS_VK_F4, lp(0x3E, false, false), 0, 0, 0, 0},
        {"Alt+F4 up", SYS_WM_SYSKEYUP, SYS_VK_F4, lp(0x3E, false, true), 1, OS_INPUT_KEY_UP, 35, OS_INPUT_REPEAT},
        {"Alt+Return down", SYS_WM_SYSKEYDOWN, SYS_VK_RETURN, lp(0x1C, false, false), 0, 0, 0, 0},
        {"Alt+keypad Return down", SYS_WM_SYSKEYDOWN, SYS_VK_RETURN, lp(0x1C, true, false), 1, OS_INPUT_KEY_DOWN,
         105, 0},
        {"F4 without Alt", SYS_WM_KEYDOWN, SYS_VK_F4, lp(0x3E, false, false), 1, OS_INPUT_KEY_DOWN, 35, 0},
        {"the input method's key", SYS_WM_KEYDOWN, SYS_VK_PROCESSKEY, lp(0x1E, false, false), 0, 0, 0, 0},
        {"Print Screen", SYS_WM_KEYUP, SYS_VK_SNAPSHOT, lp(0x37, true, true), 1, OS_INPUT_KEY_UP, 16,
         OS_INPUT_REPEAT},
        {"no scan code", SYS_WM_KEYDOWN, 'A', lp(0, false, false), 1, OS_INPUT_KEY_DOWN, 116, 0},
        {"character", SYS_WM_CHAR, u'z', lp(0x2C, false, true), 1, OS_INPUT_CHAR, u'z', OS_INPUT_REPEAT},
        {"space", SYS_WM_CHAR, u' ', 0, 1, OS_INPUT_CHAR, u' ', 0},
        {"tab", SYS_WM_CHAR, u'\t', 0, 0, 0, 0, 0},
        {"delete character", SYS_WM_CHAR, 127, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OsMessageRecord message{m_window, c.message, c.wParam, c.lParam, 0};
        // The record starts out filled with values no row expects, so a field that the translation
        // forgets to write shows up as a mismatch.
        OsInputRecord record{99, 9, 9, 9, 9, 9};
        ASSERT_EQ(OsInputTranslate(&message, &record), c.yields);
        if (!c.yields)
            continue;
        EXPECT_EQ(record.type, c.type);
        EXPECT_EQ(record.code, c.code);
        EXPECT_EQ(record.extra, c.extra);
        // data holds a block's address in some input-method records, so a key or character record
        // has to clear it rather than leave what was there.
        EXPECT_EQ(record.data, 0u);
    }
}

// Leaving the window with keys held releases them all: the game never sees
// their key-up messages.
TEST_F(Input, DeactivationReleasesEveryHeldKey) {
    // With Alt held first, W is a system key and types no character, so the turn yields the two
    // presses alone.
    Key(SYS_VK_MENU, true);
    Key('W', true);
    EXPECT_EQ(StepIds(), (std::vector<uint32_t>{EVENT_KEY_DOWN, EVENT_KEY_DOWN}));
    SysUserOsActivateApp(false);
    std::vector<Ev> events = Step();
    std::vector<Ev> ups;
    for (const Ev& ev : events)
        if (ev.id == EVENT_KEY_UP)
            ups.push_back(ev);
    ASSERT_EQ(ups.size(), 2u);
    // These releases are made by the game and not by key messages, hence no repeat mark. The
    // modifiers are empty even on the first one, the release of Alt itself.
    ExpectKey(ups[0], EVENT_KEY_UP, KeyEv(OS_KEY_ALT, 0, 0));
    ExpectKey(ups[1], EVENT_KEY_UP, KeyEv('W', 0, 0));
    ASSERT_FALSE(Of(EVENT_APP_ACTIVE).empty());
    EXPECT_EQ(Of(EVENT_APP_ACTIVE).back().Word(), 0u);
    EXPECT_FALSE(Of(EVENT_FOCUS_LOST).empty());
    EXPECT_EQ(EventIsKeyDown(OS_KEY_ALT), 0u);
    EXPECT_EQ(EventIsKeyDown('W'), 0u);
    // Back: the modifiers start empty.
    SysUserOsActivateApp(true);
    // After activation the window is also made foreground and given the focus explicitly, so that
    // the next key goes to it.
    SysSetForegroundWindow(m_window);
    SysSetFocus(m_window);
    Step();
    // Alt is still down on the keyboard (its release went elsewhere), so E
    // is a system key and types nothing; the game counts no modifier.
    Key('E', true);
    events = Step();
    ASSERT_EQ(events.size(), 1u);
    ExpectKey(events[0], EVENT_KEY_DOWN, KeyEv('E', 0, 0));
    // The log holds E's turn alone, and nothing of the coming back trails into it.
    EXPECT_EQ(Of(EVENT_APP_ACTIVE).size(), 0u);
}

// Three views of the keyboard are compared: the hardware's, the thread's, which moves on as
// messages are taken, and the game's, which moves on as events are processed. Before the turn the
// first already says down while the other two say up; after it they agree.
TEST_F(Input, KeyQueries) {
    Key(SYS_VK_SPACE, true);
    Key(SYS_VK_SHIFT, true);
    EXPECT_EQ(OsInputIsKeyDownAsync(OS_KEY_SPACE), 1u) << "the keyboard itself, before any message is taken";
    EXPECT_EQ(OsInputIsKeyDownAsync(OS_KEY_SHIFT), 1u);
    EXPECT_EQ(OsInputIsKeyDownAsync(OS_KEY_ALT), 0u);
    EXPECT_EQ(OsInputIsKeyDown(OS_KEY_SHIFT), 0u) << "the thread has not taken the messages yet";
    EXPECT_EQ(EventIsKeyDown(OS_KEY_SPACE), 0u);
    Step();
    EXPECT_EQ(OsInputIsKeyDown(OS_KEY_SHIFT), 1u);
    EXPECT_EQ(EventIsKeyDown(OS_KEY_SPACE), 1u);
    EXPECT_EQ(EventIsKeyDown(OS_KEY_SHIFT), 1u);
    EXPECT_EQ(OsInputIsKeyToggled(OS_KEY_CAPS_LOCK), 0u);
    // No turn is run between setting the toggle and reading it: both queries below look at the
    // keyboard's present state and not at processed events.
    SysUserOsSetKeyToggle(SYS_VK_CAPITAL, true);
    EXPECT_EQ(OsInputIsKeyToggled(OS_KEY_CAPS_LOCK), 1u);
    EXPECT_EQ(EventIsKeyDownAsync(OS_KEY_CAPS_LOCK), 1u);

    // Each of these queries answers for a few keys and asserts on others. Space, Shift and Alt are
    // accepted above by the first, Shift by the second and Caps Lock by the third.
    EXPECT_ASSERT(OsInputIsKeyDownAsync('A'), "No valid case for switch variable 'key'");
    EXPECT_ASSERT(OsInputIsKeyDown(OS_KEY_ALT), "No valid case for switch variable 'key'");
    EXPECT_ASSERT(OsInputIsKeyToggled(OS_KEY_SHIFT), "No valid case for switch variable 'key'");
    // KEYS and BUTTONS are one past the last valid index, so they are the smallest values that
    // must be refused.
    EXPECT_ASSERT(EventIsKeyDown(KEYS), "key < KEYS");
    EXPECT_ASSERT(EventIsKeyDownAsync(KEYS), "key < KEYS");
    EXPECT_ASSERT(EventIsButtonDown(BUTTONS), "button < BUTTONS");
}

TEST_F(Input, KeyToCharacter) {
    struct Case {
        uint32_t key;
        char16_t character;
    };
    // Letters come out in upper case, whatever Shift does. Unlike the queries above, this function
    // takes values out of range, KEYS and 0xFFFFFFFF, and answers 0 for them, the same as for a
    // key without a character.
    const Case cases[] = {
        {'A', u'A'}, {'0', u'0'}, {OS_KEY_SPACE, u' '}, {14, u';'}, {3, u'\''}, {94, u'*'}, {93, u'/'},
        {91, u'+'}, {106, u'-'}, {OS_KEY_F1, 0}, {OS_KEY_UNKNOWN, 0}, {KEYS, 0}, {0xFFFFFFFF, 0},
        // The keypad keys give what their keys without Num Lock give.
        {95, 0}, {92, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OsInputKeyToChar(c.key), c.character) << c.key;
}

// --- The mouse -----------------------------------------------------------------

TEST_F(Input, MovesAreNormalisedAndRepeatsDropped) {
    // One move inside the window gives one event, with x counted from the left edge and y from the
    // bottom.
    SysUserOsMouseMove(250, 100);
    std::vector<Ev> events = Step();
    ASSERT_EQ(events.size(), 1u);
    EventMousePayload move = MouseOf(events[0]);
    EXPECT_EQ(events[0].id, uint32_t(EVENT_MOUSE_MOVE));
    // A move has no button of its own, so the field holds this marker; the buttons held are in the
    // separate mask.
    EXPECT_EQ(move.button, EVENT_MOUSE_MOTION);
    EXPECT_FLOAT_EQ(move.x, 0.25f);
    // Screen rows count downward and the result upward. Row 100 has 101 rows down to and including
    // it, so y is 1 - 101/500 = 0.798. The last row, 499, gives exactly 0, and the top row 1 -
    // 1/500 = 0.998.
    EXPECT_FLOAT_EQ(move.y, 1.0f - 101.0f / 500.0f);
    EXPECT_EQ(move.buttons, 0u);
    // The same place again: nothing.
    OsInputPostMessage(m_window, SYS_WM_MOUSEMOVE, 0, 250 | 100 << 16);
    EXPECT_TRUE(Step().empty());
    // The bottom-left pixel is (0, 0).
    SysUserOsMouseMove(0, 499);
    events = Step();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(MouseOf(events[0]).x, 0.0f);
    EXPECT_EQ(MouseOf(events[0]).y, 0.0f);
    // Leaving the window.
    SysUserOsMouseMove(1500, 800);
    // (1500, 800) lies outside the 1000 x 500 window; the game gets the leave event and no move
    // with a position beyond the edge.
    EXPECT_EQ(StepIds(), std::vector<uint32_t>{EVENT_MOUSE_LEAVE});
}

TEST_F(Input, ButtonsAndWheel) {
    // Chosen so that both coordinates are exactly one half: 500/1000, and 1 - 250/500 for row 249.
    SysUserOsMouseMove(500, 249);
    SysUserOsMouseButton(SYS_USER_BUTTON_LEFT, true);
    SysUserOsMouseButton(SYS_USER_BUTTON_RIGHT, true);
    SysUserOsMouseButton(SYS_USER_BUTTON_MIDDLE, true);
    SysUserOsMouseButton(SYS_USER_BUTTON_X2, true);
    SysUserOsMouseWheel(-120);
    std::vector<Ev> events = Step();
    std::vector<Ev> mouse;
    // The rest of the turn, such as the move that put the cursor here, is not of interest.
    for (const Ev& ev : events)
        if (ev.id == EVENT_MOUSE_DOWN || ev.id == EVENT_MOUSE_WHEEL)
            mouse.push_back(ev);
    ASSERT_EQ(mouse.size(), 5u);
    const uint32_t buttons[] = {OS_BUTTON_LEFT, OS_BUTTON_RIGHT, OS_BUTTON_MIDDLE, OS_BUTTON_X2};
    // Grows by one bit per press. The mask in a press event already counts the button being
    // pressed, so the bit is added before the comparison.
    uint32_t held = 0;
    for (int i = 0; i < 4; ++i) {
        EventMousePayload down = MouseOf(mouse[i]);
        held |= 1u << buttons[i];
        EXPECT_EQ(down.button, buttons[i]);
        EXPECT_EQ(down.doubleClick, 0u);
        EXPECT_FLOAT_EQ(down.x, 0.5f);
        EXPECT_FLOAT_EQ(down.y, 0.5f);
        EXPECT_EQ(down.buttons, held);
    }
    EventMousePayload wheel = MouseOf(mouse[4]);
    EXPECT_EQ(mouse[4].id, uint32_t(EVENT_MOUSE_WHEEL));
    // The wheel's travel uses the button field and is signed, so it has to be read back as
    // int32_t: turning toward the user gives -120.
    EXPECT_EQ(int32_t(wheel.button), -120);
    EXPECT_EQ(wheel.buttons, held);
    for (uint32_t b : buttons)
        EXPECT_EQ(EventIsButtonDown(b), 1u);
    EXPECT_EQ(EventIsButtonDown(OS_BUTTON_X1), 0u);
    // The window holds the capture while any button is.
    EXPECT_EQ(SysGetCapture(), m_window);

    // The release order differs from the press order, to show that the events follow the messages
    // and not the numbering of the buttons.
    SysUserOsMouseButton(SYS_USER_BUTTON_RIGHT, false);
    SysUserOsMouseButton(SYS_USER_BUTTON_LEFT, false);
    SysUserOsMouseButton(SYS_USER_BUTTON_MIDDLE, false);
    SysUserOsMouseButton(SYS_USER_BUTTON_X2, false);
    events = Step();
    std::vector<uint32_t> order;
    for (const Ev& ev : events) {
        ASSERT_EQ(ev.id, uint32_t(EVENT_MOUSE_UP));
        order.push_back(MouseOf(ev).button);
    }
    EXPECT_EQ(order, (std::vector<uint32_t>{OS_BUTTON_RIGHT, OS_BUTTON_LEFT, OS_BUTTON_MIDDLE, OS_BUTTON_X2}));
    // A release event's mask no longer holds the released button, so the last one is empty. With
    // it the window gives up the mouse capture as well.
    EXPECT_EQ(MouseOf(events.back()).buttons, 0u);
    EXPECT_EQ(SysGetCapture(), nullptr);
}

TEST_F(Input, AButtonAlreadyHeldAndDoubleClicks) {
    // These messages are put straight into the game's queue, which allows sequences a real mouse
    // would not give. lParam holds x in the low word and y in the high word.
    OsInputPostMessage(m_window, SYS_WM_LBUTTONDOWN, SYS_MK_LBUTTON, 10 | 10 << 16);
    // Left is down already, so this second press makes no event.
    OsInputPostMessage(m_window, SYS_WM_LBUTTONDOWN, SYS_MK_LBUTTON, 20 | 20 << 16);
    OsInputPostMessage(m_window, SYS_WM_LBUTTONUP, 0, 20 | 20 << 16);
    OsInputPostMessage(m_window, SYS_WM_LBUTTONDBLCLK, SYS_MK_LBUTTON, 20 | 20 << 16);
    // The extra buttons share one message, and the high word of wParam says which of them it is.
    OsInputPostMessage(m_window, SYS_WM_XBUTTONDBLCLK, SYS_XBUTTON1 << 16, 20 | 20 << 16);
    OsInputPostMessage(m_window, SYS_WM_LBUTTONUP, 0, 20 | 20 << 16);
    OsInputPostMessage(m_window, SYS_WM_LBUTTONUP, 0, 20 | 20 << 16);   // not held: nothing
    OsInputPostMessage(m_window, SYS_WM_XBUTTONUP, SYS_XBUTTON1 << 16, 20 | 20 << 16);
    std::vector<Ev> events = Step();
    std::vector<uint32_t> ids;
    for (const Ev& ev : events)
        ids.push_back(ev.id);
    // 29 is a press and 32 a release. Eight messages give six events: the second press of left and
    // its second release, when it is no longer held, drop out. A double click counts as a press,
    // marked in doubleClick.
    EXPECT_EQ(ids, (std::vector<uint32_t>{29, 32, 29, 29, 32, 32}));
    EXPECT_EQ(MouseOf(events[2]).doubleClick, 1u);
    EXPECT_EQ(MouseOf(events[3]).button, OS_BUTTON_X1);
    EXPECT_EQ(MouseOf(events[3]).doubleClick, 1u);
    // Left has just gone up while X1 is still held, so X1's bit alone remains.
    EXPECT_EQ(MouseOf(events[4]).buttons, 1u << OS_BUTTON_X1);
    EXPECT_EQ(MouseOf(events[5]).button, OS_BUTTON_X1);
    EXPECT_EQ(SysGetCapture(), nullptr);
}

// A capture begun during a press: the cursor hides at the centre of its
// clip rectangle and motion comes as offsets from there.
TEST_F(Input, CapturedMotionIsRelative) {
    // This place is remembered when the capture starts, and the cursor is put back on it when the
    // capture ends, as the last lines check.
    SysUserOsMouseMove(100, 100);
    Step();
    // The request has to come from inside the press's handler: by then the button counts as held,
    // and the call needs the running game context.
    Rec().hooks[EVENT_MOUSE_DOWN] = [](const EventInfo*, const void*) { EventCaptureMouse(OS_BUTTON_LEFT); };
    SysUserOsMouseButton(SYS_USER_BUTTON_LEFT, true);
    EXPECT_EQ(StepIds(), std::vector<uint32_t>{EVENT_MOUSE_DOWN});
    // The mode changes at once within the handler's turn, and the cursor is already at the centre;
    // the event that reports it comes a turn later.
    EXPECT_TRUE(OsInputIsRelative());
    SysPoint cursor;
    SysGetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, 960);   // the screen's centre: the cursor is not clipped
    EXPECT_EQ(cursor.y, 540);
    // Posted by the handler, the capture's start comes next turn, with the
    // move to the centre: no motion.
    std::vector<Ev> events = Step();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].id, uint32_t(EVENT_MOUSE_CAPTURE));
    // The word of the capture event is 0 when a capture begins and 1 when it ends.
    EXPECT_EQ(events[0].Word(), 0u);
    EXPECT_EQ(events[1].id, uint32_t(EVENT_MOUSE_RELATIVE));
    EXPECT_EQ(MouseOf(events[1]).x, 0.0f);
    EXPECT_EQ(MouseOf(events[1]).y, 0.0f);

    // 20 to the right of the centre at 960 and 10 above it at 540.
    SysUserOsMouseMove(980, 530);
    events = Step();
    // Putting the cursor back makes another move message, but that one is read in the next turn,
    // so a single event comes now.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, uint32_t(EVENT_MOUSE_RELATIVE));
    EventMousePayload motion = MouseOf(events[0]);
    // Offsets are scaled by the window's size as positions are: 20/1000 and 10/500 both give 0.02.
    EXPECT_FLOAT_EQ(motion.x, 20.0f / 1000.0f);
    EXPECT_FLOAT_EQ(motion.y, 10.0f / 500.0f);   // up is positive
    EXPECT_EQ(motion.buttons, 1u);
    SysGetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, 960) << "put back to the centre";
    // The wheel is ignored meanwhile.
    SysUserOsMouseWheel(120);
    EXPECT_EQ(StepIds(), std::vector<uint32_t>{EVENT_MOUSE_RELATIVE});   // the move back to the centre

    SysUserOsMouseButton(SYS_USER_BUTTON_LEFT, false);
    events = Step();
    ASSERT_EQ(events.size(), 2u);
    // The end of the capture comes before the release that caused it, so a handler of the release
    // already finds the game out of capture.
    EXPECT_EQ(events[0].id, uint32_t(EVENT_MOUSE_CAPTURE));
    EXPECT_EQ(events[0].Word(), 1u);
    EXPECT_EQ(events[1].id, uint32_t(EVENT_MOUSE_UP));
    EXPECT_FALSE(OsInputIsRelative());
    SysGetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, 100) << "back where it was";
    EXPECT_EQ(cursor.y, 100);
}

TEST_F(Input, TwoCapturedButtonsEndTheCaptureWithTheSecond) {
    SysUserOsMouseMove(100, 100);
    Step();
    // Unlike the test before, this captures whichever button was pressed, so that a second button
    // can join a running capture.
    Rec().hooks[EVENT_MOUSE_DOWN] = [](const EventInfo*, const void* payload) {
        EventCaptureMouse(static_cast<const EventMousePayload*>(payload)->button);
    };
    SysUserOsMouseButton(SYS_USER_BUTTON_LEFT, true);
    // Two turns are needed: the first handles the press and asks for the capture, the second
    // delivers the event of its start.
    Step();
    Step();   // the capture begins
    SysUserOsMouseButton(SYS_USER_BUTTON_RIGHT, true);
    std::vector<Ev> events = Step();
    ASSERT_EQ(Of(EVENT_MOUSE_DOWN).size(), 1u);
    // The cursor is pinned to the centre, so its place means nothing; infinity marks that, and
    // code that reads positions must be ready for it.
    EXPECT_TRUE(std::isinf(MouseOf(Of(EVENT_MOUSE_DOWN)[0]).x)) << "no position while captured";
    Step();
    EXPECT_EQ(Of(EVENT_MOUSE_CAPTURE).size(), 1u) << "the right button joins the capture";

    SysUserOsMouseButton(SYS_USER_BUTTON_LEFT, false);
    events = Step();
    // 5 is the capture event and 32 the release. A captured button reports its own end, even while
    // another keeps the mouse in relative mode.
    EXPECT_EQ(Ids({EVENT_MOUSE_CAPTURE, EVENT_MOUSE_UP}), (std::vector<uint32_t>{5, 32}));
    EXPECT_EQ(Of(EVENT_MOUSE_CAPTURE)[0].Word(), 1u);
    EXPECT_TRUE(OsInputIsRelative()) << "the right button still holds it";
    // Left is gone from the mask and right is still in it.
    EXPECT_EQ(MouseOf(Of(EVENT_MOUSE_UP)[0]).buttons, 1u << OS_BUTTON_RIGHT);

    SysUserOsMouseButton(SYS_USER_BUTTON_RIGHT, false);
    events = Step();
    EXPECT_EQ(Ids({EVENT_MOUSE_CAPTURE, EVENT_MOUSE_UP}), (std::vector<uint32_t>{5, 32}));
    EXPECT_EQ(Of(EVENT_MOUSE_CAPTURE)[0].Word(), 1u);
    // With the second button the last hold on the capture is gone, and the mode ends within the
    // same turn.
    EXPECT_FALSE(OsInputIsRelative());
}

TEST_F(Input, ALostCaptureReleasesEveryButton) {
    SysUserOsMouseMove(100, 100);
    // Left alone asks for the capture; middle is pressed without it, to show that losing the
    // capture releases uncaptured buttons too.
    Rec().hooks[EVENT_MOUSE_DOWN] = [](const EventInfo*, const void* payload) {
        if (static_cast<const EventMousePayload*>(payload)->button == OS_BUTTON_LEFT)
            EventCaptureMouse(OS_BUTTON_LEFT);
    };
    SysUserOsMouseButton(SYS_USER_BUTTON_LEFT, true);
    SysUserOsMouseButton(SYS_USER_BUTTON_MIDDLE, true);
    Step();
    Step();
    EXPECT_TRUE(OsInputIsRelative());
    SysReleaseCapture();   // as when another program takes the mouse
    std::vector<Ev> events = Step();
    // One end of the capture, since one button was captured, and then a release for both held
    // buttons.
    EXPECT_EQ(Ids({EVENT_MOUSE_CAPTURE, EVENT_MOUSE_UP}), (std::vector<uint32_t>{5, 32, 32}));
    std::vector<Ev> ups = Of(EVENT_MOUSE_UP);
    ASSERT_EQ(ups.size(), 2u);
    EXPECT_EQ(MouseOf(ups[0]).button, OS_BUTTON_LEFT);
    EXPECT_EQ(MouseOf(ups[1]).button, OS_BUTTON_MIDDLE);
    // The buttons are cleared together before the releases go out: the first one already has an
    // empty mask, though middle's release is still to come. With ordinary releases the mask would
    // still show middle.
    EXPECT_EQ(MouseOf(ups[0]).buttons, 0u);
    EXPECT_FALSE(OsInputIsRelative());
    EXPECT_EQ(EventIsButtonDown(OS_BUTTON_LEFT), 0u);
    EXPECT_EQ(EventIsButtonDown(OS_BUTTON_MIDDLE), 0u);
}

TEST_F(Input, CaptureMisuse) {
    // A tick's handler runs inside the game context but with no button held, so it is the button
    // check that stops the call.
    Rec().hooks[EVENT_TICK] = [](const EventInfo*, const void*) {
        EXPECT_ASSERT(EventCaptureMouse(0), "s_asyncState.buttonState");
    };
    Step();
    Rec().hooks.clear();
    // Outside a turn there is no current game context, and that is checked before the buttons are
    // looked at.
    EXPECT_ASSERT(EventCaptureMouse(0), "context");
    // A button that is not held: nothing.
    Rec().hooks[EVENT_MOUSE_DOWN] = [](const EventInfo*, const void*) { EventCaptureMouse(OS_BUTTON_RIGHT); };
    SysUserOsMouseMove(100, 100);
    SysUserOsMouseButton(SYS_USER_BUTTON_LEFT, true);
    Step();
    EXPECT_TRUE(Of(EVENT_MOUSE_CAPTURE).empty());
    // A capture that took hold would already show here, within the press's own turn.
    EXPECT_FALSE(OsInputIsRelative());
    SysUserOsMouseButton(SYS_USER_BUTTON_LEFT, false);
    Step();
}

// --- The window -------------------------------------------------------------------

TEST_F(Input, TheWindowsSizePlaceFocusAndActivation) {
    // The size is known before this test runs a turn of its own.
    EventScreenSize size;
    EventGetScreenSize(&size);
    EXPECT_EQ(size.width, 1000u);
    EXPECT_EQ(size.height, 500u);
    // The new place and size, the loss and return of the focus, and the two posted messages are
    // read together in one turn.
    SysMoveWindow(m_window, 10, 20, 800, 600, true);
    SysSetFocus(nullptr);
    SysSetFocus(m_window);
    SysPostMessage(m_window, OS_MESSAGE_8000, 0, 0);
    SysPostMessage(m_window, OS_MESSAGE_8001, 0, 0);
    SysPostMessage(m_window, SYS_WM_DEVICECHANGE, SYS_DBT_DEVICEARRIVAL, 0);
    Step();
    ASSERT_EQ(Of(EVENT_WINDOW_SIZE).size(), 1u);
    EXPECT_EQ(Of(EVENT_WINDOW_SIZE)[0].Word(0), 800u);
    EXPECT_EQ(Of(EVENT_WINDOW_SIZE)[0].Word(1), 600u);
    ASSERT_EQ(Of(EVENT_WINDOW_MOVE).size(), 1u);
    EXPECT_EQ(Of(EVENT_WINDOW_MOVE)[0].Word(0), 10u);
    EXPECT_EQ(Of(EVENT_WINDOW_MOVE)[0].Word(1), 20u);
    EventGetScreenSize(&size);
    EXPECT_EQ(size.width, 800u);
    // The ids stand in the order the things were done: focus lost 27, focus gained 36, and then
    // the two posted messages as 8 and 9.
    EXPECT_EQ(Ids({EVENT_FOCUS_LOST, EVENT_FOCUS_GAINED, EVENT_APP_MESSAGE_8000, EVENT_APP_MESSAGE_8001}),
              (std::vector<uint32_t>{27, 36, 8, 9}));
    // Positions follow the new size.
    SysUserOsMouseMove(10 + 400, 20 + 299);
    std::vector<Ev> events = Step();
    ASSERT_EQ(events.size(), 1u);
    // Counted from the window's new corner at (10, 20): x is 400/800, and y is 1 - 300/600 for row
    // 299.
    EXPECT_FLOAT_EQ(MouseOf(events[0]).x, 0.5f);
    EXPECT_FLOAT_EQ(MouseOf(events[0]).y, 0.5f);
}

// The quit message ends the pump; records already in the queue are still
// turned into events, and the close event comes after them.
TEST_F(Input, TheQuitMessageEndsThePumpAndTheContext) {
    OsInputPostMessage(m_window, SYS_WM_KEYDOWN, 'A', 0x1E << 16 | 1);
    SysPostQuitMessage(0);
    SysInvalidateRect(m_window, nullptr, false);   // a paint request waits behind the quit
    Rec().log.clear();
    EXPECT_FALSE(Turn());
    // No frame event is in the list: the turn stops at the close after handling the key that was
    // already queued.
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{EVENT_TICK, EVENT_KEY_DOWN, EVENT_CLOSE}));
    SysMsg msg;
    // The paint request is still waiting, which shows that the pump took nothing more once it met
    // the quit. The peek leaves it in place.
    EXPECT_TRUE(SysPeekMessage(&msg, nullptr, 0, 0, SYS_PM_NOREMOVE));
    EXPECT_EQ(msg.message, SYS_WM_PAINT);
    EXPECT_EQ(m_mode->ShutdownSignals(), 1u);
}

// The close box: the window procedure leaves the close to the queue's
// reader, which destroys the window; its quit message ends the game.
TEST_F(Input, ClosingTheWindowEndsTheGame) {
    // Two turns: the first reads the close and destroys the window, still returning true; the
    // second meets the quit message and returns false.
    SysUserOsCloseWindow(m_window);
    EXPECT_TRUE(Turn());
    EXPECT_FALSE(SysIsWindow(m_window));
    Rec().log.clear();
    EXPECT_FALSE(Turn());
    EXPECT_EQ(Ids({EVENT_CLOSE}), std::vector<uint32_t>{EVENT_CLOSE});
}

// --- The queue's frame ends ------------------------------------------------------

TEST_F(Input, UnreadRecordsAreDroppedAfterTwoFrameEnds) {
    OsInputRecord record;
    // The record is still readable after 0, 1 and 2 frame ends; the third one drops it.
    for (uint32_t frameEnds = 0; frameEnds <= 3; ++frameEnds) {
        SCOPED_TRACE(frameEnds);
        // Starts the round with an empty queue, so a record left unread in the round before is not
        // taken for the new one.
        OsInputResetState();
        OsInputPostMessage(m_window, SYS_WM_KEYDOWN, 'A', 0x1E << 16 | 1);
        for (uint32_t i = 0; i < frameEnds; ++i)
            OsInputEndFrame(m_window);
        EXPECT_EQ(OsInputGetRecord(&record), frameEnds < 3 ? 1u : 0u);
    }
    // Read records go at the next frame end; unread ones move up.
    OsInputResetState();
    OsInputPostMessage(m_window, SYS_WM_KEYDOWN, 'A', 0x1E << 16 | 1);
    OsInputPostMessage(m_window, SYS_WM_KEYDOWN, 'B', 0x30 << 16 | 1);
    ASSERT_EQ(OsInputGetRecord(&record), 1u);
    EXPECT_EQ(record.code, uint32_t('A'));
    // A has been read and goes; B is unread and moves to the front. One record's worth of bytes
    // remains, and the next read must find B there.
    OsInputEndFrame(m_window);
    EXPECT_EQ(OsInputQueuedBytes(), sizeof(OsMessageRecord));
    ASSERT_EQ(OsInputGetRecord(&record), 1u);
    EXPECT_EQ(record.code, uint32_t('B'));
    EXPECT_EQ(OsInputQueuedBytes(), 0u) << "read to the end, the queue starts over";
    EXPECT_ASSERT(OsInputGetRecord(nullptr), "osMsg");
}

TEST_F(Input, ACloseRequestDroppedUnreadStillClosesTheWindow) {
    // The key and the close are queued together, so both outlive two frame ends and are dropped by
    // the third. Dropping a close carries it out, where a dropped key is simply lost.
    OsInputPostMessage(m_window, SYS_WM_KEYDOWN, 'A', 0x1E << 16 | 1);
    OsInputPostMessage(m_window, SYS_WM_CLOSE, 0, 0);
    OsInputEndFrame(m_window);
    OsInputEndFrame(m_window);
    EXPECT_TRUE(SysIsWindow(m_window));
    OsInputEndFrame(m_window);
    EXPECT_FALSE(SysIsWindow(m_window));
    // Its quit message ends the game.
    EXPECT_FALSE(Turn());
}

// Records age one by one. The key has two frame ends behind it when the close arrives, so the
// third drops the key and is the first for the close, which falls due two frame ends later.
TEST_F(Input, ACloseRequestMovedUpByTheFrameEndStaysPending) {
    OsInputPostMessage(m_window, SYS_WM_KEYDOWN, 'A', 0x1E << 16 | 1);
    OsInputEndFrame(m_window);
    OsInputEndFrame(m_window);
    OsInputPostMessage(m_window, SYS_WM_CLOSE, 0, 0);
    OsInputEndFrame(m_window);   // drops the key record, not the close
    EXPECT_TRUE(SysIsWindow(m_window));
    EXPECT_EQ(OsInputQueuedBytes(), sizeof(OsMessageRecord));
    OsInputEndFrame(m_window);
    EXPECT_TRUE(SysIsWindow(m_window));
    OsInputEndFrame(m_window);
    EXPECT_FALSE(SysIsWindow(m_window));
    EXPECT_FALSE(Turn());
}

// --- The input-method layer's side ---------------------------------------------

struct ImeCalls {
    // One list or counter per hook below, so a test can tell which hooks were called, with what
    // and how often.
    std::vector<uint32_t> filtered;
    std::vector<uint32_t> translated;
    std::vector<uint32_t> program;
    int focusLost = 0;
    int focusGained = 0;
    int pageDown = 0;
    int pageUp = 0;
    std::u16string text;
    std::vector<uint32_t> selection;
};
// The hooks are lambdas without captures, so they can reach their record only through a global. A
// test that uses them must reset it first.
ImeCalls s_ime;

// Builds the data of an input-method record: the head words, then the raw bytes straight after
// them, in one MEM_ALLOC block. Eight words and four bytes make 36 bytes. The address goes into
// the record's data, and the tests do not free it.
uint32_t* Block(std::initializer_list<uint32_t> head, const std::string& data) {
    uint32_t* block = static_cast<uint32_t*>(MEM_ALLOC(head.size() * 4 + data.size()));
    std::copy(head.begin(), head.end(), block);
    std::memcpy(block + head.size(), data.data(), data.size());
    return block;
}

// The entries are matched to the hooks by position: filter, translate, the layer's own messages,
// peek, get, focus lost and gained, page down and up, text, caret rectangle, caret. A new hook
// must be inserted at its place in the struct.
const OsInputImeHooks s_testIme = {
    [](OsMessageRecord* record) -> uint32_t {
        s_ime.filtered.push_back(record->message);
        // Claims the composition message for the layer and lets others pass.
        return record->message == SYS_WM_IME_COMPOSITION ? 1 : 0;
    },
    [](const OsMessageRecord* message, OsInputRecord* record) -> uint32_t {
        s_ime.translated.push_back(message->message);
        if (message->message != SYS_WM_INPUTLANGCHANGE)
            return 0;
        record->type = OS_INPUT_IME_STATUS;
        // x, code and extra come back in the test below: x as the event's first word, code as its
        // second and as the status, and extra as the language.
        record->x = 1;
        record->code = 0x30001;
        record->extra = 3;
        return 1;
    },
    [](const OsMessageRecord* message, OsInputRecord* record) -> uint32_t {
        s_ime.program.push_back(message->message);
        switch (message->message) {
        case 0x8007:
            record->type = OS_INPUT_IME_CANDIDATES_OPEN;
            // The last head word, 4, is the number of bytes that follow. The string needs its
            // explicit length, since it would otherwise end at the first zero.
            record->data = uintptr_t(Block({1, 2, 3, 4, 5, 6, 1, 4}, std::string("ab\0\0", 4)));
            return 1;
        case 0x8009:
            record->type = OS_INPUT_IME_READING;
            record->data = uintptr_t(Block({0, 1, uint32_t(-1), 4}, std::string("x\0\0\0", 4)));
            return 1;
        case 0x8005:
            record->type = OS_INPUT_IME_COMPOSITION;
            // The last two head words count the text, 4 bytes, and the clause data, 12 bytes,
            // which follow in that order.
            record->data = uintptr_t(Block({0, 1, 1, 1, 0, 1, 4, 12}, std::string("z\0\0\0", 4) + std::string(12, 'c')));
            return 1;
        case 0x8008:
            record->type = OS_INPUT_IME_CANDIDATES_CLOSE;
            return 1;
        default:
            return 0;
        }
    },
    [](SysMsg* msg) { return SysPeekMessage(msg, nullptr, 0, 0, SYS_PM_NOREMOVE); },
    [](SysMsg* msg, uint32_t* eaten) {
        int got = SysGetMessage(msg, nullptr, 0, 0);
        *eaten = msg->message == 0x8123 ? 1 : 0;   // a message the layer keeps to itself
        return got;
    },
    [] { ++s_ime.focusLost; },
    [](SysHwnd) { ++s_ime.focusGained; },
    [] { ++s_ime.pageDown; },
    [] { ++s_ime.pageUp; },
    [](const char16_t* text, uint32_t count) { s_ime.text.assign(text, count); },
    [](int32_t, int32_t, int32_t, int32_t) -> uint32_t { return 7; },
    [](uint32_t caret, uint32_t start, uint32_t end) { s_ime.selection = {caret, start, end}; },
};

TEST_F(Input, TheInputMethodLayerPlugsIn) {
    // Clears what an earlier use of the hooks may have left.
    s_ime = ImeCalls{};
    OsInputSetImeHooks(&s_testIme);
    SysPostMessage(m_window, SYS_WM_INPUTLANGCHANGE, 0, 0);
    SysPostMessage(m_window, SYS_WM_IME_COMPOSITION, 0, 0);
    SysPostMessage(m_window, 0x8123, 0, 0);
    // These go into the game's queue directly and so stand ahead of the posted messages, which the
    // pump has yet to fetch. 0x800A is one the hook has no record for.
    for (uint32_t message : {0x8007u, 0x8009u, 0x8005u, 0x8008u, 0x800Au}) {
        OsMessageRecord record{m_window, message, 0, 0, 0};
        OsInputPostRecord(&record);
    }
    SysSetFocus(nullptr);
    SysSetFocus(m_window);
    Step();
    // The layer's records were queued at once; the language change came
    // through the pump.
    EXPECT_EQ(Ids({19, 15, 20, 23, 16}), (std::vector<uint32_t>{15, 20, 23, 16, 19}));
    EXPECT_EQ(Of(19)[0].Word(0), 1u);
    EXPECT_EQ(Of(19)[0].Word(1), 0x30001u);
    EXPECT_EQ(EventGetImeStatus(), 0x30001u);
    EXPECT_EQ(EventGetImeLang(), 3u);
    // Eight head words and the four text bytes; the event carries the whole block.
    EXPECT_EQ(Of(15)[0].payload.size(), 32u + 4u);
    // The text begins in the ninth word, with the first character in the lowest byte.
    EXPECT_EQ(Of(15)[0].Word(8), uint32_t('a' | 'b' << 8));
    EXPECT_EQ(Of(20)[0].payload.size(), 16u + 4u);
    const Ev composition = Of(23)[0];
    // One word longer than the block that was handed in: the event adds the sum 4 + 12 = 16 before
    // the text and clause bytes, giving 36 + 16.
    ASSERT_EQ(composition.payload.size(), 36u + 16u);
    EXPECT_EQ(composition.Word(8), 16u) << "the ninth word: text and clause bytes";
    EXPECT_EQ(composition.payload[36], 'z');
    EXPECT_EQ(composition.payload.back(), 'c');
    // The hook is offered 0x800A too; declining it makes no event.
    EXPECT_EQ(s_ime.program, (std::vector<uint32_t>{0x8007, 0x8009, 0x8005, 0x8008, 0x800A}));
    EXPECT_NE(std::find(s_ime.filtered.begin(), s_ime.filtered.end(), SYS_WM_IME_COMPOSITION), s_ime.filtered.end());
    EXPECT_EQ(std::find(s_ime.filtered.begin(), s_ime.filtered.end(), 0x8123u), s_ime.filtered.end())
        << "eaten by the layer: never dispatched";
    EXPECT_EQ(s_ime.focusLost, 1);
    EXPECT_EQ(s_ime.focusGained, 1);

    OsInputImePageDown();
    OsInputImePageUp();
    // The count includes the closing zero, so three letters are passed as 4.
    OsInputImeSetText(u"abc", 4);
    EXPECT_EQ(OsInputImeSetCaretRect(1, 2, 3, 4), 7u);
    OsInputImeSetCaret(5, 5, 2);
    EXPECT_EQ(s_ime.pageDown, 1);
    EXPECT_EQ(s_ime.pageUp, 1);
    EXPECT_EQ(s_ime.text, std::u16string(u"abc\0", 4));
    EXPECT_EQ(s_ime.selection, (std::vector<uint32_t>{5, 5, 2}));
    EventImeState state{0, 9};
    EventSetImeState(&state);
    EXPECT_EQ(EventGetImeStatus(), 0u);
    EXPECT_EQ(EventGetImeLang(), 9u);
    // The hooks are state shared with the tests that follow, so they are taken out again here.
    OsInputSetImeHooks(nullptr);
    // Without the layer its messages are nothing.
    OsMessageRecord record{m_window, 0x8007, 0, 0, 0};
    OsInputRecord out;
    EXPECT_EQ(OsInputTranslate(&record, &out), 0u);
    EXPECT_EQ(OsInputImeSetCaretRect(1, 2, 3, 4), 0u);
}

// The real layer on the game window while an input method is played: what
// the player types reaches the game as the input-method events.
TEST_F(Input, AnInputMethodSessionBecomesEvents) {
    constexpr SysHkl JAPANESE = 0xE0010411;
    SysFakeInputMethod ime;
    SysFakeLayout layout;
    layout.layout = JAPANESE;
    layout.fileName = "MSIME.IME";
    ASSERT_TRUE(ime.InstallLayout(layout));
    // From here the real layer takes the place of the test hooks; the last two lines of the test
    // take it down again.
    ImeInstall();
    ImeInit();
    ImeAttachWindow(m_window);
    SysSetFocus(m_window);
    SysImeFocusChanged(nullptr, m_window);
    ImeEnable(m_window);
    SysImeActivateKeyboardLayout(JAPANESE, 0);
    ime.SetOpen(true);
    ime.SetConversion(SYS_IME_CMODE_NATIVE);
    Step();
    EXPECT_EQ(EventGetImeStatus(), 1u);
    EXPECT_EQ(EventGetImeLang(), uint32_t(IME_LANG_JPN));

    // The composition goes in at the caret, position 1, so it ends up between the "a" and the "b".
    OsInputImeSetText(u"ab", 3);
    OsInputImeSetCaret(1, 1, 1);
    const uint8_t attributes[] = {SYS_ATTR_TARGET_CONVERTED, SYS_ATTR_CONVERTED};
    // Clause boundaries and not clauses: 0, 1, 2 bound two clauses of one character each, so
    // clauseCount is 3 while the event reports 2.
    const uint32_t clauses[] = {0, 1, 2};
    SysFakeComposition step;
    step.text = u"\u65e5\u672c";
    step.attributes = attributes;
    step.clauses = clauses;
    step.clauseCount = 3;
    ASSERT_TRUE(ime.Compose(step));
    // A frame apiece: the records are made as the queue is read.
    Step();
    const std::vector<Ev> compositions = Of(23);
    ASSERT_FALSE(compositions.empty());
    // A step can bring more than one composition event; the last one holds the final state.
    const Ev& composing = compositions.back();
    EXPECT_EQ(composing.Word(3), 1u);    // composing
    EXPECT_EQ(composing.Word(5), 2u);    // clause count
    // Bytes, not characters: five 16-bit units make 10.
    EXPECT_EQ(composing.Word(6), 10u);   // "a", the two characters, "b" and 0
    // 12 bytes for each of the two clauses.
    EXPECT_EQ(composing.Word(7), 24u);

    const char16_t* strings[] = {u"\u65e5\u672c", u"\u4e8c\u672c"};
    SysFakeCandidates candidates;
    candidates.strings = strings;
    candidates.count = 2;
    ASSERT_TRUE(ime.OpenCandidates(0, candidates));
    // The input method's "opened" notification arrives as 17.
    EXPECT_EQ(StepIds(), (std::vector<uint32_t>{17}));
    // Closing arrives as 16, the same id the layer's own close message gave in the test above.
    ASSERT_TRUE(ime.CloseCandidates(0));
    EXPECT_EQ(StepIds(), (std::vector<uint32_t>{16}));

    SysFakeComposition done;
    done.result = u"\u65e5\u672c";
    done.end = true;
    ASSERT_TRUE(ime.Compose(done));
    Step();
    const Ev ended = Of(23).back();
    EXPECT_EQ(ended.Word(3), 0u);
    EXPECT_EQ(ended.Word(5), 0u);
    // Composing and the clauses are over, but the result was put into the text between "a" and
    // "b", so the length is still five units, or 10 bytes.
    EXPECT_EQ(ended.Word(6), 10u);   // the result stays in the text

    // The window is let go first and the layer is removed after it, the reverse of the set-up.
    ImeShutdown(m_window);
    ImeUninstall();
}

}  // namespace
