#include "engine/agent/agenttrack.h"

#include "core/error/error.h"
#include "engine/agent/agentcontext.h"
#include "engine/agent/agentobject.h"

#include <cstring>

namespace {

AgentTrackState* StateOf(AgentTracker& tracker, AgentId agent) {
    return agent < tracker.states.Count() ? &tracker.states[agent] : nullptr;
}

}  // namespace

void AgentTrackAddAgent(AgentId agent) {
    AgentTracker& tracker = AgentGetContext()->tracker;
    if (agent >= tracker.states.Count()) {
        const uint32_t old = tracker.states.Count();
        tracker.states.SetCountAlloc(agent + 1, agent + 1);
        std::memset(static_cast<void*>(tracker.states.Ptr() + old), 0,
                    sizeof(AgentTrackState) * (agent + 1 - old));
    }
    ++tracker.m_agentCount;
    if (agent == tracker.lastControlled)
        tracker.lastControlled = 0;
}

void AgentTrackRemoveAgent(AgentId agent) {
    AgentTracker& tracker = AgentGetContext()->tracker;
    if (AgentTrackState* state = StateOf(tracker, agent))
        std::memset(static_cast<void*>(state), 0, sizeof(*state));
    ASSERT(tracker.m_agentCount);
    if (--tracker.m_agentCount)
        return;
    tracker.rateRemainder = 0;
    tracker.lastControlled = 0;
    tracker.previousLag = 0;
    tracker.states.Free();
}

void AgentTrackMarkControlled(AgentId agent) {
    AgentTracker& tracker = AgentGetContext()->tracker;
    AgentTrackState* state = StateOf(tracker, agent);
    ASSERT(state);
    if (state->clientControlled)
        return;
    state->clientControlled = 1;
    tracker.lastControlled = agent;
}

bool AgentTrackIsControlled(AgentId agent) {
    AgentTrackState* state = StateOf(AgentGetContext()->tracker, agent);
    return state && state->clientControlled;
}

void AgentTrackOnPathChanged(CAgent* copy) {
    // The history of motions that prediction and the server are compared
    // on is recorded from here; until it is, a change needs nothing.
    (void)copy;
}

void AgentReleaseControl(AgentId agent) {
    AgentTrackState* state = StateOf(AgentGetContext()->tracker, agent);
    if (state && state->clientControlled)
        state->clientControlled = 0;
}
