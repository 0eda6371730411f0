/*
 * Answers district questions from fixed tables: regions are compatible when their group numbers
 * match, and a single region has a list of languages, while the others get a one-entry list
 * holding 0.
 */
#include "net/services/district.h"

#include "core/error/error.h"

namespace {

constexpr int DISTRICT_REGIONS = 7;
constexpr int s_regionGroups[DISTRICT_REGIONS] = {0, 0, 0, 0, 0, 6, 7};
// Only this region has language districts.
constexpr int DISTRICT_LANGUAGE_REGION = 2;
// English, French, German, Italian, Spanish, Polish, Russian.
constexpr int s_regionLanguages[] = {0, 2, 3, 4, 5, 9, 10};
constexpr int s_noLanguages[] = {0};

}  // namespace

int GcDistrictRegionsCompatible(int a, int b) {
    if (a < 0 || a >= DISTRICT_REGIONS)
        return 0;
    // This must come before the range check on b, which would reject the negative marker. It
    // accepts the regions in region 0's group, 0 to 4.
    if (b == GC_DISTRICT_REGION_ANY)
        return s_regionGroups[a] == s_regionGroups[0];
    if (b < 0 || b >= DISTRICT_REGIONS)
        return 0;
    return s_regionGroups[a] == s_regionGroups[b];
}

int GcDistrictLanguageAllowed(int region, int language) {
    if (region != DISTRICT_LANGUAGE_REGION)
        return 0;
    // Language 0 is in the list too, so its result looks the same as a refusal.
    for (int allowed : s_regionLanguages)
        if (allowed == language)
            return language;
    return 0;
}

const int* GcGetDistrictLanguages(int region, uint32_t* count) {
    ASSERT(count);
    if (region == DISTRICT_LANGUAGE_REGION) {
        *count = sizeof(s_regionLanguages) / sizeof(s_regionLanguages[0]);
        return s_regionLanguages;
    }
    *count = 1;
    return s_noLanguages;
}
