// What a character wears and holds beyond its body: the models linked to
// the action points of its model (the attack's release model, auras, the
// NPC marker, held and put-away weapons, status models), and its equipment
// changes, which dress its composite or, while the server says it holds
// something in its hands or has put its weapons away, replace the hands'
// composite items by linked models.
//
// The actions call these through their calls table (AvEquipInstall); the
// composite changes go to the agent's player composite unless a test puts
// its own call in. Game thread only.
#pragma once

#include "engine/agent/agent.h"
#include "engine/model/model.h"

#include <cstdint>

class CCharView;

// Link kinds: 0 the attack's release model, 1 auras and the emote prop,
// 2 the player model of some missions, 3 the NPC marker, 4, 5 and 7 two
// models (7: a weapon put away), 6 a status model, 8 to 10 hand models,
// 11 kept when the model is rebuilt.
constexpr uint32_t AV_LINK_KINDS = 12;
constexpr uint32_t AV_LINK_KEY_DEFAULT = 0x8EBF;
// Attach flags: 0x1 not again while one of that kind and key stands;
// 0x2 even before the model file is at hand.
constexpr uint32_t AV_LINK_ONCE = 0x1;
constexpr uint32_t AV_LINK_NOW = 0x2;

// The action point a linked model hangs from: by kind (and, for the
// two-model kinds, which model), else the linked model's own key; a key of
// 0 or one the character's animation data does not list is the default.
uint32_t AvLinkKeyOf(const CCharView* view, uint32_t kind, HModel linked, uint32_t index);

// A server's kind past the table, or a view without a model, links
// nothing (logged).
void AvLinkAttach(CCharView* view, uint32_t kind, uint32_t key, uint32_t fileId, float scale, uint32_t flags);
void AvLinkRemove(CCharView* view, uint32_t kind, uint32_t key);
// Every record whose kind is not keepKind (AV_LINK_KINDS: none kept).
void AvLinkRemoveAllBut(CCharView* view, uint32_t keepKind);
// The records standing for the agent (kind, key and file of each), for
// tests and the views' questions.
struct AvLinkRecord {
    uint32_t kind, key, fileId;
    HModel models[2];
};
uint32_t AvLinkCount(AgentId agent);
bool AvLinkGet(AgentId agent, uint32_t index, AvLinkRecord* out);
// The agent is gone: its linked models are unlinked and closed.
void AvLinkForget(AgentId agent);
void AvLinkShutdown();

// Equipment: slot 0 the main hand, 1 the off hand, 2 to 8 worn pieces
// (ITEM_EQUIP_SLOTS). A slot past them, or an item the item client does not
// know, changes nothing (logged).
void AvEquipSetSlot(CCharView* view, uint32_t slot, uint32_t item);
void AvEquipUnequipSlot(CCharView* view, uint32_t slot);
// The hands while the status holds something in them (bits 16 to 30), and
// the main-hand weapon put away (status bit 0x8000).
void AvEquipRefreshHeldModels(CCharView* view);
void AvEquipRefreshSheathedWeapons(CCharView* view);
constexpr uint32_t AV_STATUS_HELD_MASK = 0x7FFF0000;
constexpr uint32_t AV_STATUS_WEAPONS_AWAY = 0x8000;
// The status changed from statusBefore: where its held bits or the
// put-away bit changed, the hands' models follow (held items first; weapons
// put away once nothing is held).
void AvEquipRefreshHands(CCharView* view, uint32_t statusBefore);

// The NPC marker over the character: the marker's model (index below
// CONST_NPC_BANGS; another index is logged and refused) replaces any other
// marker, and the views' filters see the character as marked.
void AvEquipSetNpcMarker(CCharView* view, uint32_t index);
void AvEquipClearNpcMarker(CCharView* view);

// Team colours: a player's composite takes the team colour; any other
// character its model's tint variant coloured by it, while the map shows
// team colours. Nothing before the view is first drawn. A glow (index below
// CONST_GLOWS; another is logged and refused) tints the model by the glow
// table's colour; hiding team colours takes them away.
void AvEquipRefreshTeamColor(CCharView* view);
void AvEquipSetGlow(CCharView* view, uint32_t index);
void AvEquipSetTeamColorHidden(CCharView* view, bool hidden);

// The armour's sound flags of an equipment slot, heard by hits and steps:
// a player's from the class flags of the composite's item in that slot,
// any other character's from its model file's flags; AV_SLOT_SOUND_NONE
// when none of the armour bits is set (or there is no body).
constexpr uint32_t AV_SLOT_SOUND_NONE = 0x8;
uint32_t AvEquipSlotSoundFlags(CCharView* view, uint32_t slot);

// A new look (appearance or model word): the linked models but those kept
// through a rebuild go, the model is made again and the nine slot items of
// the old composite are put back on the new one; the character plays its
// look-change animation.
void AvEquipRebuildModel(CCharView* view);

// The composite slot change (default: the agent's player composite).
using AvEquipCompositeCall = void (*)(AgentId agent, uint32_t slot, uint32_t item);
void AvEquipSetCompositeCall(AvEquipCompositeCall call);
// Puts the item in the slot of the agent's player composite; nothing
// without one.
void AvEquipPlayerCompositeSlot(AgentId agent, uint32_t slot, uint32_t item);

// Fills the actions' equipment and link calls; Remove empties them again.
void AvEquipInstall();
void AvEquipRemove();
