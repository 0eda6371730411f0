// The entry of the user interface: its start-up and shutdown (the client
// core's game-start and shutdown handlers call them), and the small API the
// other UI modules and the game modules call: the top-level UI state, UI
// sounds, web links, the frame-rate cap and the window-placement anchors.
//
// Game context only.
#pragma once

#include "engine/gr/gr.h"
#include "engine/sound/sndmain.h"

#include <cstdint>

struct GcLoginRecord;

// ---- Start-up and shutdown ---------------------------------------------------

// The whole start-up: the UI context, the graphics device and its display
// mode, the adapter check, the frame system, the key map, the sound
// settings and the forms. On success *device holds a reference to the
// graphics device, which the caller closes, and true is returned; on failure the player has been told, the game context
// is closed and false is returned.
bool UiInitialize(HGrDevice* device, const GcLoginRecord* record);
// Creates the Root frame and binds the frame tree to the form "SCREEN".
void UiCreate();
// Undoes UiInitialize: the frame system, the handlers and the context.
void UiShutdown();

// Makes the graphics device and settles its display mode (the stored one,
// or 800 x 600 when useDefaultMode is set or the adapter lacks it, then the
// fall-backs). *device is the device or null; false when no mode validated.
bool UiInitDisplayMode(HGrDevice* device, uint32_t useDefaultMode);

// The device maker: GrDeviceCreate(0, 0, null) unless the program hands in
// the device it made already (null restores the default).
using UiDeviceCreateProc = HGrDevice (*)();
void UiSetDeviceCreateProc(UiDeviceCreateProc proc);

// The UI's copy of the start-up login record (null before UiInitialize).
const GcLoginRecord* UiGetLoginRecord();
// The start-up password, until the Game frame's automatic log-in has used
// it; UiForgetLoginPassword then overwrites the UI's copy and has the
// program forget its own (the proc the program installs).
void UiForgetLoginPassword();
void UiSetForgetPasswordProc(void (*proc)());

// ---- Top-level state ---------------------------------------------------------

// The Game frame's answer to UI_MSG_GET_STATE, UI_STATE_NONE (10) without one.
uint32_t UiGetState();

// ---- Sounds ------------------------------------------------------------------

// A 2-D interface sound; single: not started while one of the same plays.
HSound UiPlaySound(const char16_t* fileName, const void* single);
constexpr uint32_t UI_SOUND_FLAGS = 0x2042;
constexpr uint32_t UI_SOUND_FLAGS_SINGLE = 0x2062;

// ---- Web links -----------------------------------------------------------------

// Broadcast UI_MSG_OPEN_URL with the address; the Root frame asks the player
// when the preferences want it and then hands the address to the shell.
void UiOpenUrlById(uint32_t urlId);
void UiOpenUrl(const char* url);
void UiOpenUrlW(const char16_t* url);
bool UiIsWikiUrl(const char* url);

// ---- Frame rate ---------------------------------------------------------------

// The frame-rate cap: 0 asks for the most (400); the "fps" switch or the
// preference "FpsLimit" and vertical sync shape it (0: no pacing).
void UiSetFrameRate(uint32_t rate);

struct UiFrameRateInputs {
    uint32_t rate;
    bool hasDevice;
    uint32_t displayRefresh;   // device metric 22, 0 when unknown
    uint32_t verticalSync;     // device metric 15
    uint32_t fpsSwitch;        // 0: not given
    int32_t fpsLimit;          // enumeration "FpsLimit": 0 none, 1 30, 2 60, 3 the refresh rate
};
uint32_t UiComputeFrameRate(const UiFrameRateInputs& in);

// ---- Texts and placement ----------------------------------------------------------

// The name text of a territory (0..6, -2 international); 100298 for others.
uint32_t UiGetTerritoryTextId(int32_t territory);

// The skill's icon file id: the alternate icon in home regions 5 and 6
// when the skill has one; 0 for a skill past the table.
uint32_t UiSkillGetIconFileId(uint32_t skill);

// The edges a placed window keeps its distance to.
constexpr uint32_t UI_ANCHOR_LEFT = 2;
constexpr uint32_t UI_ANCHOR_TOP = 4;
constexpr uint32_t UI_ANCHOR_RIGHT = 8;
constexpr uint32_t UI_ANCHOR_BOTTOM = 16;
struct UiPoint {
    float x, y;
};
uint32_t UiPlacementGetAnchor(UiPoint position, UiPoint size, UiPoint containerSize, uint32_t noCentre);
