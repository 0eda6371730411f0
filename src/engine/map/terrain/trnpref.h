// The terrain preferences, shared by every terrain of the process: the
// reflection level and the texture quality. A stored value reaches a live
// terrain only when its preferences are applied again.
//
// The map facade keeps its own copy of the reflection level and reads the
// texture quality from here; both sides start from the values below, which
// are the facade's (reflections 2, texture quality 3), so that the options
// show what the terrain uses before anything is set.
#pragma once

#include <cstdint>

constexpr uint32_t TRN_PREF_REFLECTIONS = 1;
constexpr uint32_t TRN_PREF_TEX_QUALITY = 2;

constexpr uint32_t MAP_PREF_REFLECTIONS_TERM = 4;
constexpr uint32_t MAP_PREF_TEX_QUALITY_TERM = 5;

constexpr uint32_t TRN_PREF_INITIAL_REFLECTIONS = 2;
constexpr uint32_t TRN_PREF_INITIAL_TEX_QUALITY = 3;

// 1 the reflection level, 2 the texture quality; any other index asserts
// and reads the texture quality.
uint32_t TrnGetPref(uint32_t index);
// Stores preference 1 (below MAP_PREF_REFLECTIONS_TERM) or 2 (below
// MAP_PREF_TEX_QUALITY_TERM) and returns the value; any other index stores
// nothing and returns index - 2.
uint32_t TrnSetPref(uint32_t index, uint32_t value);
// Both back to their initial values (start-up and tests).
void TrnResetPrefs();
