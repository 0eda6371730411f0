// The agent context: both worlds with their agents, cells and timers, the
// definitions, the notification queue and the tracker, in property slot 2
// of the calling thread's context.
#pragma once

#include "base/rtl/container/bitarray.h"
#include "base/rtl/math/rect.h"
#include "base/rtl/mem/array.h"
#include "engine/agent/agent.h"
#include "engine/agent/agentcells.h"
#include "engine/agent/agentnotify.h"
#include "engine/agent/agenttimer.h"
#include "engine/agent/agenttrack.h"

#include <cstdint>

class CAgent;

struct AgentDef {
    AgentClassFactoryFunc classFactoryFunc;
    uint32_t reserved;
    float spacingRadius;
};

struct AgentWorld {
    TArray<CAgent*> agentArray{64};
    CAgentCellMap cells;
    CAgentTimerQueue timerQueue;
};

struct AgentContext {
    AgentContext();

    AgentDef def[AGENT_MAX_DEF_COUNT]{};
    uint32_t apiClearing = 0;
    AgentWorld world[AGENT_WORLDS];
    CAgentNotifyQueue notifyQueue;
    CRect worldDims{};
    int32_t clockDiff = 0;      // server clock minus predicted clock at the last time message
    uint32_t lag = 0;           // local ms since the last time message
    uint32_t syncCheckDisabled = 0;
    AgentTracker tracker;
    CBitArray scratch;
};

// The calling thread's agent context (asserted).
AgentContext* AgentGetContext();

// A world's copy of an agent, or null (also past the array).
CAgent* AgentFindCopy(uint32_t world, AgentId agent);
inline CAgent* AgentFindCopyIn(AgentContext* context, uint32_t world, AgentId agent) {
    TArray<CAgent*>& agents = context->world[world].agentArray;
    return agent < agents.Count() ? agents[agent] : nullptr;
}
// The predicted copy, which must exist.
CAgent* AgentGetPredicted(AgentId agent);

// Advances one world's timers by ms (the server world moves only by the
// server's clock messages).
int32_t AgentWorldAdvance(uint32_t world, uint32_t elapsedMs);

// Clamps a position into the world's rectangle (a NaN coordinate becomes
// the low edge). Inline and by comparison: every position an agent is asked
// for passes here, many times a frame in a crowd.
inline CVector2 AgentClampToWorld(const AgentContext* context, CVector2 position) {
    const CRect& dims = context->worldDims;
    position.x = position.x > dims.x0 ? position.x : dims.x0;
    position.x = position.x < dims.x1 ? position.x : dims.x1;
    position.y = position.y > dims.y0 ? position.y : dims.y0;
    position.y = position.y < dims.y1 ? position.y : dims.y1;
    return position;
}
