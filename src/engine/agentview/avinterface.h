// The calls through which the rest of the client reaches the agent views
// by agent id: the character client makes and ends character views and
// passes them what the server says; the windows read the values shown.
//
// Each call finds the agent's view and forwards to it. Without a view a
// call is quiet (does nothing, answers 0), or keeps the value in the
// character's pending record, which the view takes over when it is made.
// Calls the server's messages lead to never end the program for an agent
// without a view: they log the agent and do nothing.
//
// Game thread only.
#pragma once

#include "engine/agent/agent.h"

#include <cstdint>

// UI messages of the character values (value: the record).
constexpr uint32_t UI_MSG_AGENT_LEVEL_CHANGED = 0x10000014;
struct UiMsgAgentLevel {
    uint32_t agentId;
    uint32_t level;
};
constexpr uint32_t UI_MSG_AGENT_PROFESSIONS_CHANGED = 0x1000001D;
struct UiMsgAgentProfessions {
    uint32_t agentId;
    uint32_t primary;
    uint32_t secondary;
};

// A character view for the agent: a monster's class (AvCharCreate) or a
// player's (with the player's id). Refused with a log line while the views
// are not started, for agent 0 or one the agent model does not know, and
// when the agent already has a view. Then UI_MSG_AGENT_VIEW_CREATED.
bool AvCharCreate(AgentId agent, uint32_t classId);
bool AvCharCreateForPlayer(AgentId agent, uint32_t classId, uint32_t playerId);
// Destroys the agent's character view when it has one; sends
// UI_MSG_AGENT_VIEW_DESTROYED in any case.
void AvCharDestroy(AgentId agent);
// Puts the agent's pending record back to its defaults.
void AvCharResetData(AgentId agent);
bool AvCharExists(AgentId agent);

// The view manager's controlled agent, then UI_MSG_CONTROLLED_AGENT_SET.
void AvSetControlledAgent(AgentId agent);
// Marker mode: the view manager follows the map marker instead of an agent,
// then UI_MSG_AGENT_INIT_REPORTING with five words (the marker id and the
// four that follow it in its record). The marker comes from the server: one
// the character client does not hold is logged and changes nothing.
void AvSetObserveMarker(uint32_t markerId);
// The marker of marker mode; 0 when none.
uint32_t AvGetObserveMarker();

// Generic queries of any view kind. Without a view the outputs are zeroed
// (the position, direction and velocity) and a line is logged.
void AvGetDirection(float out[2], AgentId agent);
float AvGetHeight(AgentId agent);
void AvGetVelocity(float out[3], AgentId agent);
uint32_t AvMatchFlags(AgentId agent, uint32_t mask);
void AvSetAlphaTarget(AgentId agent, uint8_t alpha);

// A character's stat as the windows show it.
struct AvCharStatInfo {
    float bar;          // the smaller of the two fractions, in [0, 1]; 0 when dead
    uint32_t max;
    float regen;        // 0 when dead
    float fraction;     // the first fraction, not below 0; 1 when dead
    uint32_t flags;     // the status word
};
// Pending: from the view's values, else from the pending record.
void AvCharGetHealth(AgentId agent, AvCharStatInfo* out);
void AvCharGetEnergy(AgentId agent, AvCharStatInfo* out);
uint32_t AvCharGetFlags(AgentId agent);
uint32_t AvCharGetLevel(AgentId agent);
void AvCharGetProfessions(AgentId agent, uint8_t* primary, uint8_t* secondary);
// Pending setters: the record and the view's shown values, then the
// change message.
void AvCharSetLevel(AgentId agent, uint32_t level);
void AvCharSetProfessions(AgentId agent, uint8_t primary, uint8_t secondary);
void AvCharSetStatus(AgentId agent, uint32_t status);

// Quiet character queries.
uint32_t AvCharGetPlayerId(AgentId agent);
bool AvCharIsPlayer(AgentId agent);
// The agent's allegiance changed (the character client's team change).
void AvCharSetAllegiance(AgentId agent, uint32_t allegiance);

// Animation: direct sequences of cinematic scripts (loop: until ended;
// variant 0 a random one of the id, n the (n - 1)th), overlay sequences
// mixed over the animation, and the attack speed. Quiet without a view.
// The sequence id played, or -1 when the model has none of that id.
int32_t AvCharPlaySpecial(AgentId agent, uint32_t seqId, uint32_t loop, uint32_t variant);
void AvCharEndSpecial(AgentId agent);
void AvCharPlaySeq(AgentId agent, uint32_t seqId, uint32_t once);
void AvCharStopSeq(AgentId agent, uint32_t seqId);
void AvCharSetSeqWeight(AgentId agent, uint32_t seqId, float weight);
void AvCharSetAttackSpeed(AgentId agent, float interval, float modifier);
// The weapons in the character's hands (item ids, 0: none).
void AvCharSetWeapons(AgentId agent, uint32_t mainItem, uint32_t offItem);

// Cinematics: every view hidden and drawn at full opacity, shadows plain;
// the end shows the views again, ends every character's direct sequence
// and gives the shadows their setting back.
void AvCinematicBegin();
void AvCinematicEnd();
bool AvIsFullOpacity();
// Skill numbers float over the agents (the floating-number preference).
void AvSetFloatNumberFlag(bool on);
// The two label filters: the views matching a mask show their names.
void AvSetLabelFilterA(uint32_t mask);
void AvSetLabelFilterB(uint32_t mask);
// The views' one preference: the shadow setting 0..4.
constexpr uint32_t AV_PREF_SHADOWS = 0;
uint32_t AvGetPref(uint32_t pref);
void AvSetPref(uint32_t pref, uint32_t value);
// The game view wrote the agent-view log file.
void AvLogSaved();

// Character look, quiet without a view: fade to an opacity (0..1) over the
// milliseconds, another class's model for a while and back, the party
// membership read again (one view, or all) on game maps, and the class's
// flag 0x10 (the character counts with the player's side).
void AvCharFadeTo(AgentId agent, float opacity, uint32_t milliseconds);
void AvCharTransform(AgentId agent, uint32_t classId);
void AvCharEndTransform(AgentId agent);
void AvCharPartyRefresh(AgentId agent);
void AvCharPartyRefreshAll();
bool AvCharClassFlag(AgentId agent);
