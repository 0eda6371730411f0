#include "engine/agentview/agentview_testing.h"

#include "core/error/error.h"
#include "engine/frame/frame.h"

#include <map>

namespace {

struct State {
    std::map<uint32_t, AvFakeAgent> agents;
    uint32_t controlled = 0;
    uint32_t manual = 0;
    uint32_t automatic = 0;
    uint32_t hover = 0;
    std::vector<AvFakeCall> calls;
};

State& S() {
    static State s_state;
    return s_state;
}

const AvFakeAgent* Find(uint32_t agentId) {
    auto it = S().agents.find(agentId);
    return it == S().agents.end() ? nullptr : &it->second;
}

bool HasView(uint32_t agentId) { return Find(agentId) != nullptr; }

void Select(uint32_t manualAgentId, uint32_t autoAgentId) {
    ASSERT_MSG(!(manualAgentId && !HasView(manualAgentId)), "!(manualAgentId && !ManagerFindAgent(manualAgentId))");
    ASSERT_MSG(!(autoAgentId && !HasView(autoAgentId)), "!(autoAgentId && !ManagerFindAgent(autoAgentId))");
    State& s = S();
    const uint32_t oldTarget = AvSelectGetTarget();
    UiMsgAgentSelection msg{};
    msg.manualTargetChanged = manualAgentId != s.manual;
    msg.autoTargetChanged = autoAgentId != s.automatic;
    s.manual = manualAgentId;
    s.automatic = autoAgentId;
    msg.target = AvSelectGetTarget();
    msg.targetChanged = msg.target != oldTarget;
    msg.autoTarget = s.automatic;
    msg.manualTarget = s.manual;
    if (msg.manualTargetChanged || msg.autoTargetChanged)
        FrameBroadcastMsg(UI_MSG_AGENT_SELECTION_CHANGED, &msg, nullptr);
}

void Hover(uint32_t agentId) {
    ASSERT_MSG(!(agentId && !HasView(agentId)), "!(agentId && !ManagerFindAgent(agentId))");
    S().hover = agentId;
}

void Record(const char* name, std::vector<uint32_t> args) { S().calls.push_back({name, std::move(args)}); }

}  // namespace

void AvFakeReset() { S() = State{}; }

void AvFakeAddAgent(const AvFakeAgent& agent) {
    ASSERT_MSG(agent.agentId, "agentId");
    S().agents[agent.agentId] = agent;
}

void AvFakeRemoveAgent(uint32_t agentId) {
    State& s = S();
    if (s.hover == agentId)
        Hover(0);
    if (s.manual == agentId || s.automatic == agentId)
        Select(s.manual == agentId ? 0 : s.manual, s.automatic == agentId ? 0 : s.automatic);
    if (s.controlled == agentId)
        s.controlled = 0;
    s.agents.erase(agentId);
}

void AvFakeSetControlled(uint32_t agentId) {
    ASSERT_MSG(!agentId || HasView(agentId), "!(agentId && !ManagerFindAgent(agentId))");
    S().controlled = agentId;
}

uint32_t AvFakeAgentCount() { return uint32_t(S().agents.size()); }
std::vector<AvFakeCall>& AvFakeCalls() { return S().calls; }

bool AvValidate(uint32_t agentId) {
    const AvFakeAgent* agent = Find(agentId);
    return agent && agent->active;
}

uint32_t AvGetType(uint32_t agentId) {
    const AvFakeAgent* agent = Find(agentId);
    return agent ? agent->type : 0;
}

bool AvIsCharacter(uint32_t agentId) { return AvGetType(agentId) == AV_TYPE_CHARACTER; }

uint32_t AvCharGetAllegiance(uint32_t agentId) {
    const AvFakeAgent* agent = Find(agentId);
    return agent && agent->type == AV_TYPE_CHARACTER ? agent->allegiance : AV_ALLEGIANCE_NONE;
}

void AvGetPosition(float out[3], uint32_t agentId) {
    const AvFakeAgent* agent = Find(agentId);
    ASSERT_MSG(agent, "view");
    for (int i = 0; i < 3; ++i)
        out[i] = agent->pos[i];
}

uint32_t AvGetControlledAgent() { return HasView(S().controlled) ? S().controlled : 0; }

uint32_t AvSelectGetTarget() { return S().manual ? S().manual : S().automatic; }
uint32_t AvSelectGetAutoTarget() { return S().automatic; }
uint32_t AvSelectGetManualTarget() { return S().manual; }
uint32_t AvSelectGetHover() { return S().hover; }

void AvSelectSet(uint32_t manualAgentId, uint32_t autoAgentId) {
    Record("AvSelectSet", {manualAgentId, autoAgentId});
    Select(manualAgentId, autoAgentId);
}

void AvSelectSetTarget(uint32_t agentId) {
    Record("AvSelectSetTarget", {agentId});
    Select(agentId, S().automatic);
}

void AvSelectSetHover(uint32_t agentId) {
    Record("AvSelectSetHover", {agentId});
    Hover(agentId);
}

void AvSelectClear() {
    Record("AvSelectClear", {});
    Select(0, S().automatic);
    Hover(0);
}
