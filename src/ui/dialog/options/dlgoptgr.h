// The Graphics page of the options dialog: the display mode (a window size
// or a full-screen resolution with its refresh rate), multisampling, the
// interface scale and an overall quality; its Advanced panel sets each
// quality setting, the frame-rate limit, gamma and five switches. A display
// change that needs the player's word opens a count-down that reverts it
// after 15 seconds; one the device cannot take is reverted at once.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

int32_t UiOptGraphicsProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiOptGraphicsAdvancedProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The count-down: create parameter = the coded text of its message.
int32_t UiDlgTimeoutProc(const FrameMsgHdr* hdr, void* msg, void* out);

constexpr uint32_t UI_DLG_TIMEOUT_SECONDS = 15;
// The count-down's notifications to its parent (its message dialog's
// buttons: revert, keep).
constexpr uint32_t UI_DLG_TIMEOUT_NOTIFY_REVERT = 9;
constexpr uint32_t UI_DLG_TIMEOUT_NOTIFY_KEEP = 11;

// The Advanced panel reads every setting again.
constexpr uint32_t UI_OPT_GRAPHICS_ADVANCED_MSG_REFRESH = 70;

enum UiOptGraphicsChild : int32_t {
    UI_OPT_GR_ADVANCED = 0,
    UI_OPT_GR_TEXT_RESOLUTION = 1,
    UI_OPT_GR_TEXT_REFRESH = 2,
    UI_OPT_GR_TEXT_MULTISAMPLE = 3,
    UI_OPT_GR_TEXT_QUALITY = 4,
    UI_OPT_GR_TEXT_QUALITY_LOW = 5,
    UI_OPT_GR_TEXT_QUALITY_HIGH = 6,
    UI_OPT_GR_TEXT_SCALE = 7,
    UI_OPT_GR_COUNTDOWN = 8,
    UI_OPT_GR_INVALID_MODE = 9,
    UI_OPT_GR_HEADER = 10,
    UI_OPT_GR_RESOLUTION = 11,
    UI_OPT_GR_REFRESH = 12,
    UI_OPT_GR_MULTISAMPLE = 13,
    UI_OPT_GR_QUALITY = 14,
    UI_OPT_GR_SCALE = 15,
};

enum UiOptGraphicsAdvancedChild : int32_t {
    UI_OPT_GRA_TERRAIN = 15,
    UI_OPT_GRA_REFLECTIONS = 16,
    UI_OPT_GRA_TEXTURES = 17,
    UI_OPT_GRA_SHADOWS = 18,
    UI_OPT_GRA_SHADERS = 19,
    UI_OPT_GRA_FPS = 20,
    UI_OPT_GRA_GAMMA = 21,
    UI_OPT_GRA_FORCE_FILTERING = 8,
    UI_OPT_GRA_POST_PROCESS = 9,
    UI_OPT_GRA_VSYNC = 10,
    UI_OPT_GRA_PLAYER_RESOLUTION = 11,
    UI_OPT_GRA_NO_LOD = 12,
    UI_OPT_GRA_INTERFACE = 13,
    UI_OPT_GRA_AUTO_DETECT = 14,
};

// Gamma: the slider's 0..1000 and the device's 16.16 metric.
uint32_t UiOptGammaMetric(uint32_t slider);
uint32_t UiOptGammaSlider(uint32_t metric);

// One row of the quality presets: what the quality slider's value writes.
struct UiOptGraphicsPreset {
    uint32_t terrain;       // map pref 2, enum 5, metric 9, enum 3
    uint32_t reflections;   // map pref 1, enum 2
    uint32_t filtering;     // metric 12, value 23
    uint32_t shadows;       // agent view pref 0, enum 4
    uint32_t textureLod;    // metric 13, value 22
    uint32_t postProcess;   // flag 44
    uint32_t playerResolution;   // flag 82
};
const UiOptGraphicsPreset& UiOptGraphicsGetPreset(uint32_t slider);

// What the page does when the device takes neither the new display mode nor
// the old one: the alert with built-in text 60, then the program's exit.
// Tests put their own in its place (null: the real one again).
using UiOptGraphicsAlertProc = void (*)(const char16_t* message);
void UiOptGraphicsSetModeFailure(UiOptGraphicsAlertProc proc);

// The world the quality settings reach: the map's and the agent views'
// preferences and post-processing. The program installs the real modules
// (ui/dialog/options/live); without them the page keeps the values itself.
struct UiOptGraphicsWorld {
    uint32_t (*mapGetPref)(uint32_t pref);
    void (*mapSetPref)(uint32_t pref, uint32_t value);
    void (*mapApplyTerrainPrefs)();
    uint32_t (*avGetPref)(uint32_t pref);
    void (*avSetPref)(uint32_t pref, uint32_t value);
    void (*postProcInit)();
    void (*postProcShutdown)();
    uint32_t (*postProcIsInitialized)();
};
// Null: the page's own. The table must stay alive while installed.
void UiOptGraphicsSetWorld(const UiOptGraphicsWorld* world);
const UiOptGraphicsWorld& UiOptGraphicsGetWorld();
