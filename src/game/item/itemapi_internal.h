// What itemapi.h's calls share inside the item client.
#pragma once

#include "game/item/itemtable.h"

#include <cstdint>

// The player's inventory, or ErrorAssert when there is none.
ItemClient::CInventory* ItemApiPlayerInventory();
// A known inventory by id, or ErrorAssert.
ItemClient::CInventory* ItemApiKnownInventory(uint32_t inventoryId);
// The live item of an id, or ErrorAssert with what.
ItemClient::CItem* ItemApiLiveItem(uint32_t itemId, const char* what = "item");
// The same, and its details must be there.
ItemClient::CItem* ItemApiDetailedItem(uint32_t itemId, const char* what = "item");
// The item's extra text with its custom text (flag 0x04) and its note
// (0x10, for items flagged for it) appended.
const char16_t* ItemApiAppendNotes(const ItemClient::CItem& item, uint32_t flags, const char16_t* extra);
// The attribute and value a PvP item's modifier words name: the first word
// of id 633 decides (true); before it, words of id 1 set them as they pass.
// 51 and 0 when no word names one.
bool ItemApiScanPvpAttribute(const uint32_t* words, uint32_t count, uint32_t* attribute, uint32_t* value);
