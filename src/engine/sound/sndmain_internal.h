// The sound API's state, shared by its files.
#pragma once

#include "base/rtl/context/pseudorandom.h"
#include "engine/sound/snddevice.h"
#include "engine/sound/sndmain.h"
#include "engine/sound/sndparts.h"
#include "engine/sound/sndutility.h"

#include <cstdint>
#include <unordered_map>

// Index of the environment's fade record after the five types'.
constexpr uint32_t SND_FADE_ENVIRONMENT = SND_NUM_TYPES;

// The attenuation every type's volume starts at: that of 0.8.
constexpr int32_t SND_DEFAULT_TYPE_ATTENUATION = -193;

struct SndCallback {
    SndCallbackProc fn;
    uintptr_t userValue;
};

struct SndState {
    CSndDevice* device = nullptr;            // never null once read through SndDevice()
    const char* deviceName = SND_DEVICE_NAME_NULL;
    uint32_t pref = SND_PREF_AUTO;
    SysHwnd window = nullptr;

    int32_t volume[SND_NUM_TYPES] = {SND_DEFAULT_TYPE_ATTENUATION, SND_DEFAULT_TYPE_ATTENUATION,
                                     SND_DEFAULT_TYPE_ATTENUATION, SND_DEFAULT_TYPE_ATTENUATION,
                                     SND_DEFAULT_TYPE_ATTENUATION};
    SndFade fades[SND_NUM_TYPES + 1];

    uint32_t eax = 0;
    uint32_t hardware3d = 0;
    uint32_t globalFocus = 0;
    uint32_t optimizeStereo = 0;
    uint32_t appActive = 1;
    uint32_t quality = SND_QUALITY_DEFAULT;
    SndQualityRow row = SndGetQualityRow(SND_QUALITY_DEFAULT);
    uint32_t hardwareMode = 2;
    uint32_t voiceBudget = 32;

    CVector3 listenerPosition{0.0f, 0.0f, 0.0f};
    CVector3 listenerOrientation{0.0f, 1.0f, 0.0f};
    bool listenerReported = false;
    bool commitDue = false;
    float audibleRangeSquared = 0.0f;

    uint32_t nowMs = 0;
    uint32_t elapsedMs = 0;
    uint32_t previousMs = 0;
    bool updated = false;                    // an engine step has run
    uint32_t lastCommitMs = 0;
    uint32_t lastVolumeRefreshMs = 0;
    float freeVoiceFraction = 1.0f;

    std::unordered_map<uint32_t, uint32_t> values;
    std::unordered_map<uint32_t, SndCallback> callbacks;
    uint32_t musicValueA = 0;
    uint32_t musicValueC = 0;

    RandomMinStd random{};
    SndEnvironment environment{};            // the current one, last sent to the device
};

extern SndState g_snd;

// The current device; the null device while none is set.
CSndDevice* SndDevice();
bool SndDeviceIsNull();
// Recomputes the voice budget from the hardware mode and the quality row.
void SndComputeVoiceBudget();
// The current environment becomes the "off" record and goes to the device.
void SndResetEnvironment();
