// The two world clocks: the server world moves only by the server's clock
// messages, the predicted world by the frame, paced against the server.
#include "core/error/error.h"
#include "engine/agent/agent.h"
#include "engine/agent/agentcontext.h"
#include "engine/agent/agentobject.h"
#include "engine/agent/agenttrack.h"

namespace {

// A leap far ahead moves a world in steps no longer than this, so that every
// timer armed on the way still lies ahead of the clock by a signed
// difference and fires in order.
constexpr uint32_t CLOCK_STEP_MS = 0x10000000;

void AdvanceWorld(uint32_t world, uint32_t elapsedMs) {
    CAgentTimerQueue& queue = AgentGetContext()->world[world].timerQueue;
    const uint32_t present = queue.Time() + elapsedMs;
    do {
        const uint32_t step = elapsedMs < CLOCK_STEP_MS ? elapsedMs : CLOCK_STEP_MS;
        queue.Advance(step, present);
        elapsedMs -= step;
    } while (elapsedMs);
}

// A predicted clock further ahead than this is set back (in two ticks); one
// further behind than the late bound catches up at once.
constexpr int32_t CLOCK_AHEAD_LIMIT = -10000;
constexpr int32_t CLOCK_BEHIND_LIMIT = 1000;
// Runs every pending timer of the predicted world, so that the next tick
// finds its clock far behind (modulo 2^32) and brings it back.
constexpr uint32_t CLOCK_FLUSH_MS = 2147483647u;

}  // namespace

int32_t AgentAdvance(uint32_t elapsedMs) {
    ASSERT_MSG(int32_t(elapsedMs) >= 0, "(int)elapsedMs >= 0");
    const uint32_t scaled = AgentTrackPace(elapsedMs);
    AgentTrackAdvance();
    AdvanceWorld(WORLD_PREDICTED, scaled);
    return -1;
}

void AgentServerTick(uint32_t elapsedMs) {
    ASSERT_MSG(int32_t(elapsedMs) >= 0, "(int)message.time >= 0");
    AgentContext* context = AgentGetContext();
    AdvanceWorld(WORLD_SYNC, elapsedMs);
    context->lag = 0;
    context->clockDiff = int32_t(context->world[WORLD_SYNC].timerQueue.Time() -
                                 context->world[WORLD_PREDICTED].timerQueue.Time());
    if (context->clockDiff < CLOCK_AHEAD_LIMIT) {
        AdvanceWorld(WORLD_PREDICTED, CLOCK_FLUSH_MS);
        context->clockDiff = 0;
    } else if (context->clockDiff > CLOCK_BEHIND_LIMIT) {
        AdvanceWorld(WORLD_PREDICTED, uint32_t(context->clockDiff));
        context->clockDiff = 0;
    }
    context->notifyQueue.Run();
}

void AgentServerSetTime(uint32_t timeMs) {
    AgentContext* context = AgentGetContext();
    ASSERT_MSG(context->notifyQueue.IsEmpty(), "context->notifyQueue.IsEmpty()");
    context->clockDiff = 0;
    context->lag = 0;
    uint32_t shift[AGENT_WORLDS];
    for (uint32_t w = 0; w < AGENT_WORLDS; ++w) {
        AgentWorld& world = context->world[w];
        shift[w] = timeMs - world.timerQueue.Time();
        world.timerQueue.SetTime(timeMs);
        // The copies' own times move with the clock; a timer left in the
        // old clock's frame would lie in the past of the new one.
        for (CAgent* copy : world.agentArray) {
            if (copy)
                copy->ShiftTimes(shift[w]);
        }
    }
    AgentTrackShiftTimes(shift[WORLD_SYNC], shift[WORLD_PREDICTED]);
}

uint32_t AgentGetPaceRate() {
    const AgentContext* context = AgentGetContext();
    return AgentTrackRate(context->lag, context->clockDiff);
}

void AgentSetMsgConn(MsgConn* conn, AgentMsgSendFunc send) {
    AgentTracker& tracker = AgentGetContext()->tracker;
    tracker.msgConn = conn;
    tracker.msgSend = conn ? send : nullptr;
}
