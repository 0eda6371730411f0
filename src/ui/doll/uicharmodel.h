// Routines shared by the windows that show a character's model outside the
// world (the doll, character creation and selection): one pair of lights
// in a zone of their own, counted by its users, and the idle stance a model
// takes for the weapon it holds.
#pragma once

#include "engine/composite/composite.h"
#include "engine/gr/gr.h"
#include "engine/model/model.h"

#include <cstdint>

// Takes a use of the light pair, creating it on the first use.
void UiCharModelAcquireLights();
// Gives a use back; the last one destroys the pair. A release without a
// use is logged and changes nothing.
void UiCharModelReleaseLights();
// Lights the models with the pair. Nothing is bound without a use or
// without models.
void UiCharModelBindLights(uint32_t count, const HGrModel* models);
// The pair's users, and its zone (null while there is none).
uint32_t UiCharModelLightUsers();
HGrLightZone UiCharModelLightZone();
// Light 0 or 1 of the pair (null while there is none); a window that shows
// a model may set its colours and direction each frame.
HGrLight UiCharModelLight(uint32_t index);

// The first animation of a stance list.
constexpr uint32_t UI_CHAR_STANCE_ANIM_BASE = 0x8985FC25u;
// The stance letters tried in order for the item type of the held item
// (0 for none).
const char* UiCharModelStanceList(uint32_t itemType);
// The animation id of a stance letter ('a' to 'y').
uint32_t UiCharModelStanceAnim(char letter);
// The sequence index of the first stance of the list that find() knows
// (it answers an animation's first sequence index), 0 when none is known.
using UiCharModelFindAnim = bool (*)(void* context, uint32_t animationId, uint32_t* seqIndex);
uint32_t UiCharModelPickStance(uint32_t itemType, UiCharModelFindAnim find, void* context);
// The sequence index of the first stance of the list the model has, 0 when
// it has none of them.
uint32_t UiCharModelStanceIndex(HModel model, uint32_t itemType);
// Plays the stance for the held item's type; the stance flag asks the
// model layer for its flags 18 instead of 16. A null model is ignored.
void UiCharModelPlayStance(HModel model, uint32_t itemType, bool stanceFlag);

// ---- Dressing a composite slot by slot.

// Display flags of the dressing: slots 4, 7 and 8 shown empty whatever
// they hold, and the held stance asked for.
constexpr uint32_t UI_CHAR_SLOT_HIDE_4 = 0x1;
constexpr uint32_t UI_CHAR_SLOT_STANCE = 0x2;
constexpr uint32_t UI_CHAR_SLOT_HIDE_7 = 0x4;
constexpr uint32_t UI_CHAR_SLOT_HIDE_8 = 0x8;
// An item with this flag in its data is held in both hands.
constexpr uint32_t UI_CHAR_ITEM_TWO_HANDED = 0x200000;
constexpr uint32_t UI_CHAR_SLOTS = ITEM_EQUIP_SLOTS;

// What dressing one slot does: the parts put on the composite, in order,
// and the items whose stance is played, in order (0 for none).
struct UiCharSlotPut {
    uint32_t slot, itemId, dye;
    bool operator==(const UiCharSlotPut&) const = default;
};
struct UiCharSlotPlan {
    UiCharSlotPut puts[2];
    uint32_t putCount;
    uint32_t stances[2];   // item ids (0: the bare-handed stance)
    uint32_t stanceCount;
};
// items and dyes hold a value per slot (dyes may be null: no dye); items
// that are not live count as empty.
UiCharSlotPlan UiCharModelPlanSlot(const uint32_t* items, const uint32_t* dyes, uint32_t slot, uint32_t flags);
// Puts the slot's item on the composite and plays the stance for the held
// item on the model.
void UiCharModelSetSlot(HComposite composite, HModel model, const uint32_t* items, const uint32_t* dyes, uint32_t slot,
                        uint32_t flags);
