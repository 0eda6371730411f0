// The effect monitor on the game windows' harness with a scripted world:
// which icons the agent's effects make, their order, their places in the
// strip, the timing of a skill's effect and what bad server values do.
#include "ui/game/effect/gmeffect.h"

#include "engine/controls/ctltext.h"
#include "game/char/charuimsg.h"
#include "ui/game/uigame_testing.h"

#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr uint32_t PLAYER = 5;
constexpr uint32_t OTHER = 6;
constexpr uint32_t FOE = 9;

struct Scripted {
    std::vector<CharCliBuffTarget> targets;
    std::vector<CharCliBuffSource> sources;
    uint32_t morale = 100;
    std::map<uint32_t, uint32_t> types;
    uint32_t now = 100000;
    std::vector<uint32_t> selected;
};
Scripted& Effects() {
    static Scripted s_world;
    return s_world;
}

GmEffectWorld ScriptedWorld() {
    GmEffectWorld world{};
    world.targetBuff = [](uint32_t agent, uint32_t* cursor, CharCliBuffTarget* out) {
        if (agent != PLAYER || *cursor >= Effects().targets.size())
            return false;
        *out = Effects().targets[(*cursor)++];
        return true;
    };
    world.sourceBuff = [](uint32_t agent, uint32_t* cursor, CharCliBuffSource* out) {
        if (agent != PLAYER || *cursor >= Effects().sources.size())
            return false;
        *out = Effects().sources[(*cursor)++];
        return true;
    };
    world.morale = [](uint32_t agent) { return agent == PLAYER ? Effects().morale : 100u; };
    world.skillType = [](uint32_t skill) {
        auto it = Effects().types.find(skill);
        return it == Effects().types.end() ? 0u : it->second;
    };
    world.nowMs = [] { return Effects().now; };
    world.agentExists = [](uint32_t agent) { return agent == FOE; };
    world.selectAgent = [](uint32_t agent) { Effects().selected.push_back(agent); };
    return world;
}

// Skills of the tests, with their types: an enchantment-like type 4 (group
// 5), a type 8 (group 4) and an unusual type 25 (group 13).
constexpr uint32_t SKILL_A = 100, SKILL_B = 200, SKILL_C = 300;

CharCliBuffTarget Buff(uint32_t skill, uint32_t buffId, uint32_t rank = 1, float seconds = 0, uint32_t source = 0) {
    return {skill, rank, buffId, source, seconds, Effects().now};
}

class GmEffectTest : public uigametest::UiGameTest {
protected:
    void SetUp() override {
        UiGameTest::SetUp();
        Effects() = {};
        Effects().types = {{SKILL_A, 4}, {SKILL_B, 8}, {SKILL_C, 25}};
        GmEffectSetWorld(&s_world);
    }
    void TearDown() override {
        if (m_monitor && FrameIsValid(m_monitor))
            FrameDestroy(m_monitor);
        GmEffectSetWorld(nullptr);
        UiGameTest::TearDown();
    }
    // A monitor of the given styles at (x, y) from the screen's bottom left.
    FrameId Make(uint32_t styles, FramePoint at = {700, 600}, FrameSize size = {260, 52}) {
        m_monitor = FrameCreate(0, styles, 75, GmEffectProc, 0, u"Effects");
        FrameSetRect(m_monitor, at, size);
        Step();
        return m_monitor;
    }
    void SetAgent(uint32_t agent) {
        FrameSendMsg(m_monitor, EFFECT_MSG_SET_AGENT, reinterpret_cast<void*>(uintptr_t(agent)), nullptr);
        Step();
    }
    std::vector<int32_t> Icons() const {
        std::vector<int32_t> codes;
        for (FrameId child = FrameGetRelative(m_monitor, FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelative(m_monitor, FRAME_REL_CHILD_NEXT, child))
            codes.push_back(FrameGetCode(child));
        return codes;
    }
    FrameId Icon(int32_t code) const { return FrameGetChild(m_monitor, code); }
    GmEffectSkillState State(uint32_t skill) const {
        GmEffectSkillState state{};
        if (FrameId icon = Icon(CTL_EFFECT_SKILL_FIRST + int32_t(skill)))
            FrameSendMsg(icon, EFFECT_SKILL_MSG_GET_STATE, nullptr, &state);
        return state;
    }
    void Broadcast(uint32_t agent, const CharCliBuffTarget& buff) {
        CharCliBuffTargetMsg added{agent, &buff};
        FrameBroadcastMsg(UI_MSG_BUFF_ADDED, &added, nullptr);
        Step();
    }
    void Run(float seconds) {
        for (int i = 0; i < int(seconds * 10 + 0.5f); ++i)
            Step(100);
    }

    static inline const GmEffectWorld s_world = ScriptedWorld();
    FrameId m_monitor = 0;
};

TEST(GmEffectRules, SortGroupsAndBlinking) {
    struct Row {
        int32_t code;
        uint32_t type, group;
    };
    const Row rows[] = {{CTL_EFFECT_MISSION, 0, 0},
                        {CTL_EFFECT_MORALE, 0, 1},
                        {CTL_EFFECT_COUNTER, 0, 2},
                        {CTL_EFFECT_UPKEEP_FIRST + 3, 0, 3},
                        {CTL_EFFECT_SKILL_FIRST + 1, 8, 4},
                        {CTL_EFFECT_SKILL_FIRST + 1, 4, 5},
                        {CTL_EFFECT_SKILL_FIRST + 1, 22, 6},
                        {CTL_EFFECT_SKILL_FIRST + 1, 6, 12},
                        {CTL_EFFECT_SKILL_FIRST + 1, 1, 13},
                        {CTL_EFFECT_SKILL_FIRST + 1, 29, 13},
                        {CTL_EFFECT_SKILL_FIRST + 1, 0, EFFECT_SORT_UNASSIGNED},
                        {CTL_EFFECT_SKILL_FIRST + 1, 30, EFFECT_SORT_UNASSIGNED}};
    for (const Row& row : rows)
        EXPECT_EQ(GmEffectSortGroup(row.code, row.type), row.group) << row.code << " type " << row.type;
    // The blinking lead is a fifth of the time, at least 2 s and at most 4.
    EXPECT_FLOAT_EQ(GmEffectBlinkStart(10), 8);
    EXPECT_FLOAT_EQ(GmEffectBlinkStart(30), 26);
    EXPECT_FLOAT_EQ(GmEffectBlinkStart(1.5f), 0);
}

TEST_F(GmEffectTest, TheAgentsEffectsBecomeIconsInGroupOrder) {
    Effects().morale = 90;
    Effects().targets = {Buff(SKILL_C, 31), Buff(SKILL_A, 11), Buff(SKILL_B, 21)};
    Make(0);
    SetAgent(PLAYER);
    // Morale first, then the skills by their type's group, not by arrival.
    const std::vector<int32_t> expected = {CTL_EFFECT_MORALE, CTL_EFFECT_SKILL_FIRST + int32_t(SKILL_B),
                                           CTL_EFFECT_SKILL_FIRST + int32_t(SKILL_A),
                                           CTL_EFFECT_SKILL_FIRST + int32_t(SKILL_C)};
    EXPECT_EQ(Icons(), expected);
    const FrameId text = FrameGetChild(Icon(CTL_EFFECT_MORALE), EFFECT_MORALE_CHILD_TEXT);
    ASSERT_TRUE(text);
    TArray<char16_t> shown;
    CtlTextGetText(text, &shown);
    EXPECT_EQ(std::u16string(shown.Ptr()), u"-10%");

    // A boost shows with its sign; back to neutral, the icon goes.
    CharCliAgentValueMsg morale{PLAYER, 110};
    FrameBroadcastMsg(UI_MSG_CHAR_MORALE_CHANGED, &morale, nullptr);
    Step();
    CtlTextGetText(text, &shown);
    EXPECT_EQ(std::u16string(shown.Ptr()), u"+10%");
    morale.value = 100;
    FrameBroadcastMsg(UI_MSG_CHAR_MORALE_CHANGED, &morale, nullptr);
    Step();
    EXPECT_FALSE(Icon(CTL_EFFECT_MORALE));

    // Another agent's effect is not this strip's; a new agent starts over.
    Broadcast(OTHER, Buff(SKILL_A, 99));
    EXPECT_EQ(Icons().size(), 3u);
    SetAgent(0);
    EXPECT_TRUE(Icons().empty());
}

TEST_F(GmEffectTest, ATimedEffectCountsDownBlinksAndDims) {
    Make(0);
    SetAgent(PLAYER);
    Broadcast(PLAYER, Buff(SKILL_A, 11, 5, 10));
    GmEffectSkillState state = State(SKILL_A);
    EXPECT_EQ(state.targets, 1u);
    EXPECT_FLOAT_EQ(state.duration, 10);
    EXPECT_FLOAT_EQ(state.blinkStart, 8);
    const FrameId image = FrameGetChild(Icon(CTL_EFFECT_SKILL_FIRST + int32_t(SKILL_A)), EFFECT_SKILL_CHILD_IMAGE);
    ASSERT_TRUE(image);

    Run(7.5f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(image), 1.0f) << "no blinking before 8 s";
    bool blinked = false;
    for (int i = 0; i < 20; ++i) {
        Step(100);
        blinked = blinked || FrameGetOpacity(image) < 1.0f;
    }
    EXPECT_TRUE(blinked);

    // A renewal shorter than what is left changes nothing; a longer one
    // starts the display again.
    Broadcast(PLAYER, Buff(SKILL_A, 12, 112, 0.5f));
    state = State(SKILL_A);
    EXPECT_FLOAT_EQ(state.duration, 10);
    EXPECT_EQ(state.targets, 2u);
    EXPECT_EQ(state.shownRank, 12u) << "ranks above 99 show less 100";
    CharCliBuffExtendedMsg extended{11, 7, 20};
    FrameBroadcastMsg(UI_MSG_BUFF_EXTENDED, &extended, nullptr);
    Step();
    state = State(SKILL_A);
    EXPECT_FLOAT_EQ(state.duration, 20);
    EXPECT_FLOAT_EQ(state.longest, 20);
    EXPECT_LT(state.elapsed, 0.1f);

    // Run out: dimmed, the icon stays until its effect is removed.
    Run(21);
    EXPECT_FLOAT_EQ(FrameGetOpacity(image), 0.25f);
    FrameBroadcastMsg(UI_MSG_BUFF_REMOVED, reinterpret_cast<void*>(uintptr_t(11)), nullptr);
    Step();
    EXPECT_EQ(State(SKILL_A).targets, 1u);
    FrameBroadcastMsg(UI_MSG_BUFF_REMOVED, reinterpret_cast<void*>(uintptr_t(12)), nullptr);
    Step();
    EXPECT_FALSE(Icon(CTL_EFFECT_SKILL_FIRST + int32_t(SKILL_A)));
}

TEST_F(GmEffectTest, RemovingAnIconKeepsTheOthersOrder) {
    Effects().targets = {Buff(SKILL_C, 31), Buff(SKILL_A, 11), Buff(SKILL_B, 21)};
    Make(0);
    SetAgent(PLAYER);
    FrameBroadcastMsg(UI_MSG_BUFF_REMOVED, reinterpret_cast<void*>(uintptr_t(11)), nullptr);
    Step();
    const std::vector<int32_t> expected = {CTL_EFFECT_SKILL_FIRST + int32_t(SKILL_B),
                                           CTL_EFFECT_SKILL_FIRST + int32_t(SKILL_C)};
    EXPECT_EQ(Icons(), expected);
}

TEST_F(GmEffectTest, MeasureAndLayoutFollowTheScreenCorner) {
    Effects().targets = {Buff(SKILL_A, 11), Buff(SKILL_B, 21), Buff(SKILL_C, 31)};
    Make(0, {700, 600}, {260, 52});
    SetAgent(PLAYER);
    FrameSize size{};
    FrameMeasure(&size, m_monitor, {200, 52});
    EXPECT_FLOAT_EQ(size.width, 156);
    EXPECT_FLOAT_EQ(size.height, 52);
    // Smaller icons, as the hero panels ask for: two lines of two.
    const float small = 26;
    FrameSendMsg(m_monitor, EFFECT_MSG_SET_ICON_SIZE, const_cast<float*>(&small), nullptr);
    FrameMeasure(&size, m_monitor, {200, 52});
    EXPECT_FLOAT_EQ(size.width, 52);
    EXPECT_FLOAT_EQ(size.height, 52);
    const float normal = EFFECT_ICON_SIZE_DEFAULT;
    FrameSendMsg(m_monitor, EFFECT_MSG_SET_ICON_SIZE, const_cast<float*>(&normal), nullptr);
    Step();
    // A side thinner than a pixel still holds one line of icons.
    FrameMeasure(&size, m_monitor, {200, 0.5f});
    EXPECT_GT(size.width, 0);
    // Filling: all that is offered.
    const FrameId filling = FrameCreate(0, EFFECT_STYLE_FILL, 76, GmEffectProc, 0, nullptr);
    FrameMeasure(&size, filling, {300, 80});
    EXPECT_FLOAT_EQ(size.width, 300);
    EXPECT_FLOAT_EQ(size.height, 80);
    FrameDestroy(filling);

    // In the upper right of the screen the first icon sits in the strip's
    // upper right corner and the rest run leftward.
    FramePoint pos{};
    FrameSize iconSize{};
    FrameGetRects(Icon(CTL_EFFECT_SKILL_FIRST + int32_t(SKILL_B)), &pos, &iconSize, nullptr, nullptr);
    EXPECT_FLOAT_EQ(pos.x, 260 - 52);
    EXPECT_FLOAT_EQ(iconSize.width, 52);
    FramePoint second{};
    FrameGetRects(Icon(CTL_EFFECT_SKILL_FIRST + int32_t(SKILL_A)), &second, nullptr, nullptr, nullptr);
    EXPECT_FLOAT_EQ(second.x, 260 - 2 * 52);

    // Moved to the lower left: from the left edge, rightward.
    FrameSetRect(m_monitor, {10, 10}, {260, 52});
    Step();
    FrameGetRects(Icon(CTL_EFFECT_SKILL_FIRST + int32_t(SKILL_B)), &pos, nullptr, nullptr, nullptr);
    EXPECT_FLOAT_EQ(pos.x, 0);
}

TEST_F(GmEffectTest, UpkeepModeShowsWhatTheAgentMaintains) {
    Effects().sources = {{SKILL_A, 3, 41, FOE}, {SKILL_B, 1, 42, OTHER}};
    Effects().targets = {Buff(SKILL_C, 31)};
    Make(EFFECT_STYLE_UPKEEP);
    SetAgent(PLAYER);
    const std::vector<int32_t> expected = {CTL_EFFECT_UPKEEP_FIRST + 41, CTL_EFFECT_UPKEEP_FIRST + 42};
    EXPECT_EQ(Icons(), expected);
    // Effects on the agent are the other strip's.
    Broadcast(PLAYER, Buff(SKILL_A, 12));
    EXPECT_EQ(Icons(), expected);

    // A click selects the agent the effect is on, while it is there. The
    // strip covers (700, 600)-(960, 652) from the bottom left of 1024 x 768,
    // its first icon at its right end.
    for (int32_t x : {934, 882}) {
        Mouse(x, 768 - 626);
        Step();
        Press();
        Release();
        Step();
    }
    EXPECT_EQ(Effects().selected, std::vector<uint32_t>{FOE});

    CharCliAgentValueMsg removed{PLAYER, 41};
    FrameBroadcastMsg(UI_MSG_BUFF_SOURCE_REMOVED, &removed, nullptr);
    Step();
    EXPECT_EQ(Icons(), std::vector<int32_t>{CTL_EFFECT_UPKEEP_FIRST + 42});
}

TEST_F(GmEffectTest, ServerValuesPastTheIconsAreNotShown) {
    Make(0);
    SetAgent(PLAYER);
    Broadcast(PLAYER, Buff(uint32_t(CTL_EFFECT_SKILL_TERM), 11));
    Broadcast(PLAYER, Buff(0xFFFFFFFF, 12));
    CharCliBuffTargetMsg none{PLAYER, nullptr};
    FrameBroadcastMsg(UI_MSG_BUFF_ADDED, &none, nullptr);
    FrameBroadcastMsg(UI_MSG_BUFF_REMOVED, reinterpret_cast<void*>(uintptr_t(777)), nullptr);
    const CharCliBuffExtendedMsg unknown{777, 1, 5};
    FrameBroadcastMsg(UI_MSG_BUFF_EXTENDED, const_cast<CharCliBuffExtendedMsg*>(&unknown), nullptr);
    Step();
    EXPECT_TRUE(Icons().empty());
    // A skill type without a group sorts last and still shows.
    Effects().types[SKILL_A] = 77;
    Broadcast(PLAYER, Buff(SKILL_B, 21));
    Broadcast(PLAYER, Buff(SKILL_A, 22));
    const std::vector<int32_t> expected = {CTL_EFFECT_SKILL_FIRST + int32_t(SKILL_B),
                                           CTL_EFFECT_SKILL_FIRST + int32_t(SKILL_A)};
    EXPECT_EQ(Icons(), expected);
    // A duration that is no number starts no clock.
    CharCliBuffTarget odd = Buff(SKILL_B, 23, 1, std::numeric_limits<float>::quiet_NaN());
    Broadcast(PLAYER, odd);
    EXPECT_FLOAT_EQ(State(SKILL_B).duration, 0);
}

}  // namespace
