// Between the preference store and its stored forms.
#pragma once

#include "client/pref/pref.h"

namespace IPref {

// The setters of the loads, the resets and the stored forms: as the public
// ones, with the dirty mark chosen by the caller. Flags, enumerations and
// windows broadcast their change; values, strings and the key map do not.
void SetFlag(uint32_t pref, uint32_t value, bool markDirty);
uint32_t GetEnumIndex(uint32_t pref);
void SetEnumIndex(uint32_t pref, uint32_t index, bool markDirty);
void SetValue(uint32_t pref, uint32_t value, bool markDirty);
// The stored form of a mapped value is its code; of any other the value.
uint32_t GetValueCode(uint32_t pref);
void SetValueFromCode(uint32_t pref, uint32_t code, bool markDirty);
void SetString(uint32_t pref, const char16_t* text, bool markDirty);
void SetWindow(uint32_t pref, const PrefWindow* window, bool markDirty);
void SetKeyMap(const uint32_t* codes, bool markDirty);
void DefaultWindow(uint32_t pref, PrefWindow* window);

// The frame system's UI message bus and key map.
void Broadcast(uint32_t msgId, void* record);
void InstallKeyMap();
// What a key map entry for key may hold: the key's own code (it does
// nothing), PREF_KEY_IGNORED or a named key. Anything else, from a stored
// map, becomes the key's own code.
uint32_t SaneKeyCode(uint32_t key, uint32_t code);

const PrefHost* Host();

// Tests: forget every state, and see every UI message.
void ResetForTesting();
using BroadcastObserver = void (*)(uint32_t msgId, const void* record);
void SetBroadcastObserver(BroadcastObserver observer);

// Reads the local profile over the values held (no dirty marks).
void ReadLocal();

}  // namespace IPref
