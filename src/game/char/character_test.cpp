#include "game/char/char_fixture.h"

#include "game/char/charmsgs.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

class CharMove : public CharFixture {
protected:
    void SetUp() override {
        CharFixture::SetUp();
        s_playerId = 1;
        CharCliPlayerSet(1, 1, {}, u"Me");
        MakeChar(1, CHAR_CLASS_PLAYER_BASE + 1, m_centre.x, m_centre.y);
        ASSERT_NE(Char(1), nullptr);
        ASSERT_TRUE(Char(1)->IsControlled());
    }
    CCharacter* Me() { return Char(1); }
    std::vector<CharSendMoveFace> Faces() const { return SentOf<CharSendMoveFace>(CHAR_CMSG_MOVE_FACE); }
    // Both worlds forward in 10 ms steps.
    static void Run(uint32_t ms) {
        for (uint32_t t = 0; t < ms; t += 10)
            Tick(10);
    }
};

constexpr float kPi = 3.14159265f;

TEST(CharMoveModes, SignsChooseTheModeAndItsSpeed) {
    struct Case {
        float a, b;
        uint32_t mode;
        float speed;
    };
    const Case cases[] = {
        {1, 0, 1, 1.0f},   {1, -1, 2, 1.0f},  {1, 1, 3, 1.0f},   {-1, 0, 4, 0.66f}, {-1, -1, 5, 0.66f},
        {-1, 1, 6, 0.66f}, {0, -1, 7, 0.75f}, {0, 1, 8, 0.75f},  {0, 0, 1, 1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CharMoveModeFromSigns(c.a, c.b), c.mode) << c.a << " " << c.b;
        EXPECT_EQ(CharMoveModeSpeed(c.mode), c.speed) << c.mode;
    }
}

TEST_F(CharMove, ClickToMoveWalksThereAndTellsTheServer) {
    const CVector2 goal = {m_centre.x + 600, m_centre.y + 300};
    CharCliWalkToPoint(goal.x, goal.y, 0);
    const auto walks = SentOf<CharSendMoveWalk>(CHAR_CMSG_MOVE_WALK);
    ASSERT_EQ(walks.size(), 1u);
    EXPECT_EQ(walks[0].point[0], goal.x);
    EXPECT_EQ(walks[0].point[1], goal.y);
    Run(5000);
    const CVector2 at = AgentGetPositionXY(1);
    EXPECT_NEAR(at.x, goal.x, 1.0f);
    EXPECT_NEAR(at.y, goal.y, 1.0f);
    // Outside the map: ignored, nothing sent.
    m_sent.clear();
    CharCliWalkToPoint(m_field->Rect().x1 + 10, m_centre.y, 0);
    CharCliWalkToPoint(NAN, m_centre.y, 0);
    EXPECT_TRUE(m_sent.empty());
}

// The rest of a path is walked leg by leg as each arrival comes back with
// the move's sequence; the path empties on the way.
TEST_F(CharMove, ThePathIsWalkedLegByLeg) {
    const CVector2 a = {m_centre.x + 300, m_centre.y}, b = {m_centre.x + 300, m_centre.y + 300},
                   c = {m_centre.x, m_centre.y + 300};
    CharCliWalkToPoint(a.x, a.y, 0);
    Me()->m_path[0] = {b, 0, 0};
    Me()->m_path[1] = {c, 0, 0};
    Run(1500);   // 300 units a second: half way along the second leg
    EXPECT_NEAR(AgentGetPositionXY(1).x, b.x, 1.0f);
    EXPECT_NEAR(AgentGetPositionXY(1).y, m_centre.y + 150, 1.0f);
    EXPECT_TRUE(AgentSamePosition(Me()->m_path[0].position, c));
    Run(2000);
    EXPECT_NEAR(AgentGetPositionXY(1).x, c.x, 1.0f);
    EXPECT_NEAR(AgentGetPositionXY(1).y, c.y, 1.0f);
    EXPECT_FALSE(AgentPointIsValid(Me()->m_path[0]));
}

// Keyboard moves walk straight where there is no map (the map's direction
// walk finds no points yet).
TEST_F(CharMove, KeyboardMovesTakeTheModesSpeed) {
    m_field.reset();
    CharCliWalkDirection({1, 0}, 500, -1, 0, 1);
    EXPECT_EQ(Me()->m_moveMode, 4u);
    EXPECT_FLOAT_EQ(Me()->m_moveSpeed, 0.66f);
    EXPECT_EQ(Me()->m_legFacing, 0u);
    EXPECT_FLOAT_EQ(Predicted(1)->MoveSpeed(), 0.66f);
    const auto moves = SentOf<CharSendMoveToPoint>(CHAR_CMSG_MOVE_TO_POINT);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].position[0], m_centre.x);
    EXPECT_EQ(moves[0].vector[0], 500.0f);
    EXPECT_EQ(moves[0].mode, 4u);
    // A direction change below 0.0003 (squared) in the same mode keeps the
    // stored direction.
    CharCliWalkDirection({1, 0.01f}, 500, -1, 0, 0);
    EXPECT_EQ(Me()->m_moveDir.y, 0.0f);
    CharCliWalkDirection({1, 0.1f}, 500, -1, 0, 0);
    EXPECT_EQ(Me()->m_moveDir.y, 0.1f);
    EXPECT_EQ(SentOf<CharSendMoveToPoint>(CHAR_CMSG_MOVE_TO_POINT).size(), 1u);   // send 0: nothing
}

TEST_F(CharMove, AKeyboardMoveWithinOneUnitStopsAndStillTellsTheServer) {
    m_field.reset();
    CharCliWalkDirection({1, 0}, 0.5f, 1, 0, 1);
    EXPECT_EQ(Me()->m_moveSequence, 0u);
    EXPECT_TRUE(AgentSamePosition(AgentGetPositionXY(1), m_centre));
    EXPECT_EQ(SentOf<CharSendMoveToPoint>(CHAR_CMSG_MOVE_TO_POINT).size(), 1u);
}

TEST_F(CharMove, AnArrivalWithAnOldSequenceResetsThePath) {
    CharCliWalkToPoint(m_centre.x + 800, m_centre.y, 0);
    Me()->m_path[0] = {{m_centre.x + 900, m_centre.y}, 0, 0};
    const uint32_t sequence = Me()->m_moveSequence;
    AgentNotification n{};
    n.code = NOTIFY_ARRIVED;
    n.targetAgent = 1;
    n.targetObject = Me();
    n.value = sequence - 1;
    CharOnAgentNotify(n);
    EXPECT_FALSE(AgentPointIsValid(Me()->m_path[0]));
    EXPECT_EQ(Me()->m_moveSequence, 0u);
    // With the current sequence the next leg starts.
    CharCliWalkToPoint(m_centre.x + 800, m_centre.y, 0);
    Me()->m_path[0] = {{m_centre.x + 900, m_centre.y}, 0, 0};
    n.value = Me()->m_moveSequence;
    CharOnAgentNotify(n);
    EXPECT_EQ(Me()->m_moveSequence, n.value + 1);
    EXPECT_FALSE(AgentPointIsValid(Me()->m_path[0]));
    EXPECT_EQ(Predicted(1)->MovementValue(), n.value + 1);
}

TEST_F(CharMove, TheFacingUpdateWaits250MsAndSkipsSmallTurns) {
    CharCliSetAutoFace(1);
    m_sent.clear();
    CharCliSetFacingDir({0, 1});
    Tick(249);
    EXPECT_TRUE(Faces().empty());
    Tick(1);
    ASSERT_EQ(Faces().size(), 1u);
    EXPECT_FLOAT_EQ(std::bit_cast<float>(Faces()[0].angle), kPi / 2);
    EXPECT_EQ(std::bit_cast<float>(Faces()[0].rate), 1.0f);   // pi/3 or more: the full rate
    Run(2000);
    // Below pi/30 nothing turns and nothing is sent.
    m_sent.clear();
    const float a = kPi / 2 + kPi / 40;
    CharCliSetFacingDir({std::cos(a), std::sin(a)});
    Run(300);
    EXPECT_TRUE(Faces().empty());
    // A dead character does not turn.
    CharCliAgentSetStatus(1, CHAR_STATUS_DEAD);
    m_sent.clear();
    CharCliSetFacingDir({1, 0});
    Run(300);
    EXPECT_TRUE(Faces().empty());
}

TEST_F(CharMove, TurnInputSendsEachChangeOnce) {
    CharCliTurn(1);
    CharCliTurn(1);
    ASSERT_EQ(Faces().size(), 1u);
    EXPECT_TRUE(std::isinf(std::bit_cast<float>(Faces()[0].angle)));
    CharCliTurn(-0.5f);
    ASSERT_EQ(Faces().size(), 2u);
    EXPECT_EQ(std::bit_cast<float>(Faces()[1].rate), 0.5f);
    CharCliTurn(0);
    EXPECT_EQ(Faces().size(), 3u);
    EXPECT_EQ(Me()->m_turnInput, 0.0f);
}

TEST_F(CharMove, VelocitySamplingStops2000MsAfterTheLastMovement) {
    CharCliWalkToPoint(m_centre.x + 300, m_centre.y, 0);
    EXPECT_TRUE(Me()->m_timerBits & CCharacter::TIMER_SAMPLE);
    Run(1000);   // arrived after 1 s at 300 units a second
    EXPECT_TRUE(Me()->m_timerBits & CCharacter::TIMER_SAMPLE);
    Run(2200);
    EXPECT_FALSE(Me()->m_timerBits & CCharacter::TIMER_SAMPLE);
}

// A leap of the server's clock while the character walks: the sampling and
// the facing run a few times, then go on from where the leap ends, each
// due within one period of it (run once a period, a leap of 24 days held
// the game for a minute). A short leap keeps every period.
TEST_F(CharMove, ALeapOfTheServersClockCatchesTheTimersUp) {
    struct Case {
        const char* name;
        uint32_t leap;
    };
    const Case cases[] = {{"a stall's worth", 350}, {"a minute", 60000}, {"the longest", 0x7FFFFFFFu}};
    float side = 1;
    for (const Case& c : cases) {
        CharCliSetAutoFace(1);
        CharCliWalkToPoint(m_centre.x + 600 * side, m_centre.y + 200, 0);
        side = -side;
        Run(100);
        ASSERT_TRUE(Me()->m_timerBits & CCharacter::TIMER_SAMPLE) << c.name;
        ASSERT_TRUE(Me()->m_timerBits & CCharacter::TIMER_FACING) << c.name;
        const uint32_t start = AgentGetTimeMs();
        const uint32_t sampleDue = Me()->m_sampleDue, facingDue = Me()->m_facingDue;
        AgentServerTick(c.leap);
        const uint32_t present = AgentGetTimeMs();
        EXPECT_EQ(present, start + c.leap) << c.name;
        EXPECT_TRUE(Me()->m_timerBits & CCharacter::TIMER_SAMPLE) << c.name;
        EXPECT_TRUE(Me()->m_timerBits & CCharacter::TIMER_FACING) << c.name;
        EXPECT_GT(int32_t(Me()->m_sampleDue - present), 0) << c.name;
        EXPECT_LE(Me()->m_sampleDue - present, CHAR_SAMPLE_DELAY_MS) << c.name;
        EXPECT_GT(int32_t(Me()->m_facingDue - present), 0) << c.name;
        EXPECT_LE(Me()->m_facingDue - present, CHAR_FACING_DELAY_MS) << c.name;
        EXPECT_LE(present - Me()->m_lastMoveTime, CHAR_SAMPLE_DELAY_MS) << c.name << ": still moving";
        EXPECT_LE(Me()->m_runsInAdvance, 2 * CHAR_TIMER_CATCH_UP_RUNS) << c.name << ": a few runs, not one a period";
        if (c.leap < CHAR_SAMPLE_DELAY_MS * CHAR_TIMER_CATCH_UP_RUNS) {
            // Too short to catch up: every period kept.
            EXPECT_EQ((Me()->m_sampleDue - sampleDue) % CHAR_SAMPLE_DELAY_MS, 0u) << c.name;
            EXPECT_EQ((Me()->m_facingDue - facingDue) % CHAR_FACING_DELAY_MS, 0u) << c.name;
        }
        EXPECT_EQ(Me()->GetTargetMs(), std::min(Me()->m_sampleDue - present, Me()->m_facingDue - present) + present)
            << c.name << ": armed for the earlier";
        Run(100);
    }
}

TEST_F(CharMove, ThePositionIsReportedOncePerPlace) {
    CharCliReportPosition();
    CharCliReportPosition();
    EXPECT_EQ(SentOf<CharSendMoveStop>(CHAR_CMSG_MOVE_STOP).size(), 1u);
    CharCliWalkToPoint(m_centre.x + 300, m_centre.y, 0);   // a new move forgets the report
    CharCliReportPosition();
    EXPECT_EQ(SentOf<CharSendMoveStop>(CHAR_CMSG_MOVE_STOP).size(), 2u);
}

TEST_F(CharMove, ADeadOrLockedCharacterIgnoresMoves) {
    CharCliAgentSetStatus(1, CHAR_STATUS_DEAD);
    m_sent.clear();
    CharCliWalkToPoint(m_centre.x + 300, m_centre.y, 0);
    CharCliWalkDirection({1, 0}, 500, 1, 0, 1);
    CharCliTurn(1);
    EXPECT_TRUE(m_sent.empty());
    CharCliAgentSetStatus(1, 0);
    Me()->OnAgentEvent(8, 0, 1);
    EXPECT_TRUE(CharCliControlledIsMovementLocked());
    CharCliWalkDirection({1, 0}, 500, 1, 0, 1);
    Run(500);
    EXPECT_TRUE(AgentSamePosition(AgentGetPositionXY(1), m_centre));
}

TEST_F(CharMove, TheDialogChoiceGoesToTheServer) {
    CharCliSendDialogChoice(0x85);
    const auto sent = SentOf<CharSendDialogChoice>(CHAR_CMSG_DIALOG_CHOICE);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].value, 0x85u);
}

// Without a mission client the player is the one the server's control
// event named.
TEST_F(CharMove, TheControlEventNamesThePlayerWithoutAMissionClient) {
    s_playerId = 0;
    EXPECT_EQ(CharCliAgentGetControlled(), 1u);   // chosen at creation, kept
    CharCliPlayerSet(2, 2, {}, u"Other");
    MakeChar(2, CHAR_CLASS_PLAYER_BASE + 2, m_centre.x + 100, m_centre.y);
    AgentNotification n{};
    n.code = NOTIFY_SERVER_EVENT;
    n.targetAgent = 2;
    n.targetObject = Char(2);
    n.value = 1;
    CharOnAgentNotify(n);
    EXPECT_EQ(CharCliAgentGetControlled(), 2u);
    EXPECT_FALSE(Me()->IsControlled());
}

TEST_F(CharMove, RemovalForgetsTheControlledCharacter) {
    EXPECT_EQ(CharCliGetContext()->playerControlledChar, Me());
    Destroy(1);
    AgentGetContext()->notifyQueue.Run();
    EXPECT_EQ(CharCliGetContext()->playerControlledChar, nullptr);
    CharCliWalkToPoint(m_centre.x, m_centre.y, 0);   // no controlled character: nothing
    EXPECT_TRUE(m_sent.empty());
}

}  // namespace
