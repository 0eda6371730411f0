// The item client's messages on the game channel: the tables of both
// directions (itemmsgs.h, generated from item.msg), their handlers, the
// senders of the requests and the game connection they leave on.
#pragma once

#include "game/item/itemmsgs.h"
#include "net/msg/msgdef.h"

#include <cstdint>

constexpr uint32_t ITEM_MSG_CHANNEL = 0;

// Adds the tables to the game channel unless they are there.
void ItemMsgRegister();
// The game connection and its send call (null: none); requests made
// without one send nothing.
struct MsgConn;
using ItemMsgSendFunc = void (*)(MsgConn* conn, uint32_t bytes, const void* record);
void ItemCliSetMsgConn(MsgConn* conn, ItemMsgSendFunc send);
// Where the senders' records go instead of a connection (tests); null
// restores the connection.
void ItemCliSetSender(void (*send)(uint32_t bytes, const void* record));
// The handler of a received id, or null.
MsgHandler ItemMsgHandler(uint32_t id);

// The requests (one per message the client sends on its own; the requests
// the windows build themselves go through ItemMsgSendRecord). Each checks
// what the client holds and sends nothing (false) when a named item or bag
// is missing or a value is out of range.
bool ItemMsgSendRecord(uint32_t bytes, const void* record);
bool ItemMsgSendBookAction(uint32_t bookItem);
bool ItemMsgSendBookPutItem(uint32_t bookItem, uint32_t item, uint32_t page);
// bagSlot: the player inventory's bag slot, or -1 or 21 for none (bag id
// 0); a bag slot without a bag sends nothing.
bool ItemMsgSendBookTakeItem(uint32_t bookItem, uint32_t page, int32_t bagSlot, uint32_t slot);
bool ItemMsgSendDestroyItem(uint32_t item);
bool ItemMsgSendDye(uint32_t item, uint32_t dyeCount, const uint32_t* dyeItems);
// bagSlot -1: the server chooses (slot byte 0).
bool ItemMsgSendEquipBag(uint32_t bagItem, int32_t bagSlot);
bool ItemMsgSendUseOnItem(uint32_t sourceItem, uint32_t targetItem);
bool ItemMsgSendUseSkillTome(uint32_t item, uint32_t skill);
bool ItemMsgSendActivateItem(uint32_t item);
// bagSlot -1: the first basic bag with room.
bool ItemMsgSendMoveItem(uint32_t item, int32_t bagSlot, uint32_t slot);
bool ItemMsgSendAcceptAll(int32_t bagSlot);
bool ItemMsgSendMoveBagSlot(int32_t bagSlot, int32_t targetSlot);
bool ItemMsgSendSplitItem(uint32_t item, uint32_t quantity, int32_t bagSlot, uint32_t slot);
bool ItemMsgSendApplyToInventoryItem(uint32_t inventory, uint32_t sourceItem, uint32_t targetItem);
bool ItemMsgSendUnequipBag(uint32_t bagItem, int32_t bagSlot, uint32_t value);
bool ItemMsgSendUseItem(uint32_t item);
bool ItemMsgSendUseUpgrade(uint32_t choice, uint32_t upgradeItem);
bool ItemMsgSendQueryItemAction(uint32_t inventory, uint32_t item);
bool ItemMsgSendRequestEquipData(uint32_t inventory);
bool ItemMsgSendCreatePvpItem(uint32_t inventory, uint32_t pvpItem, uint32_t unlockCount, const uint32_t* unlocks,
                              uint32_t dye, uint32_t equipSlot, uint32_t option);
