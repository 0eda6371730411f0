// Motion from held keys: sums per axis, logical keys through the remap
// table, the closing zero, and nothing while input is off.
#include "engine/frame/frame_motion.h"
#include "engine/frame/frame_testing.h"
#include "sys/user/user_backend.h"

#include <vector>

namespace frametest {
namespace {

// The VK values are fed to SysUserOsKey as raw OS keys, while the KEY values go into bindings and
// index the remap table. For A and D the numbers agree (0x41 is 65, 0x44 is 68).
constexpr uint32_t MOTION_VK_A = 0x41;
constexpr uint32_t MOTION_VK_D = 0x44;
constexpr uint32_t MOTION_KEY_A = 65;
constexpr uint32_t MOTION_KEY_D = 68;
constexpr uint32_t MOTION_ACTION = 200;   // a logical key the remap binds D to

// Fixture that logs each motion message a subscribed frame receives, so a test can check both the
// sums and how many were sent.
class FrameMotionTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        RecOn(0, FRAME_MSG_MOTION, [this](const FrameMsgHdr*, void* msg, void*) {
            // Stores a copy, because the record is a local of FrameMotionTick and is gone once the
            // dispatch returns.
            m_got.push_back(*static_cast<const FrameMsgMotion*>(msg));
            return 0;
        });
        m_frame = MakeFrame(0, 0);
        FrameSubscribeMsg(m_frame, FRAME_MSG_MOTION);
    }
    // Two turns: the key's event may come after the tick in the first.
    void Hold(uint32_t vk, bool down) {
        // Either one or two messages may result from the two steps, so tests read back() after a
        // Hold and clear the log before counting.
        SysUserOsKey(vk, down);
        Step();
        Step();
    }
    std::vector<FrameMsgMotion> m_got;
    FrameId m_frame = 0;
};

TEST_F(FrameMotionTest, HeldKeysAddTheirRatesOncePerTick) {
    uint32_t table[FRAME_KEY_REMAP_COUNT];
    FrameGetKeyRemap(FRAME_KEY_REMAP_COUNT, table);
    table[MOTION_KEY_D] = MOTION_ACTION;
    FrameSetKeyRemap(FRAME_KEY_REMAP_COUNT, table);
    // One key may feed several axes: the action has two bindings, and each sets its own bit in
    // held.
    const FrameMotionKey keys[] = {
        {MOTION_KEY_A, FRAME_MOTION_TURN_X, -1.5f},
        {MOTION_ACTION, FRAME_MOTION_TURN_X, 1.0f},
        {MOTION_ACTION, FRAME_MOTION_WALK_Y, 0.25f},
    };
    FrameSetMotionKeys(3, keys);
    Step();
    EXPECT_TRUE(m_got.empty()) << "nothing held, nothing sent";

    Hold(MOTION_VK_A, true);
    ASSERT_FALSE(m_got.empty());
    EXPECT_EQ(m_got.back().held, 1u);
    EXPECT_EQ(m_got.back().turn[0], -1.5f);
    EXPECT_EQ(m_got.back().walk[1], 0.0f);
    m_got.clear();
    Step();
    EXPECT_EQ(m_got.size(), 1u) << "every tick while held";

    Hold(MOTION_VK_D, true);
    // All three bindings are held, 1 + 2 + 4 = 7, and the turn rates sum to -1.5 + 1.0 = -0.5.
    EXPECT_EQ(m_got.back().held, 7u);
    EXPECT_EQ(m_got.back().turn[0], -0.5f);
    EXPECT_EQ(m_got.back().walk[1], 0.25f);
    EXPECT_EQ(m_got.back().turn[1], 0.0f);

    Hold(MOTION_VK_A, false);
    Hold(MOTION_VK_D, false);
    // The first tick with no binding held still sends, because s_moving is left over from the tick
    // before; it then clears, so the next tick sends nothing.
    EXPECT_EQ(m_got.back().held, 0u) << "one closing message at zero";
    EXPECT_EQ(m_got.back().turn[0], 0.0f);
    m_got.clear();
    Step();
    EXPECT_TRUE(m_got.empty());

    EXPECT_ASSERT(FrameSetMotionKeys(FRAME_MOTION_KEYS_MAX + 1, keys), "count <= FRAME_MOTION_KEYS_MAX");
    // Axis 4 is the first value past the last axis and would index beyond the sums in
    // FrameMotionTick.
    const FrameMotionKey bad = {MOTION_KEY_A, FRAME_MOTION_AXES, 1};
    EXPECT_ASSERT(FrameSetMotionKeys(1, &bad), "axis < FRAME_MOTION_AXES");
    table[MOTION_KEY_D] = MOTION_KEY_D;
    FrameSetKeyRemap(FRAME_KEY_REMAP_COUNT, table);
}

TEST_F(FrameMotionTest, NothingMovesWhileInputIsOff) {
    const FrameMotionKey key = {MOTION_KEY_A, FRAME_MOTION_WALK_X, 1};
    FrameSetMotionKeys(1, &key);
    Hold(MOTION_VK_A, true);
    ASSERT_FALSE(m_got.empty());
    // The tick then skips the key sampling, so held drops to 0 although A is still down.
    FrameEnableInput(0);
    Step();
    EXPECT_EQ(m_got.back().held, 0u) << "stopping when input goes off";
    m_got.clear();
    Step();
    EXPECT_TRUE(m_got.empty());
    // A was not let go meanwhile, so its earlier press counts again without a new one.
    FrameEnableInput(1);
    Step();
    EXPECT_EQ(m_got.back().walk[0], 1.0f);
    Hold(MOTION_VK_A, false);
    FrameSetMotionKeys(0, nullptr);
}

// An edit with the focus takes the letters typed into it; they must not
// walk the character too. A key already held when the focus came keeps
// moving until it is let go.
TEST_F(FrameMotionTest, KeysPressedIntoTheFocusFrameDoNotMove) {
    const FrameMotionKey keys[] = {{MOTION_KEY_A, FRAME_MOTION_WALK_X, 1}, {MOTION_KEY_D, FRAME_MOTION_WALK_Y, 2}};
    FrameSetMotionKeys(2, keys);
    const FrameId edit = MakeFrame(0, 1);
    FrameSetRect(edit, {100, 100}, {100, 20});
    Step();
    FrameSetFocus(edit);
    ASSERT_EQ(FrameGetFocus(), edit);
    Hold(MOTION_VK_A, true);
    EXPECT_TRUE(m_got.empty()) << "typed into the focus frame";

    // IsHeld goes by how the press was delivered, not by where the focus is now.
    FrameSetFocus(0);
    Step();
    EXPECT_TRUE(m_got.empty()) << "the press stays the edit's until it is let go";
    Hold(MOTION_VK_A, false);
    Hold(MOTION_VK_D, true);
    ASSERT_FALSE(m_got.empty());
    EXPECT_EQ(m_got.back().walk[1], 2.0f);

    FrameSetFocus(edit);
    Step();
    EXPECT_EQ(m_got.back().walk[1], 2.0f) << "held before the focus came";
    Hold(MOTION_VK_A, true);
    // Only bit 1, the D binding, is set; A is down too, but its press went to the edit.
    EXPECT_EQ(m_got.back().held, 2u);
    EXPECT_EQ(m_got.back().walk[0], 0.0f);
    Hold(MOTION_VK_D, false);
    EXPECT_EQ(m_got.back().held, 0u);
    Hold(MOTION_VK_A, false);
    FrameSetMotionKeys(0, nullptr);
}

}  // namespace
}  // namespace frametest
