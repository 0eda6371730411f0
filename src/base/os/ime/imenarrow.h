// What the input method manager's 8-bit forms give (older systems without
// the UTF-16 forms), in UTF-16: text in the code page of the layout's
// language, walked character by character with that page's lead-byte
// table, so that positions in bytes can be turned into positions in units.
// Pure: everything comes from the input method and is checked here.
#pragma once

#include "sys/ime/ime.h"

#include <cstdint>

// Converts bytes of text into at most maxUnits units (each character one
// unit, or two outside the basic plane; U+FFFD for what the page lacks)
// and returns the units written. byteOfUnit, when given, has maxUnits + 1
// entries and receives the byte where each unit's character starts, then
// the bytes consumed.
uint32_t ImeNarrowToWide(const char* text, uint32_t bytes, uint32_t codePage, const bool leadBytes[256],
                         char16_t* out, uint32_t maxUnits, uint32_t* byteOfUnit);

// The unit at which byte position is reached (count when never).
uint32_t ImeNarrowUnitOfByte(const uint32_t* byteOfUnit, uint32_t count, uint32_t position);

// A candidate list of the 8-bit form rebuilt in the UTF-16 form (a block
// for MemFree, its size in *wideBytes); null when the list is malformed.
SysCandidateList* ImeNarrowCandidateList(const SysCandidateList* list, uint32_t bytes, uint32_t codePage,
                                         const bool leadBytes[256], uint32_t* wideBytes);
