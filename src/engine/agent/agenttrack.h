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

// One recorded motion: where an agent was at a world time and how it moved
// on from there. An agent's nodes run from the newest to the oldest.
struct AgentHistoryNode {
    uint32_t time;
    AgentHistoryNode* next;
    AgentPoint position;
    CVector2 velocity;
    float maxSpeed;
    float moveSpeed;
    uint32_t facing;
};
constexpr uint32_t AGENT_HISTORY_BLOCK_NODES = 256;
// Blocks kept at most: some 5,000 agents moving every second fill about a
// hundred within the reuse age.
constexpr uint32_t AGENT_HISTORY_MAX_BLOCKS = 512;
struct AgentHistoryBlock {
    uint32_t alloc;
    AgentHistoryNode history[AGENT_HISTORY_BLOCK_NODES];
};

struct AgentTrackState {
    uint32_t clientControlled;
    AgentHistoryNode* history;
    AgentPoint lastPoint;
    uint32_t lastEndTime;
};

struct AgentTracker {
    uint32_t m_agentCount = 0;       // copies in both worlds
    uint32_t rateRemainder = 0;
    TArray<AgentHistoryBlock*> blocks{4};   // oldest first
    AgentId lastControlled = 0;
    uint32_t previousLag = 0;
    MsgConn* msgConn = nullptr;
    AgentMsgSendFunc msgSend = nullptr;
    TArray<AgentTrackState> states{9};
    // Per agent, beside the states: the predicted clock before which
    // following the server is known to change nothing (0: not known). Any
    // change of the agent's history or of its predicted copy's motion
    // clears it (AgentTrackWake).
    TArray<uint32_t> quietUntil{9};
    // What lets a frame look only at the followers that may need it: one
    // bit per agent, set for every follower without a window and for those
    // whose window the clock may have reached (a bit may be set for one
    // still quiet; a clear bit always has its window parked), and the
    // windows parked in a wheel of slots of AGENT_QUIET_SLOT_MS, each slot a
    // list of followers linked through quietLinks (a woken follower stays
    // linked until its slot comes up or it is parked again).
    TArray<uint64_t> awake{2};
    struct QuietLink {
        AgentId next;
        AgentId prev;
        uint32_t slot;
    };
    TArray<QuietLink> quietLinks{9};
    TArray<AgentId> quietSlots{1};
    // The predicted clock of the last frame's walk (walked: there was one
    // since the wheel was last emptied).
    uint32_t walkClock = 0;
    uint32_t walked = 0;
};
constexpr uint32_t AGENT_QUIET_SLOT_MS = 16;
constexpr uint32_t AGENT_QUIET_SLOTS = 4096;   // 65.5 s, more than any window
constexpr AgentId AGENT_QUIET_NONE = ~AgentId(0);

// The agent's history or the motion of one of its copies changed: its
// follower is looked at again at the next frame.
inline void AgentTrackWake(AgentTracker& tracker, AgentId agent) {
    if (agent < tracker.quietUntil.Count()) {
        tracker.quietUntil[agent] = 0;
        tracker.awake.Ptr()[agent / 64] |= uint64_t(1) << (agent % 64);
    }
}
void AgentTrackWakeAll(AgentTracker& tracker);

void AgentTrackAddAgent(AgentId agent);
void AgentTrackRemoveAgent(AgentId agent);
// The client commands the agent from now on.
void AgentTrackMarkControlled(AgentId agent);
// A copy started a segment, stopped at a point or was placed.
void AgentTrackOnPathChanged(CAgent* copy);
constexpr uint32_t RATE_DENOM = 32;
constexpr uint32_t TOLERANCE_TIME = 250;
// Lag (ms since the server's last clock message) from which the predicted
// clock slows, and at which it stops.
constexpr uint32_t AGENT_LAG_SLOW = 1250;
constexpr uint32_t AGENT_LAG_STOP = 3250;

// The rate, in 32nds, the predicted clock runs at for this lag and clock
// difference (server minus predicted).
uint32_t AgentTrackRate(uint32_t lag, int32_t clockDiff);
// Adds a frame of elapsed ms to the lag, tells the server when its ticks
// stall or come back, and returns the ms the predicted world moves by.
uint32_t AgentTrackPace(uint32_t elapsedMs);
// Steers the predicted copies along the server's recorded paths at the
// predicted clock, before it moves.
void AgentTrackAdvance();
// Both clocks were set: the recorded times move with them, the server
// copies' by serverShift and the client-controlled predicted copies' by
// predictedShift.
void AgentTrackShiftTimes(uint32_t serverShift, uint32_t predictedShift);
// Frees every history block (the last copy went).
void AgentTrackFreeHistory(AgentTracker& tracker);
// Whether the client controls the agent.
bool AgentTrackIsControlled(AgentId agent);
