// The client's start-up and shutdown around the main thread's wait, the
// login record handed to the game context, and the game context's own
// handlers.
#pragma once

#include <cstdint>

// The record the game context is created with; the UI copies it whole and
// reads its fields. Character arrays are UTF-16 and always terminated.
constexpr uint32_t GC_LOGIN_EMAIL_CHARS = 256;
constexpr uint32_t GC_LOGIN_PASSWORD_CHARS = 256;
constexpr uint32_t GC_LOGIN_CHARACTER_CHARS = 20;

struct GcLoginRecord {
    uint32_t flags;                  // 0; nothing uses its bits
    uint32_t soundEax;
    uint32_t soundOptimizeStereo;
    char16_t email[GC_LOGIN_EMAIL_CHARS];
    uint32_t safeStart;              // Alt, Ctrl and Shift held at start-up: 800 x 600
    uint32_t postProcess;
    uint32_t soundGlobalFocus;
    uint32_t soundHardware3d;
    char16_t password[GC_LOGIN_PASSWORD_CHARS];
    char16_t securityCharacterName[GC_LOGIN_CHARACTER_CHARS];
    uint32_t reflections;            // enumeration values, not indices
    uint32_t shadowQuality;
    uint32_t terrainQuality;
    uint32_t textureLod;
    uint32_t noLod;
    uint32_t volMaster;
    uint32_t volMusic;
    uint32_t volBackground;
    uint32_t volDialog;
    uint32_t volEffect;
    uint32_t volUi;
    uint32_t soundQuality;
};
static_assert(sizeof(GcLoginRecord) == 1140, "the UI copies the record by this size");

// Runs on the main thread before IoRun. Ends by creating the game context,
// or by asking for the exit when this run has nothing more to do.
void MainStartup();
// Runs on the main thread after IoRun returned. Safe after a start-up that
// ended at any point: it closes only what the start-up opened.
void MainShutdown();

// Fills the record from the switches and the preferences (after PrefLoad).
void MainCliInitLoginRecord(GcLoginRecord* record);

// Overwrites every copy of the log-in password this module and the switches
// hold. The UI calls it once its automatic log-in has used the password;
// the start-up calls it itself once the UI has taken its copy.
void MainCliForgetPassword();

// Whether the game window has the keyboard focus, as the handlers track it.
void MainCliSetFocus(uint32_t active);
uint32_t MainCliHasFocus();
