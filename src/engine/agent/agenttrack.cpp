/*
 * Keeps the tracker's tables, indexed by agent id, as copies come and go, records which agents the
 * client controls, and sets the pace of the predicted clock. The tables live in the calling
 * context's tracker: adding a copy grows them, and removing the last copy frees them. A change of
 * control drops the agent's history and wakes its follower. An agent has to be added before it can
 * be marked as controlled.
 */
#include "engine/agent/agenttrack.h"

#include "core/error/error.h"
#include "engine/agent/agentcontext.h"
#include "engine/agent/agentobject.h"

#include <cstdint>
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
        tracker.quietUntil.SetCountAlloc(agent + 1, agent + 1);
        std::memset(tracker.quietUntil.Ptr() + old, 0, sizeof(uint32_t) * (agent + 1 - old));
        // The new followers have no window: all awake.
        const uint32_t oldWords = tracker.awake.Count(), words = agent / 64 + 1;
        if (words > oldWords) {
            tracker.awake.SetCountAlloc(words, words);
            std::memset(tracker.awake.Ptr() + oldWords, 0, sizeof(uint64_t) * (words - oldWords));
        }
        // Sets only the bits of the new ids, which may begin inside an existing word: id 130 is
        // bit 2 of word 2.
        for (uint32_t id = old; id <= agent; ++id)
            tracker.awake.Ptr()[id / 64] |= uint64_t(1) << (id % 64);
        tracker.quietLinks.SetCountAlloc(agent + 1, agent + 1);
        for (uint32_t id = old; id <= agent; ++id)
            tracker.quietLinks[id] = {AGENT_QUIET_NONE, AGENT_QUIET_NONE, AGENT_QUIET_NONE};
    }
    AgentTrackWake(tracker, agent);
    ++tracker.m_agentCount;
    // An id used again must not pass for the agent the client steered before; 0 stands for none.
    if (agent == tracker.lastControlled)
        tracker.lastControlled = 0;
}

void AgentTrackRemoveAgent(AgentId agent) {
    AgentTracker& tracker = AgentGetContext()->tracker;
    if (AgentTrackState* state = StateOf(tracker, agent))
        std::memset(static_cast<void*>(state), 0, sizeof(*state));
    AgentTrackWake(tracker, agent);
    ASSERT(tracker.m_agentCount);
    // The count is of copies, so an agent present in both worlds counts twice, and the tables stay
    // until the last copy of any agent has gone.
    if (--tracker.m_agentCount)
        return;
    tracker.rateRemainder = 0;
    tracker.lastControlled = 0;
    tracker.previousLag = 0;
    AgentTrackFreeHistory(tracker);
    tracker.states.Free();
    tracker.quietUntil.Free();
    tracker.awake.Free();
    tracker.quietLinks.Free();
    tracker.quietSlots.Free();
    tracker.walked = 0;
}

void AgentTrackMarkControlled(AgentId agent) {
    AgentTracker& tracker = AgentGetContext()->tracker;
    AgentTrackState* state = StateOf(tracker, agent);
    ASSERT(state);
    if (state->clientControlled)
        return;
    state->clientControlled = 1;
    // Only the link is dropped: the nodes belong to the tracker's blocks.
    state->history = nullptr;
    tracker.lastControlled = agent;
    AgentTrackWake(tracker, agent);
}

bool AgentTrackIsControlled(AgentId agent) {
    AgentTrackState* state = StateOf(AgentGetContext()->tracker, agent);
    return state && state->clientControlled;
}

// lastControlled is left as it is, so code that compares against it still singles out this agent
// after the release.
void AgentReleaseControl(AgentId agent) {
    AgentTracker& tracker = AgentGetContext()->tracker;
    AgentTrackState* state = StateOf(tracker, agent);
    if (state && state->clientControlled) {
        state->clientControlled = 0;
        state->history = nullptr;
        AgentTrackWake(tracker, agent);
    }
}

void AgentTrackWakeAll(AgentTracker& tracker) {
    for (uint32_t& quiet : tracker.quietUntil)
        quiet = 0;
    for (uint64_t& word : tracker.awake)
        word = ~uint64_t(0);
    // Every window is gone: the wheel is emptied at the next frame.
    tracker.walked = 0;
}

uint32_t AgentTrackRate(uint32_t lag, int32_t clockDiff) {
    if (lag >= AGENT_LAG_STOP)
        return 0;
    if (lag >= AGENT_LAG_SLOW) {
        // Falls from 32 at a lag of 1250 to 1 just before 3250: at 2250 it is 32 - 32000 / 2000 =
        // 16. The stop test above keeps lag * RATE_DENOM small enough not to overflow.
        const uint32_t rate = RATE_DENOM - (lag * RATE_DENOM - AGENT_LAG_SLOW * RATE_DENOM) / 2000;
        ASSERT_MSG(rate <= RATE_DENOM + 1, "rate <= RATE_DENOM + 1");
        return rate;
    }
    if (clockDiff > int32_t(TOLERANCE_TIME))
        return RATE_DENOM + 1;   // the predicted clock is behind
    if (clockDiff < -50)
        return RATE_DENOM - 1;   // ahead
    return RATE_DENOM;
}

uint32_t AgentTrackPace(uint32_t elapsedMs) {
    AgentContext* context = AgentGetContext();
    AgentTracker& tracker = context->tracker;
    // A client left without ticks for weeks keeps a stopped clock rather
    // than wrapping back to full speed.
    context->lag = elapsedMs > UINT32_MAX - context->lag ? UINT32_MAX : context->lag + elapsedMs;
    const uint32_t rate = AgentTrackRate(context->lag, context->clockDiff);
    const uint64_t x = uint64_t(elapsedMs) * rate + tracker.rateRemainder;
    // The remainder carries the lost fractions over: frames of 10 ms at rate 33 give 10, 10, 10
    // and then 11.
    tracker.rateRemainder = uint32_t(x % RATE_DENOM);
    const uint32_t scaled = uint32_t(x / RATE_DENOM);

    const bool stalled = context->lag >= AGENT_LAG_SLOW, wasStalled = tracker.previousLag >= AGENT_LAG_SLOW;
    // Sends only when the lag crosses AGENT_LAG_SLOW, once each way, not on every slow frame.
    if (stalled != wasStalled && tracker.msgSend) {
        const uint32_t record = stalled ? AGENT_MSG_TICKS_STALLED : AGENT_MSG_TICKS_RESUMED;
        tracker.msgSend(tracker.msgConn, sizeof(record), &record);
    }
    tracker.previousLag = context->lag;
    return scaled;
}

