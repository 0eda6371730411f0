// The agent status control: bars from the agents' snapshots (with the
// server's out-of-range values held to the cap), the flags and the name's
// colour, click selection and party calls, the layout's sizes and the
// borrowed children.
#include "ui/game/target/gmtarget_fixture.h"

#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/mission/missioncli_testing.h"
#include "game/party/partycli.h"

#include <cmath>
#include <limits>
#include <string>

namespace gmtargettest {
namespace {


// Each test scripts the world first, creates a control, then changes snapshots, sends messages or
// broadcasts, and reads the result from the control's children or from the recorded messages.
// Values that come from snapshots need a Step before they are read, while flags and colours are
// read straight after the message that changes them.
class GmAgentStatusTest : public GmTargetTest {
protected:
    void SetUp() override {
        GmTargetTest::SetUp();
        // The bars' captions, as texts, while the record is alive.
        frametest::RecOn(REC_BAR, CTL_PROGRESS_MSG_SET_LABEL, [this](const FrameMsgHdr* hdr, void* msg, void* out) {
            // Captions are kept per bar, and a later one replaces the earlier. Reading a bar that
            // never sent a label also gives an empty string, so an empty expectation covers both
            // "cleared" and "never written".
            m_captions[hdr->frameId] =
                msg ? uigametest::UiGameTextOf(static_cast<const char16_t*>(msg)) : std::u16string();
            // The hook passes the message on, so the bar still handles its label as it would
            // without the recording.
            return FrameCallBaseProc(hdr, msg, out);
        });
    }

    // Creates a top-level control at (100, 100), sizes it and runs one step, so the first
    // snapshots have been taken by the time a test reads the bars. The caller destroys it.
    FrameId Make(uint32_t styles, uint32_t agent, FrameSize size = {300, 40}) {
        const FrameId control = FrameCreate(0, styles, 0, GmAgentStatusProc, agent, nullptr);
        FrameSetRect(control, {100, 100}, size);
        Step();
        return control;
    }
    FrameId Health(FrameId control) { return FrameGetChild(control, AGENT_STATUS_CHILD_HEALTH); }
    FrameId Energy(FrameId control) { return FrameGetChild(control, AGENT_STATUS_CHILD_ENERGY); }
    // The name line takes its colour by pointer; the log keeps only the
    // address, so the test reads it while it is sent.
    void WatchNameColor() {
        // Call this before the control is made, or the colour sent during creation is missed. The
        // hook answers the message itself and keeps one colour for all name lines, so it suits
        // tests with a single control.
        frametest::RecOn(REC_NAME, 71, [this](const FrameMsgHdr*, void* msg, void*) {
            m_nameColor = *static_cast<const uint32_t*>(msg);
            return 0;
        });
    }

    // The latest caption of each bar, by the bar's frame id.
    std::map<FrameId, std::u16string> m_captions;
    uint32_t m_nameColor = 0;
};

// A snapshot through the bars-only health bar (the HUD's own, style
// 0x80000): the value and cap the bar gets, its look, and the number.
TEST_F(GmAgentStatusTest, HealthSnapshotsReachTheBarWithinTheirCap) {
    // One snapshot and what the bar must show for it. Value and cap are in steps of 1/2048, so a
    // full bar is 2048.
    struct Case {
        const char* what;
        GmAgentSnapshot snapshot;
        uint32_t value, cap;
        uint32_t fill;
        const char16_t* number;
    };
    // Every comparison with a NaN is false, so this cap tests a path that ordinary out-of-range
    // numbers do not reach.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The fraction is held to its cap before both the bar and the number are made: 0.9 with cap
    // 0.5 gives 0.5 x 2048 = 1024 and 0.5 x 500 = 250. Under flag 0x20 the bar shrinks to 0.8 of
    // its length (1638.4, rounded to 1638) but the number does not: one half gives 819 and still
    // reads 50. A living agent's number never falls below 1 here, even for a negative fraction,
    // while the dead one reads 0.
    const Case cases[] = {
        {"60 % of 480", Snapshot(0.6f, 480), 1229, 2048, 5, u"#4(288)"},
        {"a cap below full", Snapshot(0.4f, 500, 0.75f), 819, 1536, 5, u"#4(200)"},
        {"above its cap: held to it", Snapshot(0.9f, 500, 0.5f), 1024, 1024, 5, u"#4(250)"},
        {"above 1 from the server", Snapshot(1.7f, 100, 3.0f), 2048, 2048, 5, u"#4(100)"},
        {"scaled (flag 0x20), above 1", Snapshot(1.4f, 100, 1.0f, 0x20), 1638, 1638, 5, u"#4(100)"},
        {"scaled, half", Snapshot(0.5f, 100, 1.0f, 0x20), 819, 1638, 5, u"#4(50)"},
        {"negative and not a number", Snapshot(-0.5f, 100, nan), 0, 0, 5, u"#4(1)"},
        {"flag 0x40 look", Snapshot(1, 100, 1, 0x40), 2048, 2048, 7, u"#4(100)"},
        {"flag 1 look", Snapshot(1, 100, 1, 0x1), 2048, 2048, 0, u"#4(100)"},
        {"flag 0x400 look", Snapshot(1, 100, 1, 0x400), 2048, 2048, 1, u"#4(100)"},
        {"dead: no number", Snapshot(0, 480, 1, GM_AGENT_STAT_DEAD), 0, 2048, 5, u"#4(0)"},
        {"a sliver rounds to the minimum of 1", Snapshot(0.001f, 100), 2, 2048, 5, u"#4(1)"},
    };
    AddCharacter(FOE);
    // One control serves all the cases, so each row also checks that nothing lingers from the one
    // before, such as the fill 1 of flag 0x400 when the dead case expects 5 again.
    const FrameId control = Make(AGENT_STATUS_STYLE_BARS_ONLY | AGENT_STATUS_STYLE_SHOW_HEALTH, FOE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Replacing the scripted snapshot announces nothing; the step that follows makes the
        // control fetch it.
        Scripted().health[FOE] = c.snapshot;
        Step();
        const BarState bar = Bar(Health(control));
        EXPECT_EQ(bar.value, c.value);
        EXPECT_EQ(bar.cap, c.cap);
        // Holds by the two expectations above, but states the rule itself: a bar is never filled
        // past its cap.
        EXPECT_LE(bar.value, bar.cap);
        EXPECT_EQ(bar.fill, c.fill);
        EXPECT_EQ(bar.color, UI_CTL_PROGRESS_NO_COLOR_ID);
        EXPECT_EQ(m_captions[Health(control)], c.number);
    }
    FrameDestroy(control);
}

// Runs both bars without the bars-only style, through a falling health value and then the loss of
// the agent.
TEST_F(GmAgentStatusTest, BarsFollowTheSnapshotsEachTimeStepWithRegenerationArrows) {
    AddCharacter(FOE);
    Scripted().health[FOE] = Snapshot(1, 480);
    // Half of the energy is 0.5 x 2048 = 1024. The last argument is the change as a fraction of
    // the maximum, here 0.033 of 30, or about 0.99.
    Scripted().energy[FOE] = Snapshot(0.5f, 30, 1, 0, 0.033f);
    const FrameId control =
        Make(AGENT_STATUS_STYLE_SHOW_HEALTH | AGENT_STATUS_STYLE_SHOW_ENERGY | AGENT_STATUS_STYLE_NO_DOT, FOE);
    EXPECT_EQ(Bar(Health(control)).value, 2048u);
    EXPECT_EQ(m_captions[Health(control)], u"") << "only the bars-only style writes numbers";
    const BarState energy = Bar(Energy(control));
    EXPECT_EQ(energy.value, 1024u);
    EXPECT_EQ(energy.fill, 3u);
    EXPECT_EQ(energy.arrows, 3) << "0.033 x 30 / 0.33";
    // The agent loses health over time: each step shows the snapshot of the moment.
    for (float fraction : {0.8f, 0.6f, 0.25f}) {
        // A loss of 0.01 of 480 is 4.8, and 4.8 / 2 = 2.4 is shown as two arrows, with the minus
        // sign for a loss. The arrows stay the same for all three fractions because they depend on
        // the rate and the maximum, not on the current value.
        Scripted().health[FOE] = Snapshot(fraction, 480, 1, 0, -0.01f);
        Step(500);
        // 0.8, 0.6 and 0.25 give 1638, 1229 and 512.
        EXPECT_EQ(Bar(Health(control)).value, uint32_t(std::lround(fraction * 2048)));
        EXPECT_EQ(Bar(Health(control)).arrows, -2) << "-0.01 x 480 / 2";
    }
    // The agent goes: empty bars of the no-character look.
    Scripted().health.erase(FOE);
    // Snapshot and agent both go before the step. The cap must return to the full 2048, so the
    // empty bar keeps its whole length.
    AvFakeRemoveAgent(FOE);
    Step();
    EXPECT_EQ(Bar(Health(control)).value, 0u);
    EXPECT_EQ(Bar(Health(control)).fill, 8u);
    EXPECT_EQ(Bar(Health(control)).cap, 2048u);
    FrameDestroy(control);
}

// Covers the style that colours the bar from the agent's view, and the three looks of a control
// that has no agent to show.
TEST_F(GmAgentStatusTest, ViewColorsAndTheFullBarWithoutACharacter) {
    AddCharacter(FOE);
    Scripted().health[FOE] = Snapshot(0.5f, 100, 1, 0x20);
    Scripted().colorKind[FOE] = 3;
    // The snapshot carries flag 0x20, which shortens the bar in the bars-only test. With the
    // view's colour, one half must stay 1024 of 2048.
    const FrameId viewColored = Make(AGENT_STATUS_STYLE_SHOW_HEALTH | AGENT_STATUS_STYLE_VIEW_COLOR, FOE);
    EXPECT_EQ(Bar(Health(viewColored)).fill, 5u);
    EXPECT_EQ(Bar(Health(viewColored)).color, 3u);
    EXPECT_EQ(Bar(Health(viewColored)).value, 1024u) << "the view's colour comes without a scale";
    // A colour byte the bar does not know is shown as none.
    Scripted().colorKind[FOE] = 200;
    Step();
    EXPECT_EQ(Bar(Health(viewColored)).color, UI_CTL_PROGRESS_NO_COLOR_ID);

    // Agent 0 means no agent. This style then shows a full bar with the ordinary fill 5; without
    // it the bars take fill 8, as the next control shows.
    const FrameId full = Make(AGENT_STATUS_STYLE_SHOW_HEALTH | AGENT_STATUS_STYLE_FULL_IF_NONE, 0);
    EXPECT_EQ(Bar(Health(full)).value, 2048u);
    EXPECT_EQ(Bar(Health(full)).fill, 5u);
    const FrameId empty = Make(AGENT_STATUS_STYLE_SHOW_HEALTH | AGENT_STATUS_STYLE_SHOW_ENERGY, 0);
    EXPECT_EQ(Bar(Health(empty)).fill, 8u);
    EXPECT_EQ(Bar(Energy(empty)).fill, 8u);
    // Collapsed: both bars empty with the collapsed look.
    FrameSendMsg(empty, AGENT_STATUS_MSG_SET_SHOWN, UiMsgWord(0), nullptr);
    // No step runs between the message and these reads, so the collapse itself has to refresh both
    // bars.
    EXPECT_EQ(Bar(Health(empty)).fill, 2u);
    EXPECT_EQ(Bar(Energy(empty)).fill, 2u);
    for (FrameId f : {viewColored, full, empty})
        FrameDestroy(f);
}

// Follows one control through selection, death, loss of its view, collapse and a change of agent.
// The steps build on each other: the target chosen early on still matters at the end.
TEST_F(GmAgentStatusTest, FlagsAndTheNameColour) {
    // Set up before Make, so that the colour of the new name line is caught too.
    WatchNameColor();
    AddCharacter(FOE);
    AddCharacter(ALLY);
    const FrameId control = Make(AGENT_STATUS_STYLE_SHOW_HEALTH | AGENT_STATUS_STYLE_HOVER_SELECT |
                                     AGENT_STATUS_STYLE_TRACK_VIEW,
                                 FOE);
    EXPECT_EQ(GmAgentStatusGetAgent(control), FOE);
    EXPECT_EQ(GmAgentStatusGetFlags(control), 0u);
    EXPECT_EQ(m_nameColor, AGENT_STATUS_COLOR_NORMAL);

    // Selection reaches the control as soon as the target changes; no step is needed.
    AvSelectSetTarget(FOE);
    EXPECT_EQ(GmAgentStatusGetFlags(control), AGENT_STATUS_FLAG_SELECTED);
    EXPECT_EQ(m_nameColor, AGENT_STATUS_COLOR_SELECTED);
    // The bar receives the flag's own value, not a plain 1.
    EXPECT_EQ(LastWord(REC_BAR, Health(control), UI_CTL_PROGRESS_MSG_SET_OVERLAY_ALT), AGENT_STATUS_FLAG_SELECTED);
    AvSelectSetTarget(ALLY);
    EXPECT_EQ(GmAgentStatusGetFlags(control), 0u) << "on a game map another target clears the flag";

    // The second field holds the new bits and the third tells which bits changed, so {DEAD, DEAD}
    // sets the flag and {0, DEAD} clears it.
    UiMsgAgentCondition dead{FOE, GM_AGENT_STAT_DEAD, GM_AGENT_STAT_DEAD};
    FrameBroadcastMsg(UI_MSG_AGENT_CONDITION_CHANGED, &dead, nullptr);
    EXPECT_EQ(m_nameColor, AGENT_STATUS_COLOR_DEAD);
    // Says that another agent is no longer dead. If the control did not compare the agent, this
    // would clear its own dead flag.
    UiMsgAgentCondition otherAgent{ALLY, 0, GM_AGENT_STAT_DEAD};
    FrameBroadcastMsg(UI_MSG_AGENT_CONDITION_CHANGED, &otherAgent, nullptr);
    EXPECT_EQ(GmAgentStatusGetFlags(control), AGENT_STATUS_FLAG_DEAD);
    UiMsgAgentCondition alive{FOE, 0, GM_AGENT_STAT_DEAD};
    FrameBroadcastMsg(UI_MSG_AGENT_CONDITION_CHANGED, &alive, nullptr);

    // Losing the view sets just this flag, and the return of the view clears it, leaving no flags
    // at all.
    FrameBroadcastMsg(UI_MSG_AGENT_VIEW_DESTROYED, UiMsgWord(FOE), nullptr);
    EXPECT_EQ(GmAgentStatusGetFlags(control), AGENT_STATUS_FLAG_NO_VIEW);
    EXPECT_EQ(m_nameColor, AGENT_STATUS_COLOR_NO_VIEW);
    FrameBroadcastMsg(UI_MSG_AGENT_VIEW_CREATED, UiMsgWord(FOE), nullptr);
    EXPECT_EQ(GmAgentStatusGetFlags(control), 0u);

    FrameSendMsg(control, AGENT_STATUS_MSG_SET_SHOWN, UiMsgWord(0), nullptr);
    EXPECT_EQ(m_nameColor, AGENT_STATUS_COLOR_COLLAPSED);
    // A new agent keeps the collapse and recomputes the rest: a dead character.
    Scripted().charFlags[ALLY] = GM_AGENT_STAT_DEAD;
    FrameSendMsg(control, AGENT_STATUS_MSG_SET_AGENT, UiMsgWord(ALLY), nullptr);
    // Each flag has its own source: the collapse was set on the control and survives the new
    // agent, the death comes from the scripted character flags, and the selection holds because
    // ALLY has been the target since the second AvSelectSetTarget.
    EXPECT_EQ(GmAgentStatusGetFlags(control),
              AGENT_STATUS_FLAG_COLLAPSED | AGENT_STATUS_FLAG_DEAD | AGENT_STATUS_FLAG_SELECTED);
    // The name line and the dot each get the new agent's id through message 70.
    EXPECT_EQ(LastWord(REC_NAME, FrameGetChild(control, AGENT_STATUS_CHILD_NAME), 70), ALLY);
    EXPECT_EQ(LastWord(REC_DOT, FrameGetChild(control, AGENT_STATUS_CHILD_DOT), 70), ALLY);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(control, AGENT_STATUS_CHILD_DOT))) << "collapsed: no dot";
    FrameSendMsg(control, AGENT_STATUS_MSG_SET_SHOWN, UiMsgWord(1), nullptr);
    // ALLY is still both dead and selected here, so this also fixes the order: the dead colour
    // wins over the selected one.
    EXPECT_EQ(m_nameColor, AGENT_STATUS_COLOR_DEAD);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(control, AGENT_STATUS_CHILD_DOT)));
    FrameDestroy(control);
}

// The same click sends an agent's id or a player's id, depending on whether the control was last
// given an agent or a player.
TEST_F(GmAgentStatusTest, AClickSelectsTheAgentOrThePlayer) {
    AddCharacter(FOE);
    // Both probes stand before the first click, so whichever broadcast goes out is caught.
    Probe(UI_MSG_AGENT_ACTION, sizeof(UiMsgGameSelect));
    Probe(UI_MSG_PLAYER_ACTION, sizeof(UiMsgGameSelect));
    const FrameId control = Make(AGENT_STATUS_STYLE_SHOW_HEALTH, FOE);
    // The control covers (100, 100)-(400, 140) from the bottom left of 1024 x 768.
    Mouse(250, 768 - 120);
    Step();
    Press();
    Release();
    Step();
    auto selects = BroadcastsOf(UI_MSG_AGENT_ACTION);
    // An ASSERT, because the next lines index the first entry.
    ASSERT_EQ(selects.size(), 1u);
    EXPECT_EQ(selects[0].As<UiMsgGameSelect>().id, FOE);
    EXPECT_EQ(selects[0].As<UiMsgGameSelect>().flags, UI_GAME_SELECT_DUE_TO_CLICK | UI_GAME_SELECT_NO_INTERACT);

    // A party player: the player's id goes out instead.
    SetPlayer(PLAYER, 3);
    AddCharacter(ALLY);
    World().Character(ALLY).playerId = 4;
    // Given a player, the control finds the player's agent by itself, as the next line checks.
    FrameSendMsg(control, AGENT_STATUS_MSG_SET_PLAYER, UiMsgWord(4), nullptr);
    EXPECT_EQ(GmAgentStatusGetAgent(control), ALLY);
    // The mouse has not moved and is still over the control; the pause keeps the two clicks well
    // apart.
    Step(1000);
    Press();
    Release();
    Step();
    ASSERT_EQ(BroadcastsOf(UI_MSG_PLAYER_ACTION).size(), 1u);
    EXPECT_EQ(BroadcastsOf(UI_MSG_PLAYER_ACTION)[0].As<UiMsgGameSelect>().id, 4u);
    FrameDestroy(control);
}

// Clicks the own bar three times: without the key, with the key held, and with the key held while
// the character is dead.
TEST_F(GmAgentStatusTest, TheOwnHealthBarCallsTheTargetWhileTheKeyIsHeld) {
    SetPlayer(PLAYER);
    Scripted().health[PLAYER] = Snapshot(0.5f, 480);
    Probe(UI_MSG_AGENT_ACTION, sizeof(UiMsgGameSelect));
    const FrameId control = Make(AGENT_STATUS_STYLE_BARS_ONLY | AGENT_STATUS_STYLE_SHOW_HEALTH, PLAYER);
    Mouse(250, 768 - 120);
    Step();
    Press();
    Release();
    Step();
    // The plain click still selects, which is why two selections are counted further down.
    EXPECT_TRUE(Scripted().calls.empty()) << "no call without the key";
    Scripted().actionKey = true;
    Step(1000);
    Press();
    Release();
    Step();
    ASSERT_EQ(Scripted().calls.size(), 1u);
    // Code 5 goes out for the living character and code 0 for the dead one below, each with the
    // agent's id.
    EXPECT_EQ(Scripted().calls[0], std::make_pair(5u, PLAYER));
    const auto selects = BroadcastsOf(UI_MSG_AGENT_ACTION);
    // One selection comes from the plain click and one from the click that also called.
    ASSERT_EQ(selects.size(), 2u) << "the call selects too";
    EXPECT_EQ(selects[1].As<UiMsgGameSelect>().flags, UI_GAME_SELECT_DUE_TO_CLICK | UI_GAME_SELECT_NO_INTERACT);

    // A dead character is called out as such.
    Scripted().charFlags[PLAYER] = GM_AGENT_STAT_DEAD;
    // Sending the same agent again makes the control reread the character's flags, since changing
    // the script alone tells it nothing.
    FrameSendMsg(control, AGENT_STATUS_MSG_SET_AGENT, UiMsgWord(PLAYER), nullptr);
    Step(1000);
    Press();
    Release();
    Step();
    ASSERT_EQ(Scripted().calls.size(), 2u);
    EXPECT_EQ(Scripted().calls[1], std::make_pair(0u, PLAYER));
    FrameDestroy(control);
}

// The size a control asks for follows from its styles and the space offered; no agent is needed.
TEST_F(GmAgentStatusTest, MeasuredSizes) {
    struct Case {
        uint32_t styles;
        FrameSize available;
        FrameSize expected;
    };
    const uint32_t thin = AGENT_STATUS_STYLE_THIN | AGENT_STATUS_STYLE_SHOW_HEALTH;
    // The longer side gives the length: 400 x 0.08 = 32, whether it lies or stands. Too little
    // space cuts the thickness, as 100 high and 3 wide would give 8 but is held to 3. The minimum
    // of 4 comes last and may exceed the space, so that case ends at 4. The ordinary layout takes
    // 22 for health, and energy adds 12 to make 34.
    const Case cases[] = {
        // The thickness is 0.08 of the length, within the space there is.
        {thin, {400, 100}, {400, 32}},
        {thin, {400, 20}, {400, 20}},
        {thin, {400, 2}, {400, 4}},
        {thin, {3, 100}, {4, 100}},
        {thin, {50, 400}, {32, 400}},
        {AGENT_STATUS_STYLE_SHOW_HEALTH, {300, 100}, {300, 22}},
        {AGENT_STATUS_STYLE_SHOW_HEALTH | AGENT_STATUS_STYLE_SHOW_ENERGY, {300, 100}, {300, 34}},
    };
    for (const Case& c : cases) {
        // Created directly instead of through Make, which would give the control a size and run a
        // step before the measurement.
        const FrameId control = FrameCreate(0, c.styles, 0, GmAgentStatusProc, 0, nullptr);
        FrameSize size{};
        FrameMeasure(&size, control, c.available);
        EXPECT_FLOAT_EQ(size.width, c.expected.width) << c.styles << " " << c.available.width;
        EXPECT_FLOAT_EQ(size.height, c.expected.height) << c.styles << " " << c.available.height;
        FrameDestroy(control);
    }
}

// The control is exactly as high as it measures for two bars, 34, so the strip of 12 and the bar
// of 22 fill it with no gap.
TEST_F(GmAgentStatusTest, TheLayoutStacksTheEnergyStripUnderTheHealthBar) {
    AddCharacter(FOE);
    const FrameId control =
        Make(AGENT_STATUS_STYLE_SHOW_HEALTH | AGENT_STATUS_STYLE_SHOW_ENERGY | AGENT_STATUS_STYLE_CORE_ACTIONS, FOE,
             {300, 34});
    FrameSize size{};
    FramePoint pos{};
    // Positions are relative to the control and count from its bottom edge, so the energy strip at
    // 0 lies under the health bar at 12.
    FrameGetRects(Energy(control), &pos, &size, nullptr, nullptr);
    EXPECT_FLOAT_EQ(size.height, 12);
    EXPECT_FLOAT_EQ(pos.y, 0);
    FrameGetRects(Health(control), &pos, &size, nullptr, nullptr);
    EXPECT_FLOAT_EQ(pos.y, 12);
    EXPECT_FLOAT_EQ(size.height, 22);
    // The core-action menu got the agent and stands at the left.
    const FrameId core = FrameGetChild(control, AGENT_STATUS_CHILD_CORE_ACTIONS);
    ASSERT_NE(core, 0u);
    EXPECT_EQ(LastWord(REC_CORE, core, 70), FOE);
    FramePoint corePos{};
    // Only the position is wanted here; the other results are passed as null.
    FrameGetRects(core, &corePos, nullptr, nullptr, nullptr);
    EXPECT_FLOAT_EQ(corePos.x, 0);
    FrameDestroy(control);
}

// The marker needs several things in place at once: an outpost, a party that holds both players,
// and a row that stands for a player other than the own one.
TEST_F(GmAgentStatusTest, ThePartyMarkerShowsFlagTwoOfAPartyPlayerInAnOutpost) {
    MissionCliTestPlace place;
    place.mapKind = MISSION_MAP_OUTPOST;
    SetPlace(place);
    SetPlayer(PLAYER, 3);
    AddCharacter(ALLY);
    World().Character(ALLY).playerId = 4;
    World().partyId = 12;
    World().partyPlayers[PARTY_OWN] = {3, 4};
    // Starts without an agent; the row becomes a player's through the message that follows.
    const FrameId control = Make(AGENT_STATUS_STYLE_SHOW_HEALTH, 0);
    FrameSendMsg(control, AGENT_STATUS_MSG_SET_PLAYER, UiMsgWord(4), nullptr);
    FrameId marker = FrameGetChild(control, AGENT_STATUS_CHILD_MARKER);
    ASSERT_NE(marker, 0u);
    // The marker frame exists from the moment the player is set, but stays hidden until the
    // player's flag is on.
    EXPECT_FALSE(FrameIsShown(marker));
    Scripted().partyFlag2[4] = true;
    // The message names only the party and the player. The flag itself is looked up again, so the
    // script has to change before the broadcast.
    UiMsgPartyPlayerFlags flags{PARTY_OWN, 4};
    FrameBroadcastMsg(UI_MSG_PARTY_PLAYER_FLAGS, &flags, nullptr);
    EXPECT_TRUE(FrameIsShown(marker));
    Step();
    // The player's own row has no marker.
    FrameSendMsg(control, AGENT_STATUS_MSG_SET_PLAYER, UiMsgWord(3), nullptr);
    EXPECT_EQ(FrameGetChild(control, AGENT_STATUS_CHILD_MARKER), 0u);
    // The row has no marker now and the message names another player; the broadcast must pass
    // without needing the child.
    FrameBroadcastMsg(UI_MSG_PARTY_PLAYER_FLAGS, &flags, nullptr);
    FrameDestroy(control);
}

// The counterpart of the game map case: in an outpost the flag survives a change of target, and
// the parent hears of the selection.
TEST_F(GmAgentStatusTest, SelectedInAnOutpostItTellsItsParent) {
    MissionCliTestPlace place;
    place.mapKind = MISSION_MAP_OUTPOST;
    SetPlace(place);
    AddCharacter(FOE);
    AddCharacter(ALLY);
    const FrameId parent = frametest::MakeFrame(0, 0);
    // The control needs a real parent here, since the notice goes to the parent frame.
    const FrameId control = FrameCreate(parent, AGENT_STATUS_STYLE_SHOW_HEALTH, 3, GmAgentStatusProc, FOE, nullptr);
    AvSelectSetTarget(FOE);
    AvSelectSetTarget(ALLY);
    EXPECT_EQ(GmAgentStatusGetFlags(control) & AGENT_STATUS_FLAG_SELECTED, AGENT_STATUS_FLAG_SELECTED)
        << "an outpost keeps the flag";
    uint32_t notices = 0;
    for (const frametest::Msg& m : frametest::RecLogOf(0))
        if (m.frame == parent && m.msgId == FRAME_MSG_CHILD_NOTIFY && m.notifyId == AGENT_STATUS_NOTIFY_SELECTED)
            ++notices;
    // Two target changes but one notice: choosing FOE sends it, and moving on to ALLY adds none.
    EXPECT_EQ(notices, 1u);
    // The control is a child of this frame, so it is not destroyed separately.
    FrameDestroy(parent);
}

// The children the control borrows, as the game registers them: the name
// line shows the agent's name in the control's colour (and a party
// player's), the status dot follows the views' announcements for its agent
// only, and the core-action menu takes the agent, also one that has gone.
TEST_F(GmAgentStatusTest, TheNameLineTheStatusDotAndTheCoreActionMenu) {
    GmTargetRegisterProcs();
    AddCharacter(FOE);
    AddCharacter(ALLY);
    // Names as the character client holds them: whole coded texts, and a
    // monster's name from the server that is none (shown as nothing).
    CharCliFake names{};
    // The pointer must stay valid after the call, so the text lives in a static string. The next
    // call overwrites it, so a result holds only until then.
    names.agentGetName = [](uint32_t agent) -> const char16_t* {
        static std::u16string s_name;
        if (agent == FOE)
            s_name = TextEncode(1, TEXT_PARAM_LITERAL_FIRST, u"Vessa Orn", 0u);
        else if (agent == ALLY)
            s_name = u"m5";
        else
            return nullptr;
        return s_name.c_str();
    };
    names.playerGetName = [](uint32_t player) -> const char16_t* {
        static std::u16string s_name;
        s_name = TextEncode(1, TEXT_PARAM_LITERAL_FIRST, u"Tamm", 0u);
        return player == 4 ? s_name.c_str() : nullptr;
    };
    names.playerGetAgent = [](uint32_t player) -> uint32_t { return player == 4 ? ALLY : 0; };
    // The fake is passed by address and the control asks it for names again with each new agent,
    // so it has to outlive the control.
    CharCliSetFake(&names);
    const FrameId control = Make(AGENT_STATUS_STYLE_SHOW_HEALTH | AGENT_STATUS_STYLE_CORE_ACTIONS, FOE, {300, 34});
    const FrameId name = FrameGetChild(control, AGENT_STATUS_CHILD_NAME);
    const FrameId dot = FrameGetChild(control, AGENT_STATUS_CHILD_DOT);
    const FrameId core = FrameGetChild(control, AGENT_STATUS_CHILD_CORE_ACTIONS);
    ASSERT_TRUE(name && dot && core);
    // Reads the name line's inner text control and returns its text in readable form. A coded text
    // of one unit or less counts as empty.
    auto shown = [name] {
        TArray<char16_t> coded;
        CtlTextGetCodedText(FrameGetChild(name, 0), &coded);
        return coded.Count() > 1 ? uigametest::UiGameTextOf(coded.Ptr()) : std::u16string();
    };
    EXPECT_EQ(shown(), u"#1(\"Vessa Orn\")");
    EXPECT_EQ(CtlTextGetColor(FrameGetChild(name, 0)), AGENT_STATUS_COLOR_NORMAL);
    // The script and the broadcast agree on the bit. This time the colour is read from the real
    // text control, not from a recorded message.
    Scripted().charFlags[FOE] = 0x10;
    UiMsgAgentCondition dead{FOE, 0x10, 0x10};
    FrameBroadcastMsg(UI_MSG_AGENT_CONDITION_CHANGED, &dead, nullptr);
    EXPECT_EQ(CtlTextGetColor(FrameGetChild(name, 0)), AGENT_STATUS_COLOR_DEAD);

    // The agent and value that are broadcast, and what the dot shows afterwards. The rows run in
    // order on one dot: the 3 for ALLY must leave the 2 from the row before.
    struct DotCase {
        uint32_t agent, value, shown;
    } dots[] = {{FOE, 2, 2}, {ALLY, 3, 2}, {FOE, 0, 0}, {FOE, 7, 7}};
    for (const DotCase& c : dots) {
        UiMsgAgentStatusDot record{c.agent, c.value};
        FrameBroadcastMsg(UI_MSG_AGENT_STATUS_DOT, &record, nullptr);
        EXPECT_EQ(GmStatusDotGetValue(dot), c.shown) << c.agent << " " << c.value;
    }
    Step();

    // A party player's row names the player; another agent clears the dot.
    FrameSendMsg(control, AGENT_STATUS_MSG_SET_PLAYER, UiMsgWord(4), nullptr);
    // The player's agent is ALLY, whose own name would be shown as nothing, so this also proves
    // that the player's name is used.
    EXPECT_EQ(shown(), u"#1(\"Tamm\")");
    FrameSendMsg(control, AGENT_STATUS_MSG_SET_AGENT, UiMsgWord(ALLY), nullptr);
    // The last broadcast left the dot at 7; a value must not carry over to a different agent.
    EXPECT_EQ(GmStatusDotGetValue(dot), 0u);
    EXPECT_EQ(shown(), u"") << "a name that is no coded text";
    // An agent the server names after its view went: no name, no actions.
    FrameSendMsg(control, AGENT_STATUS_MSG_SET_AGENT, UiMsgWord(4242), nullptr);
    EXPECT_EQ(shown(), u"");
    Step();
    FrameDestroy(control);
}

}  // namespace
}  // namespace gmtargettest
