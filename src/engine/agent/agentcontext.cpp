/*
 * Owns the life of the calling thread's agent context and the operations that span a whole world.
 * A static registration gives the property slot its create and destroy callbacks, and the
 * functions below fetch the context back through AgentGetContext. An agent's copy is found by
 * indexing a world's array with its id, where a gap is null. Bounds set here reach both the clamp
 * rectangle and the cells, and clearing queues removals that an advance of the timers delivers.
 */
#include "engine/agent/agentcontext.h"

#include "base/rtl/context/prop.h"
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/agent/agentobject.h"

#include <algorithm>
#include <cmath>

namespace {

void* AgentSlotCreate() { return AgentContextCreate(); }
void AgentSlotDestroy(void* context) { AgentContextDestroy(static_cast<AgentContext*>(context)); }

struct AgentSlotRegistration {
    AgentSlotRegistration() {
        PropRegisterSlotCreate(PROP_SLOT_AGENT, AgentSlotCreate);
        PropRegisterSlotDestroy(PROP_SLOT_AGENT, AgentSlotDestroy);
    }
};
// The slot's callbacks exist before any context.
const AgentSlotRegistration s_registerSlot;

void RunNotifications(void* queue) { static_cast<CAgentNotifyQueue*>(queue)->Run(); }

// The margin round the map rectangle inside which agents may stand.
constexpr float WORLD_MARGIN = 1024.0f;

// Clamping before the conversion keeps a huge coordinate from overflowing the integer. The second
// clamp is needed because add may step past AGENT_CELL_MAX, and int8_t could not hold the result.
int8_t CellOf(float coordinate, int32_t add) {
    // Rectangles beyond the cells' reach keep to it.
    const float low = float(AGENT_CELL_MIN) * CELL_SIZE, high = float(AGENT_CELL_MAX) * CELL_SIZE;
    const int32_t cell = MathFloorToInt(std::clamp(coordinate, low, high) / CELL_SIZE) + add;
    return int8_t(std::clamp(cell, AGENT_CELL_MIN, AGENT_CELL_MAX));
}

}  // namespace

AgentContext::AgentContext() : notifyQueue(this) {
    for (AgentWorld& w : world)
        w.timerQueue.SetRunBetween(RunNotifications, &notifyQueue);
}

AgentContext* AgentContextCreate() { return new AgentContext(); }

void AgentContextDestroy(AgentContext* context) {
    if (!context)
        return;
    // Agents left behind (no clear before the context went) are deleted
    // here, so that none outlives the cells and queues it is linked into.
    for (uint32_t w = AGENT_WORLDS; w--;) {
        TArray<CAgent*>& agents = context->world[w].agentArray;
        // Testing before decrementing lets an unsigned index count down through 0: three entries
        // are visited as 2, 1, 0.
        for (uint32_t id = agents.Count(); id--;) {
            if (CAgent* agent = agents[id])
                AgentDeleteCopy(agent);
        }
    }
    delete context;
}

AgentContext* AgentGetContext() {
    auto* context = static_cast<AgentContext*>(PropContextGetSlot(PROP_SLOT_AGENT));
    ASSERT(context);
    return context;
}

// A gap and an id past the array both give null, so a caller can probe an arbitrary id; only a bad
// world asserts.
CAgent* AgentFindCopy(uint32_t world, AgentId agent) {
    ASSERT(world < AGENT_WORLDS);
    const TArray<CAgent*>& agents = AgentGetContext()->world[world].agentArray;
    return agent < agents.Count() ? agents[agent] : nullptr;
}

CAgent* AgentGetPredicted(AgentId agent) {
    const TArray<CAgent*>& agents = AgentGetContext()->world[WORLD_PREDICTED].agentArray;
    // Two asserts tell an id past the array from an empty entry within it.
    ASSERT_MSG(agent < agents.Count(), "index < m_count");
    CAgent* copy = agents[agent];
    ASSERT_MSG(copy, "ptr");
    return copy;
}

int32_t AgentWorldAdvance(uint32_t world, uint32_t elapsedMs) {
    ASSERT(world < AGENT_WORLDS);
    return AgentGetContext()->world[world].timerQueue.Advance(elapsedMs);
}

// Registering an id again overwrites the whole definition, spacing radius included. Id 0 is
// refused.
void AgentRegisterDef(uint32_t agentDef, AgentClassFactoryFunc factory) {
    ASSERT(agentDef);
    ASSERT(agentDef < AGENT_MAX_DEF_COUNT);
    AgentDef& def = AgentGetContext()->def[agentDef];
    def.classFactoryFunc = factory;
    def.reserved = 0;
    def.spacingRadius = AGENT_SPACING_RADIUS;
}

void AgentSetWorldBounds(float x0, float y0, float x1, float y1) {
    AgentContext* context = AgentGetContext();
    // Equal edges pass, but a NaN fails the comparison and asserts.
    ASSERT(x0 <= x1 && y0 <= y1);
    // The upper cells are exclusive ends, hence the added 1. A map from 0 to 4096 widens to
    // -1024..5120 and, with cells of 2048, takes cells -1 up to but not including 3.
    const AgentCellRect cells = {CellOf(x0 - WORLD_MARGIN, 0), CellOf(y0 - WORLD_MARGIN, 0),
                                 CellOf(x1 + WORLD_MARGIN, 1), CellOf(y1 + WORLD_MARGIN, 1)};
    // The rectangle stays inside the cells: a map wider than the cells can
    // reach keeps its agents where the cells are.
    const CRect reach = {cells.x0 * CELL_SIZE, cells.y0 * CELL_SIZE, cells.x1 * CELL_SIZE, cells.y1 * CELL_SIZE};
    CRect dims = {x0 - WORLD_MARGIN, y0 - WORLD_MARGIN, x1 + WORLD_MARGIN, y1 + WORLD_MARGIN};
    if (dims.x0 < reach.x0 || dims.y0 < reach.y0 || dims.x1 > reach.x1 || dims.y1 > reach.y1) {
        LogMsg(LOG_SEVERITY_ERROR, "AgentSetWorldBounds() map rect (%f,%f,%f,%f) beyond the agent cells", double(x0),
               double(y0), double(x1), double(y1));
        dims = {std::fmax(dims.x0, reach.x0), std::fmax(dims.y0, reach.y0), std::fmin(dims.x1, reach.x1),
                std::fmin(dims.y1, reach.y1)};
    }
    // Stored before the wake below, because QuietUntil works out its windows from this rectangle.
    context->worldDims = dims;
    // The followers' positions are held into the rectangle.
    AgentTrackWakeAll(context->tracker);
    for (AgentWorld& world : context->world)
        world.cells.SetDims(cells);
}

// With run set, pending work is flushed first and the removals are delivered before returning;
// with 0 they stay queued until the caller advances the timers. Returns the clearing depth left, 0
// for the outermost call.
uint32_t AgentClearAll(uint32_t run) {
    if (run)
        AgentAdvance(0);
    AgentContext* context = AgentGetContext();
    ++context->apiClearing;
    for (uint32_t w = 0; w < AGENT_WORLDS; ++w) {
        TArray<CAgent*>& agents = context->world[w].agentArray;
        for (uint32_t id = agents.Count(); id--;) {
            // The bound is read again at each step, in case the array shrank during the walk.
            CAgent* agent = id < agents.Count() ? agents[id] : nullptr;
            if (agent && !agent->IsDestroying())
                agent->Destroy();
        }
    }
    // Runs while apiClearing is still raised, so code called from here can tell that a clear is
    // under way.
    if (run)
        AgentAdvance(0);
    ASSERT_MSG(context->apiClearing, "context->apiClearing");
    return --context->apiClearing;
}

uint32_t AgentGetTimeMs() { return AgentGetContext()->world[WORLD_SYNC].timerQueue.Time(); }

void AgentDisableSyncCheck() { AgentGetContext()->syncCheckDisabled = 1; }
