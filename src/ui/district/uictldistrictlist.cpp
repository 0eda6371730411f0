// The district selector's keys, territory texts and list contents, apart
// from the frames that show them.
#include "ui/district/uictldistrict.h"

#include "base/rtl/log/log.h"
#include "client/pref/pref.h"
#include "engine/text/text.h"
#include "game/const/mission.h"
#include "game/mission/missioncli.h"
#include "net/cli/gcaccount.h"
#include "net/cli/gcterritory.h"
#include "ui/account/uiaccount.h"
#include "ui/language/uilanguage.h"

#include <algorithm>

namespace {

constexpr uint32_t TEXT_ENTRY = 68159;           // territory name, then the district
constexpr uint32_t TEXT_ANY_DISTRICT = 68155;
constexpr uint32_t TEXT_NUMBERED_DISTRICT = 68157;
constexpr uint32_t TEXT_TERRITORY_WITH_LANGUAGE = 68160;
constexpr uint32_t TEXT_MORE_CHOICES = 68165;
constexpr uint32_t TEXT_CLASS_0 = 68161;
constexpr uint32_t TEXT_CLASS_1_TO_3 = 68162;
constexpr uint32_t TEXT_CLASS_4 = 68163;
constexpr uint32_t TEXT_CLASS_5 = 68164;

// A map of this type gets no entry for another territory in UiDistrictListKeys as long as the home
// may use the international territory.
constexpr uint32_t MAP_TYPE_INTERNATIONAL_ONLY = 19;
constexpr uint32_t PREF_LAST_LANGUAGE = 5;
constexpr uint32_t PREF_LAST_TERRITORY = 6;
// Width of the language mask in UiDistrictDialogLanguages. Shifting a uint32_t by 32 or more is
// undefined, so a language at or above this number is kept out of the mask.
constexpr uint32_t LANGUAGE_BITS = 32;

// The order in which another territory is looked for.
constexpr int32_t s_territoryOrder[] = {0, 2, 1, 4, 3, 6, 5, -2};
// The dialog's regions in list order.
constexpr uint32_t s_regionOrder[] = {0, 4, 3, 1, 2, 5};

constexpr int32_t s_region0[] = {0};
constexpr int32_t s_region1[] = {6};
constexpr int32_t s_region2[] = {5};
constexpr int32_t s_region3[] = {1, 3, 4};
constexpr int32_t s_region4[] = {2};
constexpr int32_t s_region5[] = {-2};

// Null members mean that the real function is used; UiDistrictGetServices decides this for each
// member separately.
UiDistrictServices s_services{};

int32_t RealHome() { return int32_t(GcGetHomeRegion()); }
int32_t RealCurrent() { return int32_t(GcGetCurrentRegion()); }
uint32_t RealUiLanguage() { return UiLanguageGet(UI_LANGUAGE_TEXT); }
// A mission without client data reports map type 0, which is not MAP_TYPE_INTERNATIONAL_ONLY, so
// its list still looks for another territory.
uint32_t RealMapType(uint32_t mission) {
    const ConstMissionClientData* row = ConstMissionGetClientData(mission);
    return row ? row->mapType : 0;
}
uint32_t RealCount(uint32_t mission, uint32_t territory, uint32_t language) {
    return UiDistrictCountsGet(mission, territory, language);
}
// The mission client's region is the district's number; the territory is
// the login service's.
UiDistrict RealLocation() {
    UiDistrict here;
    here.mission = MissionCliGetMission();
    here.territory = int32_t(GcGetCurrentRegion());
    here.language = MissionCliGetLanguage();
    here.instance = uint32_t(MissionCliGetRegion());
    return here;
}

// Filled by position, so the order must follow the fields of UiDistrictServices. Neighbours with
// the same signature, such as RealHome and RealCurrent, would swap without a compile error.
const UiDistrictServices s_real = {
    RealHome,          RealCurrent,         RealUiLanguage,          GcTerritoryIsUsable,
    GcTerritoryLanguages, GcTerritoryLanguageFor, RealMapType,        UiDistrictCountsGetStatus,
    RealCount,         UiDistrictCountsRequest, PrefGetValue,         RealLocation,
};

// Guards the language and count lookups: 0 to GC_TERRITORIES - 1 pass, and of the numbers outside
// that range just the international one.
bool IsTerritory(int32_t territory) {
    return (territory >= 0 && territory < GC_TERRITORIES) || territory == UI_DISTRICT_TERRITORY_INTERNATIONAL;
}

// The default also takes UI_DISTRICT_REGIONS, the result for an unknown territory, so such a
// territory is named with TEXT_CLASS_5 instead of failing.
uint32_t ClassTextOfRegion(uint32_t region) {
    switch (region) {
    case 0:
        return TEXT_CLASS_0;
    case 1:
    case 2:
    case 3:
        return TEXT_CLASS_1_TO_3;
    case 4:
        return TEXT_CLASS_4;
    default:
        return TEXT_CLASS_5;
    }
}

bool Contains(const std::vector<uint32_t>& keys, uint32_t key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Keeps the first position of a key: a district that several rules of UiDistrictListKeys suggest
// stays where the earliest rule put it.
void AddOnce(std::vector<uint32_t>* keys, uint32_t key) {
    if (!Contains(*keys, key))
        keys->push_back(key);
}

// The caller has passed the number through KeyableInstance first, since UiDistrictKeyPack masks
// larger numbers without a word and the key would then name another district.
uint32_t EntryKey(const UiDistrict& district) {
    return UiDistrictKeyPack(district.territory, district.language,
                             district.instance == UI_DISTRICT_INSTANCE_ANY ? UI_DISTRICT_ENTRY_ANY
                                                                            : UI_DISTRICT_ENTRY_NUMBERED,
                             district.instance);
}

// A numbered district the key can name (district numbers come from the
// server and may be anything).
bool KeyableInstance(uint32_t instance) { return instance <= UI_DISTRICT_INSTANCE_MAX; }

}  // namespace

// Copies the struct, so the caller's may go away afterwards. Null puts every service back to the
// real one, and a partly filled struct replaces just the members it sets.
void UiDistrictSetServices(const UiDistrictServices* services) { s_services = services ? *services : UiDistrictServices{}; }

// Merges again on each call, so a change made by UiDistrictSetServices shows at the next call. The
// reference is to one shared static object: a caller that holds it while another function calls
// here sees the refilled contents.
const UiDistrictServices& UiDistrictGetServices() {
    static UiDistrictServices merged;
    const auto pick = [](auto mine, auto real) { return mine ? mine : real; };
    merged.homeTerritory = pick(s_services.homeTerritory, s_real.homeTerritory);
    merged.currentTerritory = pick(s_services.currentTerritory, s_real.currentTerritory);
    merged.uiLanguage = pick(s_services.uiLanguage, s_real.uiLanguage);
    merged.isTerritoryUsable = pick(s_services.isTerritoryUsable, s_real.isTerritoryUsable);
    merged.territoryLanguages = pick(s_services.territoryLanguages, s_real.territoryLanguages);
    merged.territoryLanguageFor = pick(s_services.territoryLanguageFor, s_real.territoryLanguageFor);
    merged.mapType = pick(s_services.mapType, s_real.mapType);
    merged.countsStatus = pick(s_services.countsStatus, s_real.countsStatus);
    merged.count = pick(s_services.count, s_real.count);
    merged.requestCounts = pick(s_services.requestCounts, s_real.requestCounts);
    merged.preference = pick(s_services.preference, s_real.preference);
    merged.location = pick(s_services.location, s_real.location);
    return merged;
}

// ---- Keys --------------------------------------------------------------------

uint32_t UiDistrictKeyPack(int32_t territory, uint32_t language, uint32_t kind, uint32_t instance) {
    // Layout from the top: 8 bits territory, 8 bits language, 4 bits kind, then the instance.
    // Territory 2, language 3, kind 1, instance 5 gives 0x02031005. The uint8_t casts keep a
    // negative territory (-2 becomes 0xFE) or a large language inside its own byte.
    // UI_DISTRICT_INSTANCE_MAX doubles as the mask, so it has to stay within the low 12 bits or it
    // would overlap the kind.
    return (uint32_t(uint8_t(territory)) << 24) | (uint32_t(uint8_t(language)) << 16) | ((kind & 0xF) << 12) |
           (instance & UI_DISTRICT_INSTANCE_MAX);
}

UiDistrictKey UiDistrictKeyUnpack(uint32_t key) {
    // The int8_t casts bring the sign back: 0xFE in the top byte becomes -2 again. A language byte
    // of 0xFF comes back as -1, which UiDistrictEntryText widens to 0xFFFFFFFF.
    return {int8_t(key >> 24), int8_t(key >> 16), (key >> 12) & 0xF, key & UI_DISTRICT_INSTANCE_MAX};
}

// ---- Territories and texts -------------------------------------------------------

uint32_t UiDistrictTerritoryRegion(int32_t territory) {
    // Inverse of the s_region tables above; a territory moved here has to move there too. Each
    // territory below GC_TERRITORIES needs a case, because UiDistrictDialogRegions uses the result
    // as an array index without a range check.
    switch (territory) {
    case 0:
        return 0;
    case 1:
    case 3:
    case 4:
        return 3;
    case 2:
        return 4;
    case 5:
        return 2;
    case 6:
        return 1;
    case UI_DISTRICT_TERRITORY_INTERNATIONAL:
        return UI_DISTRICT_REGION_INTERNATIONAL;
    default:
        // One past the last region, so that callers can tell an unknown territory by a range
        // check.
        return UI_DISTRICT_REGIONS;
    }
}

// The counts in the table are written by hand and must match the arrays. The count pointer is
// written on both paths and may not be null; the returned array is static and is not to be freed.
const int32_t* UiDistrictRegionTerritories(uint32_t region, uint32_t* count) {
    static const struct {
        const int32_t* territories;
        uint32_t count;
    } s_regions[UI_DISTRICT_REGIONS] = {
        {s_region0, 1}, {s_region1, 1}, {s_region2, 1}, {s_region3, 3}, {s_region4, 1}, {s_region5, 1},
    };
    if (region >= UI_DISTRICT_REGIONS) {
        *count = 0;
        return nullptr;
    }
    *count = s_regions[region].count;
    return s_regions[region].territories;
}

// Territories 1, 3 and 4 share region 3, and their fixed languages 1, 6 and 8 are what tells them
// apart; UiDistrictFromSelection reads the same pairs backwards, so both places must change
// together.
uint32_t UiDistrictTerritoryFixedLanguage(int32_t territory) {
    switch (territory) {
    case 1:
        return 1;
    case 3:
        return 6;
    case 4:
        return 8;
    case 5:
    case 6:
        return 7;
    default:
        return UI_DISTRICT_LANGUAGE_NONE;
    }
}

uint32_t UiDistrictRegionTextId(uint32_t region) { return ClassTextOfRegion(region); }

// A fixed language wins over the district's: territory 3 gives TEXT_CLASS_1_TO_3 with language 6
// whatever is passed, while territory 2 with language 4 gives TEXT_CLASS_4 with language 4. The
// international territory has one name for all languages.
UiDistrictNameParts UiDistrictTerritoryNameParts(int32_t territory, uint32_t districtLanguage) {
    const uint32_t region = UiDistrictTerritoryRegion(territory);
    if (region == UI_DISTRICT_REGION_INTERNATIONAL)
        return {TEXT_CLASS_5, UI_DISTRICT_LANGUAGE_NONE};
    const uint32_t fixed = UiDistrictTerritoryFixedLanguage(territory);
    return {ClassTextOfRegion(region), fixed != UI_DISTRICT_LANGUAGE_NONE ? fixed : districtLanguage};
}

std::u16string UiDistrictTerritoryName(int32_t territory, uint32_t districtLanguage) {
    const UiDistrictNameParts parts = UiDistrictTerritoryNameParts(territory, districtLanguage);
    const std::u16string classText = TextEncodeId(parts.classTextId);
    if (parts.language == UI_DISTRICT_LANGUAGE_NONE)
        return classText;
    // A language without a name (outside the text system's table) leaves
    // the class text alone rather than naming a missing string.
    const TextStringId nameId = LangGetNameStringId(parts.language);
    if (nameId == TEXT_STRING_NONE)
        return classText;
    // Held in a local, like the class text, because TextEncode is given raw character pointers
    // that must stay valid through the call.
    const std::u16string languageName = TextEncodeId(nameId);
    return TextEncode(TEXT_TERRITORY_WITH_LANGUAGE, TEXT_PARAM_SEGMENT_FIRST, classText.c_str(),
                      TEXT_PARAM_SEGMENT_FIRST + 1, languageName.c_str(), 0);
}

std::u16string UiDistrictEntryText(uint32_t key) {
    // Tested before unpacking, since this key stands for the last list entry and its bits describe
    // no district.
    if (key == UI_DISTRICT_KEY_MORE)
        return TextEncodeId(TEXT_MORE_CHOICES);
    const UiDistrictKey k = UiDistrictKeyUnpack(key);
    const std::u16string name = UiDistrictTerritoryName(k.territory, uint32_t(k.language));
    // Both branches are converted to std::u16string so that the conditional has a single type.
    const std::u16string district = k.kind == UI_DISTRICT_ENTRY_NUMBERED
                                        ? std::u16string(TextEncode(TEXT_NUMBERED_DISTRICT, TEXT_PARAM_NUMBER_FIRST,
                                                                    k.instance, 0))
                                        : std::u16string(TextEncodeId(TEXT_ANY_DISTRICT));
    return TextEncode(TEXT_ENTRY, TEXT_PARAM_SEGMENT_FIRST, name.c_str(), TEXT_PARAM_SEGMENT_FIRST + 1,
                      district.c_str(), 0);
}

// ---- Lists -------------------------------------------------------------------

uint32_t UiDistrictNumberedCount(uint32_t mission, int32_t territory, uint32_t language) {
    // The result lies between 1 and UI_DISTRICT_INSTANCE_MAX, so that a list has at least district
    // 1 and each number fits a key. Reported counts of 0, 1 and 7 give 1, 1 and 7.
    const UiDistrictServices& s = UiDistrictGetServices();
    // The range checks come first so that the count services are not asked about a territory or
    // language outside their range. Until counts have arrived, one district is assumed.
    if (!IsTerritory(territory) || language >= UI_DISTRICT_LANGUAGES ||
        s.countsStatus(mission, uint32_t(territory)) == UI_DISTRICT_COUNTS_NONE)
        return 1;
    const uint32_t count = s.count(mission, uint32_t(territory), language);
    if (count > UI_DISTRICT_INSTANCE_MAX) {
        LogMsg(LOG_SEVERITY_WARNING, "Ui: %u districts reported for map %u, offering %u", count, mission,
               UI_DISTRICT_INSTANCE_MAX);
        return UI_DISTRICT_INSTANCE_MAX;
    }
    return count ? count : 1;
}

// Names the entry that stands for where the player is. A missing number, or one too large for a
// key, falls back to the entry for any district of the same territory and language.
uint32_t UiDistrictCurrentKey(const UiDistrict& current) {
    if (current.instance != UI_DISTRICT_INSTANCE_ANY && current.instance != UI_DISTRICT_INSTANCE_NONE &&
        KeyableInstance(current.instance))
        return UiDistrictKeyPack(current.territory, current.language, UI_DISTRICT_ENTRY_NUMBERED, current.instance);
    return UiDistrictKeyPack(current.territory, current.language, UI_DISTRICT_ENTRY_ANY, 0);
}

// Builds the list in a fixed order: any district here, the numbered ones, the current number if it
// lies past the count, the district l, other languages of this territory, one entry elsewhere, and
// the entry for more choices. Each group relies on AddOnce to drop what an earlier group already
// listed.
std::vector<uint32_t> UiDistrictListKeys(const UiDistrict& c, const UiDistrict& l) {
    const UiDistrictServices& s = UiDistrictGetServices();
    std::vector<uint32_t> keys;
    const int32_t home = s.homeTerritory();
    const uint32_t uiLanguage = s.uiLanguage();

    AddOnce(&keys, UiDistrictKeyPack(c.territory, c.language, UI_DISTRICT_ENTRY_ANY, 0));
    const uint32_t n = UiDistrictNumberedCount(c.mission, c.territory, c.language);
    for (uint32_t instance = 1; instance <= n; ++instance)
        AddOnce(&keys, UiDistrictKeyPack(c.territory, c.language, UI_DISTRICT_ENTRY_NUMBERED, instance));
    // The counts may lag behind or be unknown, yet the current district must appear: with n = 3
    // and instance 5 the list gets 1, 2, 3 and 5.
    if (c.instance != UI_DISTRICT_INSTANCE_NONE && c.instance > n) {
        if (KeyableInstance(c.instance))
            AddOnce(&keys, UiDistrictKeyPack(c.territory, c.language, UI_DISTRICT_ENTRY_NUMBERED, c.instance));
        else
            LogMsg(LOG_SEVERITY_WARNING, "Ui: district %u is beyond what the list can name", c.instance);
    }

    // Adds l unless the entries above already cover it. In the same territory and language with n
    // = 3 and current instance 5, an l of 2 or 5 is listed already, while 4 is added.
    if (l.mission != UI_DISTRICT_MISSION_NONE && l.instance != UI_DISTRICT_INSTANCE_NONE &&
        KeyableInstance(l.instance) &&
        (l.territory != c.territory || l.language != c.language || (l.instance > n && l.instance != c.instance)))
        AddOnce(&keys, EntryKey(l));

    if (IsTerritory(c.territory)) {
        uint32_t count = 0;
        const uint32_t* languages = s.territoryLanguages(c.territory, &count);
        // Of the territory's other languages, just language 0 and the one of the user interface
        // are offered here; the rest are left to the dialog.
        for (uint32_t i = 0; i < count; ++i)
            if (languages[i] != c.language && (languages[i] == 0 || languages[i] == uiLanguage))
                AddOnce(&keys, UiDistrictKeyPack(c.territory, languages[i], UI_DISTRICT_ENTRY_ANY, 0));
    }

    const bool internationalUsable = s.isTerritoryUsable(home, UI_DISTRICT_TERRITORY_INTERNATIONAL);
    if (!(s.mapType(c.mission) == MAP_TYPE_INTERNATIONAL_ONLY && internationalUsable)) {
        // Answers one question: may the home use any pair of territory and language other than the
        // current one? Which pair matched is not kept, so the search order affects how soon the
        // loop ends, not the entry added below.
        bool found = false;
        for (int32_t territory : s_territoryOrder) {
            if (!s.isTerritoryUsable(home, territory))
                continue;
            uint32_t count = 0;
            const uint32_t* languages = s.territoryLanguages(territory, &count);
            for (uint32_t i = 0; i < count && !found; ++i)
                found = territory != c.territory || languages[i] != c.language;
            if (found)
                break;
        }
        if (found) {
            // From the international territory the list offers a way back, to the stored pair if
            // it still holds, else to home; from elsewhere it offers the international territory.
            if (c.territory == UI_DISTRICT_TERRITORY_INTERNATIONAL) {
                const uint32_t language = s.preference(PREF_LAST_LANGUAGE);
                const uint32_t territory = s.preference(PREF_LAST_TERRITORY);
                // Stored values may be stale or unset. The comparison is unsigned, so a stored -2
                // is a huge number and fails, as does anything above 6 or 10.
                bool valid = territory <= 6 && language <= 10 && s.isTerritoryUsable(home, int32_t(territory));
                if (valid) {
                    uint32_t count = 0;
                    const uint32_t* languages = s.territoryLanguages(int32_t(territory), &count);
                    // The pair counts only if the territory still offers the language; an empty
                    // language list fails here too.
                    valid = std::find(languages, languages + count, language) != languages + count;
                }
                if (valid)
                    AddOnce(&keys, UiDistrictKeyPack(int32_t(territory), language, UI_DISTRICT_ENTRY_ANY, 0));
                else if (IsTerritory(home) && home != UI_DISTRICT_TERRITORY_INTERNATIONAL)
                    AddOnce(&keys, UiDistrictKeyPack(home, s.territoryLanguageFor(home, uiLanguage),
                                                     UI_DISTRICT_ENTRY_ANY, 0));
            } else if (internationalUsable) {
                AddOnce(&keys, UiDistrictKeyPack(UI_DISTRICT_TERRITORY_INTERNATIONAL,
                                                 s.territoryLanguageFor(UI_DISTRICT_TERRITORY_INTERNATIONAL, uiLanguage),
                                                 UI_DISTRICT_ENTRY_ANY, 0));
            }
        }
    }
    // Comes last and is added whatever the rules above found, so the list is not empty.
    keys.push_back(UI_DISTRICT_KEY_MORE);
    return keys;
}

// Marks the region of each territory the home may use, then reads the marks in s_regionOrder.
// Marking first makes region 3 appear once although three territories lead to it.
std::vector<uint32_t> UiDistrictDialogRegions(int32_t fallbackTerritory) {
    const UiDistrictServices& s = UiDistrictGetServices();
    const int32_t home = s.homeTerritory();
    bool marked[UI_DISTRICT_REGIONS] = {};
    for (int32_t territory = 0; territory < GC_TERRITORIES; ++territory)
        if (s.isTerritoryUsable(home, territory))
            marked[UiDistrictTerritoryRegion(territory)] = true;
    if (s.isTerritoryUsable(home, UI_DISTRICT_TERRITORY_INTERNATIONAL))
        marked[UI_DISTRICT_REGION_INTERNATIONAL] = true;
    std::vector<uint32_t> regions;
    for (uint32_t region : s_regionOrder)
        if (marked[region])
            regions.push_back(region);
    // A home the tables do not know may use no territory: the dialog still
    // shows where the player is rather than nothing.
    if (regions.empty()) {
        // A fallback territory that is unknown too yields UI_DISTRICT_REGIONS, fails the check
        // below and leaves the result empty.
        const uint32_t region = UiDistrictTerritoryRegion(fallbackTerritory);
        LogMsg(LOG_SEVERITY_WARNING, "Ui: home territory %d may use no district territory", home);
        if (region < UI_DISTRICT_REGIONS)
            regions.push_back(region);
    }
    return regions;
}

std::vector<uint32_t> UiDistrictDialogLanguages(uint32_t region, uint32_t fallbackLanguage) {
    const UiDistrictServices& s = UiDistrictGetServices();
    std::vector<uint32_t> languages;
    if (region >= UI_DISTRICT_REGIONS)
        return languages;
    // International play gets a single choice, the first language its territory lists, or none if
    // that list is empty.
    if (region == UI_DISTRICT_REGION_INTERNATIONAL) {
        uint32_t count = 0;
        const uint32_t* list = s.territoryLanguages(UI_DISTRICT_TERRITORY_INTERNATIONAL, &count);
        if (count)
            languages.push_back(list[0]);
        return languages;
    }
    const int32_t home = s.homeTerritory();
    // One bit for each language merges the territories' lists without duplicates and sorts them.
    // With territories 1 and 4 usable in region 3 the mask is 0x102, which reads back as languages
    // 1 and 8.
    uint32_t bits = 0;
    uint32_t territoryCount = 0;
    const int32_t* territories = UiDistrictRegionTerritories(region, &territoryCount);
    for (uint32_t i = 0; i < territoryCount; ++i) {
        const int32_t territory = territories[i];
        if (!s.isTerritoryUsable(home, territory))
            continue;
        const uint32_t fixed = UiDistrictTerritoryFixedLanguage(territory);
        if (fixed != UI_DISTRICT_LANGUAGE_NONE) {
            bits |= 1u << fixed;
            continue;
        }
        uint32_t count = 0;
        const uint32_t* list = s.territoryLanguages(territory, &count);
        for (uint32_t j = 0; j < count; ++j)
            if (list[j] < LANGUAGE_BITS)
                bits |= 1u << list[j];
    }
    for (uint32_t language = 0; language < LANGUAGE_BITS; ++language)
        if (bits & (1u << language))
            languages.push_back(language);
    // The region was listed because the home may use one of its
    // territories, so a language is there; a home that may use none (the
    // region shown is where the player is) gets the player's language.
    if (languages.empty() && territoryCount) {
        // Looks at the region's first territory: its fixed language, else the fallback language,
        // else the first one listed, else 0. Region 1 holds territory 6 and so gives 7.
        const uint32_t fixed = UiDistrictTerritoryFixedLanguage(territories[0]);
        uint32_t count = 0;
        const uint32_t* list = s.territoryLanguages(territories[0], &count);
        languages.push_back(fixed != UI_DISTRICT_LANGUAGE_NONE ? fixed
                            : fallbackLanguage < LANGUAGE_BITS ? fallbackLanguage
                            : (count ? list[0] : 0));
    }
    return languages;
}

std::vector<uint32_t> UiDistrictDialogInstances(uint32_t mission, int32_t territory, uint32_t language,
                                                uint32_t extraInstance) {
    // The choice of any district comes first, then 1 to n, then the extra number if it lies past
    // n: n = 2 with extra 5 gives any, 1, 2, 5.
    std::vector<uint32_t> instances{UI_DISTRICT_INSTANCE_ANY};
    const uint32_t n = UiDistrictNumberedCount(mission, territory, language);
    for (uint32_t instance = 1; instance <= n; ++instance)
        instances.push_back(instance);
    if (extraInstance != UI_DISTRICT_INSTANCE_NONE && extraInstance > n && KeyableInstance(extraInstance))
        instances.push_back(extraInstance);
    return instances;
}

UiDistrict UiDistrictFromSelection(uint32_t mission, uint32_t region, uint32_t language, uint32_t instance) {
    UiDistrict district;
    district.mission = mission;
    district.instance = instance;
    // Without a full choice just the mission and instance are filled in; territory and language
    // keep the struct's defaults, by which callers can see that nothing was chosen.
    if (region >= UI_DISTRICT_REGIONS || language == UI_DISTRICT_LANGUAGE_NONE)
        return district;
    int32_t territory = UI_DISTRICT_TERRITORY_NONE;
    // Region 3 alone holds several territories, so the language decides: 1, 6 and 8 are the fixed
    // languages of territories 1, 3 and 4. Another language leaves the territory unset and ends in
    // the early return below.
    if (region == 3) {
        if (language == 1)
            territory = 1;
        else if (language == 6)
            territory = 3;
        else if (language == 8)
            territory = 4;
    } else {
        uint32_t count = 0;
        // The region was checked above, so the table pointer is not null, and these regions hold
        // one territory each.
        territory = UiDistrictRegionTerritories(region, &count)[0];
    }
    if (territory == UI_DISTRICT_TERRITORY_NONE)
        return district;
    district.territory = territory;
    // The territory's service has the last word on the language, so the result may differ from the
    // one selected.
    district.language = UiDistrictGetServices().territoryLanguageFor(territory, language);
    return district;
}
