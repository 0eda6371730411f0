// Composite models: characters drawn as one skeleton model that carries
// their worn items, either as item models linked at the skeleton's action
// points (held items) or as body pieces (armour, player composites). This is
// the module's interface: handles, creation, equipment slots, the update
// list, the controlled player's composite, start-up and shutdown, and the
// data file's queries and manifests (compdata.h).
#pragma once

#include "engine/composite/compdata.h"
#include "engine/composite/comptabard.h"
#include "engine/gr/gr.h"
#include "engine/model/model.h"
#include "game/item/itemtable.h"   // ITEM_FLAG_COMPOSITE
#include "game/item/itemtype.h"    // ITEM_EQUIP_SLOTS

#include <cstdint>

using HComposite = HHandle;

constexpr uint32_t COMPOSITE_LINKS = 4;
constexpr uint32_t COMPOSITE_NO_SLOT = ITEM_EQUIP_SLOTS;
constexpr uint32_t ITEM_FLAG_CUSTOM_COLOR = 0x20000000;
constexpr uint32_t COMPOSITE_COSTUME_FLAGS = 0x20000006;
constexpr uint32_t COMPOSITE_NO_PROFESSION = 11;

// The first 16 bytes of an item's data record.
struct CompositeItemData {
    uint32_t fileId;   // model file, or composite id with ITEM_FLAG_COMPOSITE
    uint8_t type;
    uint8_t dyeMix;
    uint16_t color;    // packed dye colour
    uint32_t carried;
    uint32_t flags;
};

// What composites ask of the game's clients; a missing answer is "none"
// (no item data, the default server setting, not an outpost).
struct CompositeServices {
    bool (*itemGetData)(uint32_t itemId, CompositeItemData* data) = nullptr;
    // The server setting "CostumeRefreshFix" (default 1).
    uint32_t (*costumeRefreshFix)() = nullptr;
    bool (*mapIsOutpost)() = nullptr;
};
// The table stays the caller's; null puts the defaults back.
void CompositeSetServices(const CompositeServices* services);
// The item's data as the services give it; false (and zeros) without.
bool CompositeGetItemData(uint32_t itemId, CompositeItemData* data);
bool CompositeMapIsOutpost();

// Reads the data file (a broken one leaves empty tables: placeholders).
void CompositeInitialize();
void CompositeShutdown();
// Runs the composites waiting for work; those not done stay for next time.
void CompositeUpdate();

HComposite CompositeCreateMonster(uint32_t agentId, uint32_t classId, const GrVector3* position, HModel* outModel,
                                  float* outScale);
HComposite CompositeCreateFromFiles(uint32_t modelFileId, uint32_t geometryFileId, const GrVector3* position,
                                    HModel* outModel, float* outScale);
// A handle of its own on the composite's model.
HModel CompositeGetModel(HComposite composite);
void CompositeSetSlotItem(HComposite composite, uint32_t slot, uint32_t itemId, uint32_t color);
uint32_t CompositeGetSlotItem(HComposite composite, uint32_t slot);
// A handle of its own on the model linked for the slot, or null.
HModel CompositeGetLinkModel(HComposite composite, uint32_t equipSlot);
uint32_t CompositeGetItemClassFlags(HComposite composite, uint32_t equipSlot);
void CompositeRefreshItem(uint32_t itemId);
void CompositeSetMonsterGeometry(HComposite composite, uint32_t agentId);
// Null: none. The composite gets a reference of the module's.
void CompositeSetControlledPlayer(HComposite composite);
HComposite CompositeGetControlledPlayer();

const uint16_t* CompositeGetList(uint32_t type, uint32_t race, uint32_t profession, uint32_t* count);
HGrTexture CompositeCreateEmblemTexture(uint32_t resolution);
void CompositeComposeTabard(HGrTexture target, uint32_t resolution, const CompositeTabard* tabard,
                            uint32_t teamColorId);

// The link an item type is shown at: 0..3, -1 for links 0 and 1, or
// COMPOSITE_LINK_NONE.
constexpr int32_t COMPOSITE_LINK_NONE = -2;
int32_t CompositeLinkOfItemType(uint32_t type);
// The scale item models are linked at on a character of height units
// (model scale 1): 1 between 48 and 96, else height / 72 held to 0.8..1.2.
float CompositeLinkScale(float height);
// A monster's scale from its model word's top byte (percent); a byte
// below 6 (0 would be no size at all) is taken as 100.
float CompositeMonsterScale(uint32_t modelWord);
// Composites alive and waiting for an update, for checks.
uint32_t CompositeCount();
uint32_t CompositeUpdateCount();
