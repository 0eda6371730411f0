// The player's preferences: typed access by a fixed preference number, UI
// messages on changes, and the write-back of each changed location (the
// account and the character to the server, the local ones to the archive)
// a short while after its first change.
//
// Everything runs on the game context's thread, after PrefLoad; a number
// out of range or a call before PrefLoad is a fatal assertion.
#pragma once

#include "client/pref/prconst.h"

#include <cstdint>

struct FramePlacement;

// UI messages broadcast on a change; the record is valid during the call.
constexpr uint32_t UI_MSG_PREF_ENUM_CHANGED = 0x1000013E;     // PrefMsgValue {pref, new index}
constexpr uint32_t UI_MSG_PREF_FLAG_CHANGED = 0x1000013F;     // PrefMsgValue {pref, new value}
constexpr uint32_t UI_MSG_PREF_VALUE_CHANGED = 0x10000140;    // PrefMsgValue {pref, value now held}
constexpr uint32_t UI_MSG_PREF_WINDOW_CHANGED = 0x10000141;   // PrefMsgWindow

struct PrefMsgValue {
    uint32_t pref;
    uint32_t value;
};

// A window's placement: flag bit 0 visible, bits 1 to 5 the anchor bits;
// m1 to m4 its four margins.
constexpr uint32_t PREF_WINDOW_VISIBLE = 0x1;
struct PrefWindow {
    uint32_t flags;
    float m1;
    float m2;
    float m3;
    float m4;
};

struct PrefMsgWindow {
    uint32_t pref;
    const PrefWindow* window;
};

// Flush delays by volatility, in ms.
constexpr uint32_t PREF_FLUSH_DELAY_MS = 3000;          // volatility 0
constexpr uint32_t PREF_FLUSH_DELAY_WINDOW_MS = 30000;  // volatility 1: window placements

// Start-up: defaults, then the local profile (archive file 3) unless the
// "prefresetlocal" switch is given. A second call does nothing.
void PrefLoad();
// Whether PrefLoad ran (a program without preferences has none to read or
// write).
bool PrefIsLoaded();

uint32_t PrefGetFlag(uint32_t pref);
// Only the truth value counts as a change; the value passed is kept.
void PrefSetFlag(uint32_t pref, uint32_t value);

uint32_t PrefGetValue(uint32_t pref);
// Broadcasts the value held afterwards, changed or not. A strict value must
// already lie in its range (fatal otherwise).
void PrefSetValue(uint32_t pref, uint32_t value);

int32_t PrefGetEnum(uint32_t pref);
// A value not in the enumeration's table selects its first entry.
void PrefSetEnum(uint32_t pref, int32_t value);

const char16_t* PrefGetString(uint32_t pref);
// Keeps at most 255 characters. No UI message.
void PrefSetString(uint32_t pref, const char16_t* text);

void PrefGetWindow(uint32_t pref, PrefWindow* window);
bool PrefIsWindowVisible(uint32_t pref);
bool PrefIsWindowDefault(uint32_t pref);
// Margins compare after rounding to whole units.
void PrefSetWindow(uint32_t pref, const PrefWindow* window);
// Returns the visible bit as it was when unchanged.
bool PrefSetWindowVisible(uint32_t pref, bool visible);
void PrefResetWindow(uint32_t pref);
// The same flags and the four margins equal once rounded to whole units.
bool PrefWindowEqual(const PrefWindow& a, const PrefWindow& b);
// A window record and a frame placement hold the same anchors and margins
// in other orders. From a placement: the stored record of pref with its
// anchor bits and margins replaced and its other flag bits (visible among
// them) kept; nothing is stored. To a placement: the anchors and margins
// alone.
void PrefWindowFromPlacement(uint32_t pref, const FramePlacement* placement, PrefWindow* window);
void PrefWindowToPlacement(const PrefWindow* window, FramePlacement* placement);

const uint32_t* PrefGetKeyMap();
void PrefSetKeyMap(uint32_t count, const uint32_t* codes);

// 0 (no filtering) to 3; 3 comes only from the account's home region.
uint32_t PrefGetChatFilterLevel();
void PrefSetChatFilterLevel(uint32_t level);

struct PrefGraphicsSuggestion {
    uint32_t reflections;
    uint32_t terrainQuality;
    uint32_t shadowQuality;
    uint32_t postProcess;
    uint32_t highEnd;   // for the options page's own use
    uint32_t textureLod;
};
void PrefDetectGraphics(bool useDevice, PrefGraphicsSuggestion* out);

// Log-out: forgets the account and character preferences, changes not yet
// sent included.
void PrefResetServerPrefs();
// The server's preference data arrived.
void PrefReceiveAccount(uint32_t bytes, const void* data);
void PrefReceiveCharacter(uint32_t bytes, const void* data);
// Shutdown: writes the local preferences now when they changed.
void PrefFlushLocal();

// ---------------------------------------------------------------------------
// Stored forms

// Writes the local preferences as the profile of archive file 3.
void PrefWriteLocal();
// Builds the record of the account or the character and hands it to the
// server connection.
void PrefSendServerRecord(uint32_t location);
// Applies a record received from the server; records of older versions are
// upgraded first.
void PrefDecodeServerRecord(uint32_t location, uint32_t bytes, const void* data);

// ---------------------------------------------------------------------------
// The services the preferences call in modules that start after them (the
// client interface, the character client, the game data tables and the
// graphics device). The client's start-up installs them; a null member
// means the service is absent.
struct PrefHost {
    // The built-in default key map (PREF_KEYS codes).
    const uint32_t* (*defaultKeyMap)();
    // The account's home region, or -1.
    int32_t (*homeRegion)();
    // The account record for the client interface's account data, which
    // refuses records above 2048 bytes.
    void (*sendAccountData)(uint32_t bytes, const void* data);
    // The character record for the character client.
    void (*sendCharacterData)(uint32_t bytes, const void* data);
    // Capabilities and video memory (bytes) of adapter 0 before any device
    // exists; false when there is none.
    bool (*adapterCaps)(uint32_t* caps, uint64_t* videoMemory);
    // The same of the current device, with its adapter properties c and b.
    bool (*deviceCaps)(uint32_t* caps, uint64_t* videoMemory, uint32_t* c, uint32_t* b);
};
// Null: none of them. The table must stay alive while installed.
void PrefSetHost(const PrefHost* host);
