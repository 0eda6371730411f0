/*
 * Answers questions about item types and upgrades from constant tables and builds the coded text
 * of gold amounts. The type table is filled at compile time, and the accessors check the range
 * before they index it, so callers can pass unchecked numbers. Both upgrade rules read a type's
 * class flags through ItemTypeGetClassFlags: the class rule uses bits 0 to 5, the flags rule bits
 * 6 to 9. Nothing here keeps state.
 */
#include "game/item/itemtype.h"

#include <array>
#include <iterator>

namespace {

// An equipSlot of ITEM_EQUIP_SLOTS means that the type cannot be equipped; 0 is a real slot.
struct ItemTypeRow {
    uint32_t equipSlot;
    TextStringId name;
    uint32_t classFlags;
};

constexpr uint32_t NONE = TEXT_STRING_NONE;

// Rows not listed are not equippable, have no name and no class flags.
constexpr std::array<ItemTypeRow, ITEM_TYPES> MakeItemTypes() {
    std::array<ItemTypeRow, ITEM_TYPES> rows{};
    // Needed because zeroed rows would claim equipment slot 0 and string id 0 for the types not
    // listed below.
    for (ItemTypeRow& row : rows)
        row = {ITEM_EQUIP_SLOTS, NONE, 0};
    struct Set {
        uint32_t type;
        ItemTypeRow row;
    };
    // Each entry is the type, then slot, name and class flags. Slot 9 marks a type that has a name
    // or flags but cannot be worn, such as type 8. If a type were listed twice, the later entry
    // would win.
    constexpr Set SETS[] = {
        {0, {2, 37284, 0}},         {1, {0, NONE, 0x400}},      {2, {0, 37285, 0x1E9}},
        {4, {5, 37287, 0x182}},     {5, {0, 37288, 0x1E9}},     {6, {0, NONE, 0x400}},
        {7, {2, 37289, 0x182}},     {8, {9, 37290, 0}},         {9, {9, 37291, 0}},
        {10, {9, 37292, 0}},        {11, {9, 37293, 0}},        {12, {1, 37294, 0x351}},
        {13, {6, 37295, 0x182}},    {15, {0, 37297, 0x1E9}},    {16, {4, 37308, 0x182}},
        {17, {9, 37309, 0}},        {18, {9, 37310, 0}},        {19, {3, 37311, 0x182}},
        {20, {9, 37312, 0}},        {21, {9, 37313, 0}},        {22, {0, 37314, 0x365}},
        {24, {1, 37316, 0x351}},    {25, {2, NONE, 0x400}},     {26, {0, 37317, 0x1E5}},
        {27, {0, 37318, 0x1E9}},    {28, {0, 37319, 0x400}},    {29, {9, 37320, 0}},
        {30, {9, 37322, 0}},        {31, {9, 37379, 0}},        {32, {0, 37380, 0x1E9}},
        {34, {9, 37381, 0}},        {35, {0, 37382, 0x1E9}},    {36, {0, 37383, 0x1E9}},
        {37, {9, 37395, 0x400}},    {38, {9, 37384, 0x400}},    {39, {9, 37403, 0x400}},
        {40, {9, 37397, 0x400}},    {41, {9, 56061, 0x400}},    {42, {0, 57908, 0x400}},
        {43, {9, 69414, 0}},        {44, {7, 89031, 0x2}},      {45, {8, 89032, 0x2}},
    };
    // This runs during constant evaluation, so a type of ITEM_TYPES or more in the list stops the
    // build instead of writing past the array.
    for (const Set& set : SETS)
        rows[set.type] = set.row;
    return rows;
}

constexpr std::array<ItemTypeRow, ITEM_TYPES> s_itemTypes = MakeItemTypes();

// Class -> the string that names it; classes not listed have none.
constexpr TextStringId s_itemClassText[] = {
    NONE,  34036, 931,   956,   948,   946,   950,   936,   940,   32224, 960,   32222, 952,   NONE,  911,
    944,   942,   NONE,  NONE,  923,   938,   958,   NONE,  32219, 32220, 954,   38863, 36382, 18450, 51773,
};

}  // namespace

uint32_t ItemTypeGetEquipSlot(uint32_t type) {
    return type < ITEM_TYPES ? s_itemTypes[type].equipSlot : ITEM_EQUIP_SLOTS;
}

uint32_t ItemTypeGetEquipMask(uint32_t type) {
    uint32_t slot = ItemTypeGetEquipSlot(type);
    // Slot 5 gives 0x20. Without the check, the "no slot" value 9 would give 0x200, a bit that
    // belongs to no slot.
    return slot < ITEM_EQUIP_SLOTS ? 1u << slot : 0;
}

TextStringId ItemTypeGetNameId(uint32_t type) { return type < ITEM_TYPES ? s_itemTypes[type].name : NONE; }

uint32_t ItemTypeGetClassFlags(uint32_t type) { return type < ITEM_TYPES ? s_itemTypes[type].classFlags : 0; }

TextStringId ItemTypeClassText(uint32_t itemClass) {
    // The position in the array is the class, so the NONE gaps must stay. With 30 entries, class
    // 29 is the last with a text and 30 answers NONE.
    return itemClass < std::size(s_itemClassText) ? s_itemClassText[itemClass] : NONE;
}

// Equality is tested first, so a component for class 0 fits type 0 although that type has no class
// flags.
bool ItemUpgradeFitsClass(uint32_t targetClass, uint32_t baseType) {
    if (targetClass == baseType)
        return true;
    uint32_t bit;
    // Maps the target class to a bit of the base type's class flags. Class 38 on type 2 tests bit
    // 3 of 0x1E9, which is set, so it fits.
    switch (targetClass) {
    case 40: bit = 0; break;
    case 0: bit = 1; break;
    case 41: bit = 2; break;
    case 38: bit = 3; break;
    case 39: bit = 4; break;
    case 37: bit = 5; break;
    default: return false;
    }
    return (ItemTypeGetClassFlags(baseType) >> bit) & 1;
}

bool ItemUpgradeFitsFlags(uint32_t componentFlags, uint32_t baseType, uint32_t baseFlags, bool strict) {
    constexpr uint32_t KINDS = (1u << 16) | (1u << 20) | (1u << 26);
    // Other component flags are masked off and play no part. Clearing the lowest set bit with kind
    // - 1 then leaves something only when two or more kinds are set.
    uint32_t kind = componentFlags & KINDS;
    // Exactly one kind: a component of none or of two fits nothing.
    if (kind == 0 || (kind & (kind - 1)))
        return false;
    uint32_t classFlags = ItemTypeGetClassFlags(baseType);
    uint32_t ruleBit;
    if (kind == (1u << 26)) {
        if (!(baseFlags & (1u << 27)))
            return false;
        ruleBit = 6;
    } else if (kind == (1u << 16)) {
        // 0x442 is bits 1, 6 and 10, so the strict test refuses a base with bits 1 and 6 set and
        // bit 10 clear. Base bit 14 refuses in both modes.
        if ((strict && (baseFlags & 0x442) == 0x42) || (baseFlags & (1u << 14)))
            return false;
        ruleBit = 7;
    } else {
        // In strict mode, types with class bit 9 (12, 22 and 24) need base flag bit 10 as well.
        // Base bit 15 refuses in both modes.
        if ((strict && (classFlags & (1u << 9)) && !(baseFlags & (1u << 10))) || (baseFlags & (1u << 15)))
            return false;
        ruleBit = 8;
    }
    // For bit 26 on type 4, 0x182 >> 6 is 6, whose lowest bit is 0, so it does not fit.
    return (classFlags >> ruleBit) & 1;
}

const char16_t* ItemGoldText(uint32_t amount, bool longForm) {
    uint32_t platinum = amount / 1000;
    uint32_t rest = amount % 1000;
    // An amount of 0 also ends here and reads as 0 gold, so there is text for any amount.
    if (platinum == 0)
        return TextEncode(2498, 1, rest, 0);
    if (rest == 0)
        return TextEncode(2499, 1, platinum, 0);
    return TextEncode(longForm ? 2500 : 2501, 1, platinum, 2, rest, 0);
}
