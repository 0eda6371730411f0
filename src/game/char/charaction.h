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

#include "game/char/charsend.h"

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

// The requests that only pass their values on (no check unless named).
void CharCliObserveFollow(uint32_t value);
void CharCliCallBuff(uint32_t agentId, uint32_t value);
void CharCliCallEffect(uint32_t agentId, uint32_t value);
void CharCliCallSkill(uint32_t agentId, uint32_t value);
void CharCliCallWeaponSet(uint32_t agentId, uint32_t value, uint32_t value2);
// Present.
void CharCliCallOwnEffect(uint32_t value);
void CharCliMinimapDraw(uint32_t value, uint32_t knotCount, const CharMinimapKnot* knots);
void CharCliItemUse(uint32_t item);
void CharCliItemUseOnAgent(uint32_t agentId, uint32_t item);
void CharCliWeaponSetSelect(uint32_t slot);
// Alive.
void CharCliGuildServiceBuy(uint32_t service, uint32_t kind, uint32_t itemCount, const uint32_t* items);
void CharCliGuildFactionAdjust(uint32_t a, uint32_t b, uint32_t c);
void CharCliGuildRegister(uint32_t value, const char16_t* name, const char16_t* tag);
// The tabard's seven words in message order.
void CharCliGuildTabardSet(uint32_t value, const uint32_t words[7]);
void CharCliSkillPlace(uint32_t value);
void CharCliDeckSelect(uint32_t agentId, uint32_t value);
void CharCliMapTravelSelect(uint32_t value);
// Present.
void CharCliPrefsUpload(uint32_t bytes, const void* data);
// Only for a point inside the map's rectangle (its maximum outside), alive.
void CharCliMapPingSend(float x, float y, uint32_t value);
// Alive, stop.
void CharCliGameViewDialog(uint32_t agentId);
// Alive.
void CharCliTraderQuote(uint32_t value);
void CharCliTraderTransact(uint32_t trader, uint32_t kind, const CharTransactSide& give, const CharTransactSide& recv);
// The item client's stack quantity of an item, which the transactions ask
// (null: no side counts as whole stacks).
using CharCliItemQuantityFunc = uint32_t (*)(uint32_t itemId);
void CharCliSetItemQuantityCall(CharCliItemQuantityFunc quantity);
// Alive; a give side of whole stacks (each count its item's stack
// quantity) goes without counts.
void CharCliSendTransaction(uint32_t kind, CharTransactSide give, const CharTransactSide& recv);
void CharCliAccountNameRequest(uint32_t value, const char16_t* text);
void CharCliItemAction(uint32_t a, uint32_t b, uint32_t c);
void CharCliItemActionOnAgent(uint32_t agentId, uint32_t a, uint32_t b, uint32_t c);
// Alive.
void CharCliNpcDialog(uint32_t value);
void CharCliHairStyleSet(uint32_t value);
void CharCliEquipVisibilitySet(uint32_t a, uint32_t b);
void CharCliTitleSelect(uint32_t title);
void CharCliTitleClear();
void CharCliSkillCaptureCancel();
void CharCliSkillCapture(uint32_t value);
void CharCliCreateChoice(uint32_t a, uint32_t b);
