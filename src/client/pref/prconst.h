// The fixed descriptor tables of the preferences: for every preference of
// the five kinds its name (for those stored by name), its key (the number
// the server copy stores it by, unique within a kind), its location, its
// range and its default.
#pragma once

#include <cstdint>

constexpr uint32_t PREF_LOCATION_ACCT = 0;    // on the server, for the account
constexpr uint32_t PREF_LOCATION_CHAR = 1;    // on the server, for the current character
constexpr uint32_t PREF_LOCATION_LOCAL = 2;   // in the archive
constexpr uint32_t PREF_LOCATION_COUNT = 3;

constexpr uint32_t PREF_FLAGS = 93;
constexpr uint32_t PREF_VALUES = 41;
constexpr uint32_t PREF_ENUMS = 8;
constexpr uint32_t PREF_STRINGS = 3;
constexpr uint32_t PREF_WINDOWS = 102;
constexpr uint32_t PREF_KEYS = 117;   // key actions of the key map
// What a key map entry may hold besides the key's own code: the code no
// key produces (the key is ignored) or a named key.
constexpr uint32_t PREF_KEY_IGNORED = 116;
constexpr uint32_t PREF_KEY_ACTION_FIRST = 128;
constexpr uint32_t PREF_KEY_ACTION_TERM = 298;

// Defaults that are no number: never reset (the preference starts at 0 and
// keeps its last value), or taken from the graphics suggestion.
constexpr int32_t PREF_DEFAULT_NONE = -1;
constexpr int32_t PREF_DEFAULT_SUGGESTED = -2;
constexpr int32_t PREF_DEFAULT_OS_LANGUAGE = -3;

struct PrefFlagInfo {
    const char16_t* name;   // null unless local
    uint32_t key;
    uint32_t location;
    int32_t defaultValue;   // 0, 1 or one of PREF_DEFAULT_*
};

// A mapped value is stored on the server as a code of its own.
struct PrefMapping {
    uint32_t value;
    uint32_t code;
};
using PrefClampProc = uint32_t (*)(uint32_t pref, uint32_t value);
// The pairs, the first giving the default and the fall-back for an unknown code.
using PrefMappingProc = const PrefMapping* (*)(unsigned* count);

struct PrefValueInfo {
    const char16_t* name;
    uint32_t strict;        // 1: PrefSetValue refuses a value the range would change
    uint32_t key;
    uint32_t location;
    PrefClampProc clampProc;
    PrefMappingProc getMappingProc;
    uint32_t minValue;      // PrefClampValue: a value outside min..max becomes min
    uint32_t maxValue;
    int32_t defaultValue;   // a number, or one of PREF_DEFAULT_*
};

struct PrefEnumInfo {
    const char16_t* name;
    uint32_t count;
    const int32_t* table;
    uint32_t key;
    uint32_t location;
    int32_t defaultValue;   // a value of the table, or one of PREF_DEFAULT_*
};

constexpr uint32_t PREF_STRING_COMPARE_CASE = 1;
struct PrefStringInfo {
    const char16_t* name;
    uint32_t flags;         // PREF_STRING_COMPARE_CASE: compare case-sensitively
    uint32_t key;
    uint32_t location;
};

constexpr uint32_t PREF_WINDOW_DEFAULT_VISIBLE = 1;
struct PrefWindowInfo {
    uint32_t key;
    uint32_t location;
    uint32_t defaultFlags;  // PREF_WINDOW_DEFAULT_VISIBLE
};

// Preferences of the code that reads them here.
constexpr uint32_t PREF_FLAG_CHAT_FILTER_STRICT = 2;
constexpr uint32_t PREF_FLAG_CHAT_FILTER_OFF = 3;
constexpr uint32_t PREF_FLAG_POST_PROCESS = 44;
constexpr uint32_t PREF_VALUE_AUTO_TOURN_PARTY_SORT = 0;
constexpr uint32_t PREF_VALUE_LANGUAGE = 10;
constexpr uint32_t PREF_VALUE_LANGUAGE_AUDIO = 11;
constexpr uint32_t PREF_VALUE_SKILL_LIST_FILTER_RARITY = 16;
constexpr uint32_t PREF_VALUE_SKILL_LIST_SORT_METHOD = 17;
constexpr uint32_t PREF_VALUE_SKILL_LIST_VIEW_MODE = 18;
constexpr uint32_t PREF_VALUE_TEXTURE_LOD = 22;
constexpr uint32_t PREF_VALUE_CAMERA_FOV = 36;
constexpr uint32_t PREF_VALUE_CAMERA_ROTATION_SPEED = 37;
constexpr uint32_t PREF_VALUE_CLOCK_MODE = 40;
constexpr uint32_t PREF_ENUM_REFLECTIONS = 2;
constexpr uint32_t PREF_ENUM_SHADOW_QUALITY = 4;
constexpr uint32_t PREF_ENUM_TERRAIN_QUALITY = 5;
constexpr uint32_t PREF_STRING_EMAIL = 0;
constexpr uint32_t PREF_STRING_SLOT_ORDER = 1;
constexpr uint32_t PREF_STRING_SECURITY_CHARACTER_NAME = 2;
constexpr uint32_t PREF_WINDOW_CHARACTER = 93;

const PrefFlagInfo* PrefGetFlagInfo(uint32_t pref);
const PrefValueInfo* PrefGetValueInfo(uint32_t pref);
const PrefEnumInfo* PrefGetEnumInfo(uint32_t pref);
const PrefStringInfo* PrefGetStringInfo(uint32_t pref);
const PrefWindowInfo* PrefGetWindowInfo(uint32_t pref);

// The first row with that key, in table order.
bool PrefFindFlagByKey(uint32_t key, uint32_t* pref, const PrefFlagInfo** row);
bool PrefFindValueByKey(uint32_t key, uint32_t* pref, const PrefValueInfo** row);
bool PrefFindWindowByKey(uint32_t key, uint32_t* pref, const PrefWindowInfo** row);

// The next row at or after *pref whose location is the given one; false at
// the end. Walk with: for (pref = 0; PrefNextFlag(loc, &pref, &row); ++pref).
bool PrefNextFlag(uint32_t location, uint32_t* pref, const PrefFlagInfo** row);
bool PrefNextValue(uint32_t location, uint32_t* pref, const PrefValueInfo** row);
bool PrefNextEnum(uint32_t location, uint32_t* pref, const PrefEnumInfo** row);
bool PrefNextString(uint32_t location, uint32_t* pref, const PrefStringInfo** row);
bool PrefNextWindow(uint32_t location, uint32_t* pref, const PrefWindowInfo** row);

// The range procedures.
uint32_t PrefClampValue(uint32_t pref, uint32_t value);
uint32_t PrefClampLanguage(uint32_t pref, uint32_t value);
uint32_t PrefClampAudioLanguage(uint32_t pref, uint32_t value);
