// The item code: the server's description of an item's properties, 32-bit
// words ended by ITEM_CODE_TERMINATOR. Each word carries a property id and
// its arguments:
//
//   bits 20-29  property id
//   bit 19      the last word of a group (the name composer's unit)
//   bit 18      hidden: the name composer passes over it
//   bits 8-17   first argument (a 10-bit two's-complement number for the
//               properties that are signed)
//   bits 0-7    second argument
//   bits 0-17   the one argument of some properties
//
// Words of ITEM_CODE_TERMINATOR or above are no properties (the terminator
// and reserved forms); every reader passes over them.
#pragma once

#include <cstdint>

constexpr uint32_t ITEM_CODE_TERMINATOR = 0xC0000000;
constexpr uint32_t ITEM_CODE_GROUP_END = 1u << 19;
constexpr uint32_t ITEM_CODE_HIDDEN = 1u << 18;
// The most property words a code has (the item messages carry at most this
// many); the record stores them with the terminator after them.
constexpr uint32_t ITEM_CODE_WORDS_MAX = 64;

// Properties read outside the name composer.
constexpr uint32_t ITEM_PROP_DAMAGE_TYPE = 587;      // default 14: none
constexpr uint32_t ITEM_PROP_CRAFT_ELEMENT = 592;
constexpr uint32_t ITEM_PROP_UPGRADE_CLASS = 603;    // upgrade target class
constexpr uint32_t ITEM_PROP_TOOL_KIND = 606;
constexpr uint32_t ITEM_PROP_BOOK = 647;             // default ITEM_BOOKS: no book
constexpr uint32_t ITEM_PROP_648 = 648;

inline bool ItemCodeIsProperty(uint32_t word) { return word < ITEM_CODE_TERMINATOR; }
inline uint32_t ItemCodeProperty(uint32_t word) { return (word >> 20) & 0x3FF; }
inline uint32_t ItemCodeArg1(uint32_t word) { return (word >> 8) & 0x3FF; }
inline uint32_t ItemCodeArg2(uint32_t word) { return word & 0xFF; }
inline uint32_t ItemCodeArg18(uint32_t word) { return word & 0x3FFFF; }
// The first argument as a signed 10-bit number.
inline int32_t ItemCodeArg1Signed(uint32_t word) {
    uint32_t a1 = ItemCodeArg1(word);
    return a1 & 0x200 ? int32_t(a1) - 0x400 : int32_t(a1);
}
// The 18-bit argument as a signed number.
inline int32_t ItemCodeArg18Signed(uint32_t word) {
    uint32_t a18 = ItemCodeArg18(word);
    return a18 & 0x20000 ? int32_t(a18) - 0x40000 : int32_t(a18);
}

// The first argument (bits 8-17) of the first word with propertyId, else
// defaultValue. count words of code are read (a terminator ends them
// early).
uint32_t ItemCodeGetArg(const uint32_t* code, uint32_t count, uint32_t propertyId, uint32_t defaultValue);
// The same, giving bits 0-17.
uint32_t ItemCodeGetValue(const uint32_t* code, uint32_t count, uint32_t propertyId, uint32_t defaultValue);

// The property words of a terminated code from outside: the words before
// the terminator, which must come within bound words (bound counts the
// terminator; at most ITEM_CODE_WORDS_MAX + 1 words are looked at). Returns
// false for a code without its terminator there; *count is then 0.
bool ItemCodeMeasure(const uint32_t* words, uint32_t bound, uint32_t* count);
