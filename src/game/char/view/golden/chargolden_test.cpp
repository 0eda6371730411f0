// What a player sees of the server's events on the characters at a scripted
// moment: in a crowd of three (the player's character, 1, and two foes, 2
// and 3), the server says that foe 2 uses a skill on the character, swings
// at it and takes a quarter of its health, and that foe 3 is dead. The
// messages go through the message layer's decoder and the character
// client's handlers to the real character views; the frame at the hit (the
// swing caught at its hit, the damage number over the character, foe 3
// lying dead) is drawn on the Direct3D 9 back end over the graphics
// stand-in's OpenGL renderer (headless) and compared with a golden picture
// with a tolerance. The number is drawn by the test as seven-segment bars
// from the views' floating-number message, where the game's floating-text
// window would draw it. Skipped with the reason where no OpenGL context can
// be made.
#include "engine/agentview/action/avaction.h"
#include "engine/agentview/action/aveffect.h"
#include "engine/agentview/avcharview.h"
#include "engine/agentview/avinterface.h"
#include "engine/agentview/avmanager.h"
#include "engine/agentview/golden/avgolden_fixture.h"
#include "game/char/charmsg.h"
#include "game/char/charmsg_testing.h"
#include "game/char/charmsgs.h"
#include "game/char/view/charviewcalls.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgdecode.h"
#include "net/msg/msgdefs_testing.h"
#include "net/msg/msgencode.h"

#include <bit>

namespace {

constexpr AgentId HERO = 1, FOE = 2, FALLEN = 3;
constexpr uint32_t PLAYER = 1;

struct FloatNumber {
    bool seen = false;
    AgentId agent = 0;
    AgentId source = 0;
    int32_t amount = 0;
};
FloatNumber s_number;

void Listen(uint32_t id, void* msg, void*) {
    if (id != UI_MSG_AGENT_FLOAT_NUMBER || s_number.seen)
        return;
    const auto* m = static_cast<const UiMsgAgentFloatNumber*>(msg);
    s_number = {true, m->agentId, m->sourceAgent, m->amount};
}

class CharEventsGoldenTest : public AvGoldenSceneTest {
protected:
    void SetUp() override {
        s_number = {};
        m_broadcast = Listen;
        AvGoldenSceneTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        AvActionInit();
        UseFigureClient({{HERO, FigurePath("hero", 0xFF3060D0)},
                         {FOE, FigurePath("foe", 0xFFC03020)},
                         {FALLEN, FigurePath("fallen", 0xFFD0A020)}});
        CharMsgRegister();
        CharViewCallsInstall();
        CharMsgTestingOpen(kServerKey, false, &m_client, &m_server, &m_record);
        ASSERT_TRUE(m_client && m_server);
    }
    void TearDown() override {
        if (m_context) {
            if (m_client)
                MsgChannelRelease(m_client);
            if (m_server)
                MsgChannelRelease(m_server);
            CharViewCallsRemove();
            AvActionShutdown();
        }
        AvGoldenSceneTest::TearDown();
    }

    template <class TRecord>
    void Deliver(const TRecord& record) {
        uint8_t wire[MSG_MAX_BUFFER_SIZE];
        const uint32_t n = MsgEncodeRecord(m_server, sizeof record, &record, wire);
        MsgDecoder decoder;
        MsgDecoderReset(&decoder);
        EXPECT_TRUE(MsgDecode(&decoder, m_client, m_record.data(), uint32_t(m_record.size()), wire, n, nullptr))
            << record.id;
    }
    void Event(uint32_t kind, AgentId agent, uint32_t value) {
        CharRecvAgentEvent m{};
        m.kind = kind;
        m.agent = agent;
        m.value = value;
        Deliver(m);
    }
    void EventSource(uint32_t kind, AgentId agent, AgentId source, uint32_t value) {
        CharRecvAgentEventSource m{};
        m.kind = kind;
        m.agent = agent;
        m.source = source;
        m.value = value;
        Deliver(m);
    }

    // Frames of 50 ms: the views update and animate as on screen.
    void Frames(int count) {
        TArray<HGrModel> scratch;
        for (int frame = 0; frame < count; ++frame) {
            AvFrameUpdate(0.05f);
            AvRender(0.05f, &scratch);
            for (HGrModel model : scratch)
                HandleClose(model);
            scratch.SetCount(0);
        }
        scratch.Free();
    }

    // The number as seven-segment bars in the plane facing the camera
    // (x to the right, up is -z), its lower left corner at (x, z).
    void Number(int32_t value, float x, float y, float z, std::vector<HGrModel>* out) {
        static const uint8_t SEGMENTS[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
        const float w = 10, h = 18, t = 2.5f, gap = 4;
        const uint32_t argb = 0xFFFF4040;   // damage to the player's own character
        for (char c : std::to_string(value)) {
            const float z1 = z - h / 2, z2 = z - h;
            auto horizontal = [&](float at) { out->push_back(Box({x, y, at - t / 2}, {x + w, y + t, at + t / 2}, argb)); };
            auto vertical = [&](float left, float top, float bottom) {
                out->push_back(Box({left, y, top}, {left + t, y + t, bottom}, argb));
            };
            if (c == '-') {
                horizontal(z1);
            } else {
                const uint8_t s = SEGMENTS[c - '0'];
                if (s & 0x01) horizontal(z2);
                if (s & 0x02) vertical(x + w - t, z2, z1);
                if (s & 0x04) vertical(x + w - t, z1, z);
                if (s & 0x08) horizontal(z);
                if (s & 0x10) vertical(x, z1, z);
                if (s & 0x20) vertical(x, z2, z1);
                if (s & 0x40) horizontal(z1);
            }
            x += w + gap;
        }
    }

    static constexpr uint32_t kServerKey = 0x6324;
    MsgChannel* m_client = nullptr;
    MsgChannel* m_server = nullptr;
    std::vector<uint8_t> m_record;
};

TEST_F(CharEventsGoldenTest, TheFoesSwingAtItsHitTheDamageOverTheCharacterAndTheFallenFoe) {
    MakeAgent(HERO, 45, 0, {-1, 0});
    MakeAgent(FOE, -45, 0, {1, 0});
    MakeAgent(FALLEN, 20, 90, {0, -1});
    ASSERT_TRUE(AvCharCreateForPlayer(HERO, 1, PLAYER));
    ASSERT_TRUE(AvCharCreate(FOE, 2));
    ASSERT_TRUE(AvCharCreate(FALLEN, 2));
    AvCharSetAllegiance(FOE, 3);
    AvCharSetAllegiance(FALLEN, 3);
    AvCharSetStatMax(HERO, AV_CHAR_STAT_HEALTH, 500);
    AvCharSetAttackSpeed(FOE, 1.0f, 1.0f);
    AvFrameUpdate(0.05f);

    // The scripted moment, as the server sends it: foe 3's death, then foe
    // 2's skill (event 60) and its attack on the character (event 4, its
    // first action, event 1), and the damage that belongs to it (event 10
    // names the source, float event 16 the part of the health lost).
    CharRecvAgentStatus dead{};
    dead.agent = FALLEN;
    dead.flags = CHAR_STATUS_DEAD;
    Deliver(dead);
    Frames(30);
    auto* fallen = static_cast<CCharView*>(AvCharFind(FALLEN));
    ASSERT_TRUE(fallen);
    EXPECT_TRUE(fallen->ViewFlags() & CHAR_VIEW_DEAD) << "the status word lays it down";

    EventSource(60, FOE, HERO, 10);
    EventSource(4, FOE, HERO, 0);
    Event(1, FOE, 0);
    Event(10, HERO, FOE);
    CharRecvAgentEventFloatSource hit{};
    hit.kind = 16;
    hit.agent = HERO;
    hit.source = FOE;
    hit.value = std::bit_cast<uint32_t>(-0.24f);
    Deliver(hit);
    auto* hero = static_cast<CCharView*>(AvCharFind(HERO));
    ASSERT_TRUE(hero);
    for (int frame = 0; frame < 40 && !s_number.seen; ++frame)
        Frames(1);
    ASSERT_TRUE(s_number.seen);
    EXPECT_EQ(s_number.agent, HERO);
    EXPECT_EQ(s_number.source, FOE);
    EXPECT_EQ(s_number.amount, -120);
    // Past the hit flash, the swing still at its hit.
    Frames(4);

    const GrVector3 eye{0, -320, -140}, at{0, 20, -45};
    std::vector<HGrModel> extra{Ground(0)};
    Number(s_number.amount, hero->Position().x - 20, hero->Position().y - 20,
           hero->Position().z - hero->Height() - 30, &extra);
    const GlImage image = FrameWhenDrawn(eye, at, extra, true);
    GlExpectGolden("char_events_swing_damage_and_fallen", image);
}

}  // namespace
