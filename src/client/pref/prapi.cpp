/*
 * Holds the preferences in memory as flags, numbers, enum indexes, strings, windows and a key map,
 * and decides when changes are written out. PrefLoad fills in defaults and then reads the local
 * store; most public calls assert until it has run. Public setters check their arguments and go on
 * to the IPref setters, which drop a value that changes nothing, store the rest and mark the
 * location dirty when asked. MarkDirty arms a timer for the location, and FlushTimer writes the
 * local store or sends the account or character record. Defaults are set without the dirty mark,
 * so filling them in schedules no write.
 */
#include "client/pref/pref.h"

#include "core/error/error.h"
#include "base/os/oslocale.h"
#include "base/rtl/log/log.h"
#include "base/rtl/math/math.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/str/str.h"
#include "base/rtl/context/clienttime.h"
#include "client/param/param.h"
#include "client/pref/pref_internal.h"
#include "engine/event/event.h"
#include "engine/gr/gr.h"

#include <initializer_list>

namespace {

constexpr unsigned STRING_CHARS = 256;   // at most 255 kept
// Larger than any real delay, so the minimum taken in MarkDirty picks the delay of the first
// change.
constexpr uint32_t NO_DELAY = 0xFFFFFFFF;
// Indexed by the volatility passed to MarkDirty: 0 for flags, values, enums, strings and the key
// map, 1 for windows.
const uint32_t s_delay[] = {PREF_FLUSH_DELAY_MS, PREF_FLUSH_DELAY_WINDOW_MS};

struct KeyCode {
    uint32_t key;
    uint32_t code;
};

bool s_initialized;
uint32_t s_flags[PREF_FLAGS];
uint32_t s_values[PREF_VALUES];
// The stored code of each mapped value whose code differs from the value,
// sorted by key.
KeyCode s_codes[PREF_VALUES];
unsigned s_codeCount;
// Positions in the row's table, not the enum values themselves: UiScale's table is -1, 0, 1, 2, so
// its value 0 is held here as 1.
uint32_t s_enums[PREF_ENUMS];
char16_t s_strings[PREF_STRINGS][STRING_CHARS];
PrefWindow s_windows[PREF_WINDOWS];
uint32_t s_keyMap[PREF_KEYS];

// One bit per location, 1 << location. MarkDirty sets the bit here and in s_pendingFlags, and
// ForgetLocation clears both.
uint32_t s_dirtyFlags;
uint32_t s_pendingFlags;
uint32_t s_firstChange[PREF_LOCATION_COUNT];
uint32_t s_flushDelay[PREF_LOCATION_COUNT];

const PrefHost s_noHost = {};
// Never null: without a host it points at an empty entry, so callers test the single proc and not
// the host.
const PrefHost* s_host = &s_noHost;

void CheckInitialized() { ASSERT(s_initialized); }

// ---------------------------------------------------------------------------
// Dirty marks and the flush timers

void FlushTimer(const EventInfo* info, const void* payload);

// Leaves the location with nothing to write. The timer is not touched here, so code that drops
// changes outside the timer has to remove it as well, or FlushTimer could find nothing dirty and
// assert.
void ForgetLocation(uint32_t location) {
    s_flushDelay[location] = NO_DELAY;
    s_dirtyFlags &= ~(1u << location);
    s_pendingFlags &= ~(1u << location);
    s_firstChange[location] = TimeGetMs();
}

// A location is written a fixed delay after its first change since it was
// last written; later changes never postpone it, and a change of a shorter
// delay brings it forward.
void MarkDirty(uint32_t location, uint32_t volatility) {
    ASSERT(location < PREF_LOCATION_COUNT);
    ASSERT_MSG(volatility < 2, "volatility < arrsize(s_delay)");
    // During playback the new value still takes effect in memory, but no write is scheduled.
    if (EventContextIsPlayback())
        return;
    uint32_t now = TimeGetMs();
    uint32_t bit = 1u << location;
    uint32_t elapsed = 0;
    if (!(s_pendingFlags & bit)) {
        s_pendingFlags |= bit;
        s_firstChange[location] = now;
    } else {
        // Unsigned subtraction gives the right gap even when the millisecond clock wraps:
        // 0x00000010 - 0xFFFFFFF0 is 32.
        elapsed = now - s_firstChange[location];
    }
    // Time already waited is taken off. With a delay of 5000 ms, changes of the same kind at 0 and
    // 2000 ms arm 5000 and then 3000, both due at 5000. Once the delay has run out the result is
    // 0; without the test the unsigned subtraction would wrap to a huge wait.
    uint32_t remaining = s_delay[volatility] > elapsed ? s_delay[volatility] - elapsed : 0;
    uint32_t delay = remaining < s_flushDelay[location] ? remaining : s_flushDelay[location];
    // The old timer goes first, so that changes in a row do not pile up timers for one location.
    EventRemoveTimer(FlushTimer, location);
    EventAddTimer(float(delay) / 1000.0f, FlushTimer, location);
    s_dirtyFlags |= bit;
    s_flushDelay[location] = delay;
}

void FlushLocation(uint32_t location) {
    switch (location) {
    case PREF_LOCATION_ACCT:
    case PREF_LOCATION_CHAR: PrefSendServerRecord(location); break;
    case PREF_LOCATION_LOCAL: PrefWriteLocal(); break;
    default: ASSERT_NO_DEFAULT(location);
    }
    ForgetLocation(location);
}

void FlushTimer(const EventInfo*, const void* payload) {
    uint32_t location = uint32_t(static_cast<const EventTimerPayload*>(payload)->argument);
    ASSERT(s_dirtyFlags != 0);
    // The assertion above passes when any location is dirty, so this location's own bit still has
    // to be tested.
    if (s_dirtyFlags & (1u << location))
        FlushLocation(location);
}

// ---------------------------------------------------------------------------
// Values and their stored codes

const PrefMapping* MappingOf(const PrefValueInfo* row, unsigned* count) {
    const PrefMapping* table = row->getMappingProc(count);
    // Callers read entry 0 without looking at the count, so an empty table must stop here.
    ASSERT_MSG(*count, "tableSize");
    ASSERT_MSG(table, "mappingPtr");
    return table;
}

// Keeps s_codes sorted by key and free of duplicates: an existing entry is overwritten, a new one
// is inserted at its place, and keep == false removes the entry if there is one. With key 0x1B
// present, adding 0x19 stops at index 0, moves 0x1B to index 1 and writes 0x19 in front. There is
// room for one entry per value, and the keys of the value table are unique, so the array cannot
// overflow.
void KeepCode(uint32_t key, uint32_t code, bool keep) {
    unsigned at = 0;
    while (at < s_codeCount && s_codes[at].key < key)
        ++at;
    bool present = at < s_codeCount && s_codes[at].key == key;
    if (keep) {
        if (!present) {
            MemMove(&s_codes[at + 1], &s_codes[at], (s_codeCount - at) * sizeof(KeyCode));
            ++s_codeCount;
        }
        s_codes[at] = {key, code};
    } else if (present) {
        --s_codeCount;
        MemMove(&s_codes[at], &s_codes[at + 1], (s_codeCount - at) * sizeof(KeyCode));
    }
}

// ---------------------------------------------------------------------------
// Windows

void WindowChanged(uint32_t pref) {
    // The message points at the live entry, so callers store the new window before they call this.
    PrefMsgWindow msg = {pref, &s_windows[pref]};
    IPref::Broadcast(UI_MSG_PREF_WINDOW_CHANGED, &msg);
}

void CheckWindow(uint32_t pref) {
    CheckInitialized();
    ASSERT(pref < PREF_WINDOWS);
}

// ---------------------------------------------------------------------------
// Defaults

void AccountDefaults() {
    IPref::SetString(PREF_STRING_SLOT_ORDER, u"", false);
    const PrefFlagInfo* flag;
    // PrefNextFlag searches from pref itself, so the increment is what moves past the row just
    // handled. A row with a negative default is passed over and its flag keeps what it held.
    for (uint32_t pref = 0; PrefNextFlag(PREF_LOCATION_ACCT, &pref, &flag); ++pref)
        if (flag->defaultValue >= 0)
            IPref::SetFlag(pref, uint32_t(flag->defaultValue), false);
    for (uint32_t pref : {PREF_VALUE_AUTO_TOURN_PARTY_SORT, PREF_VALUE_SKILL_LIST_FILTER_RARITY,
                          PREF_VALUE_SKILL_LIST_SORT_METHOD, PREF_VALUE_SKILL_LIST_VIEW_MODE}) {
        unsigned count;
        // The default of a mapped value is the first entry of its mapping table, not the default
        // column of its row, so the order of those tables matters.
        IPref::SetValue(pref, MappingOf(PrefGetValueInfo(pref), &count)[0].value, false);
    }
    IPref::SetValue(PREF_VALUE_CLOCK_MODE, 0, false);
    static const uint32_t s_unbound[PREF_KEYS] = {};
    // SetKeyMap only stores the codes; InstallKeyMap has to follow for them to be put to use.
    // Without a host map each key gets 0.
    IPref::SetKeyMap(s_host->defaultKeyMap ? s_host->defaultKeyMap() : s_unbound, false);
    IPref::InstallKeyMap();
}

void CharacterDefaults() {
    const PrefFlagInfo* flag;
    for (uint32_t pref = 0; PrefNextFlag(PREF_LOCATION_CHAR, &pref, &flag); ++pref)
        if (flag->defaultValue >= 0)
            IPref::SetFlag(pref, uint32_t(flag->defaultValue), false);
}

// A value missing from the table gives index 0. For UiScale, 2 gives index 3, while 9 gives index
// 0, which reads back as -1.
uint32_t EnumIndexOf(const PrefEnumInfo* row, int32_t value) {
    ASSERT_MSG(row->count, "tableCount");
    for (uint32_t index = 0; index < row->count; ++index)
        if (row->table[index] == value)
            return index;
    return 0;
}

void LocalDefaults() {
    uint32_t language = OsGetUserLanguage();
    // Both languages pass through the clamp procs of their rows, so a system language the client
    // lacks is replaced on the way in.
    IPref::SetValue(PREF_VALUE_LANGUAGE, language, false);
    IPref::SetValue(PREF_VALUE_LANGUAGE_AUDIO, language, false);

    PrefGraphicsSuggestion suggestion;
    // Asks for the adapter's figures, not a device's. The suggestions go in before the loops
    // below, which skip rows marked as suggested and so leave them standing.
    PrefDetectGraphics(false, &suggestion);
    IPref::SetEnumIndex(PREF_ENUM_REFLECTIONS, EnumIndexOf(PrefGetEnumInfo(PREF_ENUM_REFLECTIONS),
                                                           int32_t(suggestion.reflections)), false);
    IPref::SetEnumIndex(PREF_ENUM_TERRAIN_QUALITY, EnumIndexOf(PrefGetEnumInfo(PREF_ENUM_TERRAIN_QUALITY),
                                                               int32_t(suggestion.terrainQuality)), false);
    IPref::SetEnumIndex(PREF_ENUM_SHADOW_QUALITY, EnumIndexOf(PrefGetEnumInfo(PREF_ENUM_SHADOW_QUALITY),
                                                              int32_t(suggestion.shadowQuality)), false);
    IPref::SetFlag(PREF_FLAG_POST_PROCESS, suggestion.postProcess, false);
    IPref::SetValue(PREF_VALUE_TEXTURE_LOD, suggestion.textureLod, false);

    const PrefFlagInfo* flag;
    for (uint32_t pref = 0; PrefNextFlag(PREF_LOCATION_LOCAL, &pref, &flag); ++pref)
        if (flag->defaultValue >= 0)
            IPref::SetFlag(pref, uint32_t(flag->defaultValue), false);
    const PrefValueInfo* value;
    for (uint32_t pref = 0; PrefNextValue(PREF_LOCATION_LOCAL, &pref, &value); ++pref)
        if (value->defaultValue >= 0)
            IPref::SetValue(pref, uint32_t(value->defaultValue), false);
    const PrefEnumInfo* enumRow;
    // Compared with the two markers by name, not by sign as above, because an enum value may
    // itself be negative, as -1 is for UiScale.
    for (uint32_t pref = 0; PrefNextEnum(PREF_LOCATION_LOCAL, &pref, &enumRow); ++pref)
        if (enumRow->defaultValue != PREF_DEFAULT_NONE && enumRow->defaultValue != PREF_DEFAULT_SUGGESTED)
            IPref::SetEnumIndex(pref, EnumIndexOf(enumRow, enumRow->defaultValue), false);
    // The districts last visited start afresh with every run.
    for (uint32_t pref = 3; pref <= 6; ++pref)
        IPref::SetValue(pref, uint32_t(PrefGetValueInfo(pref)->defaultValue), false);
}

}  // namespace

bool PrefWindowEqual(const PrefWindow& a, const PrefWindow& b) {
    // Flags must match exactly, the other fields only after rounding: 10.2 and 10.4 both round to
    // 10 and count as equal. SetWindow then keeps the old numbers and reports no change.
    return a.flags == b.flags && MathRoundToInt(a.m1) == MathRoundToInt(b.m1) &&
           MathRoundToInt(a.m2) == MathRoundToInt(b.m2) && MathRoundToInt(a.m3) == MathRoundToInt(b.m3) &&
           MathRoundToInt(a.m4) == MathRoundToInt(b.m4);
}

// ---------------------------------------------------------------------------
// Internal setters

void IPref::SetFlag(uint32_t pref, uint32_t value, bool markDirty) {
    // Compares truth, not numbers: setting 2 over 1 is no change, and 1 stays stored.
    if ((value != 0) == (s_flags[pref] != 0))
        return;
    s_flags[pref] = value;
    if (markDirty)
        MarkDirty(PrefGetFlagInfo(pref)->location, 0);
    PrefMsgValue msg = {pref, value};
    Broadcast(UI_MSG_PREF_FLAG_CHANGED, &msg);
}

uint32_t IPref::GetEnumIndex(uint32_t pref) { return s_enums[pref]; }

void IPref::SetEnumIndex(uint32_t pref, uint32_t index, bool markDirty) {
    ASSERT(index < PrefGetEnumInfo(pref)->count);
    if (index == s_enums[pref])
        return;
    s_enums[pref] = index;
    if (markDirty)
        MarkDirty(PrefGetEnumInfo(pref)->location, 0);
    PrefMsgValue msg = {pref, index};
    Broadcast(UI_MSG_PREF_ENUM_CHANGED, &msg);
}

void IPref::SetValue(uint32_t pref, uint32_t value, bool markDirty) {
    const PrefValueInfo* row = PrefGetValueInfo(pref);
    // Clamping comes before the comparison, so an out-of-range request that lands on the current
    // value changes nothing.
    if (row->clampProc)
        value = row->clampProc(pref, value);
    if (value == s_values[pref])
        return;
    s_values[pref] = value;
    if (row->getMappingProc) {
        unsigned count;
        const PrefMapping* table = MappingOf(row, &count);
        const PrefMapping* pair = table;
        while (pair != table + count && pair->value != value)
            ++pair;
        // A mapped value must appear in its table; there is no fallback in this direction.
        ASSERT_MSG(pair != table + count, "mappingPtr != mappingTerm");
        uint32_t code = pair->code;
        // An entry is kept only where code and value differ. AutoTournPartySort pairs 1 with 0, so
        // both of its values need one. GetValueCode relies on this and returns the value itself
        // when it finds no entry.
        KeepCode(row->key, code, code != value);
    }
    if (markDirty)
        MarkDirty(row->location, 0);
}

uint32_t IPref::GetValueCode(uint32_t pref) {
    uint32_t key = PrefGetValueInfo(pref)->key;
    for (unsigned i = 0; i < s_codeCount; ++i)
        if (s_codes[i].key == key)
            return s_codes[i].code;
    return s_values[pref];
}

void IPref::SetValueFromCode(uint32_t pref, uint32_t code, bool markDirty) {
    const PrefValueInfo* row = PrefGetValueInfo(pref);
    if (!row->getMappingProc) {
        SetValue(pref, code, markDirty);
        return;
    }
    unsigned count;
    const PrefMapping* table = MappingOf(row, &count);
    // An unknown code falls back to the first entry, the same one AccountDefaults uses.
    const PrefMapping* pair = table;
    for (unsigned i = 0; i < count; ++i)
        if (table[i].code == code) {
            pair = &table[i];
            break;
        }
    SetValue(pref, pair->value, markDirty);
}

void IPref::SetString(uint32_t pref, const char16_t* text, bool markDirty) {
    const PrefStringInfo* row = PrefGetStringInfo(pref);
    // Unless the row asks for case, a change of case alone is dropped and the old spelling stays.
    bool same = (row->flags & PREF_STRING_COMPARE_CASE) ? !StrCmp(text, s_strings[pref])
                                                        : !StrCmpI(text, s_strings[pref]);
    if (same)
        return;
    StrCopy(s_strings[pref], text, STRING_CHARS);
    if (markDirty)
        MarkDirty(row->location, 0);
}

void IPref::DefaultWindow(uint32_t pref, PrefWindow* window) {
    *window = {};
    // Gives 3 for a row marked visible by default and 2 for the others; the remaining fields stay
    // zero.
    window->flags = 2 | (PrefGetWindowInfo(pref)->defaultFlags & PREF_WINDOW_DEFAULT_VISIBLE ? 1 : 0);
}

void IPref::SetWindow(uint32_t pref, const PrefWindow* window, bool markDirty) {
    if (PrefWindowEqual(*window, s_windows[pref]))
        return;
    s_windows[pref] = *window;
    if (markDirty)
        MarkDirty(PrefGetWindowInfo(pref)->location, 1);
    WindowChanged(pref);
}

void IPref::SetKeyMap(const uint32_t* codes, bool markDirty) {
    if (!MemCmp(codes, s_keyMap, sizeof(s_keyMap)))
        return;
    MemCopy(s_keyMap, codes, sizeof(s_keyMap));
    if (markDirty)
        MarkDirty(PREF_LOCATION_ACCT, 0);
}

const PrefHost* IPref::Host() { return s_host; }

// Windows and flush delays are left as they are because the next PrefLoad sets them again.
void IPref::ResetForTesting() {
    s_initialized = false;
    MemZero(s_flags, sizeof(s_flags));
    MemZero(s_values, sizeof(s_values));
    s_codeCount = 0;
    MemZero(s_enums, sizeof(s_enums));
    MemZero(s_strings, sizeof(s_strings));
    MemZero(s_keyMap, sizeof(s_keyMap));
    s_dirtyFlags = 0;
    s_pendingFlags = 0;
}

// Keeps the pointer, not a copy, so the host must outlive its use here. Null goes back to the
// empty host.
void PrefSetHost(const PrefHost* host) { s_host = host ? host : &s_noHost; }

// ---------------------------------------------------------------------------
// Start-up

void PrefLoad() {
    if (s_initialized)
        return;
    // Set before the defaults, because their broadcasts may reach a listener that calls a public
    // getter, and those assert this flag.
    s_initialized = true;
    for (uint32_t location = 0; location < PREF_LOCATION_COUNT; ++location)
        ForgetLocation(location);
    for (uint32_t pref = 0; pref < PREF_WINDOWS; ++pref)
        IPref::DefaultWindow(pref, &s_windows[pref]);
    AccountDefaults();
    CharacterDefaults();
    LocalDefaults();
    // With this switch the local store is not read and the defaults stand.
    if (ParamGetFlag(PARAM_FLAG_PREFRESETLOCAL))
        return;
    IPref::ReadLocal();
}

// ---------------------------------------------------------------------------
// Flags, values, enumerations, strings

bool PrefIsLoaded() { return s_initialized; }

uint32_t PrefGetFlag(uint32_t pref) {
    CheckInitialized();
    ASSERT(pref < PREF_FLAGS);
    return s_flags[pref];
}

void PrefSetFlag(uint32_t pref, uint32_t value) {
    CheckInitialized();
    ASSERT(pref < PREF_FLAGS);
    IPref::SetFlag(pref, value, true);
}

uint32_t PrefGetValue(uint32_t pref) {
    CheckInitialized();
    ASSERT(pref < PREF_VALUES);
    return s_values[pref];
}

void PrefSetValue(uint32_t pref, uint32_t value) {
    CheckInitialized();
    ASSERT(pref < PREF_VALUES);
    const PrefValueInfo* row = PrefGetValueInfo(pref);
    // A strict row treats an out-of-range value as a caller's mistake: 150 for VolMusic, whose
    // range is 0 to 100, clamps to 0, is logged and asserts. Other rows are clamped silently, as
    // CameraFov takes 120 and stores 50.
    if (row->strict && row->clampProc) {
        uint32_t clientValue = value;
        uint32_t clampedValue = row->clampProc(pref, value);
        if (clampedValue != clientValue) {
            LogMsg(LOG_SEVERITY_ERROR, "Pref: Client value out of range (pref: %u, value: %u, clamped: %u)", pref, clientValue,
                   clampedValue);
            ASSERT(clampedValue == clientValue);
        }
    }
    IPref::SetValue(pref, value, true);
    // Sends the stored value, after clamping, even when nothing changed. IPref::SetValue does not
    // broadcast, so defaults set through it go unannounced.
    PrefMsgValue msg = {pref, s_values[pref]};
    IPref::Broadcast(UI_MSG_PREF_VALUE_CHANGED, &msg);
}

int32_t PrefGetEnum(uint32_t pref) {
    CheckInitialized();
    ASSERT(pref < PREF_ENUMS);
    return PrefGetEnumInfo(pref)->table[s_enums[pref]];
}

void PrefSetEnum(uint32_t pref, int32_t value) {
    CheckInitialized();
    ASSERT(pref < PREF_ENUMS);
    IPref::SetEnumIndex(pref, EnumIndexOf(PrefGetEnumInfo(pref), value), true);
}

const char16_t* PrefGetString(uint32_t pref) {
    CheckInitialized();
    ASSERT(pref < PREF_STRINGS);
    // Points into the live buffer: a later PrefSetString for the same pref changes the text under
    // the caller.
    return s_strings[pref];
}

void PrefSetString(uint32_t pref, const char16_t* text) {
    CheckInitialized();
    ASSERT(pref < PREF_STRINGS);
    ASSERT_MSG(text, "string");
    IPref::SetString(pref, text, true);
}

// ---------------------------------------------------------------------------
// Windows

void PrefGetWindow(uint32_t pref, PrefWindow* window) {
    CheckWindow(pref);
    *window = s_windows[pref];
}

bool PrefIsWindowVisible(uint32_t pref) {
    CheckWindow(pref);
    return s_windows[pref].flags & PREF_WINDOW_VISIBLE;
}

bool PrefIsWindowDefault(uint32_t pref) {
    CheckWindow(pref);
    PrefWindow window;
    IPref::DefaultWindow(pref, &window);
    return PrefWindowEqual(window, s_windows[pref]);
}

void PrefSetWindow(uint32_t pref, const PrefWindow* window) {
    CheckWindow(pref);
    IPref::SetWindow(pref, window, true);
}

// Checks the range only: the UI may hide its windows before the load.
bool PrefSetWindowVisible(uint32_t pref, bool visible) {
    ASSERT(pref < PREF_WINDOWS);
    bool was = s_windows[pref].flags & PREF_WINDOW_VISIBLE;
    if (was == visible)
        return was;
    s_windows[pref].flags ^= PREF_WINDOW_VISIBLE;
    MarkDirty(PrefGetWindowInfo(pref)->location, 1);
    WindowChanged(pref);
    return visible;
}

void PrefResetWindow(uint32_t pref) {
    CheckWindow(pref);
    PrefWindow window;
    IPref::DefaultWindow(pref, &window);
    IPref::SetWindow(pref, &window, true);
}

// ---------------------------------------------------------------------------
// Key map and chat filter

const uint32_t* PrefGetKeyMap() {
    CheckInitialized();
    return s_keyMap;
}

void PrefSetKeyMap(uint32_t count, const uint32_t* codes) {
    CheckInitialized();
    ASSERT_MSG(count == PREF_KEYS, "count == KEYS");
    // Tested here as well as in IPref::SetKeyMap, so that an unchanged map is not installed again.
    if (!MemCmp(codes, s_keyMap, sizeof(s_keyMap)))
        return;
    IPref::SetKeyMap(codes, true);
    IPref::InstallKeyMap();
}

uint32_t PrefGetChatFilterLevel() {
    CheckInitialized();
    int32_t region = s_host->homeRegion ? s_host->homeRegion() : -1;
    // The region overrides both flags. After that strict wins over off, and with neither set the
    // level is 1.
    if (region == 5 || region == 6)
        return 3;
    if (s_flags[PREF_FLAG_CHAT_FILTER_STRICT])
        return 2;
    if (s_flags[PREF_FLAG_CHAT_FILTER_OFF])
        return 0;
    return 1;
}

void PrefSetChatFilterLevel(uint32_t level) {
    // Levels other than 0 and 2 clear both flags, so setting 3 reads back as 1 unless the region
    // forces 3.
    PrefSetFlag(PREF_FLAG_CHAT_FILTER_STRICT, level == 2);
    PrefSetFlag(PREF_FLAG_CHAT_FILTER_OFF, level == 0);
}

// ---------------------------------------------------------------------------
// Graphics suggestion

void PrefDetectGraphics(bool useDevice, PrefGraphicsSuggestion* out) {
    uint32_t caps = 0;
    uint64_t memory = 0;
    // The adapter path leaves c and b at 1, so without a device reflections stop at 2 and highEnd
    // stays false, as it needs c >= 2.
    uint32_t c = 1;
    uint32_t b = 1;
    if (useDevice) {
        if (!s_host->deviceCaps || !s_host->deviceCaps(&caps, &memory, &c, &b)) {
            caps = 0;
            memory = 0;
            c = b = 0;
        }
    } else if (!s_host->adapterCaps || !s_host->adapterCaps(&caps, &memory)) {
        caps = 0;
        memory = 0;
    }
    // Rounds to the nearest whole megabyte by adding half of one: 31.5 MB counts as 32 and so
    // passes the mb >= 32 test.
    uint64_t mb = (memory + 0x80000) >> 20;
    bool e = caps & GR_CAPS_HARDWARE_TNL;
    bool shaders = caps & GR_CAPS_PS_1_1;
    bool highCaps = caps & GR_CAPS_VS_1_1;
    out->reflections = !(e && mb >= 32) ? 0 : b < 1 ? 1 : b >= 2 ? 3 : 2;
    // The limits differ at the edge: exactly 32 MB is enough for reflections, but terrain quality
    // 3 and shadow quality 2 need more. When the caps query fails, the results are reflections 0,
    // terrain 1, shadows 1, both booleans false and textureLod 2.
    out->terrainQuality = !(mb >= 16 && e && (c || b)) ? 1 : (mb > 32 && shaders) ? 3 : 2;
    out->shadowQuality = (mb > 32 && b >= 1) ? 2 : 1;
    out->postProcess = shaders && mb >= 64 && highCaps && c >= 1;
    out->highEnd = shaders && highCaps && c >= 2;
    out->textureLod = mb <= 8 ? 2 : mb <= 16 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Log-in, log-out, shutdown

void PrefResetServerPrefs() {
    CheckInitialized();
    for (uint32_t location : {PREF_LOCATION_ACCT, PREF_LOCATION_CHAR}) {
        // Unsent account and character changes are dropped, not sent, and their timers go with
        // them.
        ForgetLocation(location);
        EventRemoveTimer(FlushTimer, location);
    }
    for (uint32_t pref = 0; pref < PREF_WINDOWS; ++pref) {
        PrefWindow window;
        IPref::DefaultWindow(pref, &window);
        IPref::SetWindow(pref, &window, false);
    }
    AccountDefaults();
    CharacterDefaults();
}

void PrefReceiveAccount(uint32_t bytes, const void* data) {
    CheckInitialized();
    ASSERT(bytes || !data);
    PrefDecodeServerRecord(PREF_LOCATION_ACCT, bytes, data);
    IPref::InstallKeyMap();
}

void PrefReceiveCharacter(uint32_t bytes, const void* data) {
    CheckInitialized();
    ASSERT(bytes || !data);
    if (s_windows[PREF_WINDOW_CHARACTER].flags & PREF_WINDOW_VISIBLE) {
        // Edits a copy, because SetWindow compares with the stored entry; clearing the bit in
        // place would look like no change and send no message.
        PrefWindow window = s_windows[PREF_WINDOW_CHARACTER];
        window.flags &= ~PREF_WINDOW_VISIBLE;
        IPref::SetWindow(PREF_WINDOW_CHARACTER, &window, false);
    }
    PrefDecodeServerRecord(PREF_LOCATION_CHAR, bytes, data);
}

void PrefFlushLocal() {
    if (!s_initialized || !(s_dirtyFlags & (1u << PREF_LOCATION_LOCAL)) || EventContextIsPlayback())
        return;
    // The timer goes with the write: firing later with nothing dirty would
    // trip the timer's own check.
    EventRemoveTimer(FlushTimer, PREF_LOCATION_LOCAL);
    FlushLocation(PREF_LOCATION_LOCAL);
}
