/*
 * Finds an item type's equip slot by asking the item code.
 */
#include "ui/game/heroes/gmstyleslot.h"

#include "game/item/itemtype.h"

uint32_t GmStyleEquipSlotOfType(uint32_t type) { return ItemTypeGetEquipSlot(type); }
