// The status windows' test fixture: the game windows' harness with the
// agents' snapshots, teams and target calls scripted, the windows the
// status control borrows (name line, status dot, core-action menu) as
// recording classes, and its bars as a recording class too (the game's stat
// bar draws its team art through the real texture calls, which the
// harness's graphics fake does not have; the golden picture draws it).
#pragma once

#include "engine/controls/ctlprogress.h"
#include "ui/controls/uictlprogress.h"
#include "ui/game/gmview.h"
#include "ui/game/target/gmtarget.h"
#include "ui/game/target/gmtarget_internal.h"
#include "ui/game/target/gmtargetworld.h"
#include "engine/text/text_testing.h"
#include "ui/game/uigame_testing.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gmtargettest {

// Agents of the tests.
constexpr uint32_t PLAYER = 5;
constexpr uint32_t FOE = 7;
constexpr uint32_t ALLY = 9;
constexpr uint32_t RED_TEAM = 0x72656420;   // a four-character team token

// Recording classes of the fixture.
constexpr uint32_t REC_NAME = 1;
constexpr uint32_t REC_DOT = 2;
constexpr uint32_t REC_CORE = 3;
constexpr uint32_t REC_BAR = 4;

struct ScriptedAgents {
    std::map<uint32_t, GmAgentSnapshot> health;
    std::map<uint32_t, GmAgentSnapshot> energy;
    std::map<uint32_t, uint32_t> charFlags;
    std::map<uint32_t, uint32_t> colorKind;
    std::map<uint32_t, uint32_t> teamColor;
    std::map<uint32_t, uint32_t> teamToken;
    std::map<uint32_t, bool> partyFlag2;
    bool actionKey = false;
    std::vector<std::pair<uint32_t, uint32_t>> calls;   // {kind, agent}
    uint32_t skips = 0;
    std::map<uint32_t, uint32_t> bundles;
    uint32_t drops = 0;
    std::vector<std::pair<uint32_t, std::u16string>> blurb;   // {flags, coded text}
};

inline ScriptedAgents& Scripted() {
    static ScriptedAgents s_scripted;
    return s_scripted;
}

template <class T>
T Lookup(const std::map<uint32_t, T>& map, uint32_t key, T none) {
    auto it = map.find(key);
    return it == map.end() ? none : it->second;
}

inline GmTargetWorld ScriptedWorld() {
    GmTargetWorld world;
    world.health = [](uint32_t agent, GmAgentSnapshot* out) {
        auto it = Scripted().health.find(agent);
        if (it == Scripted().health.end())
            return false;
        *out = it->second;
        return true;
    };
    world.energy = [](uint32_t agent, GmAgentSnapshot* out) {
        auto it = Scripted().energy.find(agent);
        if (it == Scripted().energy.end())
            return false;
        *out = it->second;
        return true;
    };
    world.charFlags = [](uint32_t agent) { return Lookup(Scripted().charFlags, agent, 0u); };
    world.healthColorKind = [](uint32_t agent) { return Lookup(Scripted().colorKind, agent, 7u); };
    world.teamColor = [](uint32_t agent) { return Lookup(Scripted().teamColor, agent, 0u); };
    world.teamToken = [](uint32_t agent) { return Lookup(Scripted().teamToken, agent, 0u); };
    world.partyPlayerFlag2 = [](uint32_t player) { return Lookup(Scripted().partyFlag2, player, false); };
    world.actionKeyHeld = [] { return Scripted().actionKey; };
    world.sendTargetCall = [](uint32_t kind, uint32_t agent) { Scripted().calls.push_back({kind, agent}); };
    world.sendCinematicSkip = [] { ++Scripted().skips; };
    world.bundle = [](uint32_t agent) { return Lookup(Scripted().bundles, agent, 0u); };
    world.dropBundle = [] { ++Scripted().drops; };
    world.blurbLine = [](uint32_t index, uint32_t* flags, const char16_t** text) {
        if (index >= Scripted().blurb.size())
            return false;
        *flags = Scripted().blurb[index].first;
        *text = Scripted().blurb[index].second.c_str();
        return true;
    };
    return world;
}

class GmTargetTest : public uigametest::UiGameTest {
protected:
    void SetUp() override {
        UiGameTest::SetUp();
        // Every string id reads as its literal argument, or as "text".
        m_strings = std::make_unique<CTextSourceFake>();
        m_strings->SetFallback(u"text");
        Scripted() = ScriptedAgents{};
        const GmTargetWorld world = ScriptedWorld();
        GmTargetSetWorld(&world);
        frametest::RecReset();
        GmAgentStatusSetBarClass(frametest::RecClass(REC_BAR));
        GmViewRegisterProc("GmAgentNameLabelProc", frametest::RecClass(REC_NAME));
        GmViewRegisterProc("GmStatusDotProc", frametest::RecClass(REC_DOT));
        GmViewRegisterProc("GmCoreActionProc", frametest::RecClass(REC_CORE));
    }
    void TearDown() override {
        UiGameTest::TearDown();
        m_strings.reset();
        GmViewClearProcs();
        GmAgentStatusSetBarClass(nullptr);
        GmTargetSetWorld(nullptr);
        Scripted() = ScriptedAgents{};
    }

    // The last word of msgId that the frame received through recording
    // class cls.
    static std::optional<uintptr_t> LastWord(uint32_t cls, FrameId frame, uint32_t msgId) {
        std::optional<uintptr_t> word;
        for (const frametest::Msg& m : frametest::RecLogOf(cls))
            if (m.frame == frame && m.msgId == msgId)
                word = m.word;
        return word;
    }

    // What a bar was last told.
    struct BarState {
        uint32_t value = 0;
        uint32_t cap = 0;
        int32_t arrows = 0;
        uint32_t color = 0;
        uint32_t fill = 0;
    };
    static BarState Bar(FrameId bar) {
        BarState state;
        state.value = uint32_t(LastWord(REC_BAR, bar, CTL_PROGRESS_MSG_SET_CURRENT).value_or(~0u));
        state.cap = uint32_t(LastWord(REC_BAR, bar, UI_CTL_PROGRESS_MSG_SET_SECONDARY).value_or(~0u));
        state.arrows = int32_t(uint32_t(LastWord(REC_BAR, bar, UI_CTL_PROGRESS_MSG_SET_RATE_ARROWS).value_or(0)));
        state.color = uint32_t(LastWord(REC_BAR, bar, UI_CTL_PROGRESS_MSG_SET_COLOR_ID).value_or(~0u));
        state.fill = uint32_t(LastWord(REC_BAR, bar, UI_CTL_PROGRESS_MSG_SET_SKIN).value_or(~0u));
        return state;
    }

    std::unique_ptr<CTextSourceFake> m_strings;

    static GmAgentSnapshot Snapshot(float fraction, uint32_t maxPoints, float cap = 1, uint32_t flags = 0,
                                    float regen = 0) {
        return {fraction, maxPoints, regen, cap, flags};
    }
};

}  // namespace gmtargettest
