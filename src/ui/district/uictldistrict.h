// The district selector: which copy of the current outpost or town the
// player is in (server territory, language, numbered district) and the way
// to another. UiCtlDistrictProc is the heads-up drop list; its last entry
// opens UiCtlDistrictDialogProc, the full choice of region, language and
// district.
//
// Game context only.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t UI_DISTRICT_MISSION_NONE = 877;      // the map table's size
constexpr int32_t UI_DISTRICT_TERRITORY_NONE = 7;
constexpr int32_t UI_DISTRICT_TERRITORY_INTERNATIONAL = -2;
constexpr uint32_t UI_DISTRICT_LANGUAGE_NONE = 18;
constexpr uint32_t UI_DISTRICT_INSTANCE_NONE = uint32_t(-1);
constexpr uint32_t UI_DISTRICT_INSTANCE_ANY = 0;
// The most a drop-list key can hold (its 12-bit field); counts and district
// numbers from the server beyond it are not offered.
constexpr uint32_t UI_DISTRICT_INSTANCE_MAX = 0xFFF;

// The dialog's regions: the territories grouped as their texts group them.
constexpr uint32_t UI_DISTRICT_REGIONS = 6;
constexpr uint32_t UI_DISTRICT_REGION_INTERNATIONAL = 5;

struct UiDistrict {
    uint32_t mission = UI_DISTRICT_MISSION_NONE;
    int32_t territory = UI_DISTRICT_TERRITORY_NONE;
    uint32_t language = UI_DISTRICT_LANGUAGE_NONE;
    uint32_t instance = UI_DISTRICT_INSTANCE_NONE;
    bool operator==(const UiDistrict&) const = default;
};

// Messages to both classes and notifications they raise.
constexpr uint32_t UI_DISTRICT_MSG_SET = 70;               // msg: const UiDistrict*
constexpr uint32_t UI_DISTRICT_MSG_GET_FLAGS = 71;         // the control's; out: uint32_t wait flags
constexpr uint32_t UI_DISTRICT_NOTIFY_CHOSEN = 6;          // param: const UiDistrict* (the control)
constexpr uint32_t UI_DISTRICT_DLG_NOTIFY_CHOSEN = 70;     // param: const UiDistrict*
constexpr uint32_t UI_DISTRICT_DLG_NOTIFY_CANCELLED = 71;
constexpr uint32_t UI_DISTRICT_DLG_NOTIFY_CHANGED = 72;    // param: const UiDistrict*

// Styles: the control asks to travel itself (after a confirmation) instead
// of telling its parent; the drop list takes the frame's full width. The
// dialog's OK button reads "Travel" with its own style 0x1000.
constexpr uint32_t UI_DISTRICT_STYLE_TRAVEL = 0x2000;
constexpr uint32_t UI_DISTRICT_STYLE_FULL_WIDTH = 0x1000;
constexpr uint32_t UI_DISTRICT_DLG_STYLE_TRAVEL = 0x1000;

// The UI bus: the travel request the control broadcasts (UiDistrict), and
// the messages that end its wait for the server.
constexpr uint32_t UI_MSG_DISTRICT_TRAVEL = 0x1000017A;
constexpr uint32_t UI_MSG_DISTRICT_SERVER_A = 0x10000117;
constexpr uint32_t UI_MSG_DISTRICT_SERVER_B = 0x1000012E;   // msg: the value; 0 does not end the wait
constexpr uint32_t UI_MSG_DISTRICT_SERVER_C = 0x10000171;

// Children.
constexpr int32_t UI_DISTRICT_CHILD_LIST = 0;
constexpr int32_t UI_DISTRICT_CHILD_SELECTION_DIALOG = 1;
constexpr int32_t UI_DISTRICT_CHILD_CONFIRM = 2;
constexpr int32_t UI_DISTRICT_DLG_CHILD_OK = 0;
constexpr int32_t UI_DISTRICT_DLG_CHILD_CANCEL = 1;
constexpr int32_t UI_DISTRICT_DLG_CHILD_INSTANCES = 2;
constexpr int32_t UI_DISTRICT_DLG_CHILD_LANGUAGES = 3;
constexpr int32_t UI_DISTRICT_DLG_CHILD_REGIONS = 4;

// The control's waits; each is the flag bit 1 << kind.
enum UiDistrictWait : uint32_t {
    UI_DISTRICT_WAIT_COUNTS = 0,
    UI_DISTRICT_WAIT_SERVER = 1,
    UI_DISTRICT_WAIT_DIALOG = 2,
    UI_DISTRICT_WAIT_CONFIRM = 3,
    UI_DISTRICT_WAITS = 4,
};

int32_t UiCtlDistrictProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCtlDistrictDialogProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The control's flags (tests and neighbours).
uint32_t UiCtlDistrictGetWaitFlags(FrameId frameId);
// Where the control's dialogs (selection, travel confirmation) open: the
// bottom-left corner at the centre of the control's screen rect, moved just
// enough to lie on a screen of the given size.
FramePoint UiDistrictDialogPlace(const FrameRect& control, FrameSize dialog, FrameSize screen);

// ---- Drop-list keys ----------------------------------------------------------

enum UiDistrictEntryKind : uint32_t {
    UI_DISTRICT_ENTRY_ANY = 0,        // a territory and language, any district
    UI_DISTRICT_ENTRY_DIALOG_AT = 1,  // the dialog at the entry's territory and language
    UI_DISTRICT_ENTRY_MORE = 2,       // the dialog at the current district
    UI_DISTRICT_ENTRY_NUMBERED = 3,
};
constexpr uint32_t UI_DISTRICT_KEY_MORE = 0x7122000;

// Territory in bits 24-31, language 16-23 (both read back as signed
// bytes), kind 12-15, instance 0-11 (cut to 12 bits: callers keep
// instances within UI_DISTRICT_INSTANCE_MAX).
uint32_t UiDistrictKeyPack(int32_t territory, uint32_t language, uint32_t kind, uint32_t instance);
struct UiDistrictKey {
    int32_t territory;
    int32_t language;
    uint32_t kind;
    uint32_t instance;
};
UiDistrictKey UiDistrictKeyUnpack(uint32_t key);

// ---- Territories, regions and texts ------------------------------------------

// The text class of a territory (0 to 5), which is also its region; 6 for
// a territory outside the table.
uint32_t UiDistrictTerritoryRegion(int32_t territory);
// The territories of a region, *count of them (0 for no region).
const int32_t* UiDistrictRegionTerritories(uint32_t region, uint32_t* count);
// The language a territory always speaks, or UI_DISTRICT_LANGUAGE_NONE.
uint32_t UiDistrictTerritoryFixedLanguage(int32_t territory);
// The class text of a region.
uint32_t UiDistrictRegionTextId(uint32_t region);
// What the territory's name is made of: the class text and, unless the
// class stands alone, the language whose name follows it (else
// UI_DISTRICT_LANGUAGE_NONE).
struct UiDistrictNameParts {
    uint32_t classTextId;
    uint32_t language;
};
UiDistrictNameParts UiDistrictTerritoryNameParts(int32_t territory, uint32_t districtLanguage);
// Coded texts: the territory's name and a drop-list entry's text.
std::u16string UiDistrictTerritoryName(int32_t territory, uint32_t districtLanguage);
std::u16string UiDistrictEntryText(uint32_t key);

// ---- What the lists are built from -------------------------------------------

// The world the control reads: the real modules unless a test installs a
// table (null members take the real calls).
struct UiDistrictServices {
    int32_t (*homeTerritory)();
    int32_t (*currentTerritory)();
    uint32_t (*uiLanguage)();
    bool (*isTerritoryUsable)(int32_t home, int32_t territory);
    const uint32_t* (*territoryLanguages)(int32_t territory, uint32_t* count);
    uint32_t (*territoryLanguageFor)(int32_t territory, uint32_t language);
    uint32_t (*mapType)(uint32_t mission);
    // 0 never asked for, 1 present, 2 stale.
    uint32_t (*countsStatus)(uint32_t mission, uint32_t territory);
    uint32_t (*count)(uint32_t mission, uint32_t territory, uint32_t language);
    void (*requestCounts)(uint32_t mission, uint32_t territory);
    uint32_t (*preference)(uint32_t value);
    // Where the player is (mission, territory, language), for the
    // comparison before a travel.
    UiDistrict (*location)();
};
void UiDistrictSetServices(const UiDistrictServices* services);
const UiDistrictServices& UiDistrictGetServices();

// The number of numbered districts the list offers for the key: the known
// count (kept within UI_DISTRICT_INSTANCE_MAX), or 1 when none is known or
// it is 0.
uint32_t UiDistrictNumberedCount(uint32_t mission, int32_t territory, uint32_t language);

// The drop list's entries, in order, for current district C and the one
// chosen last (L).
std::vector<uint32_t> UiDistrictListKeys(const UiDistrict& current, const UiDistrict& last);
// The key of the current district's own entry.
uint32_t UiDistrictCurrentKey(const UiDistrict& current);

// The dialog's lists: regions in list order, languages of a region in
// list order, instances (0 the any-district entry first). A home that may
// use no territory gets where the player is: the fallback territory's
// region and the fallback language.
std::vector<uint32_t> UiDistrictDialogRegions(int32_t fallbackTerritory);
std::vector<uint32_t> UiDistrictDialogLanguages(uint32_t region, uint32_t fallbackLanguage);
std::vector<uint32_t> UiDistrictDialogInstances(uint32_t mission, int32_t territory, uint32_t language,
                                                uint32_t extraInstance);
// The district the dialog's selection names.
UiDistrict UiDistrictFromSelection(uint32_t mission, uint32_t region, uint32_t language, uint32_t instance);
