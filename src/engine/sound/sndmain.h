// The sound API: the only entry into the sound engine for the rest of the
// client. It starts and stops the engine, chooses its output device, keeps
// the player's sound settings, plays sounds by file name in 2-D and 3-D
// behind HSound handles, keeps the listener and a table of keyed values
// shared with sound scripts and music, and runs the engine once a frame.
//
// Everything here is for the game thread; the decode thread never calls it.
// The engine keeps its state in plain globals.
//
// Devices: the mute and null devices are always there; the others (the
// DirectSound device "DsDevice" and the sound-kit device "FmodDevice") are
// registered by name by the libraries that make them. A device the choice
// names but nobody registered fails as a device that does not start: the
// engine logs "Sound failed to init" and goes on with the null device.
#pragma once

#include "base/rtl/math/math.h"
#include "base/rtl/shared/handle.h"
#include "engine/sound/sndinfo.h"
#include "sys/user/user.h"

#include <cstdint>

class CSndDevice;

// A playing sound (tag 'asnd', type name "HSound"); 0 for a sound played
// without a handle.
using HSound = HHandle;
constexpr uint32_t SND_HANDLE_TAG = HandleTag("asnd");

// Sound types.
constexpr uint32_t SND_TYPE_BACKGROUND = 0;
constexpr uint32_t SND_TYPE_EFFECTS = 1;
constexpr uint32_t SND_TYPE_UI = 2;
constexpr uint32_t SND_TYPE_MUSIC = 3;
constexpr uint32_t SND_TYPE_DIALOG = 4;
constexpr uint32_t SND_NUM_TYPES = 5;

// Device preferences (SndSetDevicePref).
constexpr uint32_t SND_PREF_AUTO = 0;
constexpr uint32_t SND_PREF_FMOD = 1;
constexpr uint32_t SND_PREF_DS = 2;
constexpr uint32_t SND_PREF_MUTE = 3;
constexpr uint32_t SND_PREF_NULL = 4;

// The names devices register under.
constexpr const char* SND_DEVICE_NAME_DS = "DsDevice";
constexpr const char* SND_DEVICE_NAME_FMOD = "FmodDevice";
constexpr const char* SND_DEVICE_NAME_MUTE = "MuteDevice";
constexpr const char* SND_DEVICE_NAME_NULL = "NullDevice";

// Flags outside callers may not pass.
constexpr uint32_t SND_PLAY_NOT_ALLOWED = 0xF0001F80;
constexpr uint32_t SND_PLAY3D_NOT_ALLOWED = 0xF0000380;

// Keyed values of the music and the start-up.
constexpr uint32_t SND_KEY_MUSIC_VALUE_A = 0x4DD95B92;
constexpr uint32_t SND_KEY_MUSIC_STATE = 0x9735747C;
constexpr uint32_t SND_KEY_MUSIC_VALUE_C = 0x9F0460BA;
constexpr uint32_t SND_KEY_KIT_ASIO = 0x30027BEA;
constexpr uint32_t SND_KEY_KIT_WINMM = 0x30311CD0;
constexpr uint32_t SND_KEY_KIT_FAST_BUFFERS = 0x636FFF0F;
constexpr uint32_t SND_KEY_STARTED = 0x30001F5E;

// Quality levels.
constexpr uint32_t SND_QUALITY_LEVELS = 5;
constexpr uint32_t SND_QUALITY_DEFAULT = 2;

// ---- devices

// Makes a device choosable by name; a later registration of the same name
// replaces it, a null device removes it. The device must outlive the
// registration.
void SndRegisterDevice(const char* name, CSndDevice* device);
// The registered device of the name, or null.
CSndDevice* SndFindDevice(const char* name);

// ---- start and stop

// Starts the engine; seed 0 takes one from the context's random generator.
void SndInit(uint32_t seed);
// Restarts the device and the decode thread with the current preferences.
void SndReinit();
// Stops everything and frees all sound state; the null device stays.
void SndShutdown();
// One engine step; once a frame.
void SndUpdate();

void SndSetDevicePref(uint32_t pref);   // 0..4, read at the next start
uint32_t SndGetDevicePref();
void SndSetWindow(SysHwnd window);      // for the DirectSound device
SysHwnd SndGetWindow();

// The device in use (never null) and its registered name.
CSndDevice* SndGetDevice();
const char* SndGetDeviceName();

// ---- sounds

HSound SndCreate(const char16_t* path, SndInfo* info);
// Asserts "! (flags & NOT_ALLOWED)"; the looping flag with the no-handle
// flag asserts too.
HSound SndPlay(const char16_t* path, uint32_t flags);
HSound SndPlay3d(const char16_t* path, uint32_t flags, const CVector3* position, float distanceFactor);
void SndStop(HSound sound, uint32_t fadeMs);
void SndRelease(HSound sound);
uint32_t SndIsPlaying(HSound sound);
float SndGetHandleLevel(HSound sound);
void SndSetHandleVolume(HSound sound, float volume);
uint32_t SndSetHandlePosition(HSound sound, const CVector3* position);
void SndSetScriptParam(HSound sound, uint32_t key, int32_t value);
void SndStopAll(uint32_t fadeMs);

// ---- volumes and settings

void SndSetVolume(uint32_t type, float volume);
float SndGetVolume(uint32_t type);
void SndSetMasterVolume(float volume);
void SndSetTypeScale(uint32_t type, float scale, uint32_t timeMs);
// The audible attenuation of a type: its fade's current attenuation plus
// the user's volume.
int32_t SndGetTypeAttenuation(uint32_t type);

void SndSetQualityLevel(uint32_t level);
uint32_t SndGetQualityLevel();
void SndSetHardware3d(uint32_t on);
void SndSetOptimizeStereo(uint32_t on);
void SndSetEax(uint32_t on);
void SndSetGlobalFocus(uint32_t on);
void SndSetAppActive(uint32_t active);
uint32_t SndGetEax();
uint32_t SndGetHardware3d();
uint32_t SndGetGlobalFocus();
uint32_t SndGetOptimizeStereo();
uint32_t SndGetAppActive();
uint32_t SndGetMusicPluginState();
uint32_t SndHasEax();
uint32_t SndHasHardware3d();
uint32_t SndGetSpeakerMode();
uint32_t SndGetStat(uint32_t which);
void SndResetSettings();

// The player's stored sound settings, applied by the UI's start in this
// order: window, master volume, music, background, effects, dialog, user
// interface, quality, optimise stereo, hardware 3-D, EAX, global focus.
// Volumes are percentages (0..100).
struct SndStoredSettings {
    SysHwnd window;
    uint32_t volMaster;
    uint32_t volMusic;
    uint32_t volBackground;
    uint32_t volEffect;
    uint32_t volDialog;
    uint32_t volUi;
    uint32_t quality;
    uint32_t optimizeStereo;
    uint32_t hardware3d;
    uint32_t eax;
    uint32_t globalFocus;
};
void SndApplyStoredSettings(const SndStoredSettings& settings);

// The derived state: hardware mode (0 hardware mixing, 1 hardware asked
// for but too few 2-D voices, 2 software) and the voice budget.
uint32_t SndGetHardwareMode();
uint32_t SndGetVoiceBudget();
// The smoothed share of voices free, 0..1.
float SndGetFreeVoiceFraction();
// The elapsed time of the current engine step (ms, at most 200).
uint32_t SndGetElapsedMs();

// ---- listener and 3-D

void SndSetRolloff(float rolloff, float minDistanceFactor, float maxDistanceFactor, float audibleRange);
float SndGetAudibleRangeSquared();
void SndSetListener(const CVector3* position, const CVector3* orientation);
void SndGetListener(CVector3* position, CVector3* orientation);

// ---- keyed values and callbacks

void SndSetValue(uint32_t key, uint32_t value);
uint32_t SndGetValue(uint32_t key);   // 0 for a key never set
void SndSetMusicValues(uint32_t a, uint32_t b);
void SndSetMusicParam(uint32_t c);
uint32_t SndGetMusicValue();
// The music values the plug-in receives: A and C as last set.
uint32_t SndGetMusicValueA();
uint32_t SndGetMusicValueC();

using SndCallbackProc = void (*)(uintptr_t userValue);
void SndRegisterCallback(SndCallbackProc fn, uint32_t key, uintptr_t userValue);
void SndUnregisterCallback(uint32_t key);
void SndInvokeCallback(uint32_t key);

// ---- content

void SndLoadCategories(const char16_t* path);   // sndcategory.h
void SndLoadEnvironments(const char16_t* path);
