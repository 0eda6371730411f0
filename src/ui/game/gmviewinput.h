// The game view's input: key actions, the game-master keys, the mouse and
// drops over the world, and the selection requests any window broadcasts
// (UI_MSG_AGENT_ACTION, UI_MSG_PLAYER_ACTION), which the view carries out.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Interaction with an agent: its core action (or none) is performed.
// isCall: the call key (key action 204) asked for it. selectFlags never
// holds UI_GAME_SELECT_NO_INTERACT, nor a double click without a click.
void GmViewInteract(uint32_t agent, uint32_t isCall, uint32_t selectFlags);

// Whether an agent, or a player, counts with the player's own party for the
// selection's follow-up requests.
bool GmIsAgentOfOwnParty(uint32_t agent);
bool GmIsPlayerOfOwnParty(uint32_t playerId);

// The key registrations of the view: the game's key actions (the player's
// only when not observing), the game-master keys for game masters, the fly
// camera's keys while it is requested. Dropped and made again when the
// player's flags change (UI_MSG_MISSION_PLAYER_FLAGS: game-master rights,
// observing).
void GmViewRegisterKeys(FrameId view);

// The name-plate mask of the agent views from the view's flags.
uint32_t GmViewNamePlateMask(uint32_t viewFlags, bool gameMap, bool observer);
// Where the view sends the mask (the start-up installs the agent views'
// setter; null: nowhere).
void GmViewSetNamePlateSink(void (*sink)(uint32_t mask));

// How a skill key uses the controlled character's skill-bar slot (the
// skill texts' module installs it at start-up; null: the keys do nothing).
void GmViewSetSkillUse(uint32_t (*use)(uint32_t agent, uint32_t slot));
// Selects the own party's member of that slot (players first, then agent
// members) without interacting; nothing for a slot the party lacks.
void GmViewSelectPartyMember(uint32_t index);
// The start menu's items: each toggles a dialog or runs a command.
void GmViewStartMenuCommand(FrameId view, uint32_t item);
constexpr uint32_t GM_START_MENU_ITEMS = 17;

// Drops an item on the world: a stack asks for the count, a drop soon after
// the trade button asks for confirmation, else it is dropped.
void GmViewDropItem(FrameId view, uint32_t item);
