// The player's requests about the world: acting on a target (attack,
// follow, talk, pick up, use), calling a target to the party, cancelling
// the current action, the game view's follow-ups of a selection and its
// drops of gold and items. Each checks the controlled character and the
// kind of map, may stop the character's movement, and sends one character
// message; a request whose check fails sends nothing.
//
// Checks: alive (a controlled character whose status lacks
// CHAR_STATUS_DEAD), present (a controlled character, dead or alive), game
// (the map is a game map), stop (the controlled character's movement stops
// before the message leaves).
//
// Game context only.
#pragma once

#include <cstdint>

// Calls the agent out to the party (kind 0 for a dead character, 10 for
// any other agent in the game view's use). No check.
void CharCliSendTargetCall(uint32_t kind, uint32_t agentId);
// Attack (game, present, stop); call: the party is told.
void CharCliWorldAction0(uint32_t agentId, uint32_t call);
// Follow (alive, stop).
void CharCliWorldAction1(uint32_t agentId);
// Interact: go to the agent and talk to it or use it (alive, stop).
void CharCliWorldAction2(uint32_t agentId, uint32_t call);
// Pick up (alive, stop).
void CharCliWorldAction3(uint32_t agentId, uint32_t call);
// Use (alive, stop).
void CharCliWorldAction4(uint32_t agentId, uint32_t call);
// Ends the controlled character's current action (alive).
void CharCliActionCancel();
// The follow-up of selecting an agent, or a player, of the own party (no
// check).
void CharCliGameViewAgent(uint32_t agentId);
void CharCliGameViewValue(uint32_t value);
// The hovered agent gets a dragged value (alive, stop).
void CharCliGameViewAgentValue(uint32_t agentId, uint32_t value);
// Drops an item (one piece: value, 1) or a count of it (game).
void CharCliGameViewRequest(uint32_t value);
void CharCliGameViewRequest2(uint32_t value, uint32_t count);
// Drops an amount of gold (no check).
void CharCliGameViewConfirm(uint32_t value);
// The item of the bundle the agent's character carries (0: none).
uint32_t CharCliAgentGetBundle(uint32_t agentId);
// The item in the first hand of the agent's character (0: none).
uint32_t CharCliAgentGetWeapon(uint32_t agentId);
// The controlled character's position goes to the server (when it moved).
void CharCliSendPosition();
// The controlled character walks to a point of the ground, as a click
// there asks.
void CharCliGoToPoint(float x, float y, uint32_t plane);
// Drops the bundle the controlled character carries: only when it holds a
// bundle in its first visible slot.
void CharCliDropBundle();
