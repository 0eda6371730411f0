// The item rules that need no item record: the item-type table (equipment
// slot, name and class flags of each type), the names of item type classes,
// the two rules that decide whether an upgrade component fits a base item,
// and the coded text of a gold amount.
//
// Types and classes reach these from the server: a value out of range gets
// the table's empty answer (slot ITEM_EQUIP_SLOTS, TEXT_STRING_NONE, 0).
#pragma once

#include "engine/text/text.h"

#include <cstdint>

constexpr uint32_t ITEM_TYPES = 46;
constexpr uint32_t ITEM_EQUIP_SLOTS = 9;   // also "not equippable"

constexpr uint32_t ITEM_TYPE_BAG = 3;
constexpr uint32_t ITEM_TYPE_BUNDLE = 6;      // held in both hands
constexpr uint32_t ITEM_TYPE_COMPONENT = 8;   // an upgrade component
constexpr uint32_t ITEM_TYPE_BOOK = 43;

// The equipment slot of a type, 0 to 8; ITEM_EQUIP_SLOTS when the type is
// not equippable or out of range.
uint32_t ItemTypeGetEquipSlot(uint32_t type);
// 1 << slot; 0 when the type is not equippable or out of range.
uint32_t ItemTypeGetEquipMask(uint32_t type);
// The string id of the type's name; TEXT_STRING_NONE when it has none.
TextStringId ItemTypeGetNameId(uint32_t type);
// The class flags of a type (bits 0-9 are read by the upgrade rules); 0 out
// of range.
uint32_t ItemTypeGetClassFlags(uint32_t type);
// The string id that names an item type class in item texts;
// TEXT_STRING_NONE for a class without one.
TextStringId ItemTypeClassText(uint32_t itemClass);

// Whether an upgrade that targets targetClass fits an item of baseType.
bool ItemUpgradeFitsClass(uint32_t targetClass, uint32_t baseType);
// Whether a component with componentFlags may go onto a base item of
// baseType with baseFlags; strict adds the rules the item API applies
// before it asks the server.
bool ItemUpgradeFitsFlags(uint32_t componentFlags, uint32_t baseType, uint32_t baseFlags, bool strict);

// The coded text of a gold amount: platinum (thousands) and gold, the long
// or the short wording when both are there. In the rotating text buffers.
const char16_t* ItemGoldText(uint32_t amount, bool longForm);
