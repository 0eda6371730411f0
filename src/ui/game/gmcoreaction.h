// Core actions: what the player can do with a target. The six world actions
// (attack, move, interact, pick up, trade, use) and calling the target to
// the party; which of them a target offers and in which order, the one a
// click in the world performs, and the drop menu that offers them beside a
// target's status bar.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

constexpr uint32_t GM_CORE_ACTIONS = 31;
constexpr uint32_t GM_CORE_ACTION_CALL_TARGET = 3;
constexpr uint32_t GM_CORE_ACTION_WORLD_FIRST = 24;
constexpr uint32_t GM_CORE_ACTION_WORLD_TERM = 30;
// The menu's entry when nothing is offered.
constexpr uint32_t GM_CORE_ACTION_NONE_ENTRY = 31;

enum GmWorldAction : uint32_t {
    GM_WORLD_ACTION_ATTACK = 0,
    GM_WORLD_ACTION_MOVE = 1,
    GM_WORLD_ACTION_INTERACT = 2,
    GM_WORLD_ACTION_PICK_UP = 3,
    GM_WORLD_ACTION_TRADE = 4,
    GM_WORLD_ACTION_USE = 5,
    GM_WORLD_ACTIONS = 6,   // also: none
};

// The agent views' kinds that have core actions of their own.
constexpr uint32_t GM_VIEW_TYPE_GADGET = 512;
constexpr uint32_t GM_VIEW_TYPE_ITEM = 1024;

// The core action codes a target offers, the default first, the call last;
// empty for an invalid target or while observing. out holds
// GM_CORE_ACTIONS codes; the count is returned.
uint32_t GmCoreActionBuildList(uint32_t target, uint32_t* out);
// The world action a click on the target performs, GM_WORLD_ACTIONS for
// none. The target must be valid.
uint32_t GmCoreActionOf(uint32_t target);
// Performs a world action on a valid target; the party is told when the
// call-target key is held, unless suppressCall.
void GmCoreActionPerform(uint32_t action, uint32_t target, bool suppressCall);
// Calls the target out to the party (kind 0 for a dead character).
void GmCoreActionCallTarget(uint32_t target);
// Whether the call-target key (key action 148) is held; never while
// observing.
bool GmCoreActionCallKeyHeld();
// The menu text of a core action code.
uint32_t GmCoreActionText(uint32_t code, uint32_t target);

// What the game cannot answer through the clients yet: whether the player
// has a weapon ready (an item in the first equipment slot that can attack,
// no bundle in the hands) and whether a character offers interaction. The
// start-up may install its answers; tests script them. Null: the defaults
// (a weapon in the controlled character's hand and no bundle; no
// interaction).
struct GmCoreActionQueries {
    bool (*weaponReady)();
    bool (*offersInteraction)(uint32_t agent);
};
void GmCoreActionSetQueries(const GmCoreActionQueries* queries);

// The core-action menu: a drop menu (child 0) whose list is the target's
// core actions. Messages set the target: 70 an agent (a non-zero one must be
// valid), 71 a name (coded text, below 20 units), 72 and 73 two values; each
// clears the others.
int32_t GmCoreActionProc(const FrameMsgHdr* hdr, void* msg, void* out);
constexpr uint32_t GM_CORE_ACTION_MSG_SET_AGENT = 70;
constexpr uint32_t GM_CORE_ACTION_MSG_SET_NAME = 71;
constexpr uint32_t GM_CORE_ACTION_MSG_SET_VALUE_A = 72;
constexpr uint32_t GM_CORE_ACTION_MSG_SET_VALUE_B = 73;
constexpr uint32_t GM_CORE_ACTION_NAME_CHARS = 20;
