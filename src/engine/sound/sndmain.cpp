// Start-up, restart, shutdown and the engine step; the device registry.
#include "engine/sound/sndmain.h"

#include "base/os/ossysinfo.h"
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/sound/mutedev.h"
#include "engine/sound/nulldev.h"
#include "engine/sound/sndcategory.h"
#include "engine/sound/sndenv.h"
#include "engine/sound/sndmain_internal.h"
#include "sys/time/sysclock.h"

#include <cstring>
#include <map>
#include <string>

// The engine state that start, restart, shutdown and the step all work on. SndInit or SndReinit
// picks the device into it and StartDevice brings that device up; SndUpdate then reads the clock,
// fades and commit marks kept here from one step to the next. A failed start or a lost device ends
// in SndShutdown, which puts the null device back, so later calls still find a device.
SndState g_snd;

namespace {

// Longest engine step the engine is handed, however long the frame.
constexpr uint32_t SND_MAX_ELAPSED_MS = 200;
// Below this many 2-D hardware voices, hardware mixing is not worth it.
constexpr uint32_t SND_MIN_HARDWARE_VOICES = 28;

// Built on first use, so a library may register its device from a static initializer whatever the
// order in which the program's files are initialized.
std::map<std::string, CSndDevice*>& Registry() {
    static std::map<std::string, CSndDevice*> s_registry;
    return s_registry;
}

// The device of a choice and the name it goes by: the registered device,
// the always-present mute and null devices, or the null device when the
// name has none in this build.
CSndDevice* Choose(const char* name) {
    LogMsg(LOG_SEVERITY_INFO, "Sound: chose the %s (preference %u, hardware mode %u)", name, g_snd.pref,
           g_snd.hardwareMode);
    if (CSndDevice* device = SndFindDevice(name)) {
        // The pointer is kept, not a copy of the text, so the name must outlive the choice; the
        // callers pass the SND_DEVICE_NAME constants.
        g_snd.deviceName = name;
        return device;
    }
    LogMsg(LOG_SEVERITY_WARNING, "Sound: no %s in this build", name);
    g_snd.deviceName = SND_DEVICE_NAME_NULL;
    return SndNullDevice();
}

// Without hardware 3-D the mode is 2, and EAX goes off with it. Otherwise the device's voice count
// decides: 27 voices give mode 1, 28 give mode 0. StartDevice calls this only after the device has
// started.
void ComputeHardwareMode() {
    if (!g_snd.hardware3d) {
        g_snd.hardwareMode = 2;
        g_snd.eax = 0;
        SndResetEnvironment();
        return;
    }
    g_snd.hardwareMode = SndDevice()->HardwareVoices2d() < SND_MIN_HARDWARE_VOICES ? 1 : 0;
}

// Steps 5 to 7 of a start, shared with the restart. False when the engine
// was shut down.
bool StartDevice(const char* failedText, const char* decodeFailedText, bool computeMode) {
    // On either failure SndShutdown has already run when this returns false, so the caller must
    // only return: the null device is in use, and the callbacks and keyed values are gone.
    CSndDevice* device = SndDevice();
    device->SetOptimizeStereo(g_snd.optimizeStereo != 0);
    if (!device->Start()) {
        LogMsg(LOG_SEVERITY_ERROR, "%s", failedText);
        SndShutdown();
        return false;
    }
    if (!SndGetParts()->decodeStart()) {
        LogMsg(LOG_SEVERITY_ERROR, "%s", decodeFailedText);
        SndShutdown();
        return false;
    }
    // Only SndInit asks for this; a restart keeps the mode that its device choice was based on.
    if (computeMode)
        ComputeHardwareMode();
    SndComputeVoiceBudget();
    // A restart passes here too, so the rolloff and the listener go back to these defaults until
    // the game sets them again.
    SndSetRolloff(1.0f, 0.3f, 100.0f, 1080.0f);
    const CVector3 origin{0.0f, 0.0f, 0.0f};
    const CVector3 ahead{0.0f, 1.0f, 0.0f};
    SndSetListener(&origin, &ahead);
    g_snd.commitDue = true;
    return true;
}

void LogStarted() {
    LogMsg(LOG_SEVERITY_INFO,
           "Sound: started the %s (%s, %s): quality %u, %u voices, hardware 3-D %s, EAX %s, global focus %s, "
           "optimise stereo %s",
           g_snd.deviceName, SndDevice()->Description(), SndDevice()->Vendor(), g_snd.quality, g_snd.voiceBudget,
           g_snd.hardware3d ? "on" : "off", g_snd.eax ? "on" : "off", g_snd.globalFocus ? "on" : "off",
           g_snd.optimizeStereo ? "on" : "off");
    LogMsg(LOG_SEVERITY_INFO, "Sound: volumes background %d, effects %d, interface %d, music %d, dialog %d; master %g",
           g_snd.volume[0], g_snd.volume[1], g_snd.volume[2], g_snd.volume[3], g_snd.volume[4],
           double(g_snd.fades[0].scale));
}

void BlendEnvironment() {
    SndEnvironmentSound sounds[SND_ENVIRONMENT_BLEND_MAX];
    uint32_t count = SndGetParts()->environmentSounds(sounds);
    // The array holds SND_ENVIRONMENT_BLEND_MAX entries; a larger count would make the blend read
    // past its end.
    if (count > SND_ENVIRONMENT_BLEND_MAX)
        count = SND_ENVIRONMENT_BLEND_MAX;
    SndEnvironment blend;
    if (!SndEnvironmentBlend(sounds, count, &blend))
        return;
    // Compares raw bytes, so the device is spared a call when the blend is identical to the last
    // one.
    if (!std::memcmp(&blend, &g_snd.environment, sizeof(blend)))
        return;
    g_snd.environment = blend;
    if (g_snd.eax)
        SndDevice()->SetEnvironment(blend);
}

}  // namespace

// ---------------------------------------------------------------------------

CSndDevice* SndDevice() {
    // Filled on demand, so a step or a shutdown before the first SndInit works on the null device.
    if (!g_snd.device)
        g_snd.device = SndNullDevice();
    return g_snd.device;
}

bool SndDeviceIsNull() { return SndDevice() == SndNullDevice(); }

// Removing a name does not touch g_snd.device. A device in use has to be shut down before its name
// is removed, as the test fixture does in TearDown.
void SndRegisterDevice(const char* name, CSndDevice* device) {
    ASSERT(name);
    if (device)
        Registry()[name] = device;
    else
        Registry().erase(name);
}

// The registry is asked first, so a device registered under the mute or null name takes the place
// of the built-in one.
CSndDevice* SndFindDevice(const char* name) {
    auto it = Registry().find(name);
    if (it != Registry().end())
        return it->second;
    if (!std::strcmp(name, SND_DEVICE_NAME_MUTE))
        return SndMuteDevice();
    if (!std::strcmp(name, SND_DEVICE_NAME_NULL))
        return SndNullDevice();
    return nullptr;
}

CSndDevice* SndGetDevice() { return SndDevice(); }
const char* SndGetDeviceName() { return SndDeviceIsNull() ? SND_DEVICE_NAME_NULL : g_snd.deviceName; }

void SndSetDevicePref(uint32_t pref) { g_snd.pref = pref; }
uint32_t SndGetDevicePref() { return g_snd.pref; }
void SndSetWindow(SysHwnd window) { g_snd.window = window; }
SysHwnd SndGetWindow() { return g_snd.window; }

void SndInit(uint32_t seed) {
    g_snd.nowMs = SysTimeGetTime();
    SndSetValue(SND_KEY_STARTED, 0);
    RandomMinStdSeed(&g_snd.random, seed ? seed : Random());

    SndGetParts()->cacheSetBudget();
    for (uint32_t type = 0; type < SND_NUM_TYPES; ++type)
        SndFadeStart(&g_snd.fades[type], 1.0f, 0, g_snd.nowMs);

    switch (g_snd.pref) {
    case SND_PREF_AUTO:
        // The mode read here is the one already in the state; StartDevice computes it anew only
        // once the device is running.
        g_snd.device = Choose(g_snd.hardwareMode == 2 ? SND_DEVICE_NAME_FMOD : SND_DEVICE_NAME_DS);
        break;
    case SND_PREF_FMOD:
        g_snd.device = Choose(SND_DEVICE_NAME_FMOD);
        break;
    case SND_PREF_DS:
        g_snd.device = Choose(SND_DEVICE_NAME_DS);
        break;
    case SND_PREF_MUTE:
        g_snd.device = Choose(SND_DEVICE_NAME_MUTE);
        break;
    case SND_PREF_NULL:
        g_snd.device = Choose(SND_DEVICE_NAME_NULL);
        LogMsg(LOG_SEVERITY_INFO, "Sound: the NullDevice: no sound");
        // Leaves before StartDevice, so with this preference neither the device nor decoding is
        // started.
        return;
    // A preference outside 0..4 keeps the device already in the state, or the null device if there
    // is none.
    default:
        break;
    }
    if (!StartDevice("Sound failed to init", "Sound decode thread failed to init", true))
        return;

    CSndDevice* device = SndDevice();
    OsSetSoundDeviceInfo(device->Description(), device->Vendor(), device->HardwareVoices2d(),
                         device->HardwareVoices3d(), device->EaxLevel());
    SndSetValue(SND_KEY_MUSIC_VALUE_A, 0);
    SndSetValue(SND_KEY_MUSIC_STATE, 0);
    SndSetValue(SND_KEY_MUSIC_VALUE_C, 0);
    LogStarted();
}

// Unlike a shutdown, this leaves the callbacks, keyed values, categories and environments alone,
// unless the new start fails. Decoding stops before the cache drops its sounds, and the old device
// is shut down while SndDevice still returns it, before the new choice replaces it.
void SndReinit() {
    const SndParts* parts = SndGetParts();
    parts->restartAll();
    parts->musicDestroyAll();
    SndDevice()->ClearLost();
    parts->decodeStop();
    parts->cacheDropSounds();
    SndDevice()->Shutdown();
    g_snd.device = Choose(g_snd.pref == SND_PREF_DS || g_snd.hardwareMode != 2 ? SND_DEVICE_NAME_DS
                                                                              : SND_DEVICE_NAME_FMOD);
    if (StartDevice("Sound failed to re-initialize", "Sound decode thread failed to re-initialize", false))
        LogStarted();
}

// Callbacks and values go first, so nothing later in the teardown finds them. Sounds and music are
// destroyed before the cache and the device they play through. The null device is put in last,
// since SndDevice must return the old one until its Shutdown has run. The device preference is
// kept for a later SndInit.
void SndShutdown() {
    const SndParts* parts = SndGetParts();
    g_snd.callbacks.clear();
    g_snd.values.clear();
    parts->destroyAll();
    parts->musicDestroyAll();
    SndDevice()->ClearLost();
    parts->decodeStop();
    parts->cacheShutdown();
    SndDevice()->Shutdown();
    SndEnvironmentsFree();
    SndCategoriesDestroy();
    g_snd.device = SndNullDevice();
    g_snd.deviceName = SND_DEVICE_NAME_NULL;
}

void SndUpdate() {
    const SndParts* parts = SndGetParts();
    const uint32_t now = SysTimeGetTime();
    // The first step has no earlier time to measure from and counts as 0 ms.
    if (!g_snd.updated) {
        g_snd.updated = true;
        g_snd.previousMs = now;
    }
    // Unsigned subtraction stays right when the millisecond clock wraps: from 0xFFFFFFF0 to 0x10
    // gives 32. A frame of 1500 ms is then handed on as 200.
    const uint32_t elapsed = now - g_snd.previousMs;
    g_snd.nowMs = now;
    g_snd.elapsedMs = elapsed < SND_MAX_ELAPSED_MS ? elapsed : SND_MAX_ELAPSED_MS;

    parts->decodeCollect();
    parts->destroyFinished();
    parts->cacheAdvance();
    parts->runScripts();

    // The 3-D commit, at the level's interval and only when the listener
    // reported in between; the kit device takes the listener every step.
    const uint32_t sinceCommit = now - g_snd.lastCommitMs;
    // In software mode at quality 0 or 1, a commit asked for early is put off until the interval
    // has passed. In the other cases an early request stands.
    if (g_snd.hardwareMode == 2) {
        if (sinceCommit >= g_snd.row.commitSoftwareMs)
            g_snd.commitDue = true;
        else if (g_snd.quality < 2)
            g_snd.commitDue = false;
    } else if (sinceCommit >= g_snd.row.commitHardwareMs) {
        g_snd.commitDue = true;
    }
    CSndDevice* device = SndDevice();
    // A commit that is due but has no listener report keeps waiting, and the interval is counted
    // from the last commit made. With no kit device registered the lookup gives null, which never
    // equals the device in use.
    if (device == SndFindDevice(SND_DEVICE_NAME_FMOD) || (g_snd.commitDue && g_snd.listenerReported)) {
        device->UpdateListener(g_snd.listenerPosition, g_snd.listenerOrientation);
        BlendEnvironment();
        parts->allocateVoices();
        g_snd.commitDue = false;
        g_snd.listenerReported = false;
        g_snd.lastCommitMs = now;
    }

    // This fade is evaluated in every step, ahead of the sounds' own step; the type fades below
    // wait for the refresh interval.
    if (g_snd.fades[SND_FADE_ENVIRONMENT].changing)
        SndFadeEvaluate(&g_snd.fades[SND_FADE_ENVIRONMENT], now);
    parts->stepSounds();
    parts->musicUpdate();

    if (now - g_snd.lastVolumeRefreshMs >= g_snd.row.volumeRefreshMs) {
        g_snd.lastVolumeRefreshMs = now;
        for (uint32_t type = 0; type < SND_NUM_TYPES; ++type) {
            // Tested before the evaluation, so the pass in which a fade ends still refreshes its
            // sounds with the final value.
            if (!g_snd.fades[type].changing)
                continue;
            SndFadeEvaluate(&g_snd.fades[type], now);
            parts->refreshType(type);
            if (type == SND_TYPE_MUSIC)
                parts->musicRefresh();
        }
    }

    parts->cacheEvict();

    // The share of free voices, moved slowly towards what is free now: up
    // by at most 0.03 a second, down by at most 0.5 a second.
    float target = 1.0f - float(parts->stat(SND_STAT_SOUNDS)) / float(g_snd.voiceBudget ? g_snd.voiceBudget : 1);
    // More sounds than the budget would give a negative share: 40 sounds on 32 voices make -0.25,
    // taken as 0.
    target = target < 0.0f ? 0.0f : (target > 1.0f ? 1.0f : target);
    float current = g_snd.freeVoiceFraction;
    const float seconds = float(g_snd.elapsedMs) / 1000.0f;
    // Differences of up to 0.1 are ignored, so the limits do not follow small changes. From 0.5
    // towards 0.9, a 50 ms step adds 0.05 * 0.03 = 0.0015.
    if (target > current + 0.1f) {
        const float gap = target - current;
        current += seconds * (gap < 0.03f ? gap : 0.03f);
    } else if (target < current - 0.1f) {
        // The share falls much faster than it rises: from 0.9 towards 0.2, a 50 ms step takes off
        // 0.05 * 0.5 = 0.025.
        const float gap = current - target;
        current -= seconds * (gap < 0.5f ? gap : 0.5f);
    }
    g_snd.freeVoiceFraction = current < 0.0f ? 0.0f : (current > 1.0f ? 1.0f : current);
    SndCategoryUpdateAllLimits(g_snd.freeVoiceFraction);

    device->FrameWork();
    // After this shutdown the following steps run on the null device until the engine is started
    // again.
    if (device->IsLost()) {
        LogMsg(LOG_SEVERITY_ERROR, "A serious sound error occurred, turning off sound.");
        SndShutdown();
    }
    // Stores the real time, so what a long frame had beyond the 200 ms limit is dropped, not
    // carried into the next step.
    g_snd.previousMs = now;
}

uint32_t SndGetElapsedMs() { return g_snd.elapsedMs; }

void SndLoadEnvironments(const char16_t* path) {
    // Reads the clock itself, because g_snd.nowMs holds the time of the last start or step.
    SndFadeStart(&g_snd.fades[SND_FADE_ENVIRONMENT], 1.0f, 0, SysTimeGetTime());
    SndEnvironmentLoad(path);
}
