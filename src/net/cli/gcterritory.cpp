/*
 * Decides territory and language questions from range checks and two constant tables, keeping no
 * state. Input that matches nothing gets false or language 0.
 */
#include "net/cli/gcterritory.h"

#include "core/error/error.h"

namespace {

constexpr uint32_t s_multilingual[GC_TERRITORY_LANGUAGES_MAX] = {0, 2, 3, 4, 5, 9, 10};
constexpr uint32_t s_single[1] = {0};

bool IsShared(int32_t territory) { return territory >= 0 && territory <= 4; }

}  // namespace

bool GcTerritoryIsUsable(int32_t homeTerritory, int32_t territory) {
    // This has to come before the equality test at the end, which would otherwise accept an
    // unknown home for its own number, such as home 7 with territory 7.
    if (homeTerritory < 0 || homeTerritory >= GC_TERRITORIES)
        return false;
    if (IsShared(homeTerritory))
        return territory == GC_TERRITORY_INTERNATIONAL || IsShared(territory);
    return territory == homeTerritory;
}

uint32_t GcTerritoryLanguageFor(int32_t territory, uint32_t language) {
    if (territory != GC_TERRITORY_MULTILINGUAL)
        return 0;
    for (uint32_t offered : s_multilingual)
        if (offered == language)
            return language;
    return 0;
}

const uint32_t* GcTerritoryLanguages(int32_t territory, uint32_t* count) {
    ASSERT_MSG(count, "count");
    if (territory == GC_TERRITORY_MULTILINGUAL) {
        *count = GC_TERRITORY_LANGUAGES_MAX;
        return s_multilingual;
    }
    *count = 1;
    return s_single;
}
