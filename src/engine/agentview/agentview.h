// The agent views: what the game calls of the views of the agents the
// player sees: their start and end, the frame's update and drawing, the
// camera they fade from, hiding them all; and what the windows of the game
// screen ask (validity, kind, position), the player's controlled agent, and
// the selection (manual, automatic and hover target).
//
// Every call runs on the game context's thread. The windows' questions and
// the selection are answered by the scripted stand-in in tests until the
// selection and the view interface are built on the view manager.
#pragma once

#include "base/rtl/math/math.h"
#include "base/rtl/mem/array.h"
#include "engine/gr/gr.h"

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
// The floating texts over an agent (UiMsgAgentFloat*), and its label.
constexpr uint32_t UI_MSG_AGENT_FLOAT_TEXT = 0x1000000D;
struct UiMsgAgentFloatText {
    uint32_t agentId;
    uint32_t kind;
    const char16_t* text;   // coded text
    uint32_t argb;
    uint32_t size;
    uint32_t extra;
};
constexpr uint32_t UI_MSG_AGENT_FLOAT_NUMBER = 0x1000000F;
struct UiMsgAgentFloatNumber {
    uint32_t agentId;
    uint32_t flag;
    const char16_t* text;   // the skill's coded name, or null
    uint32_t word3;
    uint32_t word4;
    uint32_t word5;          // not set
    uint32_t skill;
    uint32_t word7;          // 2 with the floating-number flag, else 1; not set for plain numbers
    uint32_t sourceAgent;
    int32_t amount;
    uint32_t word10;
};
constexpr uint32_t UI_MSG_AGENT_FLOAT_LABEL = 0x10000011;
struct UiMsgAgentFloatLabel {
    uint32_t agentId;
    uint32_t kind;
    const char16_t* text;
    uint32_t argb;
    uint32_t size;
    uint32_t words[5];
};
constexpr uint32_t UI_MSG_AGENT_LABEL_SHOW = 0x10000019;
constexpr uint32_t UI_MSG_AGENT_LABEL_HIDE = 0x1000001A;   // value: the agent id
constexpr uint32_t UI_MSG_AGENT_LABEL_UPDATE = 0x1000001B;
struct UiMsgAgentLabel {
    uint32_t agentId;
    uint32_t full;
    uint32_t full2;
    const char16_t* name;   // coded text
    int32_t layer;          // -4 hovered, -5 selected, else -6
    uint32_t argb;
    uint32_t extra;
    uint32_t hovered;       // 0x100 when hovered
    uint32_t extraWords[3];
    const char16_t* extraText;   // coded text under the name; null: none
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
// The controlled player picked up an item lying on the ground (the item id
// as the message): the game view may show its first-item hint.
constexpr uint32_t UI_MSG_ITEM_PICKED_UP = 0x100000F4;
// An agent's status dot changed: {agent, value} (0: no dot).
constexpr uint32_t UI_MSG_AGENT_STATUS_DOT = 0x1000000A;
struct UiMsgAgentStatusDot {
    uint32_t agentId;
    uint32_t value;
};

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
// The target cycle's commands: the agent found (0: none) becomes the
// manual target. Nearest within 4500 (the cycle starts again), the
// nearest or farthest not visited yet, the next on the screen to the right
// or left of the current one.
uint32_t AvSelectNearest(uint32_t mask);
uint32_t AvSelectNext(uint32_t mask);
uint32_t AvSelectPrevious(uint32_t mask);
uint32_t AvSelectRight(uint32_t mask);
uint32_t AvSelectLeft(uint32_t mask);
// The automatic targeting: by the cone in front of the camera, and of the
// nearest agent when the cone finds none. A change evaluates at once.
void AvSetAutoTargetCone(bool on);
void AvSetAutoTargetNearest(bool on);
// The target cursor's effect on the ground there.
void AvSelectShowCursor(float x, float y, uint32_t plane);
// The agents whose views match the mask (in agent order), all or those
// in the partition's cells around a circle.
void AvCollectAgents(uint32_t mask, TArray<uint32_t>* out);
void AvCollectAgentsNear(float x, float y, float radius, uint32_t mask, TArray<uint32_t>* out);
// The agent under a point of the screen (0: none) among the views the
// last drawing saw that match the mask: AvPickAgent takes the point in
// the projection's -1..1 (x right, y up) through the current view and
// projection, AvPickAtScreen pixels of a width x height picture (y down),
// AvPickRay a ray (unit direction) in the world.
uint32_t AvPickAgent(uint32_t mask, float screenX, float screenY);
uint32_t AvPickAtScreen(uint32_t mask, float x, float y, float width, float height);
uint32_t AvPickRay(uint32_t mask, const CVector3& origin, const CVector3& dir);

// The start of the views for a map (the view manager over the current
// map's rectangle, the sequence fallbacks once per process) and their end:
// the agent model is cleared, whose removals let the owners destroy their
// views, and then every view left goes.
void AvInit();
void AvShutdown();
// The frame's step (nothing for 0 seconds): the agent model advances, then
// the views in their fixed order.
void AvFrameUpdate(float seconds);
// Draws the views; every model to draw is appended to out with a reference
// of its own, which the caller closes.
void AvRender(float seconds, TArray<HGrModel>* out);

// The camera the views fade and cycle from.
void AvSetCamera(const GrVector3& eye, const GrVector3& target);
GrVector3 AvGetCameraEye();
GrVector3 AvGetCameraDir();
float AvCameraDistance(const GrVector3& point);

// Every agent view disappears from the world's pictures until the matching
// show (the loading screen's still of the map has no agents in it). Calls
// nest; a show without a hide asserts. A hide also saves and clears the
// selection, which the last show restores.
void AvHideAll();
void AvShowAll();
bool AvAreAllHidden();
