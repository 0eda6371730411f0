// The target window: shown for a chosen target only, its bar following the
// target, the team tint in a match, and the close button.
#include "ui/game/target/gmtarget_fixture.h"

#include "engine/controls/ctlbtn.h"
#include "game/mission/missioncli_testing.h"
#include "game/party/partycli.h"
#include "ui/controls/uictlskin.h"

namespace gmtargettest {
namespace {

constexpr uint32_t REC_CHROME = 5;

// The chrome child is built from a recording class around UiCtlTipProc, so a test can read back
// the last message the window sent it. The tests drive the selection through AvSelectSet and
// AvSelectSetTarget and then look at the window's three children.
class GmAgentSelectionTest : public GmTargetTest {
protected:
    void SetUp() override {
        GmTargetTest::SetUp();
        // The recorder must be set before MakeWindow, or the chrome's messages would not be
        // recorded and Tint would find nothing.
        frametest::RecSetBase(REC_CHROME, UiCtlTipProc);
        GmAgentSelectionSetChromeClass(frametest::RecClass(REC_CHROME));
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp, while the base fixture still stands.
        GmAgentSelectionSetChromeClass(nullptr);
        GmTargetTest::TearDown();
    }
    FrameId MakeWindow() {
        const FrameId window = FrameCreate(0, 0, 111, GmAgentSelectionProc, 0, u"Target");
        FrameSetRect(window, {300, 600}, {300, 60});
        Step();
        return window;
    }
    static FrameId Child(FrameId window, int32_t code) { return FrameGetChild(window, code); }
    // The status, chrome and close children must show and hide together. A child that differs from
    // the status fails the test here, and the status child's state is the answer.
    static bool Shown(FrameId window) {
        const bool status = FrameIsShown(Child(window, AGENT_SELECTION_CHILD_STATUS));
        EXPECT_EQ(status, bool(FrameIsShown(Child(window, AGENT_SELECTION_CHILD_CHROME))));
        EXPECT_EQ(status, bool(FrameIsShown(Child(window, AGENT_SELECTION_CHILD_CLOSE))));
        return status;
    }
    // With no recorded message this gives 0xFFFFFFFF, which none of the expected tints equals. A
    // tint of 0 therefore means that the window did send a zero background, not that it stayed
    // silent.
    static uint32_t Tint(FrameId window) {
        return uint32_t(
            LastWord(REC_CHROME, Child(window, AGENT_SELECTION_CHILD_CHROME), UI_TIP_MSG_SET_BACKGROUND).value_or(~0u));
    }
};

TEST_F(GmAgentSelectionTest, ShownOnlyForAChosenTargetWhoseHealthItFollows) {
    SetPlayer(PLAYER);
    AddCharacter(FOE, 500, 0, AV_ALLEGIANCE_FOE);
    Scripted().health[FOE] = Snapshot(1, 480);
    const FrameId window = MakeWindow();
    EXPECT_FALSE(Shown(window));

    // The first argument, the manual target, is 0 here, so the window must stay hidden even though
    // its status control already holds the agent.
    AvSelectSet(0, FOE);
    EXPECT_FALSE(Shown(window)) << "an automatic target alone";
    const FrameId status = Child(window, AGENT_SELECTION_CHILD_STATUS);
    EXPECT_EQ(GmAgentStatusGetAgent(status), FOE) << "the control shows the target already";

    AvSelectSetTarget(FOE);
    EXPECT_TRUE(Shown(window));
    const FrameId health = FrameGetChild(status, AGENT_STATUS_CHILD_HEALTH);
    ASSERT_NE(health, 0u);
    // The window asks for a health bar alone, so no energy child exists.
    EXPECT_EQ(FrameGetChild(status, AGENT_STATUS_CHILD_ENERGY), 0u);
    EXPECT_EQ(Bar(health).value, 2048u);
    Scripted().health[FOE] = Snapshot(0.6f, 480);
    Step();
    // The new fraction needs one step to reach the bar: 0.6 * 2048 = 1228.8, which rounds to 1229.
    EXPECT_EQ(Bar(health).value, 1229u);
    EXPECT_FLOAT_EQ(FrameGetOpacity(status), 1.0f) << "shown at once the first time";

    // The close button clears the target and hides the window.
    FrameNotifyParent(Child(window, AGENT_SELECTION_CHILD_CLOSE), CTL_BTN_NOTIFY_CLICKED, 0, nullptr);
    EXPECT_EQ(AvSelectGetManualTarget(), 0u);
    EXPECT_FALSE(Shown(window));
    FrameDestroy(window);
}

TEST_F(GmAgentSelectionTest, ANewTargetFadesInFromTheShownOne) {
    AddCharacter(FOE);
    AddCharacter(ALLY);
    const FrameId window = MakeWindow();
    AvSelectSetTarget(FOE);
    Step();
    AvSelectSetTarget(ALLY);
    const FrameId status = Child(window, AGENT_SELECTION_CHILD_STATUS);
    // Read before any further step, so this is the opacity at which the fade starts. The first
    // target above had no fade because nothing was shown before it.
    EXPECT_NEAR(FrameGetOpacity(status), 0.65f, 0.01f);
    // Thirty steps are enough for the fade to end at full opacity.
    for (int i = 0; i < 30; ++i)
        Step();
    EXPECT_FLOAT_EQ(FrameGetOpacity(status), 1.0f);
    EXPECT_EQ(GmAgentStatusGetAgent(status), ALLY);
    FrameDestroy(window);
}

TEST_F(GmAgentSelectionTest, TheTeamTintInAMatchOnly) {
    struct Case {
        const char* what;
        uint32_t mapKind;
        uint32_t token;
        uint32_t type;
        uint32_t tint;
    };
    // The first case is the one that gives a tint: the team colour 0xFFC02020 with its alpha
    // replaced by 0x80. Each other case changes a single condition and expects 0.
    const Case cases[] = {
        {"a match, a team", MISSION_MAP_GAME, RED_TEAM, AV_TYPE_CHARACTER, 0x80C02020},
        {"an outpost", MISSION_MAP_OUTPOST, RED_TEAM, AV_TYPE_CHARACTER, 0},
        {"no team", MISSION_MAP_GAME, 0, AV_TYPE_CHARACTER, 0},
        {"not a character", MISSION_MAP_GAME, RED_TEAM, 512, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MissionCliTestPlace place;
        place.mapKind = c.mapKind;
        SetPlace(place);
        AvFakeAgent agent{FOE};
        agent.type = c.type;
        AvFakeAddAgent(agent);
        Scripted().teamToken[FOE] = c.token;
        Scripted().teamColor[FOE] = 0xFFC02020;
        const FrameId window = MakeWindow();
        AvSelectSetTarget(FOE);
        EXPECT_EQ(Tint(window), c.tint);
        // The window and the agent go before the next round, which adds an agent under the same id
        // with another type.
        FrameDestroy(window);
        AvFakeRemoveAgent(FOE);
        Step();
    }
}

TEST_F(GmAgentSelectionTest, SizesAndPlaces) {
    AddCharacter(FOE);
    const FrameId window = MakeWindow();
    // The margins {0, 1, 0, 2} come around the measured content.
    FrameSize size{};
    // The margins take 3 of the height. Of the 203 offered, the content uses 60, so the window
    // asks for 63.
    FrameMeasure(&size, window, {300, 203});
    EXPECT_FLOAT_EQ(size.width, 300);
    EXPECT_FLOAT_EQ(size.height, 63);
    // Here 40 remain for the content after the margins, less than the 60 it would take, so the
    // window fills the offered 43 exactly.
    FrameMeasure(&size, window, {300, 43});
    EXPECT_FLOAT_EQ(size.height, 43);
    AvSelectSetTarget(FOE);
    Step();
    FrameSize closeSize{};
    FramePoint closePos{};
    FrameGetRects(Child(window, AGENT_SELECTION_CHILD_CLOSE), &closePos, &closeSize, nullptr, nullptr);
    EXPECT_FLOAT_EQ(closeSize.width, 16);
    EXPECT_FLOAT_EQ(closeSize.height, 16);
    FrameSize statusSize{};
    FrameGetRects(Child(window, AGENT_SELECTION_CHILD_STATUS), nullptr, &statusSize, nullptr, nullptr);
    EXPECT_GT(statusSize.width, 200);
    // The status must leave room for the 16 wide close button and 14 more, so it stays below 270,
    // with half a unit for rounding.
    EXPECT_LT(statusSize.width, 300 - 14 - 16 + 0.5f);
    FrameDestroy(window);
}

}  // namespace
}  // namespace gmtargettest
