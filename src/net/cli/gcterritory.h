// Which game territories an account may play in, and the languages each
// territory's districts speak. Home territories come from the log-in reply
// and territories from district lists, both server values: anything outside
// the tables is simply not usable and speaks only language 0.
#pragma once

#include <cstdint>

constexpr int32_t GC_TERRITORY_INTERNATIONAL = -2;
constexpr int32_t GC_TERRITORIES = 7;   // 0 to 6; homes of 7 and above may use none
// Territory 2 is the one whose districts offer several languages.
constexpr int32_t GC_TERRITORY_MULTILINGUAL = 2;
constexpr uint32_t GC_TERRITORY_LANGUAGES_MAX = 7;

// Homes 0 to 4 share territories 0 to 4 and the international one;
// territories 5 and 6 are only their own homes'.
bool GcTerritoryIsUsable(int32_t homeTerritory, int32_t territory);
// The language a district of the territory uses for the wanted one: the
// language itself where the territory offers it, else 0.
uint32_t GcTerritoryLanguageFor(int32_t territory, uint32_t language);
// The territory's languages, *count of them (never 0).
const uint32_t* GcTerritoryLanguages(int32_t territory, uint32_t* count);
