// A scripted stand-in for the agent views, for the tests of the windows
// that read them: the test adds agents with the values the views would
// report and sets the controlled agent; the selection behaves as the real
// one does (assertions on agents without a view, the change broadcast).
// Linked as engine_agentview_testing; never in the product.
#pragma once

#include "engine/agentview/agentview.h"

#include <cstdint>
#include <string>
#include <vector>

struct AvFakeAgent {
    uint32_t agentId;
    uint32_t type = AV_TYPE_CHARACTER;
    uint32_t allegiance = 1;
    float pos[3] = {0, 0, 0};
    bool active = true;   // false: the view exists but the agent model dropped the agent
    uint32_t charFlags = 0;   // AvCharGetFlags (0x10 dead)
    uint32_t playerId = 0;    // AvCharGetPlayerId
};

// Forgets every agent, the controlled agent and the selection.
void AvFakeReset();
void AvFakeAddAgent(const AvFakeAgent& agent);
// Removes the agent's view; a selection of it is cleared first, as the
// real views do when one goes.
void AvFakeRemoveAgent(uint32_t agentId);
// The agent must have a view (0: none).
void AvFakeSetControlled(uint32_t agentId);
uint32_t AvFakeAgentCount();
// The agent the picking finds under any point of the screen (0: none),
// when its view kind matches the mask.
void AvFakeSetPicked(uint32_t agentId);
// The target cycle's commands (AvSelectNearest and the rest) visit the
// agents but the controlled one whose kind matches the mask in agent order (the nearest: the first
// one), recording each call. AvMatchFlags matches the kind the same way;
// AvSetLabelFilterA is recorded.

// The selection calls the windows made, in order, with their arguments.
struct AvFakeCall {
    std::string name;
    std::vector<uint32_t> args;
    bool operator==(const AvFakeCall& other) const = default;
};
std::vector<AvFakeCall>& AvFakeCalls();
