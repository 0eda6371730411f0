/*
 * Keeps a map of fake agents in memory and answers the agent view queries, selection calls and
 * picks from it. Tests fill the map through the AvFake functions, and the code under test then
 * reads it through the Av functions. Selection changes end in one helper that updates the shared
 * state and broadcasts the change to the frames. The selection setters and cycling calls are also
 * logged with their arguments before they act. An agent has to be added before it can be selected,
 * hovered or controlled, since those paths assert that it exists.
 */
#include "engine/agentview/agentview_testing.h"

#include "core/error/error.h"
#include "engine/agentview/avinterface.h"
#include "engine/frame/frame.h"

#include <map>

namespace {

struct State {
    std::map<uint32_t, AvFakeAgent> agents;
    uint32_t controlled = 0;
    uint32_t manual = 0;
    uint32_t automatic = 0;
    uint32_t hover = 0;
    uint32_t picked = 0;
    std::vector<AvFakeCall> calls;
};

// Built on first use, so callers never depend on the initialisation order of statics.
State& S() {
    static State s_state;
    return s_state;
}

// The pointer leads into the map: adding other agents leaves it valid, erasing this agent or
// resetting the state does not.
const AvFakeAgent* Find(uint32_t agentId) {
    auto it = S().agents.find(agentId);
    return it == S().agents.end() ? nullptr : &it->second;
}

bool HasView(uint32_t agentId) { return Find(agentId) != nullptr; }

// Zero means no target; any other id must be in the map. With manual 0 and automatic 5, Select(5,
// 5) reports a changed manual target but an unchanged effective target, because 5 was already in
// force.
void Select(uint32_t manualAgentId, uint32_t autoAgentId) {
    ASSERT_MSG(!(manualAgentId && !HasView(manualAgentId)), "!(manualAgentId && !ManagerFindAgent(manualAgentId))");
    ASSERT_MSG(!(autoAgentId && !HasView(autoAgentId)), "!(autoAgentId && !ManagerFindAgent(autoAgentId))");
    State& s = S();
    // Must be read before the fields below are overwritten, as the getter works from the same
    // state.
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
    // The new state is already stored here, so a handler that calls the getters sees the same
    // values as the message.
    if (msg.manualTargetChanged || msg.autoTargetChanged)
        FrameBroadcastMsg(UI_MSG_AGENT_SELECTION_CHANGED, &msg, nullptr);
}

void Hover(uint32_t agentId) {
    ASSERT_MSG(!(agentId && !HasView(agentId)), "!(agentId && !ManagerFindAgent(agentId))");
    S().hover = agentId;
}

void Record(const char* name, std::vector<uint32_t> args) { S().calls.push_back({name, std::move(args)}); }

// Inactive agents match no mask, and a mask of 0 matches no agent.
bool Matches(const AvFakeAgent& agent, uint32_t mask) { return agent.active && (agent.type & mask) != 0; }

// The matching agents in agent order; step +1 or -1 from the current target
// (from the ends without one), wrapping.
uint32_t Cycle(const char* name, uint32_t mask, int step) {
    Record(name, {mask});
    std::vector<uint32_t> found;
    for (const auto& [id, agent] : S().agents)
        if (Matches(agent, mask) && id != S().controlled)
            found.push_back(id);
    // Without a match the selection stays as it was, though the call is already recorded.
    if (found.empty())
        return 0;
    const uint32_t current = AvSelectGetTarget();
    size_t at = step >= 0 ? 0 : found.size() - 1;
    // Adding the size before the step keeps -1 from going below zero: with three matches and k =
    // 0, (0 + 3 - 1) % 3 gives 2, the last. Step 0 skips the loop and keeps the first match.
    for (size_t k = 0; step && k < found.size(); ++k)
        if (found[k] == current)
            at = (k + found.size() + size_t(step)) % found.size();
    Select(found[at], S().automatic);
    return found[at];
}

}  // namespace

void AvFakeReset() { S() = State{}; }

// An agent with the same id is replaced. Id 0 is refused because it stands for no agent everywhere
// else.
void AvFakeAddAgent(const AvFakeAgent& agent) {
    ASSERT_MSG(agent.agentId, "agentId");
    S().agents[agent.agentId] = agent;
}

// The erase comes last, so handlers of the selection broadcast can still look the agent up.
// Removing manual target 3 while 5 is automatic makes 5 the effective target.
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
void AvFakeSetPicked(uint32_t agentId) { S().picked = agentId; }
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

// The manual target wins; the automatic one counts only while no manual one is set.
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

// Only the manual target and the hover are dropped, so an automatic target becomes the effective
// one.
void AvSelectClear() {
    Record("AvSelectClear", {});
    Select(0, S().automatic);
    Hover(0);
}

uint32_t AvCharGetFlags(AgentId agent) {
    const AvFakeAgent* found = Find(agent);
    return found ? found->charFlags : 0;
}

uint32_t AvCharGetPlayerId(AgentId agent) {
    const AvFakeAgent* found = Find(agent);
    return found && found->type == AV_TYPE_CHARACTER ? found->playerId : 0;
}

// Step 0 takes the matching agent with the lowest id; positions play no part.
uint32_t AvSelectNearest(uint32_t mask) { return Cycle("AvSelectNearest", mask, 0); }
uint32_t AvSelectNext(uint32_t mask) { return Cycle("AvSelectNext", mask, 1); }
uint32_t AvSelectPrevious(uint32_t mask) { return Cycle("AvSelectPrevious", mask, -1); }
uint32_t AvSelectRight(uint32_t mask) { return Cycle("AvSelectRight", mask, 1); }
uint32_t AvSelectLeft(uint32_t mask) { return Cycle("AvSelectLeft", mask, -1); }

// The screen place is ignored: the answer is the agent set by AvFakeSetPicked, if it still exists,
// is active and fits the mask.
uint32_t AvPickAgent(uint32_t mask, float, float) {
    const AvFakeAgent* agent = Find(S().picked);
    return agent && Matches(*agent, mask) ? agent->agentId : 0;
}

uint32_t AvPickAtScreen(uint32_t mask, float x, float y, float, float) { return AvPickAgent(mask, x, y); }

uint32_t AvMatchFlags(AgentId agent, uint32_t mask) {
    const AvFakeAgent* found = Find(agent);
    return found && Matches(*found, mask) ? (found->type & mask) : 0;
}

void AvSetLabelFilterA(uint32_t mask) { Record("AvSetLabelFilterA", {mask}); }
