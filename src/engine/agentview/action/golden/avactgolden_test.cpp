// What a player sees of an attack: two characters facing each other, the
// player's own character caught in its swing at the moment of the hit, and
// the damage the views report at that moment written over the target (the
// number is drawn here as seven-segment bars from the floating-number
// message, where the game's floating-text window would draw it), the
// target's health bar already down by it. Drawn by the view manager into
// the Direct3D 9 back end on the graphics stand-in's OpenGL renderer
// (headless) and compared with a golden picture with a tolerance. Skipped
// with the reason where no OpenGL context can be made.
#include "engine/agentview/action/avaction.h"
#include "engine/agentview/action/aveffect.h"
#include "engine/agentview/avcharview.h"
#include "engine/agentview/avinterface.h"
#include "engine/agentview/avmanager.h"
#include "engine/agentview/golden/avgolden_fixture.h"

namespace {

constexpr AgentId ATTACKER = 201, TARGET = 202;
constexpr uint32_t PLAYER = 1;

struct FloatNumber {
    bool seen = false;
    AgentId agent = 0;
    AgentId source = 0;
    int32_t amount = 0;
    double at = 0;
};
FloatNumber s_number;

void Listen(uint32_t id, void* msg, void*) {
    if (id != UI_MSG_AGENT_FLOAT_NUMBER || s_number.seen)
        return;
    const auto* m = static_cast<const UiMsgAgentFloatNumber*>(msg);
    s_number = {true, m->agentId, m->sourceAgent, m->amount, TriggersClock()};
}

class AvActionGoldenTest : public AvGoldenSceneTest {
protected:
    void SetUp() override {
        s_number = {};
        m_broadcast = Listen;
        AvGoldenSceneTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        AvActionInit();
        UseFigureClient({{ATTACKER, FigurePath("attacker", 0xFF3060D0)}, {TARGET, FigurePath("target", 0xFFC03020)}});
    }
    void TearDown() override {
        if (m_context)
            AvActionShutdown();
        AvGoldenSceneTest::TearDown();
    }

    // The number as seven-segment bars in the plane facing the camera
    // (x to the right, up is -z), its lower left corner at (x, z).
    void Number(int32_t value, float x, float y, float z, std::vector<HGrModel>* out) {
        static const uint8_t SEGMENTS[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
        const float w = 10, h = 18, t = 2.5f, gap = 4;
        const uint32_t argb = 0xFFFFFF00;   // a foe's damage
        std::string text = std::to_string(value);
        for (char c : text) {
            const float z0 = z, z1 = z - h / 2, z2 = z - h;
            if (c == '-') {
                out->push_back(Box({x, y, z1 - t / 2}, {x + w, y + t, z1 + t / 2}, argb));
            } else {
                const uint8_t s = SEGMENTS[c - '0'];
                auto horizontal = [&](float at) { out->push_back(Box({x, y, at - t / 2}, {x + w, y + t, at + t / 2}, argb)); };
                auto vertical = [&](float left, float top, float bottom) {
                    out->push_back(Box({left, y, top}, {left + t, y + t, bottom}, argb));
                };
                if (s & 0x01) horizontal(z2);
                if (s & 0x02) vertical(x + w - t, z2, z1);
                if (s & 0x04) vertical(x + w - t, z1, z0);
                if (s & 0x08) horizontal(z0);
                if (s & 0x10) vertical(x, z1, z0);
                if (s & 0x20) vertical(x, z2, z1);
                if (s & 0x40) horizontal(z1);
            }
            x += w + gap;
        }
    }
};

TEST_F(AvActionGoldenTest, TheSwingAtItsHitWithTheDamageOverTheTarget) {
    MakeAgent(ATTACKER, -45, 0, {1, 0});
    MakeAgent(TARGET, 45, 0, {-1, 0});
    ASSERT_TRUE(AvCharCreateForPlayer(ATTACKER, 1, PLAYER));
    ASSERT_TRUE(AvCharCreate(TARGET, 2));
    AvCharSetAllegiance(TARGET, 3);
    AvCharSetStatMax(TARGET, AV_CHAR_STAT_HEALTH, 500);
    AvCharSetAttackSpeed(ATTACKER, 1.0f, 1.0f);
    AvFrameUpdate(0.05f);

    // The server's report of one attack: the swing, its wait for the hit,
    // and the damage that belongs to it.
    const double start = TriggersClock();
    AvCharAttack(ATTACKER, TARGET, 0);
    AvCharAction0(ATTACKER);
    AvCharDamage(TARGET, ATTACKER, -0.24f, 0, 0);
    auto* target = static_cast<CCharView*>(AvCharFind(TARGET));
    ASSERT_TRUE(target);
    TArray<HGrModel> scratch;
    for (int frame = 0; frame < 40 && !s_number.seen; ++frame) {
        EXPECT_FLOAT_EQ(CharStatShown(target->DataVisible().health), 1.0f) << "held back until the hit";
        AvFrameUpdate(0.05f);
        // The models animate as they would on screen.
        AvRender(0.05f, &scratch);
        for (HGrModel model : scratch)
            HandleClose(model);
        scratch.SetCount(0);
    }
    ASSERT_TRUE(s_number.seen);
    EXPECT_EQ(s_number.agent, TARGET);
    EXPECT_EQ(s_number.source, ATTACKER);
    EXPECT_EQ(s_number.amount, -120);
    // Half the attack interval after the swing began.
    EXPECT_NEAR(s_number.at - start, 0.5, 0.051);
    EXPECT_FLOAT_EQ(CharStatShown(target->DataVisible().health), 0.76f);
    // The hit flash lasts 0.15 s (our test figures have no flash variant of
    // their material and draw as outlines meanwhile): the picture is taken
    // just after it, the swing still at its hit.
    EXPECT_TRUE(target->ViewFlags() & CHAR_VIEW_HIT_FLASH);
    for (int frame = 0; frame < 4; ++frame) {
        AvFrameUpdate(0.05f);
        AvRender(0.05f, &scratch);
        for (HGrModel model : scratch)
            HandleClose(model);
        scratch.SetCount(0);
    }
    scratch.Free();
    EXPECT_FALSE(target->ViewFlags() & CHAR_VIEW_HIT_FLASH);

    const GrVector3 eye{0, -300, -130}, at{0, 0, -45};
    std::vector<HGrModel> extra{Ground(0)};
    Number(s_number.amount, target->Position().x - 20, target->Position().y - 20,
           target->Position().z - target->Height() - 30, &extra);

    // Both figures' textures are in.
    const GlImage image = FrameWhenDrawn(eye, at, extra, true);
    GlExpectGolden("av_swing_at_hit_with_damage", image);
}

}  // namespace
