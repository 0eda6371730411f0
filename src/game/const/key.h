// Key names and the default key map.
//
// Key codes 0 to 116 are the keys of the keyboard and mouse as the input
// layer numbers them; 128 to 297 are the client's named keys (the actions a
// key can be bound to). Names come back as coded text for the text system
// to word in the player's language.
#pragma once

#include <cstdint>

constexpr uint32_t CONST_KEYS = 117;          // key codes 0 to 116
constexpr uint32_t CONST_KEY_NONE = 116;      // the code no key produces
constexpr uint32_t CONST_KEY_FIRST = 128;     // the first named key
constexpr uint32_t CONST_KEY_TERM = 298;      // one past the last named key

// The name of any key code: a printable key as its character, the others by
// their name. Null (logged) for a code that names no key: key maps come from
// preferences, so a bad code is bad data.
const char16_t* ConstKeyGetName(uint32_t key);
// The long name of a named key; null (logged) for any other code.
const char16_t* ConstKeyGetLongName(uint32_t key);
// CONST_KEYS entries: the code each key produces until the player rebinds
// it (CONST_KEY_NONE where it is unbound).
const uint32_t* ConstKeyGetDefaultMap();
