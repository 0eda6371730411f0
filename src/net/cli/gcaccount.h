// The account state the client interface keeps between log-in and log-out.
#pragma once

#include <cstdint>

constexpr uint32_t GC_CHARACTER_NAME_CHARS = 20;

// A current character name is set and the login connection is logged in.
bool GcIsLoggedIn();
// The current character name ("" when none).
const char16_t* GcGetCurrentCharacterName();
void GcSetCurrentCharacterName(const char16_t* name);

constexpr uint32_t GC_KEY_BYTES = 16;
// The keys the login server gave for the account and the current character.
const uint8_t* GcGetAccountKey();
const uint8_t* GcGetCharacterKey();
void GcSetAccountKey(const uint8_t key[GC_KEY_BYTES]);
void GcSetCharacterKey(const uint8_t key[GC_KEY_BYTES]);
