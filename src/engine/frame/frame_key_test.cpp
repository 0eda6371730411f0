// The keyboard: which frame each key reaches (focus, registrations, the
// remap table and modal frames), and focus moves.
#include "engine/frame/frame_record.h"
#include "engine/frame/frame_testing.h"
#include "sys/user/user_backend.h"

#include <vector>

namespace frametest {
namespace {

constexpr uint32_t VK_A = 0x41;
constexpr uint32_t VK_F5 = 0x74;
constexpr uint32_t KEY_A = 65;
constexpr uint32_t KEY_F5 = 36;

struct Got {
    FrameId frame;
    uint32_t msgId;
    uint32_t key;
};

class FrameKeyTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        for (uint32_t n = 0; n < 4; ++n)
            for (uint32_t id : {FRAME_MSG_KEY_DOWN, FRAME_MSG_KEY_UP})
                RecOn(n, id, [this](const FrameMsgHdr* hdr, void* msg, void*) {
                    m_got.push_back({hdr->frameId, hdr->msgId, static_cast<FrameMsgKey*>(msg)->key});
                    return 0;
                });
    }
    FrameId Box(FrameId parent, uint32_t n = 0, uint32_t styles = 0) {
        FrameId id = MakeFrame(parent, n, styles);
        FrameSetRect(id, {100, 100}, {100, 100});
        return id;
    }
    // A key as the OS keyboard reports it (with its key id from the table).
    void Press(uint32_t vk, bool down) {
        SysUserOsKey(vk, down);
        Step();
    }
    void Tap(uint32_t vk) {
        Press(vk, true);
        Press(vk, false);
    }
    std::vector<Got> m_got;
};

struct BeatsCase {
    const char* name;
    uint32_t vk;
    uint32_t key;
    uint32_t flags;
    bool registeredWins;
};

TEST_F(FrameKeyTest, BeatsTable) {
    const BeatsCase cases[] = {
        {"a registered F5 beats the focus frame", VK_F5, KEY_F5, 0, true},
        {"a registered A loses to the focus frame", VK_A, KEY_A, 0, false},
        {"a priority A beats the focus frame", VK_A, KEY_A, FRAME_KEY_PRIORITY, true},
        {"a registration needing Ctrl is not eligible without it", VK_F5, KEY_F5, FRAME_KEY_CTRL, false},
    };
    FrameId focus = Box(0);
    FrameId hotkey = Box(0, 1);
    Step();
    FrameSetFocus(focus);
    for (const BeatsCase& c : cases) {
        SCOPED_TRACE(c.name);
        FrameRegisterKey(hotkey, c.key, c.flags);
        m_got.clear();
        Tap(c.vk);
        FrameId expected = c.registeredWins ? hotkey : focus;
        ASSERT_EQ(m_got.size(), 2u);
        EXPECT_EQ(m_got[0].frame, expected);
        EXPECT_EQ(m_got[0].msgId, FRAME_MSG_KEY_DOWN);
        EXPECT_EQ(m_got[0].key, c.key);
        EXPECT_EQ(m_got[1].frame, expected);
        EXPECT_EQ(m_got[1].msgId, FRAME_MSG_KEY_UP);
        FrameUnregisterKeys(hotkey);
    }
}

TEST_F(FrameKeyTest, TheRemapDeliversTheLogicalKeyOnDownAndUp) {
    FrameId focus = Box(0);
    FrameId bound = Box(0, 1);
    Step();
    FrameSetFocus(focus);
    uint32_t table[FRAME_KEY_REMAP_COUNT];
    FrameGetKeyRemap(FRAME_KEY_REMAP_COUNT, table);
    table[KEY_A] = 200;
    FrameSetKeyRemap(FRAME_KEY_REMAP_COUNT, table);
    FrameRegisterKey(bound, 200, FRAME_KEY_PRIORITY);
    m_got.clear();
    Press(VK_A, true);
    FrameSetFocus(0);   // the up still goes where the down went
    Press(VK_A, false);
    ASSERT_EQ(m_got.size(), 2u);
    EXPECT_EQ(m_got[0].frame, bound);
    EXPECT_EQ(m_got[0].key, 200u);
    EXPECT_EQ(m_got[1].frame, bound);
    EXPECT_EQ(m_got[1].key, 200u);
    uint32_t index = 0, osKey = 0;
    EXPECT_EQ(FrameEnumKeys(200, &index, &osKey), 1u);
    EXPECT_EQ(osKey, KEY_A);
    EXPECT_EQ(FrameEnumKeys(200, &index, &osKey), 0u);
    table[KEY_A] = KEY_A;
    FrameSetKeyRemap(FRAME_KEY_REMAP_COUNT, table);
}

TEST_F(FrameKeyTest, AModalFrameTakesTheKeysAndGivesTheFocusBack) {
    FrameId editor = Box(0);
    FrameId hotkey = Box(0, 1);
    Step();
    FrameSetFocus(editor);
    FrameRegisterKey(hotkey, KEY_F5, 0);
    FrameId modal = Box(0, 2, FRAME_STYLE_MODAL | FRAME_STYLE_POPUP);
    EXPECT_EQ(FrameGetFocus(), 0u);
    EXPECT_FALSE(FrameHasFocus(editor));
    FrameId field = Box(modal, 2);
    FrameSetFocus(field);
    m_got.clear();
    Tap(VK_F5);   // the hot key outside the modal frame gets nothing
    ASSERT_EQ(m_got.size(), 2u);
    EXPECT_EQ(m_got[0].frame, field);
    FrameDestroy(modal);
    EXPECT_EQ(FrameGetFocus(), editor);
    EXPECT_TRUE(FrameHasFocus(editor));
}

TEST_F(FrameKeyTest, ClearingTheFocusEndsWithNoneEvenWhenTheLoserTakesItBack) {
    FrameId a = Box(0);
    FrameId b = Box(0, 1);
    Step();
    RecOn(0, FRAME_MSG_FOCUS, [b](const FrameMsgHdr*, void* msg, void*) {
        if (!msg)
            FrameSetFocus(b);
        return 0;
    });
    FrameSetFocus(a);
    FrameSetFocus(0);
    EXPECT_EQ(FrameGetFocus(), 0u);
    EXPECT_FALSE(FrameHasFocus(a));
    EXPECT_FALSE(FrameHasFocus(b));
    FrameCheckInvariants();
    // Moving it instead: the loser's choice stands and is reported.
    FrameSetFocus(a);
    FrameId c = Box(0, 2);
    EXPECT_NE(FrameSetFocus(c), 0u);
    EXPECT_EQ(FrameGetFocus(), b);
    FrameCheckInvariants();
}

TEST_F(FrameKeyTest, HidingOrDisablingReleasesTheFocusAndHeldKeys) {
    FrameId panel = Box(0);
    FrameId field = Box(panel);
    Step();
    FrameSetFocus(field);
    m_got.clear();
    Press(VK_A, true);
    FrameEnable(field, 0);   // a key-up with word and mask 0 at once
    ASSERT_EQ(m_got.size(), 2u);
    EXPECT_EQ(m_got[1].msgId, FRAME_MSG_KEY_UP);
    Press(VK_A, false);
    EXPECT_EQ(m_got.size(), 2u);
    FrameEnable(field, 1);
    FrameShow(panel, 0);
    EXPECT_EQ(FrameGetFocus(), 0u);
    EXPECT_EQ(FrameSetFocus(field), 0u);   // a hidden frame takes no focus
}

}  // namespace
}  // namespace frametest
