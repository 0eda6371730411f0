// The game view's floating dialogs: the inventory, attributes, quest log,
// map, friends, guild, templates, merchants, trade, hero and pet command
// panels and the rest the player opens and closes. A dialog's index is its
// GM_DLG_ constant; its frame is the view's child with code index + 18.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

enum GmDialog : uint32_t {
    GM_DLG_AGENT_COMMANDER0 = 0,   // to 6, one per hero slot
    GM_DLG_ANNOUNCEMENT = 7,
    GM_DLG_ATTRIBUTES = 8,
    GM_DLG_AUTO_TOURN = 9,
    GM_DLG_DECK_BUILDER = 10,
    GM_DLG_DYE = 11,
    GM_DLG_FEAT_BOARD = 12,
    GM_DLG_FRIENDS = 13,
    GM_DLG_GUILD = 14,
    GM_DLG_HAIR_STYLE = 15,
    GM_DLG_HELP_GUIDE = 16,
    GM_DLG_INVENTORY = 17,
    GM_DLG_INV_ACCOUNT = 18,
    GM_DLG_INV_AGGREGATE = 19,
    GM_DLG_INV_AUXILIARY = 20,
    GM_DLG_INV_EQUIP_SET = 21,
    GM_DLG_INV_UPGRADE = 22,
    GM_DLG_MAP_WINDOW = 23,
    GM_DLG_MERCENARY_ROSTER = 24,
    GM_DLG_NPC_INTERACT = 25,
    GM_DLG_OBSERVE_SELECT = 26,
    GM_DLG_PARTY_BATTLE = 27,
    GM_DLG_PARTY_MINIONS = 28,
    GM_DLG_PARTY_SEARCH = 29,
    GM_DLG_PET_COMMANDER_PLAYER = 30,
    GM_DLG_PET_COMMANDER_HERO0 = 31,   // to 37, in the hero slots' order
    GM_DLG_PVP_ITEM_CREATE = 38,
    GM_DLG_QUEST = 39,
    GM_DLG_SALVAGE = 40,
    GM_DLG_SCORE_CHART = 41,
    GM_DLG_SELECT_MISSION = 42,
    GM_DLG_SKILL_CAPTURE = 43,
    GM_DLG_SKILL_PLACE = 44,
    GM_DLG_SKILL_TOME = 45,
    GM_DLG_TEMPLATES_CODE_EQUIP = 46,
    GM_DLG_TEMPLATES_CODE_SKILL = 47,
    GM_DLG_TEMPLATES_LOAD_EQUIP = 48,
    GM_DLG_TEMPLATES_LOAD_SKILL = 49,
    GM_DLG_TEMPLATES_MANAGE = 50,
    GM_DLG_TEMPLATES_SAVE_EQUIP = 51,
    GM_DLG_TEMPLATES_SAVE_SKILL = 52,
    GM_DLG_TRADE = 53,
    GM_DLG_VENDOR = 54,
    GM_DLG_VENDOR_NPC_INTERACT = 55,
    GM_DLG_VOTE = 56,
    GM_DLG_COUNT = 57,
};
constexpr uint32_t GM_DLG_AGENT_COMMANDERS = 7;
constexpr int32_t GM_VIEW_DIALOG_CODE_FIRST = 18;
// The template dialogs' own numbering: 0 code of an equipment build, 1 code
// of a skill build, 2 load equipment, 3 load skills, 4 manage, 5 save
// equipment, 6 save skills.
constexpr uint32_t GM_DLG_TEMPLATE_KINDS = 7;

// What the dialogs tell the view beside closing (FRAME_NOTIFY_CLOSE).
constexpr uint32_t GM_DLG_NOTIFY_MAP_COMPASS = 6;          // the map window: for the compass (data)
constexpr uint32_t GM_DLG_NOTIFY_MISSION_TO_PARTY = 6;     // select mission: for the party window (data)
constexpr uint32_t GM_DLG_NOTIFY_TRADE_PRESSED = 6;        // trade: the trade button was pressed
constexpr uint32_t GM_DLG_NOTIFY_TRADE_OPENED = 7;         // trade: the inventory goes beside it
constexpr uint32_t GM_DLG_NOTIFY_INV_AGGREGATE_OFF = 7;    // inventory: the aggregate view closes for good
constexpr uint32_t GM_DLG_NOTIFY_INV_AGGREGATE_OPEN = 8;   // inventory: out word, whether it is open
constexpr uint32_t GM_DLG_NOTIFY_INV_EQUIP_SETS = 9;       // inventory: toggle the equipment sets
constexpr uint32_t GM_DLG_NOTIFY_INV_PVP_ITEMS = 10;       // inventory: toggle PvP item creation

// Opens (show) or closes a dialog; an open dialog given a param is made
// anew with it. The dialog's frame, or 0 when closed. Indexes and kinds are
// the program's own: callers check server values first.
FrameId GmViewShowFloatingDialog(FrameId view, uint32_t dialog, bool show, uintptr_t param);
FrameId GmViewToggleFloatingDialog(FrameId view, uint32_t dialog, uintptr_t param);
uint32_t GmViewTemplateDialog(uint32_t kind);
// The NPC and vendor interaction windows close.
void GmViewCloseNpcDialogs(FrameId view);
// Every open dialog but trade is asked to close (it may refuse); the chat
// window hears of it.
void GmViewCloseAllDialogs(FrameId view);
// At the view's creation: the dialogs the player left open, where their
// start-menu item allows them.
void GmViewRestoreFloatingDialogs(FrameId view);
// A floating dialog's notification; false when it is none the view takes.
bool GmViewOnDialogNotify(FrameId view, const FrameNotifyMsg* notify);
// After a key remap: titles and hotkey labels again.
void GmViewRefreshDialogKeys(FrameId view);
// A moved child's placement into its window preference; false when it has
// none.
bool GmViewSaveDialogPlacement(FrameId view, FrameId frame);
// Whether a start-menu item is available (the start menu's module installs
// it); without it no dialog with an item is restored.
void GmViewSetStartMenuQuery(bool (*itemEnabled)(uint32_t item));
