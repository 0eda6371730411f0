// Districts: which regions may share a district, and the language districts
// of the regions that have them, for the district controls of the UI.
#pragma once

#include <cstdint>

// Any region, for GcDistrictRegionsCompatible's second argument.
constexpr int GC_DISTRICT_REGION_ANY = -2;

// 1 when regions a and b (0 to 6) belong to the same group of districts;
// with b GC_DISTRICT_REGION_ANY, 1 for the regions every district accepts.
int GcDistrictRegionsCompatible(int a, int b);
// The language itself when the region has a district for it, else 0.
int GcDistrictLanguageAllowed(int region, int language);
// The region's language districts; a region without any has the single
// entry 0.
const int* GcGetDistrictLanguages(int region, uint32_t* count);
