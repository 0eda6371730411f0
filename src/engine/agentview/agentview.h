// The agent views: what the windows of the game screen ask of the agents
// the player sees (validity, kind, position), the player's controlled agent,
// and the selection (manual, automatic and hover target).
//
// Only the part that the game windows call so far; the views themselves
// come with their own module. Every call runs on the game context's thread.
// Hiding all views is real already (a nesting count the views will read);
// the rest is answered by the scripted stand-in in tests.
#pragma once

#include <cstdint>

constexpr uint32_t AV_TYPE_CHARACTER = 219;
constexpr uint32_t AV_ALLEGIANCE_NONE = 7;   // the agent has no character view
constexpr uint32_t AV_ALLEGIANCE_FOE = 3;

// UI messages of the agent views (value: the agent id, else the record).
constexpr uint32_t UI_MSG_AGENT_VIEW_CREATED = 0x10000007;
constexpr uint32_t UI_MSG_AGENT_VIEW_DESTROYED = 0x10000008;
constexpr uint32_t UI_MSG_AGENT_CONDITION_CHANGED = 0x10000009;
struct UiMsgAgentCondition {
    uint32_t agentId;
    uint32_t bits;
    uint32_t changedBits;   // bit 31: forwarded to the agent's own frame
};
constexpr uint32_t UI_MSG_AGENT_SELECTION_CHANGED = 0x10000020;
struct UiMsgAgentSelection {
    uint32_t target;          // the manual target, else the automatic one
    uint32_t targetChanged;
    uint32_t autoTarget;
    uint32_t autoTargetChanged;
    uint32_t manualTarget;
    uint32_t manualTargetChanged;
};
constexpr uint32_t UI_MSG_CONTROLLED_AGENT_SET = 0x10000022;
// The player's agent starts reporting (value: a camera request word): the
// Game frame makes the game view.
constexpr uint32_t UI_MSG_AGENT_INIT_REPORTING = 0x1000006F;

// A view exists for the agent and the agent is active.
bool AvValidate(uint32_t agentId);
// The view kind (AV_TYPE_CHARACTER, 512 or 1024), 0 without a view.
uint32_t AvGetType(uint32_t agentId);
bool AvIsCharacter(uint32_t agentId);
// 1 to 6, AV_ALLEGIANCE_NONE without a character view.
uint32_t AvCharGetAllegiance(uint32_t agentId);
// The agent must have a view.
void AvGetPosition(float out[3], uint32_t agentId);
// The player's controlled agent when its view exists, else 0.
uint32_t AvGetControlledAgent();

// The current target: the manual one when there is one, else the
// automatic one; 0 when none.
uint32_t AvSelectGetTarget();
uint32_t AvSelectGetAutoTarget();
uint32_t AvSelectGetManualTarget();
uint32_t AvSelectGetHover();
// A non-zero agent must have a view. A change broadcasts
// UI_MSG_AGENT_SELECTION_CHANGED.
void AvSelectSet(uint32_t manualAgentId, uint32_t autoAgentId);
void AvSelectSetTarget(uint32_t agentId);
void AvSelectSetHover(uint32_t agentId);
void AvSelectClear();

// Every agent view disappears from the world's pictures until the matching
// show (the loading screen's still of the map has no agents in it). Calls
// nest; a show without a hide asserts.
void AvHideAll();
void AvShowAll();
bool AvAreAllHidden();
