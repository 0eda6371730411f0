// The server's character messages through the message layer's decoder and
// the character client's handlers to real character views: the attack
// speed, and a projectile whose damage shows when it arrives.
#include "engine/agentview/action/avaction_fixture.h"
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

class CharViewCallsTest : public AvActionFixture {
protected:
    // The order matters: the base fixture stands first, and the messages are registered before the
    // channel pair that carries them is opened.
    void SetUp() override {
        AvActionFixture::SetUp();
        CharMsgRegister();
        CharViewCallsInstall();
        CharMsgTestingOpen(kServerKey, false, &m_client, &m_server, &m_record);
        ASSERT_TRUE(m_client && m_server);
    }
    // The channels go first, so no more messages can come in, then the view calls, and the base
    // fixture last, while nothing here still reaches into it.
    void TearDown() override {
        MsgChannelRelease(m_client);
        MsgChannelRelease(m_server);
        CharViewCallsRemove();
        AvActionFixture::TearDown();
    }
    // Encodes on the server's channel and decodes the n bytes on the client's. The handler has run
    // by the time MsgDecode returns, so a test can look at the view straight away. The fresh
    // decoder keeps one delivery from affecting the next.
    template <class TRecord>
    bool Deliver(const TRecord& record) {
        uint8_t wire[MSG_MAX_BUFFER_SIZE];
        const uint32_t n = MsgEncodeRecord(m_server, sizeof record, &record, wire);
        MsgDecoder decoder;
        MsgDecoderReset(&decoder);
        return MsgDecode(&decoder, m_client, m_record.data(), uint32_t(m_record.size()), wire, n, nullptr);
    }

    static constexpr uint32_t kServerKey = 0x6323;
    MsgChannel* m_client = nullptr;
    MsgChannel* m_server = nullptr;
    std::vector<uint8_t> m_record;
};

TEST_F(CharViewCallsTest, TheAttackSpeedReachesTheView) {
    CCharView* a = AddChar(1, 0, 0);
    ASSERT_TRUE(a);
    CharRecvAgentAttackSpeed m{};
    m.agent = 1;
    // Floats cross the wire as their bits in integer fields: 1.5f is sent as 0x3FC00000.
    m.value = std::bit_cast<uint32_t>(1.5f);
    m.value2 = std::bit_cast<uint32_t>(0.8f);
    EXPECT_TRUE(Deliver(m));
    EXPECT_FLOAT_EQ(a->m_attackInterval, 1.5f);
    EXPECT_FLOAT_EQ(a->m_attackModifier, 0.8f);
    // A zero interval is refused by the view; a non-number by the handler.
    LogCapture log;
    // Integer 0 is also the bits of 0.0f. The delivery still succeeds, because a refusal by the
    // view does not fail the message.
    m.value = 0;
    EXPECT_TRUE(Deliver(m));
    m.value = std::bit_cast<uint32_t>(std::numeric_limits<float>::quiet_NaN());
    {
        ZvExpectUnexpected expect;
        Deliver(m);
    }
    // Still the first message's value: neither refused interval overwrote it.
    EXPECT_FLOAT_EQ(a->m_attackInterval, 1.5f);
}

TEST_F(CharViewCallsTest, AProjectilesDamageShowsWhenItArrives) {
    CCharView* a = AddChar(1, 0, 0);
    CCharView* b = AddChar(2, 150, 0);
    ASSERT_TRUE(a && b);
    CharRecvAgentActionPoint launch{};
    launch.agent = 1;
    launch.point[0] = 150;
    launch.point[1] = 0;
    launch.value = 0;                                  // the plane
    launch.value2 = std::bit_cast<uint32_t>(0.4f);     // the flight
    launch.value3 = 5;                                 // the effect
    launch.value4 = 9;                                 // the projectile
    EXPECT_TRUE(Deliver(launch));
    CharRecvAgentActionPair arrive{};
    arrive.agent = 1;
    // The same 9 as launch.value4, which ties this message to the projectile launched above.
    arrive.value = 9;
    arrive.value2 = 3;
    EXPECT_TRUE(Deliver(arrive));
    ASSERT_TRUE(a->m_actionQueue.Head());
    EXPECT_EQ(a->m_actionQueue.Head()->code, ACTION_PROJECTILE);
    // The damage is given before the projectile has flown, so it has to be held back until the
    // arrival.
    AvCharDamage(2, 1, -0.2f, 0, 0);
    Step(0.01f);
    Step(0.01f);   // launched: the arrival is 0.4 s away
    bool arriving = false;
    // One matching trigger is enough: an arrival for projectile 9, due 0.4 s from the trigger
    // clock's present time, within 0.0001 s.
    for (CTrigger* t = a->m_triggerList.Head(); t; t = a->m_triggerList.Next(t))
        arriving |= t->GetType() == TRIGGER_PROJECTILE_ARRIVED && t->m_value == 9 &&
                    std::fabs(t->FireTime() - TriggersClock() - 0.4) < 1e-4;
    EXPECT_TRUE(arriving);
    // 0.35 s is short of the 0.4 s flight, so the health still shows full. The further 0.1 s makes
    // 0.45 s, past the arrival, and 1.0 - 0.2 shows as 0.8.
    StepFor(0.35f);
    EXPECT_FLOAT_EQ(CharStatShown(b->DataVisible().health), 1.0f);
    StepFor(0.1f);
    EXPECT_FLOAT_EQ(CharStatShown(b->DataVisible().health), 0.8f);
    EXPECT_EQ(ActionSequenceCount(), 0u);
}

TEST_F(CharViewCallsTest, MessagesNamingAgentsTheModelDoesNotKnowAreRefused) {
    // Declared before the first delivery so that it covers both refusals.
    ZvExpectUnexpected expect;
    CharRecvAgentActionPair arrive{};
    arrive.agent = 77;
    arrive.value = 9;
    Deliver(arrive);
    CharRecvAgentActionPoint launch{};
    launch.agent = 1;   // no such agent either
    launch.value2 = std::bit_cast<uint32_t>(0.4f);
    Deliver(launch);
    EXPECT_EQ(ActionSequenceCount(), 0u);
    // An unknown agent's action must not end up queued on the default view either.
    EXPECT_TRUE(CharViewDefault()->m_actionQueue.Head() == nullptr);
}

}  // namespace
