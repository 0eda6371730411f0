// The UI messages of the item client, broadcast to the frames that
// subscribed (FrameBroadcastMsg, through g_itemHooks.broadcast). Each record
// is a row of 32-bit words in the order the comment gives; the messages
// marked "none" carry no record. Records are valid only during the
// broadcast.
#pragma once

#include <cstdint>

constexpr uint32_t UI_MSG_BAG_ADDED = 0x100000E1;              // {inventory, bag slot, bag item or 0}
constexpr uint32_t UI_MSG_BAG_COMPACTED = 0x100000E2;          // {inventory, bag slot}
constexpr uint32_t UI_MSG_BAG_SLOTS_SWAPPED = 0x100000E3;      // {inventory, slot 1, slot 2}
constexpr uint32_t UI_MSG_BAG_REMOVED = 0x100000E4;            // {inventory, bag slot}
constexpr uint32_t UI_MSG_BAG_RESIZED = 0x100000E5;            // {inventory, bag slot, slot count}
constexpr uint32_t UI_MSG_WEAPON_SET_CHANGED = 0x100000E7;     // {inventory, set}: the current set
constexpr uint32_t UI_MSG_WEAPON_SET_RESET = 0x100000E8;       // {0, value}
constexpr uint32_t UI_MSG_WEAPON_SET_UPDATED = 0x100000E9;     // {inventory, set}: a set's items
constexpr uint32_t UI_MSG_GOLD_CHARACTER_CHANGED = 0x100000EA; // {inventory, gold}
constexpr uint32_t UI_MSG_GOLD_STORAGE_CHANGED = 0x100000EB;   // {inventory, storage gold}
constexpr uint32_t UI_MSG_ITEM_ADDED = 0x100000EC;             // {inventory, item, bag slot, slot}
constexpr uint32_t UI_MSG_ITEM_EQUIPPED = 0x100000ED;          // {inventory, item, equip slot, usable}
constexpr uint32_t UI_MSG_WEAPON_SET_ITEM_MASK = 0x100000EE;   // {inventory, item, weapon-set mask}
constexpr uint32_t UI_MSG_ITEM_REMOVED = 0x100000EF;           // {inventory, item, bag slot, slot}
constexpr uint32_t UI_MSG_ITEM_UNEQUIPPED = 0x100000F0;        // {inventory, item, equip slot}
constexpr uint32_t UI_MSG_BOOK_FINISHED = 0x100000F1;          // {value}
constexpr uint32_t UI_MSG_BOOK_OPEN = 0x100000F2;              // {book item, value}
constexpr uint32_t UI_MSG_ITEM_PAIR_MATCHED = 0x100000F5;      // {item}
constexpr uint32_t UI_MSG_ITEM_EXCHANGED = 0x100000F6;         // {new item}
constexpr uint32_t UI_MSG_ITEM_DELETED = 0x100000F7;           // {item}
constexpr uint32_t UI_MSG_EQUIPMENT_CHANGED = 0x100000F8;      // {inventory}
constexpr uint32_t UI_MSG_ITEM_EXCHANGE_SAME = 0x100000F9;     // {item}
constexpr uint32_t UI_MSG_TOOL_USE_START = 0x100000FB;         // {a, item, value 1, value 2, value 3}
constexpr uint32_t UI_MSG_TOOL_USE_END = 0x100000FC;           // none
constexpr uint32_t UI_MSG_TOOL_USE_NOTICE = 0x100000FD;        // none
constexpr uint32_t UI_MSG_TOOL_USE_PROMPT = 0x100000FE;        // none
constexpr uint32_t UI_MSG_TOOL_USE_PROMPT_VALUE = 0x100000FF;  // {value}
constexpr uint32_t UI_MSG_SKILL_TOME_OPEN = 0x10000101;        // {tome item, b, c}
constexpr uint32_t UI_MSG_ITEM_UPDATED = 0x10000104;           // {item}
constexpr uint32_t UI_MSG_ITEM_FILES_READY = 0x10000105;       // {item}
constexpr uint32_t UI_MSG_UPGRADE_START = 0x10000106;          // {a, b, value 1, value 2, value 3}
constexpr uint32_t UI_MSG_UPGRADE_OPEN = 0x10000107;           // {a, b}
constexpr uint32_t UI_MSG_UPGRADE_CLOSE = 0x10000108;          // none
constexpr uint32_t UI_MSG_UPGRADE_NOTICE = 0x10000109;         // none
constexpr uint32_t UI_MSG_UPGRADE_VALUE = 0x1000010A;          // {value}
