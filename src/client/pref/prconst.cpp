/*
 * Describes each preference in constant tables: where it is kept, its key, its default and its
 * limits. The position of a row is the pref number used throughout prapi.cpp, while the key is a
 * separate number that identifies the row within its own table. The PrefGet...Info calls go from
 * pref to row, the PrefFind...ByKey calls from key to row, and the PrefNext... calls step through
 * the rows of one location. Value rows can also name a clamp proc and a mapping proc, which
 * IPref::SetValue calls in that order. The tables are never written, so the row pointers handed
 * out stay valid for the whole run.
 */
#include "client/pref/prconst.h"

#include "core/error/error.h"
#include "base/os/oslocale.h"
#include "engine/text/text.h"

namespace {

// ---------------------------------------------------------------------------
// Mapping tables of the values the UI stores as codes of their own

const PrefMapping s_autoTournPartySort[] = {{1, 0}, {0, 1}};
// The first entry has a meaning of its own: AccountDefaults uses its value as the default, and
// SetValueFromCode falls back to it for an unknown code. That is why 2 stands before 0 and 1;
// sorting this table would change the default.
const PrefMapping s_skillListFilterRarity[] = {{2, 2}, {0, 0}, {1, 1}};
// 0, 1 and 2 are paired with themselves, and the rest are shifted: 3 with 7, 4 with 3, 5 with 4, 6
// with 5, 7 with 6. Each number from 0 to 7 occurs once on either side, so lookups in both
// directions have a single answer. A new entry must keep it so, or a code would read back as
// another value.
const PrefMapping s_skillListSortMethod[] = {{0, 0}, {1, 1}, {2, 2}, {3, 7}, {4, 3}, {5, 4}, {6, 5}, {7, 6}};
// As with the rarity filter, 2 comes first because it is the default.
const PrefMapping s_skillListViewMode[] = {{2, 2}, {0, 0}, {1, 1}};

// Takes the table by reference, so the compiler supplies N and the count follows the table when
// entries are added. A C++ array has at least one element, so the result meets the checks in
// MappingOf.
template <unsigned N>
const PrefMapping* Mapping(const PrefMapping (&table)[N], unsigned* count) {
    *count = N;
    return table;
}
// One small function per table, so that a value row can hold a plain function pointer; the tables
// themselves differ in length and in type.
const PrefMapping* AutoTournPartySortMapping(unsigned* count) { return Mapping(s_autoTournPartySort, count); }
const PrefMapping* SkillListFilterRarityMapping(unsigned* count) { return Mapping(s_skillListFilterRarity, count); }
const PrefMapping* SkillListSortMethodMapping(unsigned* count) { return Mapping(s_skillListSortMethod, count); }
const PrefMapping* SkillListViewModeMapping(unsigned* count) { return Mapping(s_skillListViewMode, count); }

// ---------------------------------------------------------------------------
// The tables

const PrefFlagInfo s_flagInfo[] = {
    {nullptr, 0x48, PREF_LOCATION_ACCT, 0},  // 0
    {nullptr, 0x49, PREF_LOCATION_ACCT, 0},  // 1
    {nullptr, 0x11, PREF_LOCATION_ACCT, 0},  // 2
    {nullptr, 0x10, PREF_LOCATION_ACCT, 0},  // 3
    {nullptr, 0x1F, PREF_LOCATION_ACCT, 0},  // 4
    {nullptr, 0x23, PREF_LOCATION_ACCT, 0},  // 5
    {nullptr, 0x12, PREF_LOCATION_ACCT, 0},  // 6
    {nullptr, 0x13, PREF_LOCATION_ACCT, 0},  // 7
    {nullptr, 0x14, PREF_LOCATION_ACCT, 0},  // 8
    {nullptr, 0x15, PREF_LOCATION_ACCT, 0},  // 9
    {nullptr, 0x16, PREF_LOCATION_ACCT, 0},  // 10
    {nullptr, 0x24, PREF_LOCATION_CHAR, 1},  // 11
    {nullptr, 0x3A, PREF_LOCATION_CHAR, 1},  // 12
    {nullptr, 0x0A, PREF_LOCATION_CHAR, 1},  // 13
    {nullptr, 0x0B, PREF_LOCATION_CHAR, 1},  // 14
    {nullptr, 0x0C, PREF_LOCATION_CHAR, 1},  // 15
    {nullptr, 0x0D, PREF_LOCATION_CHAR, 1},  // 16
    {nullptr, 0x30, PREF_LOCATION_ACCT, PREF_DEFAULT_NONE},  // 17
    {nullptr, 0x4C, PREF_LOCATION_ACCT, 1},  // 18
    {u"LanguageAudioMatchText", 0x31, PREF_LOCATION_LOCAL, 1},  // 19
    {u"AutoHideUi", 0x28, PREF_LOCATION_LOCAL, PREF_DEFAULT_NONE},  // 20
    {nullptr, 0x09, PREF_LOCATION_ACCT, 1},  // 21
    {nullptr, 0x05, PREF_LOCATION_ACCT, 0},  // 22
    {nullptr, 0x03, PREF_LOCATION_ACCT, 1},  // 23
    {nullptr, 0x2F, PREF_LOCATION_ACCT, 1},  // 24
    {nullptr, 0x26, PREF_LOCATION_ACCT, PREF_DEFAULT_NONE},  // 25
    {nullptr, 0x25, PREF_LOCATION_ACCT, PREF_DEFAULT_NONE},  // 26
    {nullptr, 0x3F, PREF_LOCATION_ACCT, PREF_DEFAULT_NONE},  // 27
    {nullptr, 0x40, PREF_LOCATION_ACCT, PREF_DEFAULT_NONE},  // 28
    {nullptr, 0x41, PREF_LOCATION_ACCT, PREF_DEFAULT_NONE},  // 29
    {nullptr, 0x42, PREF_LOCATION_ACCT, PREF_DEFAULT_NONE},  // 30
    {nullptr, 0x43, PREF_LOCATION_ACCT, PREF_DEFAULT_NONE},  // 31
    {nullptr, 0x44, PREF_LOCATION_ACCT, PREF_DEFAULT_NONE},  // 32
    {nullptr, 0x45, PREF_LOCATION_ACCT, PREF_DEFAULT_NONE},  // 33
    {nullptr, 0x46, PREF_LOCATION_ACCT, PREF_DEFAULT_NONE},  // 34
    {nullptr, 0x47, PREF_LOCATION_ACCT, PREF_DEFAULT_NONE},  // 35
    {nullptr, 0x1E, PREF_LOCATION_ACCT, 0},  // 36
    {nullptr, 0x4F, PREF_LOCATION_ACCT, 0},  // 37
    {nullptr, 0x35, PREF_LOCATION_ACCT, 0},  // 38
    {nullptr, 0x36, PREF_LOCATION_ACCT, 0},  // 39
    {nullptr, 0x37, PREF_LOCATION_ACCT, 0},  // 40
    {nullptr, 0x38, PREF_LOCATION_ACCT, 0},  // 41
    {nullptr, 0x39, PREF_LOCATION_ACCT, 0},  // 42
    {nullptr, 0x34, PREF_LOCATION_ACCT, 0},  // 43
    {u"PostProcess", 0x01, PREF_LOCATION_LOCAL, PREF_DEFAULT_SUGGESTED},  // 44
    {u"EmailAddress", 0x0F, PREF_LOCATION_LOCAL, 1},  // 45
    {u"Windowed", 0x02, PREF_LOCATION_LOCAL, 1},  // 46
    {nullptr, 0x04, PREF_LOCATION_ACCT, 1},  // 47
    {nullptr, 0x06, PREF_LOCATION_CHAR, 1},  // 48
    {nullptr, 0x07, PREF_LOCATION_CHAR, 0},  // 49
    {nullptr, 0x4D, PREF_LOCATION_ACCT, 1},  // 50
    {nullptr, 0x2B, PREF_LOCATION_ACCT, 0},  // 51
    {nullptr, 0x2A, PREF_LOCATION_ACCT, 0},  // 52
    {nullptr, 0x32, PREF_LOCATION_ACCT, 0},  // 53
    {u"SoundEax", 0x22, PREF_LOCATION_LOCAL, 0},  // 54
    {u"SoundGlobalFocus", 0x27, PREF_LOCATION_LOCAL, 0},  // 55
    {u"SoundHardware3d", 0x21, PREF_LOCATION_LOCAL, 0},  // 56
    {nullptr, 0x3C, PREF_LOCATION_ACCT, 1},  // 57
    {nullptr, 0x4B, PREF_LOCATION_ACCT, 1},  // 58
    {nullptr, 0x0E, PREF_LOCATION_ACCT, 1},  // 59
    {nullptr, 0x4E, PREF_LOCATION_ACCT, 0},  // 60
    {nullptr, 0x19, PREF_LOCATION_ACCT, 1},  // 61
    {nullptr, 0x1A, PREF_LOCATION_ACCT, 1},  // 62
    {nullptr, 0x1B, PREF_LOCATION_ACCT, 1},  // 63
    {nullptr, 0x1C, PREF_LOCATION_ACCT, 1},  // 64
    {u"VerticalSync", 0x1D, PREF_LOCATION_LOCAL, 1},  // 65
    {nullptr, 0x08, PREF_LOCATION_ACCT, 0},  // 66
    {u"WarnOnUrlLaunchGeneric", 0x3D, PREF_LOCATION_LOCAL, 1},  // 67
    {u"WarnOnUrlLaunchWiki", 0x3E, PREF_LOCATION_LOCAL, 1},  // 68
    {nullptr, 0x29, PREF_LOCATION_ACCT, PREF_DEFAULT_NONE},  // 69
    {nullptr, 0x4A, PREF_LOCATION_ACCT, 1},  // 70
    {u"MarketplaceDelistWarning", 0x50, PREF_LOCATION_LOCAL, 1},  // 71
    {u"MarketplaceOverdraftWarning", 0x51, PREF_LOCATION_LOCAL, 1},  // 72
    {u"SealedC0", 0x52, PREF_LOCATION_LOCAL, 1},  // 73
    {u"SealedC1", 0x53, PREF_LOCATION_LOCAL, 1},  // 74
    {u"SealedC2", 0x54, PREF_LOCATION_LOCAL, 1},  // 75
    {u"SealedC3", 0x55, PREF_LOCATION_LOCAL, 1},  // 76
    {u"SealedC4", 0x56, PREF_LOCATION_LOCAL, 1},  // 77
    {u"SoundOptimizeStereo", 0x57, PREF_LOCATION_LOCAL, 0},  // 78
    {nullptr, 0x58, PREF_LOCATION_ACCT, 1},  // 79
    {u"PortalAuth", 0x59, PREF_LOCATION_LOCAL, PREF_DEFAULT_NONE},  // 80
    {u"DisablePortal", 0x5A, PREF_LOCATION_LOCAL, PREF_DEFAULT_NONE},  // 81
    {u"PlayerResolution", 0x5B, PREF_LOCATION_LOCAL, 0},  // 82
    {u"WindowedFullscreen", 0x5C, PREF_LOCATION_LOCAL, 0},  // 83
    {u"NoLod", 0x5D, PREF_LOCATION_LOCAL, 0},  // 84
    {nullptr, 0x5E, PREF_LOCATION_ACCT, 0},  // 85
    {nullptr, 0x5F, PREF_LOCATION_ACCT, 0},  // 86
    {nullptr, 0x60, PREF_LOCATION_ACCT, 0},  // 87
    {nullptr, 0x61, PREF_LOCATION_ACCT, 0},  // 88
    {nullptr, 0x62, PREF_LOCATION_ACCT, 0},  // 89
    {nullptr, 0x63, PREF_LOCATION_ACCT, 0},  // 90
    {nullptr, 0x64, PREF_LOCATION_ACCT, 0},  // 91
    {nullptr, 0x65, PREF_LOCATION_ACCT, PREF_DEFAULT_NONE},  // 92
};
// Catches a missing or extra row, but not two rows in the wrong order: a row inserted in the
// middle shifts the pref numbers of those after it. Keys are unique within this table and do not
// follow the row order, as row 0 has 0x48 and row 44 has 0x01. Local rows carry a name, while
// account and character rows have none.
static_assert(sizeof(s_flagInfo) / sizeof(s_flagInfo[0]) == PREF_FLAGS);

const PrefValueInfo s_valueInfo[] = {
    {u"AutoTournPartySort", 0, 0x1B, PREF_LOCATION_ACCT, nullptr, AutoTournPartySortMapping, 0, 0xFFFFFFFF, 1},  // 0
    {u"ChatState", 0, 0x10, PREF_LOCATION_LOCAL, nullptr, nullptr, 0, 0xFFFFFFFF, 0},  // 1
    {u"ChatTab", 0, 0x0E, PREF_LOCATION_LOCAL, nullptr, nullptr, 0, 0xFFFFFFFF, 0},  // 2
    {u"DistrictLastVisitedLanguage", 0, 0x1D, PREF_LOCATION_ACCT, nullptr, nullptr, 0, 0xFFFFFFFF, 18},  // 3
    {u"DistrictLastVisitedLanguage", 0, 0x1E, PREF_LOCATION_ACCT, nullptr, nullptr, 0, 0xFFFFFFFF, 7},  // 4
    {u"DistrictLastVisitedNonInternationalLanguage", 0, 0x1F, PREF_LOCATION_ACCT, nullptr, nullptr, 0, 0xFFFFFFFF, 18},  // 5
    {u"DistrictLastVisitedNonInternationalLanguage", 0, 0x20, PREF_LOCATION_ACCT, nullptr, nullptr, 0, 0xFFFFFFFF, 7},  // 6
    {u"FloaterScale", 1, 0x15, PREF_LOCATION_LOCAL, PrefClampValue, nullptr, 0, 100, 50},  // 7
    {u"FullscreenGamma", 0, 0x0F, PREF_LOCATION_LOCAL, PrefClampValue, nullptr, 0, 229376, 0},  // 8
    {u"InventoryBag", 1, 0x0C, PREF_LOCATION_LOCAL, PrefClampValue, nullptr, 0, 5, 1},  // 9
    {u"Language", 1, 0x00, PREF_LOCATION_LOCAL, PrefClampLanguage, nullptr, 0, 0xFFFFFFFF, PREF_DEFAULT_OS_LANGUAGE},  // 10
    {u"LanguageAudio", 1, 0x14, PREF_LOCATION_LOCAL, PrefClampAudioLanguage, nullptr, 0, 0xFFFFFFFF, PREF_DEFAULT_OS_LANGUAGE},  // 11
    {u"LastDevice", 1, 0x0D, PREF_LOCATION_LOCAL, PrefClampValue, nullptr, 0, 65535, PREF_DEFAULT_NONE},  // 12
    {u"Refresh", 0, 0x01, PREF_LOCATION_LOCAL, nullptr, nullptr, 0, 0xFFFFFFFF, 0},  // 13
    {u"ScreenSizeX", 0, 0x02, PREF_LOCATION_LOCAL, PrefClampValue, nullptr, 640, 0xFFFFFFFF, 1024},  // 14
    {u"ScreenSizeY", 0, 0x03, PREF_LOCATION_LOCAL, PrefClampValue, nullptr, 480, 0xFFFFFFFF, 768},  // 15
    {u"SkillListFilterRarity", 0, 0x18, PREF_LOCATION_ACCT, nullptr, SkillListFilterRarityMapping, 0, 0xFFFFFFFF, 2},  // 16
    {u"SkillListSortMethod", 0, 0x19, PREF_LOCATION_ACCT, nullptr, SkillListSortMethodMapping, 0, 0xFFFFFFFF, 0},  // 17
    {u"SkillListViewMode", 0, 0x1A, PREF_LOCATION_ACCT, nullptr, SkillListViewModeMapping, 0, 0xFFFFFFFF, 2},  // 18
    {u"SoundQuality", 1, 0x11, PREF_LOCATION_LOCAL, PrefClampValue, nullptr, 0, 4, 2},  // 19
    {u"StorageBagPage", 0, 0x17, PREF_LOCATION_LOCAL, PrefClampValue, nullptr, 0, 7, PREF_DEFAULT_NONE},  // 20
    {u"Territory", 0, 0x16, PREF_LOCATION_LOCAL, PrefClampValue, nullptr, 0, 6, PREF_DEFAULT_NONE},  // 21
    {u"TextureLod", 0, 0x04, PREF_LOCATION_LOCAL, PrefClampValue, nullptr, 0, 2, PREF_DEFAULT_SUGGESTED},  // 22
    {u"TexFilterMode", 0, 0x1C, PREF_LOCATION_LOCAL, nullptr, nullptr, 0, 0xFFFFFFFF, 0},  // 23
    {u"VolBackground", 1, 0x09, PREF_LOCATION_LOCAL, PrefClampValue, nullptr, 0, 100, 75},  // 24
    {u"VolDialog", 1, 0x12, PREF_LOCATION_LOCAL, PrefClampValue, nullptr, 0, 100, 75},  // 25
    {u"VolEffect", 1, 0x0A, PREF_LOCATION_LOCAL, PrefClampValue, nullptr, 0, 100, 75},  // 26
    {u"VolMusic", 1, 0x0B, PREF_LOCATION_LOCAL, PrefClampValue, nullptr, 0, 100, 75},  // 27
    {u"VolUi", 1, 0x13, PREF_LOCATION_LOCAL, PrefClampValue, nullptr, 0, 100, 75},  // 28
    {u"Vote", 0, 0x21, PREF_LOCATION_ACCT, nullptr, nullptr, 0, 0xFFFFFFFF, PREF_DEFAULT_NONE},  // 29
    {u"WindowPosX", 0, 0x05, PREF_LOCATION_LOCAL, PrefClampValue, nullptr, 0, 2147483647, 0},  // 30
    {u"WindowPosY", 0, 0x06, PREF_LOCATION_LOCAL, PrefClampValue, nullptr, 0, 2147483647, 0},  // 31
    {u"WindowSizeX", 0, 0x07, PREF_LOCATION_LOCAL, PrefClampValue, nullptr, 20, 0xFFFFFFFF, 1024},  // 32
    {u"WindowSizeY", 0, 0x08, PREF_LOCATION_LOCAL, PrefClampValue, nullptr, 20, 0xFFFFFFFF, 768},  // 33
    {u"SealedSeed", 0, 0x22, PREF_LOCATION_LOCAL, nullptr, nullptr, 0, 0xFFFFFFFF, 0},  // 34
    {u"SealedCount", 0, 0x23, PREF_LOCATION_LOCAL, nullptr, nullptr, 0, 0xFFFFFFFF, 0},  // 35
    {u"CameraFov", 0, 0x24, PREF_LOCATION_LOCAL, PrefClampValue, nullptr, 50, 100, 75},  // 36
    {u"CameraRotationSpeed", 0, 0x25, PREF_LOCATION_LOCAL, PrefClampValue, nullptr, 25, 175, 100},  // 37
    {u"ScreenBorderless", 0, 0x26, PREF_LOCATION_LOCAL, nullptr, nullptr, 0, 0xFFFFFFFF, 2},  // 38
    {u"VolMaster", 1, 0x27, PREF_LOCATION_LOCAL, nullptr, nullptr, 0, 0xFFFFFFFF, 100},  // 39
    {u"ClockMode", 1, 0x28, PREF_LOCATION_ACCT, PrefClampValue, nullptr, 0, 2, 0},  // 40
};
// Keys are unique within this table, but names are not: rows 3 and 4 share one name, and so do
// rows 5 and 6. The same key may also stand in another table, as 0x01 is Refresh here and
// PostProcess among the flags. Limits take effect through PrefClampValue, so a row without a clamp
// proc, such as VolMaster, accepts any number whatever its limits say. The two language rows have
// clamp procs of their own, which do not look at the limits.
static_assert(sizeof(s_valueInfo) / sizeof(s_valueInfo[0]) == PREF_VALUES);

// In these tables each value equals its position, except in s_uiScale. Code must still convert
// between the two, because prapi.cpp stores the position and hands out the value.
const int32_t s_charSortOrder[] = {0, 1, 2};
const int32_t s_multiSample[] = {0, 1, 2, 3, 4};
const int32_t s_reflections[] = {0, 1, 2, 3};
const int32_t s_shaderQuality[] = {0, 1, 2, 3};
// Reaches further than the automatic choice: PrefDetectGraphics suggests 1 or 2 here, and 1 to 3
// for terrain, so the higher entries come from an explicit setting.
const int32_t s_shadowQuality[] = {0, 1, 2, 3, 4};
const int32_t s_terrainQuality[] = {0, 1, 2, 3, 4};
// Starts at -1, so positions and values differ by one: the default value 0 is position 1, and
// position 0 means -1. EnumIndexOf makes that conversion when the default is applied.
const int32_t s_uiScale[] = {-1, 0, 1, 2};
const int32_t s_fpsLimit[] = {0, 1, 2, 3};
// Expands to two initializers, the element count and then the table, so a row cannot name one
// table and the length of another. It needs a real array; with a pointer the division would give a
// wrong count.
#define PREF_ENUM_TABLE(t) sizeof(t) / sizeof(t[0]), t

const PrefEnumInfo s_enumInfo[] = {
    {u"CharSortOrder", PREF_ENUM_TABLE(s_charSortOrder), 0x07, PREF_LOCATION_LOCAL, PREF_DEFAULT_NONE},
    {u"MultiSample", PREF_ENUM_TABLE(s_multiSample), 0x03, PREF_LOCATION_LOCAL, 0},
    {u"Reflections", PREF_ENUM_TABLE(s_reflections), 0x00, PREF_LOCATION_LOCAL, PREF_DEFAULT_SUGGESTED},
    {u"ShaderQuality", PREF_ENUM_TABLE(s_shaderQuality), 0x06, PREF_LOCATION_LOCAL, 3},
    {u"ShadowQuality", PREF_ENUM_TABLE(s_shadowQuality), 0x02, PREF_LOCATION_LOCAL, PREF_DEFAULT_SUGGESTED},
    {u"TerrainQuality", PREF_ENUM_TABLE(s_terrainQuality), 0x01, PREF_LOCATION_LOCAL, PREF_DEFAULT_SUGGESTED},
    {u"UiScale", PREF_ENUM_TABLE(s_uiScale), 0x05, PREF_LOCATION_LOCAL, 0},
    {u"FpsLimit", PREF_ENUM_TABLE(s_fpsLimit), 0x08, PREF_LOCATION_LOCAL, 0},
};
#undef PREF_ENUM_TABLE
// PREF_DEFAULT_SUGGESTED in a row means that LocalDefaults has already set it from
// PrefDetectGraphics and its loop must leave it alone. PREF_DEFAULT_NONE is passed over too, so
// CharSortOrder stays at position 0 after a fresh start.
static_assert(sizeof(s_enumInfo) / sizeof(s_enumInfo[0]) == PREF_ENUMS);

// The compare-case mark decides what IPref::SetString takes for a change. Email lacks it, so the
// same address typed in other capitals is not stored again; for the other two rows a change of
// case counts.
const PrefStringInfo s_stringInfo[] = {
    {u"Email", 0, 0, PREF_LOCATION_LOCAL},
    {u"SlotOrder", PREF_STRING_COMPARE_CASE, 1, PREF_LOCATION_ACCT},
    {u"SecurityCharacterName", PREF_STRING_COMPARE_CASE, 2, PREF_LOCATION_LOCAL},
};
static_assert(sizeof(s_stringInfo) / sizeof(s_stringInfo[0]) == PREF_STRINGS);

// Rows 0 to 50 are visible by default and rows 51 to 101 are not. Nearly all belong to the
// account; row 70 is local and row 93 belongs to the character. The location decides which store a
// moved or hidden window marks dirty.
const PrefWindowInfo s_windowInfo[] = {
    {0x31, PREF_LOCATION_ACCT, PREF_WINDOW_DEFAULT_VISIBLE},  // 0
    {0x32, PREF_LOCATION_ACCT, PREF_WINDOW_DEFAULT_VISIBLE},  // 1
    {0x37, PREF_LOCATION_ACCT, PREF_WINDOW_DEFAULT_VISIBLE},  // 2
    {0x2C, PREF_LOCATION_ACCT, PREF_WINDOW_DEFAULT_VISIBLE},  // 3
    {0x03, PREF_LOCATION_ACCT, PREF_WINDOW_DEFAULT_VISIBLE},  // 4
    {0x3A, PREF_LOCATION_ACCT, PREF_WINDOW_DEFAULT_VISIBLE},  // 5
    {0x67, PREF_LOCATION_ACCT, PREF_WINDOW_DEFAULT_VISIBLE},  // 6
    {0x00, PREF_LOCATION_ACCT, PREF_WINDOW_DEFAULT_VISIBLE},  // 7
    {0x4D, PREF_LOCATION_ACCT, PREF_WINDOW_DEFAULT_VISIBLE},  // 8
    {0x4E, PREF_LOCATION_ACCT, PREF_WINDOW_DEFAULT_VISIBLE},  // 9
    {0x07, PREF_LOCATION_ACCT, PREF_WINDOW_DEFAULT_VISIBLE},  // 10
    {0x52, PREF_LOCATION_ACCT, PREF_WINDOW_DEFAULT_VISIBLE},  // 11
    {0x05, PREF_LOCATION_ACCT, PREF_WINDOW_DEFAULT_VISIBLE},  // 12
    {0x30, PREF_LOCATION_ACCT, PREF_WINDOW_DEFAULT_VISIBLE},  // 13
    {0x38, PREF_LOCATION_ACCT, PREF_WINDOW_DEFAULT_VISIBLE},  // 14
    {0x4C, PREF_LOCATION_ACCT, PREF_WINDOW_DEFAULT_VISIBLE},  // 15
    {0x36, PREF_LOCATION_ACCT, PREF_WINDOW_DEFAULT_VISIBLE},  // 16
    {0x35, PREF_LOCATION_ACCT, PREF_WINDOW_DEFAULT_VISIBLE},  // 17
    {0x39, PREF_LOCATION_ACCT, PREF_WINDOW_DEFAULT_VISIBLE},  // 18
    {0x3B, PREF_LOCATION_ACCT, PREF_WINDOW_DEFAULT_VISIBLE},  // 19
    {0x0A, PREF_LOCATION_ACCT, PREF_WINDOW_DEFAULT_VISIBLE},  // 20
    {0x06, PREF_LOCATION_ACCT, PREF_WINDOW_DEFAULT_VISIBLE},  // 21
    {0x3C, PREF_LOCATION_ACCT, PREF_WINDOW_DEFAULT_VISIBLE},  // 22
    {0x04, PREF_LOCATION_ACCT, PREF_WINDOW_DEFAULT_VISIBLE},  // 23
    {0x2D, PREF_LOCATION_ACCT, PREF_WINDOW_DEFAULT_VISIBLE},  // 24
    {0x3D, PREF_LOCATION_ACCT, PREF_WINDOW_DEFAULT_VISIBLE},  // 25
    {0x1D, PREF_LOCATION_ACCT, PREF_WINDOW_DEFAULT_VISIBLE},  // 26
    {0x3E, PREF_LOCATION_ACCT, PREF_WINDOW_DEFAULT_VISIBLE},  // 27
    {0x0B, PREF_LOCATION_ACCT, PREF_WINDOW_DEFAULT_VISIBLE},  // 28
    {0x0D, PREF_LOCATION_ACCT, PREF_WINDOW_DEFAULT_VISIBLE},  // 29
    {0x0C, PREF_LOCATION_ACCT, PREF_WINDOW_DEFAULT_VISIBLE},  // 30
    {0x08, PREF_LOCATION_ACCT, PREF_WINDOW_DEFAULT_VISIBLE},  // 31
    {0x3F, PREF_LOCATION_ACCT, PREF_WINDOW_DEFAULT_VISIBLE},  // 32
    {0x09, PREF_LOCATION_ACCT, PREF_WINDOW_DEFAULT_VISIBLE},  // 33
    {0x01, PREF_LOCATION_ACCT, PREF_WINDOW_DEFAULT_VISIBLE},  // 34
    {0x0E, PREF_LOCATION_ACCT, PREF_WINDOW_DEFAULT_VISIBLE},  // 35
    {0x0F, PREF_LOCATION_ACCT, PREF_WINDOW_DEFAULT_VISIBLE},  // 36
    {0x1C, PREF_LOCATION_ACCT, PREF_WINDOW_DEFAULT_VISIBLE},  // 37
    {0x12, PREF_LOCATION_ACCT, PREF_WINDOW_DEFAULT_VISIBLE},  // 38
    {0x13, PREF_LOCATION_ACCT, PREF_WINDOW_DEFAULT_VISIBLE},  // 39
    {0x14, PREF_LOCATION_ACCT, PREF_WINDOW_DEFAULT_VISIBLE},  // 40
    {0x5A, PREF_LOCATION_ACCT, PREF_WINDOW_DEFAULT_VISIBLE},  // 41
    {0x15, PREF_LOCATION_ACCT, PREF_WINDOW_DEFAULT_VISIBLE},  // 42
    {0x16, PREF_LOCATION_ACCT, PREF_WINDOW_DEFAULT_VISIBLE},  // 43
    {0x17, PREF_LOCATION_ACCT, PREF_WINDOW_DEFAULT_VISIBLE},  // 44
    {0x2F, PREF_LOCATION_ACCT, PREF_WINDOW_DEFAULT_VISIBLE},  // 45
    {0x18, PREF_LOCATION_ACCT, PREF_WINDOW_DEFAULT_VISIBLE},  // 46
    {0x19, PREF_LOCATION_ACCT, PREF_WINDOW_DEFAULT_VISIBLE},  // 47
    {0x50, PREF_LOCATION_ACCT, PREF_WINDOW_DEFAULT_VISIBLE},  // 48
    {0x1A, PREF_LOCATION_ACCT, PREF_WINDOW_DEFAULT_VISIBLE},  // 49
    {0x1B, PREF_LOCATION_ACCT, PREF_WINDOW_DEFAULT_VISIBLE},  // 50
    {0x44, PREF_LOCATION_ACCT, 0},  // 51
    {0x45, PREF_LOCATION_ACCT, 0},  // 52
    {0x46, PREF_LOCATION_ACCT, 0},  // 53
    {0x1F, PREF_LOCATION_ACCT, 0},  // 54
    {0x11, PREF_LOCATION_ACCT, 0},  // 55
    {0x27, PREF_LOCATION_ACCT, 0},  // 56
    {0x51, PREF_LOCATION_ACCT, 0},  // 57
    {0x20, PREF_LOCATION_ACCT, 0},  // 58
    {0x21, PREF_LOCATION_ACCT, 0},  // 59
    {0x5D, PREF_LOCATION_ACCT, 0},  // 60
    {0x59, PREF_LOCATION_ACCT, 0},  // 61
    {0x22, PREF_LOCATION_ACCT, 0},  // 62
    {0x2A, PREF_LOCATION_ACCT, 0},  // 63
    {0x23, PREF_LOCATION_ACCT, 0},  // 64
    {0x2E, PREF_LOCATION_ACCT, 0},  // 65
    {0x24, PREF_LOCATION_ACCT, 0},  // 66
    {0x5B, PREF_LOCATION_ACCT, 0},  // 67
    {0x33, PREF_LOCATION_ACCT, 0},  // 68
    {0x41, PREF_LOCATION_ACCT, 0},  // 69
    {0x42, PREF_LOCATION_LOCAL, 0},  // 70
    {0x55, PREF_LOCATION_ACCT, 0},  // 71
    {0x1E, PREF_LOCATION_ACCT, 0},  // 72
    {0x10, PREF_LOCATION_ACCT, 0},  // 73
    {0x54, PREF_LOCATION_ACCT, 0},  // 74
    {0x56, PREF_LOCATION_ACCT, 0},  // 75
    {0x57, PREF_LOCATION_ACCT, 0},  // 76
    {0x58, PREF_LOCATION_ACCT, 0},  // 77
    {0x4F, PREF_LOCATION_ACCT, 0},  // 78
    {0x25, PREF_LOCATION_ACCT, 0},  // 79
    {0x40, PREF_LOCATION_ACCT, 0},  // 80
    {0x26, PREF_LOCATION_ACCT, 0},  // 81
    {0x5C, PREF_LOCATION_ACCT, 0},  // 82
    {0x34, PREF_LOCATION_ACCT, 0},  // 83
    {0x53, PREF_LOCATION_ACCT, 0},  // 84
    {0x47, PREF_LOCATION_ACCT, 0},  // 85
    {0x48, PREF_LOCATION_ACCT, 0},  // 86
    {0x49, PREF_LOCATION_ACCT, 0},  // 87
    {0x4A, PREF_LOCATION_ACCT, 0},  // 88
    {0x4B, PREF_LOCATION_ACCT, 0},  // 89
    {0x28, PREF_LOCATION_ACCT, 0},  // 90
    {0x43, PREF_LOCATION_ACCT, 0},  // 91
    {0x2B, PREF_LOCATION_ACCT, 0},  // 92
    {0x5E, PREF_LOCATION_CHAR, 0},  // 93
    {0x5F, PREF_LOCATION_ACCT, 0},  // 94
    {0x60, PREF_LOCATION_ACCT, 0},  // 95
    {0x61, PREF_LOCATION_ACCT, 0},  // 96
    {0x62, PREF_LOCATION_ACCT, 0},  // 97
    {0x63, PREF_LOCATION_ACCT, 0},  // 98
    {0x64, PREF_LOCATION_ACCT, 0},  // 99
    {0x65, PREF_LOCATION_ACCT, 0},  // 100
    {0x66, PREF_LOCATION_ACCT, 0},  // 101
};
// The s_windows array in prapi.cpp is indexed by the same numbers, so the row count and
// PREF_WINDOWS have to change together.
static_assert(sizeof(s_windowInfo) / sizeof(s_windowInfo[0]) == PREF_WINDOWS);

// Searches one table from the start and gives back both the position and the row. Keys overlap
// between tables, so the caller must know the kind of preference first: 0x60 is row 87 among the
// flags and row 95 among the windows.
template <class Row, unsigned N>
bool FindByKey(const Row (&table)[N], uint32_t key, uint32_t* pref, const Row** row) {
    for (unsigned i = 0; i < N; ++i)
        if (table[i].key == key) {
            *pref = i;
            *row = &table[i];
            return true;
        }
    // For an unknown key neither output is written, so callers must test the result before using
    // them.
    return false;
}

// Finds the first row of the location at or after *pref. The starting row is included, so a loop
// has to add one after each hit or it would get the same row for ever. For the character flags, a
// start of 0 gives row 11; going on from 12 gives 12 to 16, then 48 and 49, and a start of 50
// gives false.
template <class Row, unsigned N>
bool Next(const Row (&table)[N], uint32_t location, uint32_t* pref, const Row** row) {
    for (uint32_t i = *pref; i < N; ++i)
        if (table[i].location == location) {
            *pref = i;
            *row = &table[i];
            return true;
        }
    // At the end *pref and *row keep their old contents. A start beyond the table also ends here,
    // since the loop does not run.
    return false;
}

// The languages with string files are 0 to 10 and 17; the text language
// may be any of them but 7.
bool LanguageIsKnown(uint32_t language) { return language <= LANG_RUSSIAN || language == LANG_FURTHER; }
// Rules out a single language and says nothing of unknown numbers, so PrefClampLanguage asks
// LanguageIsKnown first.
bool LanguageIsAvailable(uint32_t language) { return language != LANG_CHINESE_SIMPLIFIED; }

}  // namespace

const PrefFlagInfo* PrefGetFlagInfo(uint32_t pref) {
    // Checked here as well as in the public calls, because the IPref setters take a pref without
    // checking it themselves and rely on this.
    ASSERT_MSG(pref < PREF_FLAGS, "pref < arrsize(s_flagInfo)");
    return &s_flagInfo[pref];
}
const PrefValueInfo* PrefGetValueInfo(uint32_t pref) {
    // The row returned carries the procs that IPref::SetValue runs, so a pref out of range must
    // stop before it is used as an index.
    ASSERT_MSG(pref < PREF_VALUES, "pref < arrsize(s_valueInfo)");
    return &s_valueInfo[pref];
}
const PrefEnumInfo* PrefGetEnumInfo(uint32_t pref) {
    // The row's count is the limit IPref::SetEnumIndex checks a position against, and its table
    // turns that position back into a value.
    ASSERT_MSG(pref < PREF_ENUMS, "pref < arrsize(s_enumInfo)");
    return &s_enumInfo[pref];
}
const PrefStringInfo* PrefGetStringInfo(uint32_t pref) {
    ASSERT_MSG(pref < PREF_STRINGS, "pref < arrsize(s_stringInfo)");
    return &s_stringInfo[pref];
}
const PrefWindowInfo* PrefGetWindowInfo(uint32_t pref) {
    ASSERT_MSG(pref < PREF_WINDOWS, "pref < arrsize(s_windowInfo)");
    return &s_windowInfo[pref];
}

// The search by key exists for flags, values and windows; enums and strings are reached by
// position or by location.
bool PrefFindFlagByKey(uint32_t key, uint32_t* pref, const PrefFlagInfo** row) {
    return FindByKey(s_flagInfo, key, pref, row);
}
bool PrefFindValueByKey(uint32_t key, uint32_t* pref, const PrefValueInfo** row) {
    return FindByKey(s_valueInfo, key, pref, row);
}
bool PrefFindWindowByKey(uint32_t key, uint32_t* pref, const PrefWindowInfo** row) {
    return FindByKey(s_windowInfo, key, pref, row);
}

// Used as for (pref = 0; PrefNextFlag(location, &pref, &row); ++pref), where pref is both the
// starting point and the result.
bool PrefNextFlag(uint32_t location, uint32_t* pref, const PrefFlagInfo** row) {
    return Next(s_flagInfo, location, pref, row);
}
// Visits rows by location alone, with or without a default; the caller looks at defaultValue and
// decides. Account values include the four districts, which AccountDefaults does not set.
bool PrefNextValue(uint32_t location, uint32_t* pref, const PrefValueInfo** row) {
    return Next(s_valueInfo, location, pref, row);
}
// All enum rows are local at present, so another location gives false on the first call.
bool PrefNextEnum(uint32_t location, uint32_t* pref, const PrefEnumInfo** row) {
    return Next(s_enumInfo, location, pref, row);
}
bool PrefNextString(uint32_t location, uint32_t* pref, const PrefStringInfo** row) {
    return Next(s_stringInfo, location, pref, row);
}
// Among the windows the local and the character location have one row each, 70 and 93, so such a
// loop runs once.
bool PrefNextWindow(uint32_t location, uint32_t* pref, const PrefWindowInfo** row) {
    return Next(s_windowInfo, location, pref, row);
}

// Every bounded range of the table falls back to its lower bound: a bare
// 0..max gives 0 above max, "at least n" gives n below it.
uint32_t PrefClampValue(uint32_t pref, uint32_t value) {
    const PrefValueInfo* row = PrefGetValueInfo(pref);
    // The upper limit is not used as a fallback: CameraFov, 50 to 100, turns 120 into 50 and not
    // 100, and TextureLod, 0 to 2, turns 3 into 0. Both limits are themselves allowed. Values are
    // unsigned, so a negative number cast to uint32_t counts as very large and, where the maximum
    // is small, also ends at the minimum.
    return value < row->minValue || value > row->maxValue ? row->minValue : value;
}

uint32_t PrefClampLanguage(uint32_t, uint32_t value) {
    // Two steps, because the system language may itself be the one without text. 17 is known and
    // stays, 12 is unknown and becomes the system language, and 7 is known but not available and
    // becomes 0. If the system language is 7, then 12 ends at 0 as well.
    if (!LanguageIsKnown(value))
        value = OsGetUserLanguage();
    return LanguageIsAvailable(value) ? value : 0;
}

uint32_t PrefClampAudioLanguage(uint32_t, uint32_t value) {
    // Audio has its own test of what is supported, so the same number may be kept for one of the
    // two languages and replaced for the other. The system language goes through LangValidate
    // before it is used. The pref argument is unused and is there to match the signature of the
    // clamp procs.
    return LangIsSupported(value) ? value : LangValidate(OsGetUserLanguage());
}
