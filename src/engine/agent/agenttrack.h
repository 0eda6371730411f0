// What the agent model's position tracker knows of each agent: whether the
// client controls it, and which agent the client controlled last. Every
// copy reports here when it is made and deleted and whenever its path
// changes; the tracker's pacing, history and agreement with the server
// build on these entry points.
#pragma once

#include "base/rtl/mem/array.h"
#include "engine/agent/agent.h"

#include <cstdint>

class CAgent;

struct AgentTrackState {
    uint32_t clientControlled;
    AgentPoint lastPoint;
    uint32_t lastEndTime;
};

struct AgentTracker {
    uint32_t m_agentCount = 0;       // copies in both worlds
    uint32_t rateRemainder = 0;
    AgentId lastControlled = 0;
    uint32_t previousLag = 0;
    TArray<AgentTrackState> states{9};
};

void AgentTrackAddAgent(AgentId agent);
void AgentTrackRemoveAgent(AgentId agent);
// The client commands the agent from now on.
void AgentTrackMarkControlled(AgentId agent);
// A copy started a segment, stopped at a point or was placed.
void AgentTrackOnPathChanged(CAgent* copy);
// Whether the client controls the agent.
bool AgentTrackIsControlled(AgentId agent);
