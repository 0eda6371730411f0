// The item client as the windows, the agent views and the other game clients
// read and use it: queries on items, inventories and bags, the item texts,
// and the player's item requests to the game server. Everything answers from
// the calling context's item state (ItemCliGetContext).
//
// Callers test first: an item id that is not live, an item whose details
// have not arrived where a query needs them, a missing player inventory or an
// out-of-range slot, set, page or count is a fault of the caller and raises
// ErrorAssert. The calls marked "never asserts" are the ones to test with.
// Ids that come from outside (a command line, a script) go through those
// first.
//
// Game context only.
#pragma once

#include "game/const/color.h"
#include "game/const/item.h"
#include "game/item/itemcli.h"

#include <cstdint>
#include <vector>

constexpr uint32_t ITEM_DYE_MIX_MAX = 4;
constexpr uint32_t ITEM_UPGRADE_SLOTS = 3;
constexpr uint32_t ITEM_BOOK_PAGES = 18;
constexpr uint32_t ITEM_TOOLS = 10;
constexpr uint32_t ITEM_DAMAGE_TYPE_NONE = 14;
constexpr uint32_t ITEM_DYE_NONE = 14;
constexpr uint32_t ITEM_PVP_ATTRIBUTE_NONE = 51;
constexpr uint32_t ITEM_EQUIP_DATA_BYTES = 200;
// The item-definition id of the second kind (ItemCliGetFlaggedItemDef).
constexpr uint32_t ITEM_FLAG_DEF_SECOND_KIND = 0x40;
constexpr uint32_t ITEM_FLAG_NOT_PLAIN = 0x80;
constexpr uint32_t ITEM_FLAG_PVP = 0x10000000;
constexpr uint32_t ITEM_FLAG_DYE_COLOR = 0x20000000;
constexpr uint32_t ITEM_FLAG_EXTRA_NOTE = 0x40000000;

// ---------------------------------------------------------------------------
// Item queries.

uint32_t ItemCliGetFormula(uint32_t itemId);        // 1498: none
uint32_t ItemCliGetFormulaValue(uint32_t itemId);   // 0 without a formula
uint32_t ItemCliGetProfession(uint32_t itemId);     // details; 11: any
// The slot in the equipment bag; ITEM_EQUIP_SLOTS when not equipped.
uint32_t ItemCliGetEquipSlot(uint32_t itemId);
// The bag slot of the bag holding the item; 21 when in none.
uint32_t ItemCliGetBagSlot(uint32_t itemId);
uint32_t ItemCliGetSlotIndex(uint32_t itemId);
bool ItemCliIsInInventory(uint32_t itemId);
// The inventory of the bag holding the item; 0 when none or the id is not
// live. Never asserts.
uint32_t ItemCliGetInventoryId(uint32_t itemId);
// For a bag item providing a bag: that bag's bag slot and the items it
// holds; otherwise 21 and 0.
uint32_t ItemCliGetItemBag(uint32_t itemId, uint32_t* itemCount);
bool ItemCliCanEquip(uint32_t itemId);              // details
uint32_t ItemCliGetEquipSlotMask(uint32_t itemId);  // details
// The equipment slot of an item type; ITEM_EQUIP_SLOTS for none or a type
// out of range.
uint32_t ItemCliTypeGetEquipSlot(uint32_t itemType);
uint32_t ItemCliGetWeaponSetMask(uint32_t itemId);
bool ItemCliHasCustomText(uint32_t itemId);         // details
bool ItemCliIsPlain(uint32_t itemId);
// The item-definition id, of the first or of the second kind: false (and 0)
// when the item is not live, has no details or its definition is of the
// other kind. Never assert.
bool ItemCliGetItemDef(uint32_t itemId, uint32_t* itemDef);
bool ItemCliGetFlaggedItemDef(uint32_t itemId, uint32_t* itemDef);

// Values of the item's modifiers (details), with their defaults.
uint32_t ItemCliGetDamageType(uint32_t itemId);     // 14: none
// The dye; *components gets the value (0 when the item has none).
uint32_t ItemCliGetDye(uint32_t itemId, uint32_t* components);
uint32_t ItemCliGetElement(uint32_t itemId);        // ITEM_ELEMENTS: none
uint32_t ItemCliGetCarryStyle(uint32_t itemId);     // 0: none
uint32_t ItemCliGetTool(uint32_t itemId);           // ITEM_TOOLS: none
uint32_t ItemCliGetUnlockValue(uint32_t itemId);
uint32_t ItemCliGetBook(uint32_t itemId);           // ITEM_BOOKS: none
uint32_t ItemCliGetBookPageMask(uint32_t itemId);
// The item type an upgrade component fits; ITEM_TYPES for any other item.
uint32_t ItemCliGetUpgradeItemType(uint32_t itemId);
// The PvP item index of a PvP item; 0 for none.
uint32_t ItemCliGetPvpItemIndex(uint32_t itemId);
// The four texts of an entry of the item's book; false (and empty texts)
// when the book has no such entry.
struct ItemCliBookEntry {
    const char16_t* text[4];
};
bool ItemCliGetBookEntry(uint32_t itemId, uint32_t entry, ItemCliBookEntry* out);
// Whether the component fits the base item (both with details).
bool ItemCliCanApplyUpgrade(uint32_t baseItemId, uint32_t componentItemId);

// ---------------------------------------------------------------------------
// Names and texts. ItemCliGetName and ItemCliBuildName are in itemcli.h.

void ItemCliBuildNameDefault(uint32_t itemId, uint32_t flags, uint32_t quantity, const char16_t** name,
                             const char16_t** extra);
// The item's extra text with its custom text (flag 0x04) and note (0x10).
const char16_t* ItemCliGetDescription(uint32_t itemId, uint32_t flags, uint32_t arg);
const char16_t* ItemCliGetElementName(uint32_t element);
// Gold, or platinum and gold; flag non-zero: the long form.
const char16_t* ItemCliGoldText(uint32_t amount, uint32_t flag);
void ItemCliGetPvpItemName(uint32_t pvpItemIndex, uint32_t flags, const char16_t** name, const char16_t** extra);
bool ItemCliGetPvpItemAttribute(uint32_t pvpItemIndex, uint32_t* attribute, uint32_t* value);
bool ItemCliPvpUnlockDescribe(uint32_t unlockIndex, uint32_t mode, uint32_t layoutType, const uint32_t* values,
                              uint32_t valueCount, const char16_t** text, uint32_t* value);

// ---------------------------------------------------------------------------
// Inventories and bags. Bag slots are the player inventory's.

uint32_t ItemCliGetPlayerInventory();
bool ItemCliHasPlayerInventory();   // never asserts
uint32_t ItemCliGetGoldStorage();
uint32_t ItemCliGetStorageBagCount();
uint32_t ItemCliGetBagId(int32_t bagSlot);        // 0: empty; -1 gives 0
uint32_t ItemCliGetBagItemId(int32_t bagSlot);
uint32_t ItemCliGetBagItemCount(int32_t bagSlot);
uint32_t ItemCliGetBagSize(int32_t bagSlot);
// The bag's slots, 0 for an empty one; untouched when the slot has no bag.
void ItemCliGetBagItems(int32_t bagSlot, std::vector<uint32_t>* itemIds);
bool ItemCliIsBagSlotBasic(int32_t bagSlot);
// The next item of a definition in the basic bags after previous (0: from
// the start); 0 when there is none.
uint32_t ItemCliFindItemByDef(uint32_t itemDef, uint32_t previousItemId);
// The items of the basic bags in bag-slot order, then the equipped ones.
void ItemCliGetInventoryItems(uint32_t inventoryId, uint32_t capacity, uint32_t* itemIds, uint32_t* count);
uint32_t ItemCliGetEquippedItem(uint32_t inventoryId, uint32_t equipSlot, bool* usable);
uint32_t ItemCliGetWeaponSet();
// {weapon, off-hand}; the off-hand reads 0 beside a two-handed weapon.
void ItemCliGetWeaponSetItems(uint32_t set, uint32_t items[2]);
// The 200-byte equipment data block; false (zeroed) until it is valid.
bool ItemCliGetEquipData(uint32_t inventoryId, uint8_t out[ITEM_EQUIP_DATA_BYTES]);
bool ItemCliHasEquipData(uint32_t inventoryId);   // never asserts

// ---------------------------------------------------------------------------
// Requests to the game server. The move and split requests answer false and
// send nothing when nothing would change.

void ItemCliBookAction(uint32_t bookItemId);
void ItemCliBookPutItem(uint32_t bookItemId, uint32_t itemId, uint32_t page);
void ItemCliBookTakeItem(uint32_t bookItemId, uint32_t page, int32_t bagSlot, uint32_t slot);
void ItemCliDestroyItem(uint32_t itemId);
void ItemCliDye(uint32_t itemId, uint32_t dyeItemCount, const uint32_t* dyeItemIds);
void ItemCliEquipBag(uint32_t bagItemId, int32_t bagSlot);
void ItemCliUseOnItem(uint32_t sourceItemId, uint32_t targetItemId);
void ItemCliUseSkillTome(uint32_t itemId, uint32_t skill);
void ItemCliActivateItem(uint32_t itemId);
bool ItemCliMoveItem(uint32_t itemId, int32_t bagSlot, uint32_t slot);
void ItemCliAcceptAll(int32_t bagSlot);
void ItemCliMoveBagSlot(int32_t bagSlot, int32_t targetSlot);
bool ItemCliSplitItem(uint32_t itemId, uint32_t quantity, int32_t bagSlot, uint32_t slot);
void ItemCliApplyToInventoryItem(uint32_t targetInventoryId, uint32_t sourceItemId, uint32_t targetItemId);
void ItemCliToolCancel();
void ItemCliToolChooseAlt();
void ItemCliToolProceed();
void ItemCliToolChooseComponent(uint32_t index);
void ItemCliTransferGold(uint32_t characterGold, uint32_t storageGold);
void ItemCliUnequipBag(uint32_t bagItemId, int32_t bagSlot, uint32_t slot);
void ItemCliUseUpgrade(uint32_t choice, uint32_t upgradeItemId);
void ItemCliQueryItemAction(uint32_t targetInventoryId, uint32_t targetItemId);
void ItemCliConfirmUpgrade();
void ItemCliConfirmPrompt();
void ItemCliUseItem(uint32_t itemId);
void ItemCliSetStarterColor(uint32_t equipSlot, uint32_t color);
void ItemCliRequestEquipData(uint32_t inventoryId);
// equipSlot ITEM_EQUIP_SLOTS: the item is made unequipped; option 255
// everywhere but at character creation.
void ItemCliCreatePvpItem(uint32_t inventoryId, uint32_t pvpItemIndex, uint32_t unlockCount, const uint32_t* unlockIds,
                          uint32_t dye, uint32_t equipSlot, uint32_t option);
